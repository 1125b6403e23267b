/*
 * Each late update, turns the object to face the one tagged MainCamera.
 */
#include "player/billboard.h"

namespace mimicry {

MIMICRY_REGISTER(Billboard);

void Billboard::OnLateUpdate() {
    GameObject* camera = world().FindWithTag("MainCamera");
    if (camera == nullptr) return;
    const glm::vec3 target = camera->transform().position();
    // A zero-length offset gives no direction to face.
    if (glm::length(target - transform().position()) < 1e-5f) return;
    transform().LookAt(target);
}

}  // namespace mimicry
