#include "skills/dive.h"

#include "platform/physics.h"
#include "player/player_audio.h"
#include "player/player_controller.h"
#include "player/player_movement.h"
#include "player/player_transformer.h"

namespace mimicry {

MIMICRY_REGISTER(Dive);

void Dive::OnCreate() { _cooldown = 13.f; }

bool Dive::Execute(PlayerController& pc, float multiplier) {
    if (!Skill::Execute(pc, multiplier)) return false;
    if (PlayerMovement* movement = pc._movement.get()) {
        movement->_hasGoneLimp = true;
        movement->GoLimp();
    }
    StartRoutine(ExecuteMovement(&pc));
    return true;
}

Routine Dive::ExecuteMovement(Ref<PlayerController> pc) {
    PlayerTransformer* transformer = pc ? pc->_transformer : nullptr;
    Rigidbody* body = transformer != nullptr ? transformer->_rigidBody : nullptr;
    if (body == nullptr) co_return;
    const int locks = body->constraints();
    if (pc->_playerAudio != nullptr) pc->_playerAudio->PlayPlayerSkillSFX(0);

    body->SetConstraints(FreezeRotation);
    const Transform& model = transformer->transform();
    body->AddForce(model.forward() * _forwardForce + glm::vec3(0.f, 1.f, 0.f) * _upForce, ForceMode::Impulse);
    co_await Wait(0.05);
    if (!pc) co_return;

    // Only the yaw stays locked. The locks are world axes and the model's right axis lies
    // anywhere in the horizontal plane, so leaving just X free would let the dive pitch over
    // only when the user faces along Z.
    body->SetConstraints(FreezeRotationY);
    body->AddTorque(model.right() * _torqueForce, ForceMode::Impulse);
    co_await Wait(0.75);
    if (!pc) co_return;

    // Got up already: the recovery has set the standing locks, which stay.
    if (pc->_movement && pc->_movement->IsLimp()) body->SetConstraints(locks);
}

}  // namespace mimicry
