// Small helpers many parts of the game share.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace mimicry {

struct GameUtilities {
    // A uniformly random integer of [0, n) that is not in `x` (x in ascending order). An empty x,
    // or one whose first element is negative, allows every value. Draws from the current world.
    static int RandomExceptList(int n, const std::vector<int>& x);
    static int RandomExceptList(Random& random, int n, const std::vector<int>& x);

    // Moves every object of the hierarchy (inactive ones too) that is not on layer `exception`
    // to `layerNumber`.
    static void SetLayerRecursively(GameObject& object, int layerNumber, int exception);

    // Clamps a camera pitch in degrees; see the comment in the .cpp. ClampAngle(350, -60, 60) is 350.
    static float ClampAngle(float angle, float min, float max);

    // True when both are the same object or `collidingObject` is an ancestor of `child`.
    static bool CheckIfTheSameInHierarchy(const GameObject* collidingObject, const GameObject& child);

    // False, after an "ERROR: Dictionary value is null for key: <key>" line, at the first missing item.
    template <class T>
    static bool CheckDictionary(const std::map<std::string, T*>& table) {
        for (const auto& [key, item] : table) {
            if (item == nullptr) {
                Logger::LogError("Dictionary value is null for key: " + key);
                return false;
            }
        }
        return true;
    }

    // The cursor is managed by the input layer; kept because callers still ask.
    static void ToggleCursor(bool /*visible*/) {}
};

}  // namespace mimicry
