#include "player/wall_jump_collider.h"

#include "platform/physics.h"

namespace mimicry {

MIMICRY_REGISTER(WallJumpCollider);

void WallJumpCollider::OnCreate() {
    _canJump = false;
    _staticLayer = world().NameToLayer("StaticEnvironment");
}

void WallJumpCollider::OnTriggerStay(Collider& other) {
    if (other.gameObject().layer() == _staticLayer) _canJump = true;
}

// No counting: leaving any static wall ends the chance until the next stay call.
void WallJumpCollider::OnTriggerExit(Collider& other) {
    if (other.gameObject().layer() == _staticLayer) _canJump = false;
}

}  // namespace mimicry
