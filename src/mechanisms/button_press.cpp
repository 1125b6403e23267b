#include "mechanisms/button_press.h"

namespace mimicry {

MIMICRY_REGISTER(ButtonPress, Field("leftOrRight", &ButtonPress::leftOrRight));

void ButtonPress::Press() { OnPress(leftOrRight); }

}  // namespace mimicry
