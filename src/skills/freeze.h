// The stun: a burst around the user that freezes, for a moment, every character near it that is
// moving. Each owner decides for its own character whether it was moving.
#pragma once

#include "skills/skill.h"

namespace mimicry {

class Freeze : public Skill {
    MIMICRY_COMPONENT(Freeze)
public:
    static constexpr float kRadius = 8.f;  // metres: what a stunned character's owner believes of a burst
    float _radius = kRadius;
    float _duration = 0.6f;  // seconds

    bool Execute(PlayerController& pc, float multiplier) override;
    void OnCreate() override;
};

}  // namespace mimicry
