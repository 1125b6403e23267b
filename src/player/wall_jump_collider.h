// The trigger volume around a character that says whether a static wall is close enough to
// jump off.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class Collider;

class WallJumpCollider : public Component {
    MIMICRY_COMPONENT(WallJumpCollider)
public:
    bool _canJump = false;
    int _staticLayer = -1;  // "StaticEnvironment"

    void OnCreate() override;
    void OnTriggerStay(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

}  // namespace mimicry
