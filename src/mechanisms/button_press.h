// A map button that players press with the action key or the capture beam. Pressing raises
// OnPress on the presser's client; the mechanisms that listen announce their movement to all.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class ButtonPress : public Component {
    MIMICRY_COMPONENT(ButtonPress)
public:
    bool leftOrRight = false;  // which way the mechanism it drives moves
    Event<bool> OnPress;

    virtual void Press();
};

}  // namespace mimicry
