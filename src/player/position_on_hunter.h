// Where a hat or face item sits on a hunter model.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class PositionOnHunter : public Component {
    MIMICRY_COMPONENT(PositionOnHunter)
public:
    enum Position : int { FORWARD = 0, BACK = 1, MUSTACHE = 2 };
    Position _position = FORWARD;
};

}  // namespace mimicry
