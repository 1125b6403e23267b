// The remote procedures of the character controller, and the small handlers that only play
// effects. Every call goes out on the character's own view; the owner is its only sender except
// where another player acts on this character (the stun's freeze and the grapple's pull).
#include <algorithm>

#include "match/game_controller.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/multiplayer.h"
#include "player/player_animation.h"
#include "player/player_audio.h"
#include "player/player_controller.h"
#include "player/player_effects.h"
#include "player/player_movement.h"
#include "player/player_transformer.h"

namespace mimicry {

namespace {
// The grapple reaches 16 m; a little more covers the character's own movement meanwhile.
constexpr float kMaxPullDistance = 20.f;
}  // namespace

using D = RpcDelivery;
using S = RpcSender;

MIMICRY_RPC(PlayerController, RPCSetDecoy, D::All, S::Owner);
MIMICRY_RPC(PlayerController, RPCDoTransformation, D::All, S::Owner);
MIMICRY_RPC(PlayerController, RPCDoDecoyTransformation, D::All, S::Owner);
MIMICRY_RPC(PlayerController, RPCStartInteractionEffects, D::All, S::Owner);
MIMICRY_RPC(PlayerController, RPCStopInteractionEffects, D::All, S::Owner);
MIMICRY_RPC(PlayerController, StartleProp, D::All, S::Owner);
MIMICRY_RPC(PlayerController, RPCStartleVFX, D::All, S::Owner);
MIMICRY_RPC(PlayerController, RPCOnReachGoal, D::All, S::Owner);
MIMICRY_RPC(PlayerController, RPCOnTaunt, D::All, S::Owner);
MIMICRY_RPC(PlayerController, RPCDisappear, D::All, S::Owner);
MIMICRY_RPC(PlayerController, RPCWaterTeleportVFX, D::All, S::Owner);
MIMICRY_RPC(PlayerController, RPCPlayAcidFogTeleportVFX, D::All, S::Owner);
MIMICRY_RPC(PlayerController, RPCFreezeBurstFX, D::All, S::Owner);
MIMICRY_RPC(PlayerController, RPCFreezeIfMoving, D::Owner, S::Member);
MIMICRY_RPC(PlayerController, RPCPlayFreezeFX, D::All, S::Owner);
MIMICRY_RPC(PlayerController, RPCGrappleEffect, D::All, S::Owner);
MIMICRY_RPC(PlayerController, RPCPullSelfTowards, D::All, S::Member);

void PlayerController::RPCSetDecoy(bool decoy) { _isDecoy = decoy; }

void PlayerController::RPCDisappear() {
    if (_transformer != nullptr) _transformer->gameObject().SetActive(false);
    if (_playerEffects != nullptr && _playerEffects->_poofEffect != nullptr) _playerEffects->_poofEffect->Play();
    if (_playerAudio != nullptr && _playerAudio->_transformSound != nullptr) _playerAudio->_transformSound->Play();
}

void PlayerController::RPCWaterTeleportVFX() {
    if (_playerEffects != nullptr && _playerEffects->_bubbleWater != nullptr) _playerEffects->_bubbleWater->Play();
}

void PlayerController::RPCPlayAcidFogTeleportVFX() {
    if (_playerEffects != nullptr && _playerEffects->_acidFogEffect != nullptr) _playerEffects->_acidFogEffect->Play();
}

void PlayerController::RPCFreezeBurstFX() {
    if (_playerEffects != nullptr) _playerEffects->PlaySwirlFX();
    // The burst sound plays once on each client, so it is played here rather than sent again.
    if (_playerAudio != nullptr) _playerAudio->RPCPlayPlayerSkillSFX(2);
}

void PlayerController::RPCFreezeIfMoving(float duration) {
    NetworkView* v = view();
    if (v == nullptr || !v->isMine() || !_movement || !_movement->_isMoving) return;
    // A freeze is short; an absurd duration from a sender is cut to the stun's own scale.
    PauseFor(std::clamp(duration, 0.f, 5.f), true);
    v->RPC("RPCPlayFreezeFX");
    if (_playerAudio != nullptr && _playerAudio->_freezeSound != nullptr) _playerAudio->_freezeSound->Play();
}

void PlayerController::RPCPlayFreezeFX() {
    if (_playerEffects != nullptr) _playerEffects->PlayFreezeFX();
}

void PlayerController::RPCGrappleEffect(float travel_time, glm::vec3 dest, bool pull_target) {
    if (_playerEffects != nullptr) _playerEffects->PlayGrappleFX(travel_time, dest, pull_target);
}

void PlayerController::RPCPullSelfTowards(glm::vec3 dest, float time) {
    NetworkView* v = view();
    if (v == nullptr || !v->isMine()) return;
    // Anyone in the room may send this: a pull reaches no further than a grapple does.
    if (glm::length(dest - transform().position()) > kMaxPullDistance) return;
    StartRoutine(PullSelf(dest, std::clamp(time, 0.f, 5.f)));
}

Routine PlayerController::PullSelf(glm::vec3 dest, float time) {
    PlayerAnimation* animation = _transformer != nullptr ? _transformer->_animation : nullptr;
    if (animation != nullptr) animation->PauseAnimation(true);
    MoppleUtilities::PullObject(*this, transform(), dest, time);
    co_await Wait(time);
    if (_transformer != nullptr && _transformer->_animation != nullptr) _transformer->_animation->PauseAnimation(false);
}

}  // namespace mimicry
