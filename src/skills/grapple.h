// The grapple: a hook thrown along the aim. At a wall or floor it pulls the user to the hit; at
// a prop object or another player it pulls that to the user. A hit closer than `_minDistance`
// is refused, and a throw that hits nothing shows the rope without costing the cooldown.
#pragma once

#include <optional>

#include <glm/glm.hpp>

#include "skills/skill.h"

namespace mimicry {

class Grapple : public Skill {
    MIMICRY_COMPONENT(Grapple)
public:
    // Reach of the aim ray, and the farthest pull (metres). Pulled characters check it too.
    static constexpr float kRange = 16.f;
    static constexpr float kCooldown = 11.f;

    float _distance = kRange;
    float _minDistance = 2.f;
    float _speed = 30.f;  // metres per second of the hook

    bool Execute(PlayerController& pc, float multiplier) override;
    void OnCreate() override;

private:
    // One use: the hit (if any) and what the delayed steps need.
    struct Throw {
        Ref<GameObject> target;  // the struck thing's networked root (or the struck object)
        bool hit = false;
        bool pullTarget = true;
        bool character = false;  // the target is a player character
        glm::vec3 delta{0.f};    // user position - hit point
        glm::vec3 dest{0.f};
        float travelTime = 0.f;
    };
    Routine Fly(Ref<PlayerController> pc, Throw use);
    Routine PullWhenOwned(Ref<GameObject> object, glm::vec3 toPos, float time);
};

}  // namespace mimicry
