/*
 * Keeps the normal of the latest hit on the static layer; hits on other layers leave it unchanged.
 * It is zero until the first one.
 */
#include "player/wall_jump_normal.h"

namespace mimicry {

MIMICRY_REGISTER(WallJumpNormal);

void WallJumpNormal::OnCreate() {
    _lastNormal = glm::vec3(0.f);
    _staticLayer = world().NameToLayer("StaticEnvironment");
}

void WallJumpNormal::OnControllerColliderHit(const ControllerColliderHit& hit) {
    if (hit.gameObject != nullptr && hit.gameObject->layer() == _staticLayer) _lastNormal = hit.normal;
}

}  // namespace mimicry
