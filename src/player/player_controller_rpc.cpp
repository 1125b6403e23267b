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
#include "skills/freeze.h"
#include "skills/grapple.h"

namespace mimicry {

namespace {
// A pull comes from a hook thrown at us: the thrower stood within the grapple's reach (a
// little more covers both characters' movement meanwhile), the pull follows the throw by one
// travel time (plus the way through the server), and it lands just in front of the thrower.
constexpr float kReachSlack = 4.f;
constexpr double kThrowToPullSlack = 1.0;
constexpr float kLandingSlack = 3.f;
// The thrower's cooldown as we know it may run a little ahead of ours.
constexpr double kCooldownSlack = 0.5;
constexpr float kLongestPull = Grapple::kRange / 30.f + 0.5f;  // seconds: the hook's travel over its reach
// A freeze comes from a stun burst of its sender: within the burst's reach of us (a little more
// covers both characters' movement meanwhile), right after the burst, and never long.
constexpr float kFreezeReach = Freeze::kRadius + 4.f;
constexpr double kBurstToFreezeSlack = 1.0;
constexpr float kLongestFreeze = 2.f;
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
// Sent by the grapple's thrower to the pulled character's owner alone, who checks the throw.
MIMICRY_RPC(PlayerController, RPCPullSelfTowards, D::Owner, S::Member);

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
    // Every client remembers the burst: a freeze that follows must come from one just now.
    _lastFreezeBurst = world().time().time;
    if (_playerEffects != nullptr) _playerEffects->PlaySwirlFX();
    // The burst sound plays once on each client, so it is played here rather than sent again.
    if (_playerAudio != nullptr) _playerAudio->RPCPlayPlayerSkillSFX(2);
}

void PlayerController::RPCFreezeIfMoving(float duration) {
    NetworkView* v = view();
    if (v == nullptr || !v->isMine() || !_movement || !_movement->_isMoving) return;
    if (!AcceptsFreezeFrom(Multiplayer::Of(world()).currentRpc().senderActor)) {
        Logger::LogVerbose("PlayerController: a freeze that no stun of its sender explains is ignored");
        return;
    }
    // A freeze is short; an absurd duration from a sender is cut to the stun's own scale.
    PauseFor(std::clamp(duration, 0.f, kLongestFreeze), true);
    v->RPC("RPCPlayFreezeFX");
    if (_playerAudio != nullptr && _playerAudio->_freezeSound != nullptr) _playerAudio->_freezeSound->Play();
}

void PlayerController::RPCPlayFreezeFX() {
    if (_playerEffects != nullptr) _playerEffects->PlayFreezeFX();
}

void PlayerController::RPCGrappleEffect(float travel_time, glm::vec3 dest, bool pull_target) {
    // Every client remembers the throw: a pull that follows must come from a hook in the air.
    _lastHookThrow = HookThrow{world().time().time, travel_time, pull_target};
    if (_playerEffects != nullptr) _playerEffects->PlayGrappleFX(travel_time, dest, pull_target);
}

void PlayerController::RPCPullSelfTowards(glm::vec3 dest, float time) {
    NetworkView* v = view();
    if (v == nullptr || !v->isMine()) return;
    if (!AcceptsPullFrom(Multiplayer::Of(world()).currentRpc().senderActor, dest)) {
        Logger::LogVerbose("PlayerController: a pull that no hook of its sender explains is ignored");
        return;
    }
    StartRoutine(PullSelf(dest, std::clamp(time, 0.f, kLongestPull)));
}

bool PlayerController::AcceptsPullFrom(int actor, const glm::vec3& dest) {
    const NetPlayer* me = view() != nullptr ? view()->owner() : nullptr;
    if (actor <= 0 || (me != nullptr && me->actorNumber == actor)) return false;
    // The sender's own character, which must have thrown a pulling hook just now.
    PlayerController* thrower = nullptr;
    for (GameObject* go : world().FindAllWithTag("Player")) {
        PlayerController* pc = go->GetComponent<PlayerController>();
        NetworkView* pv = pc != nullptr ? pc->view() : nullptr;
        const NetPlayer* owner = pv != nullptr ? pv->owner() : nullptr;
        if (pc == nullptr || pc->_isDecoy || owner == nullptr || owner->actorNumber != actor) continue;
        if (thrower == nullptr || pc->_lastHookThrow.at > thrower->_lastHookThrow.at) thrower = pc;
    }
    if (thrower == nullptr) return false;
    const HookThrow& hook = thrower->_lastHookThrow;
    const double now = world().time().time;
    if (!hook.pullTarget || hook.at < 0 || now - hook.at > 2.0 * hook.travelTime + kThrowToPullSlack) return false;
    const glm::vec3 from = thrower->transform().position();
    if (glm::distance(from, transform().position()) > Grapple::kRange + kReachSlack) return false;
    if (glm::distance(dest, from) > kLandingSlack) return false;
    // One pull per throw, and no throw while the grapple cools down.
    const double cooldown = Grapple::kCooldown * _cooldownMultiplier - kCooldownSlack;
    if (auto it = _pullsAccepted.find(actor); it != _pullsAccepted.end() && now - it->second < cooldown) return false;
    _pullsAccepted[actor] = now;
    return true;
}

bool PlayerController::AcceptsFreezeFrom(int actor) {
    const NetPlayer* me = view() != nullptr ? view()->owner() : nullptr;
    if (actor <= 0 || (me != nullptr && me->actorNumber == actor)) return false;
    // The sender's own character, which must have burst just now close enough to reach us.
    for (GameObject* go : world().FindAllWithTag("Player")) {
        PlayerController* pc = go->GetComponent<PlayerController>();
        NetworkView* pv = pc != nullptr ? pc->view() : nullptr;
        const NetPlayer* owner = pv != nullptr ? pv->owner() : nullptr;
        if (pc == nullptr || pc->_isDecoy || owner == nullptr || owner->actorNumber != actor) continue;
        const double now = world().time().time;
        if (pc->_lastFreezeBurst < 0 || now - pc->_lastFreezeBurst > kBurstToFreezeSlack) continue;
        if (glm::distance(pc->transform().position(), transform().position()) > kFreezeReach) continue;
        // One freeze per burst.
        if (auto it = _freezesAccepted.find(actor); it != _freezesAccepted.end() && it->second >= pc->_lastFreezeBurst) {
            return false;
        }
        _freezesAccepted[actor] = now;
        return true;
    }
    return false;
}

Routine PlayerController::PullSelf(glm::vec3 dest, float time) {
    PlayerAnimation* animation = _transformer != nullptr ? _transformer->_animation : nullptr;
    if (animation != nullptr) animation->PauseAnimation(true);
    MoppleUtilities::PullObject(*this, transform(), dest, time);
    co_await Wait(time);
    if (_transformer != nullptr && _transformer->_animation != nullptr) _transformer->_animation->PauseAnimation(false);
}

}  // namespace mimicry
