#include "player/hunter_capture.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "match/game_controller.h"
#include "match/game_properties.h"
#include "match/level.h"
#include "mechanisms/button_press.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/log.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "player/hunter_base.h"
#include "player/player_audio.h"
#include "player/player_camera_controller.h"
#include "player/player_controller.h"
#include "player/player_effects.h"
#include "player/player_movement.h"
#include "player/player_score.h"
#include "player/player_transformer.h"
#include "player/player_utilities.h"
#include "player/prop.h"
#include "player/prop_capture.h"
#include "tutorial/tutorial.h"

namespace mimicry {

MIMICRY_REGISTER(HunterCapture, Field("_timeToCatchSmallProp", &HunterCapture::_timeToCatchSmallProp),
                 Field("_timeToCatchMediumProp", &HunterCapture::_timeToCatchMediumProp),
                 Field("_timeToCatchLargeProp", &HunterCapture::_timeToCatchLargeProp),
                 Field("_timeToCatchDecoy", &HunterCapture::_timeToCatchDecoy),
                 Field("_timeToBreakCatchWhenOccluded", &HunterCapture::_timeToBreakCatchWhenOccluded),
                 Field("_catchDistance", &HunterCapture::_catchDistance),
                 Field("_catchingBreakDistance", &HunterCapture::_catchingBreakDistance),
                 Field("_catchingBreakAngle", &HunterCapture::_catchingBreakAngle),
                 Field("_raycastWidth", &HunterCapture::_raycastWidth),
                 Field("_hunterShootCooldown", &HunterCapture::_hunterShootCooldown), Field("DEBUG", &HunterCapture::DEBUG));

using D = RpcDelivery;
using S = RpcSender;

MIMICRY_RPC(HunterCapture, RPCPlayCaptureRaycastEffect, D::All, S::Owner);
MIMICRY_RPC(HunterCapture, RPCStartCapture, D::All, S::Owner);
MIMICRY_RPC(HunterCapture, RPCStopCapture, D::All, S::Owner);
// The smoke's request to the capturing hunter's owner; the owner checks who asks.
MIMICRY_RPC(HunterCapture, RPCRequestBreakCapture, D::Owner, S::Member);
// Two hunters may complete on one prop within a message's travel time: their claims come back
// from the server in one order on every client, and the first one takes the prop.
MIMICRY_RPC(HunterCapture, RPCOnPropWasCaptured, D::AllViaServer, S::Owner);
MIMICRY_RPC(HunterCapture, RPCOnDecoyCaptured, D::All, S::Owner);

namespace {

constexpr float kShotBlendTime = 0.5f;
constexpr float kDebugLineTime = 0.25f;
// A capture claim is judged on this client's clock and positions: the link's start may have
// come late (a resent message) and remote characters are drawn a little behind, so the claim
// gets this much time and distance in hand.
constexpr double kClaimTimeSlack = 1.0;
constexpr float kClaimDistanceSlack = 3.f;
// How long after its link ended a claim may still come back from the server.
constexpr double kClaimReturnTime = 5.0;
// Won captures kept for the match's announcement; a hunter that never announces its own
// cannot grow the list.
constexpr std::size_t kMaxUnannounced = 4;

PropCapture* PropSideOf(PlayerController* p) { return p != nullptr ? p->GetComponent<PropCapture>() : nullptr; }

}  // namespace

void HunterCapture::OnCreate() {
    // The beam is as wide as the template says.
    _captureBoxCastHalfExtent = glm::vec3(_raycastWidth * 0.5f);
}

PlayerController& HunterCapture::pc() const {
    PlayerController* controller = GetComponent<PlayerController>();
    assert(controller != nullptr && "HunterCapture sits beside a PlayerController");
    return *controller;
}

void HunterCapture::Reset() {
    _isCatching = false;
    _completedLink = {};
    _unannouncedCaptures.clear();
    _captureBoxCastHalfExtent = glm::vec3(_raycastWidth * 0.5f);
}

// ---- the shot ---------------------------------------------------------------------------------

float HunterCapture::DoCaptureRaycast(GameObject*& prop, std::optional<glm::vec3>& hitPoint) {
    prop = nullptr;
    hitPoint.reset();
    PlayerController& me = pc();
    if (me._team != GameProperties::HUNTERS) return -1.f;
    const Ray& aim = me._forwardRay;
    const LayerMask mask = world().GetMask({"StaticEnvironment", "DynamicEnvironment", "Props", "Players", "Buttons"});
    float length = _catchDistance;
    const float cameraRadius = me._cameraController ? me._cameraController->_cameraRadius : 0.f;
    RaycastHit first;
    if (me.FirstHitNotOwn(aim, _catchDistance + cameraRadius, mask, first)) {
        // Reach just past the first obstacle, so a prop leaning on it is still found.
        const float halfSize = first.collider != nullptr ? glm::length(first.collider->bounds().extents) : 0.f;
        length = first.distance + halfSize;
    }
    const glm::vec3 direction = glm::normalize(aim.direction);
    float nearest = _catchDistance;
    bool found = false;
    for (const RaycastHit& hit : Physics::BoxCastAll(world(), aim.origin, _captureBoxCastHalfExtent, direction, length, mask)) {
        if (hit.distance > _catchDistance || !PlayerController::IsPropPlayer(hit.object)) continue;
        if (found && hit.distance >= nearest) continue;
        PlayerController* p = PlayerUtilities::GetPlayerController(hit.object);
        if (p == nullptr || p == &me) continue;
        found = true;
        nearest = hit.distance;
        prop = &p->gameObject();
        hitPoint = hit.point;
    }
    return length;
}

bool HunterCapture::Shoot() {
    PlayerController& me = pc();
    NetworkView* v = me.view();
    if (v == nullptr) return false;
    GameObject* prop = nullptr;
    std::optional<glm::vec3> hitPoint;
    const float length = DoCaptureRaycast(prop, hitPoint);
    if (length < 0.f) return false;
    const glm::vec3 end = me._forwardRay.origin + length * glm::normalize(me._forwardRay.direction);
    v->RPC("RPCPlayCaptureRaycastEffect", end);
    // The beam works map buttons too.
    GameObject* aimed = me._hitObject.get();
    if (aimed != nullptr && aimed->layer() == world().NameToLayer("Buttons") &&
        me._latestRaycastHit.distance <= me._interactionDistance) {
        if (ButtonPress* button = aimed->GetComponent<ButtonPress>()) button->Press();
    }
    if (prop != nullptr) {
        if (NetworkView* propView = prop->GetComponent<NetworkView>()) {
            v->RPC("RPCStartCapture", propView->viewId, v->viewId, hitPoint.value_or(end));
        }
    }
    return true;
}

void HunterCapture::BreakCapture() {
    if (!_isCatching) return;
    GameObject* prop = _catchingPropPlayer.get();
    NetworkView* propView = prop != nullptr ? prop->GetComponent<NetworkView>() : nullptr;
    const int propViewId = propView != nullptr ? propView->viewId : -1;
    NetworkView* v = pc().view();
    if (v == nullptr) return;
    if (!pc()._isMine) {
        // The smoke runs on the captured prop's client, where this hunter is a copy: only the
        // hunter's owner may end its link, so it is asked to.
        v->RPC("RPCRequestBreakCapture", propViewId);
        return;
    }
    _isCatching = false;
    v->RPC("RPCStopCapture", propViewId, false);
}

void HunterCapture::RPCRequestBreakCapture(int propViewID) {
    if (!pc()._isMine || !_isCatching || propViewID < 0) return;
    GameObject* prop = _catchingPropPlayer.get();
    NetworkView* propView = prop != nullptr ? prop->GetComponent<NetworkView>() : nullptr;
    if (propView == nullptr || propView->viewId != propViewID) return;
    // Only the player whose prop is held may free it.
    const int sender = Multiplayer::Of(world()).currentRpc().senderActor;
    const NetPlayer* owner = propView->owner();
    if (owner == nullptr || owner->actorNumber != sender) return;
    BreakCapture();
}

// ---- the link ---------------------------------------------------------------------------------

void HunterCapture::RPCStartCapture(int propViewID, int hunterViewID, glm::vec3 hitPoint) {
    PlayerController& me = pc();
    if (!me.IsInitComplete()) return;
    PlayerController* p = me.FindControllerOfView(propViewID);
    PropCapture* held = PropSideOf(p);
    if (p == nullptr || p == &me || held == nullptr) return;
    _isCatching = true;
    _catchLinkOcclusionTimer = 0.f;
    _catchLinkOccluded = false;
    _captureLinkStrain = 0.f;
    _catchingPropPlayer = &p->gameObject();

    float time = _timeToCatchMediumProp;
    if (p->_isDecoy) {
        time = _timeToCatchDecoy;
    } else if (p->_transformer != nullptr) {
        switch (p->_transformer->_currentPropSize) {
            case Prop::SMALL: time = _timeToCatchSmallProp; break;
            case Prop::MEDIUM: time = _timeToCatchMediumProp; break;
            case Prop::BIG: time = _timeToCatchLargeProp; break;
        }
    }
    NetworkView* propView = p->view();
    held->OnLinkStarted(hunterViewID, time, propView != nullptr && propView->isMine());
    _timeToCatchProps = time;
    _catchTimer = 0.f;
    _linkStartedAt = world().time().time;

    if (PlayerEffects* effects = me._playerEffects) {
        effects->StartCapture(p->gameObject(), me._characterHalfHeight);
        if (ParticleSystem* hit = effects->_hitEffect) {
            hit->transform().SetPosition(hitPoint);
            hit->Play();
        }
    }
    if (me._playerAudio != nullptr && me._playerAudio->_captureLinkSound != nullptr) me._playerAudio->_captureLinkSound->Play();
}

void HunterCapture::RPCStopCapture(int propViewID, bool captured) {
    PlayerController& me = pc();
    if (!me.IsInitComplete()) return;
    if (captured && _isCatching && _catchingPropPlayer && propViewID >= 0) {
        _completedLink = {_catchingPropPlayer, float(world().time().time - _linkStartedAt), _timeToCatchProps,
                          world().time().time};
    }
    _isCatching = false;
    if (me._playerEffects != nullptr) me._playerEffects->StopCapture();
    if (PlayerAudio* audio = me._playerAudio) {
        if (audio->_captureLinkSound != nullptr) audio->_captureLinkSound->Stop();
        if (!captured && audio->_captureBreakSound != nullptr) audio->_captureBreakSound->Play();
    }
    if (propViewID >= 0) {
        PlayerController* p = me.FindControllerOfView(propViewID);
        NetworkView* propView = p != nullptr ? p->view() : nullptr;
        PropCapture* held = PropSideOf(p);
        if (propView != nullptr && propView->isMine() && held != nullptr) held->OnLinkEnded();
    }
    _catchingPropPlayer = nullptr;
}

void HunterCapture::DropVanishedProp(bool owner) {
    if (!_isCatching || _catchingPropPlayer) return;
    // Only the hunter's owner may announce it; the other clients see the same object go and
    // clean up their own copy of the link.
    NetworkView* v = pc().view();
    if (owner && v != nullptr) {
        v->RPC("RPCStopCapture", -1, true);
    } else {
        RPCStopCapture(-1, true);
    }
    _isCatching = false;
}

void HunterCapture::UpdateOcclusionRay() {
    GameObject* prop = _catchingPropPlayer.get();
    if (prop == nullptr) return;
    const glm::vec3 halfHeight = pc()._characterHalfHeight;
    const glm::vec3 from = transform().position() + halfHeight;
    const glm::vec3 to = prop->transform().position() + halfHeight;
    const float distance = glm::length(to - from);
    RaycastHit hit;
    const bool occluded = distance > 0.f && Physics::Raycast(world(), from, to - from, hit, distance,
                                                             world().GetMask({"StaticEnvironment", "DynamicEnvironment"}));
    if (occluded) {
        if (!_catchLinkOccluded) _catchLinkOcclusionTimer = 0.f;
        _catchLinkOccluded = true;
    } else {
        _catchLinkOccluded = false;
        _catchLinkOcclusionTimer = 0.f;
    }
}

void HunterCapture::UpdateLink() {
    PlayerController& me = pc();
    if (me._team != GameProperties::HUNTERS || !_isCatching) return;
    const float dt = world().time().deltaTime;
    GameObject* prop = _catchingPropPlayer.get();
    PlayerController* p = prop != nullptr ? prop->GetComponent<PlayerController>() : nullptr;
    NetworkView* v = me.view();
    if (p == nullptr || v == nullptr) return;
    const int propViewId = p->viewId();

    const glm::vec3 toProp = prop->transform().position() - transform().position();
    const float d = glm::length(toProp);
    float a = 0.f;
    if (d > 1e-5f) {
        const float c = std::clamp(glm::dot(glm::normalize(transform().forward()), toProp / d), -1.f, 1.f);
        a = glm::degrees(std::acos(c));
    }
    bool broken = d > _catchingBreakDistance || a > _catchingBreakAngle;
    if (!broken && _catchLinkOccluded) {
        _catchLinkOcclusionTimer += dt;
        broken = _catchLinkOcclusionTimer >= _timeToBreakCatchWhenOccluded;
    }
    if (broken) {
        _isCatching = false;
        v->RPC("RPCStopCapture", propViewId, false);
        return;
    }
    _captureLinkStrain = std::max({d / (0.75f * _catchingBreakDistance) - 0.1f,
                                   std::abs(a / (0.75f * _catchingBreakAngle)) - 0.1f,
                                   _catchLinkOcclusionTimer / _timeToBreakCatchWhenOccluded});
    _catchTimer += dt;
    if (_catchTimer < _timeToCatchProps || _catchLinkOccluded) return;

    // The capture completes here, on the hunter's owner only. It is a claim until the server
    // hands it back: another hunter's link on the same prop may have completed first.
    const bool roundOver = me._level == nullptr || me._level->RoundHasEnded();
    if (p->_team == GameProperties::PROPS && !p->_isDecoy && !roundOver) {
        v->RPC("RPCOnPropWasCaptured", propViewId, v->viewId, me.OwnerNickName());
    } else if (p->_team == GameProperties::PROPS && p->_isDecoy) {
        v->RPC("RPCOnDecoyCaptured", propViewId);
    }
    v->RPC("RPCStopCapture", propViewId, true);
}

bool HunterCapture::ClaimHolds(const PlayerController& prop) const {
    const double now = world().time().time;
    bool held = false;
    if (_isCatching && _catchingPropPlayer.get() == &prop.gameObject() && _linkStartedAt >= 0) {
        held = now - _linkStartedAt >= _timeToCatchProps - kClaimTimeSlack;
    } else if (_completedLink.prop.get() == &prop.gameObject()) {
        held = _completedLink.heldFor >= _completedLink.timeToCatch - kClaimTimeSlack &&
               now - _completedLink.endedAt <= kClaimReturnTime;
    }
    if (!held) return false;
    const float d = glm::distance(prop.transform().position(), transform().position());
    return d <= _catchingBreakDistance + kClaimDistanceSlack;
}

PlayerController* HunterCapture::TakeUnannouncedCapture() {
    while (!_unannouncedCaptures.empty()) {
        const int propView = _unannouncedCaptures.front();
        _unannouncedCaptures.erase(_unannouncedCaptures.begin());
        if (PlayerController* p = pc().FindControllerOfView(propView)) return p;
    }
    return nullptr;
}

void HunterCapture::RPCOnPropWasCaptured(int capturedPropViewID, int capturerHunterViewID, std::string /*capturerName*/) {
    PlayerController& me = pc();
    PlayerController* p = me.FindControllerOfView(capturedPropViewID);
    if (p == nullptr) return;
    // The call comes from this hunter's owner (the room checks that); the claim itself is
    // checked against the link seen here, and the name shown is the owner's, not the text sent.
    if (capturerHunterViewID != me.viewId() || !ClaimHolds(*p)) {
        Logger::LogWarning("capture: a claim on view " + std::to_string(capturedPropViewID) + " by view " +
                           std::to_string(me.viewId()) + " that no held link explains is ignored");
        return;
    }
    if (_completedLink.prop.get() == &p->gameObject()) _completedLink = {};  // one claim per link
    // Every client runs the claims in the server's order, so all agree: the first claim on a
    // prop takes it; a later one (another hunter whose link completed at about the same time)
    // finds a hunter and its link simply ended.
    if (p->_team != GameProperties::PROPS || p->_isDecoy) {
        Logger::LogVerbose("capture: view " + std::to_string(capturedPropViewID) + " was already taken when view " +
                           std::to_string(me.viewId()) + " completed on it");
        return;
    }
    const std::string capturerName = me.OwnerNickName();
    if (_unannouncedCaptures.size() >= kMaxUnannounced) _unannouncedCaptures.erase(_unannouncedCaptures.begin());
    _unannouncedCaptures.push_back(capturedPropViewID);
    if (me._isMine) {
        // The capture is this hunter's: its points and the match-wide message.
        const int score = GameProperties::HUNTER_CAPTURE_PROP_POINTS;
        // The tutorial's dummy stops hopping about once it is caught.
        if (MakePropJumpPeriodically* jumper = p->GetComponent<MakePropJumpPeriodically>()) jumper->DisableJump();
        PlayerScore* points = GetComponent<PlayerScore>();
        if (points != nullptr) points->IncrementScore(score);
        const std::string name = p->OwnerNickName();
        if (GameController* gc = GameController::InstanceIn(world())) gc->DoRPCOnPropWasCaptured(capturerName, name);
        if (points != nullptr) points->OnLocalPlayerCapturedProp(score, name, {score});
    }
    p->SetTeam(GameProperties::HUNTERS);  // only its owner writes "PlayerTeam"
    if (me._playerAudio != nullptr && me._playerAudio->_captureSound != nullptr) me._playerAudio->_captureSound->Play();
    NetworkView* propView = p->view();
    // An offline character (the tutorial's dummy) is ours to drive but is not the local player.
    if (propView != nullptr && propView->isMine() && !p->_offline) {
        if (GameController* gc = GameController::InstanceIn(world())) gc->OnLocalPlayerWasCaptured(capturerName);
        const PropCapture* held = PropSideOf(p);
        const float watch = held != nullptr ? held->_delayAfterCapture : 3.f;
        if (p->_cameraController) p->_cameraController->DoFollowHunterSequence(&gameObject(), watch);
    }
    p->TransformToHunter();
    p->OnWasCaptured();
}

void HunterCapture::RPCOnDecoyCaptured(int capturedPropViewID) {
    PlayerController* p = pc().FindControllerOfView(capturedPropViewID);
    if (p == nullptr) return;
    if (!ClaimHolds(*p)) {
        Logger::LogWarning("capture: a decoy claim on view " + std::to_string(capturedPropViewID) +
                           " that no held link explains is ignored");
        return;
    }
    p->OnWasCaptured();
}

void HunterCapture::UpdateLinkLook() {
    PlayerEffects* effects = pc()._playerEffects;
    if (effects == nullptr || !_isCatching) return;
    GameObject* prop = _catchingPropPlayer.get();
    if (prop == nullptr) return;
    if (ParticleSystem* vfx = effects->_catchingVFX) {
        vfx->transform().SetPosition(prop->transform().position() + pc()._characterHalfHeight);
    }
    // Green while relaxed, red when about to break; only the owner knows the strain.
    const float s = std::clamp(_captureLinkStrain, 0.f, 1.f);
    effects->UpdateCaptureColor(glm::vec4(s, 1.f - s, 0.f, 1.f));
}

// ---- shot effect ------------------------------------------------------------------------------

void HunterCapture::RPCPlayCaptureRaycastEffect(glm::vec3 end) {
    PlayerController& me = pc();
    if (!me.IsInitComplete()) return;
    PlayerTransformer* transformer = me._transformer;
    if (transformer != nullptr) transformer->ShootAnimation();
    StopRoutine(_shotBlendRoutine);
    _shotBlendRoutine = StartRoutine(ShotBlend());
    glm::vec3 start = transform().position() + me._characterHalfHeight;
    if (transformer != nullptr && transformer->_hunterBase != nullptr && transformer->_hunterBase->_hunterMuzzle != nullptr) {
        start = transformer->_hunterBase->_hunterMuzzle->transform().position();
    } else if (_hunterMuzzle != nullptr) {
        start = _hunterMuzzle->position();
    }
    PlayerEffects* effects = me._playerEffects;
    if (effects != nullptr) effects->PlayCaptureLaserEffect(start, end);
    if (me._playerAudio != nullptr && me._playerAudio->_laserSound != nullptr) me._playerAudio->_laserSound->Play();
    if (DEBUG && effects != nullptr && effects->_captureDebugLine != nullptr) {
        LineRenderer* line = effects->_captureDebugLine;
        line->SetPositions({start, end});
        line->SetEnabled(true);
        StartRoutine([](Ref<LineRenderer> l, float time, World& w) -> Routine {
            for (float e = 0.f; e < time; e += w.time().deltaTime) {
                if (!l) co_return;
                const float alpha = 1.f - e / time;
                l->SetColors(Color{1.f, 0.2f, 0.2f, alpha}, Color{1.f, 0.2f, 0.2f, alpha});
                co_await NextFrame();
            }
            if (l) l->SetEnabled(false);
        }(line, kDebugLineTime, world()));
    }
}

Routine HunterCapture::ShotBlend() {
    // The model keeps facing the aim for a moment before following the walk again.
    Ref<PlayerMovement> movement = pc()._movement;
    if (movement) movement->_rotationBlendFactor = 0.f;
    for (float t = 0.f; t < kShotBlendTime;) {
        co_await EndOfFrame();
        t += world().time().deltaTime;
        if (movement) movement->_rotationBlendFactor = std::clamp(t / kShotBlendTime, 0.f, 1.f) * 0.9f;
    }
}

}  // namespace mimicry
