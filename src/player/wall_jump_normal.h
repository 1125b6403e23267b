// Remembers the normal of the last static wall the character's capsule ran into: the direction
// a wall jump pushes off along.
#pragma once

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/physics.h"

namespace mimicry {

class WallJumpNormal : public Component, public ControllerHitReceiver {
    MIMICRY_COMPONENT(WallJumpNormal)
public:
    glm::vec3 _lastNormal{0.f};
    int _staticLayer = -1;  // "StaticEnvironment"

    void OnCreate() override;
    void OnControllerColliderHit(const ControllerColliderHit& hit) override;
};

}  // namespace mimicry
