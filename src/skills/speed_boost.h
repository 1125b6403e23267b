// The speed boost: a short burst of running speed for its user.
#pragma once

#include "skills/skill.h"

namespace mimicry {

class SpeedBoost : public Skill {
    MIMICRY_COMPONENT(SpeedBoost)
public:
    float _speedMultiplier = 1.7f;
    float _duration = 1.75f;  // seconds

    bool Execute(PlayerController& pc, float multiplier) override;
    void OnCreate() override;
};

}  // namespace mimicry
