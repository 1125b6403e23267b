// The dive: the user throws itself forward and up as a free body, pitching over as it goes;
// getting up again is the ordinary limp recovery.
#pragma once

#include "platform/engine.h"
#include "skills/skill.h"

namespace mimicry {

class Dive : public Skill {
    MIMICRY_COMPONENT(Dive)
public:
    float _forwardForce = 9.f;  // impulse, N·s
    float _upForce = 5.f;
    float _torqueForce = 0.2f;  // angular impulse about the model's right axis

    bool Execute(PlayerController& pc, float multiplier) override;
    void OnCreate() override;

private:
    Routine ExecuteMovement(Ref<PlayerController> pc);
};

}  // namespace mimicry
