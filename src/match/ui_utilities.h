// Text animations of the interface.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class Text;

struct UIUtilities {
    // Shows `from` at once, then counts to `to` over `time` seconds (rounded half to even each
    // frame), and ends on `to`. The routine belongs to `owner` (coin counter).
    static RoutineHandle TextFromTo(Component& owner, Text& text, int from, int to, float time);
};

}  // namespace mimicry
