#include "match/game_utilities.h"

#include <algorithm>

namespace mimicry {

int GameUtilities::RandomExceptList(int n, const std::vector<int>& x) {
    return RandomExceptList(World::Current().random(), n, x);
}

int GameUtilities::RandomExceptList(Random& random, int n, const std::vector<int>& x) {
    if (x.empty() || x.front() < 0) return random.Range(0, n);
    // The a-th value of [0, n) that is not in x: skip past every excluded value at or below it.
    const int a = random.Range(0, n - int(x.size()));
    std::size_t i = 0;
    while (i < x.size() && a + int(i) >= x[i]) ++i;
    return a + int(i);
}

void GameUtilities::SetLayerRecursively(GameObject& object, int layerNumber, int exception) {
    if (object.layer() != exception) object.SetLayer(layerNumber);
    for (Transform* child : object.transform().children()) {
        SetLayerRecursively(child->gameObject(), layerNumber, exception);
    }
}

float GameUtilities::ClampAngle(float angle, float min, float max) {
    // Pitch angles arrive in [0, 360); near the horizon (below 90 or above 270) work in
    // [-180, 180] so a range like [-60, 60] means what it says, then shift back.
    if (angle < 90.f || angle > 270.f) {
        if (angle > 180.f) angle -= 360.f;
        if (max > 180.f) max -= 360.f;
        if (min > 180.f) min -= 360.f;
    }
    angle = std::min(std::max(angle, min), max);
    if (angle < 0.f) angle += 360.f;
    return angle;
}

bool GameUtilities::CheckIfTheSameInHierarchy(const GameObject* collidingObject, const GameObject& child) {
    if (collidingObject == nullptr) return false;
    for (const Transform* t = &child.transform(); t != nullptr; t = t->parent()) {
        if (&t->gameObject() == collidingObject) return true;
    }
    return false;
}

}  // namespace mimicry
