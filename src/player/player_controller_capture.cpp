// The hunter's capture: aiming rays, the shot and its sweep, the held link with its breaks and
// completion, and the crosshair status.
#include <algorithm>
#include <cmath>

#include <glm/gtx/vector_angle.hpp>

#include "match/game_controller.h"
#include "match/level.h"
#include "mechanisms/button_press.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "player/hunter_base.h"
#include "player/player_audio.h"
#include "player/player_camera_controller.h"
#include "player/player_controller.h"
#include "player/player_effects.h"
#include "player/player_movement.h"
#include "player/player_transformer.h"
#include "player/player_utilities.h"
#include "player/prop.h"

namespace mimicry {

namespace {

// Longer than the reach of an action on purpose: the crosshair is given the distance of objects
// still out of reach.
constexpr float kInteractionRayLength = 100.f;
// Seconds in which ShotBlend hands the model's rotation back after a shot.
constexpr float kShotBlendTime = 0.5f;
// Seconds the debug line takes to fade out.
constexpr float kDebugLineTime = 0.25f;

bool OnLayer(const World& world, const GameObject* go, std::string_view layer) {
    return go != nullptr && go->layer() == world.NameToLayer(layer);
}

void PressButton(GameObject* go) {
    if (go == nullptr) return;
    if (ButtonPress* button = go->GetComponent<ButtonPress>()) button->Press();
}

}  // namespace

// Looks past our own colliders for the first foreign hit. The value in out counts only when the
// result is true; after a false it may still hold a hit on ourselves.
bool PlayerController::FirstHitNotOwn(const Ray& ray, float distance, LayerMask mask, RaycastHit& out) {
    // Our hunter model sits on "Players" like everyone else's, and the camera may look through
    // it: our own rays skip our own character. One ray does in the usual case.
    auto own = [this](const RaycastHit& hit) {
        return hit.object != nullptr && hit.object->transform().IsChildOf(transform());
    };
    if (!Physics::Raycast(world(), ray, out, distance, mask)) return false;
    if (!own(out)) return true;
    // The costlier query runs only if the single ray struck us. It relies on nearer hits being
    // listed first, since the first foreign one is taken without comparing distances.
    for (const RaycastHit& hit : Physics::RaycastAll(world(), ray, distance, mask)) {
        if (own(hit)) continue;
        out = hit;
        return true;
    }
    return false;
}

// ---- aiming ---------------------------------------------------------------------------------

void PlayerController::UpdateForwardRay() {
    // The crosshair sits at the centre of the screen, so the ray runs along the camera's view.
    if (GameObject* cam = world().FindWithTag("MainCamera")) {
        _forwardRay.origin = cam->transform().position();
        _forwardRay.direction = cam->transform().forward();
        return;
    }
    // Fallback for a world without a main camera: aim from the middle of the body along its
    // facing.
    _forwardRay.origin = transform().position() + _characterHalfHeight;
    _forwardRay.direction = transform().forward();
}

void PlayerController::UpdateInteractionRaycast() {
    // Dropping the old object first makes a miss visible to the users of _hitObject. The stored
    // hit is not cleared, so the object has to be tested before the distance is read.
    _hitObject = nullptr;
    // Hunters must be able to aim at characters. Props have no action on them, so their ray
    // ignores that layer.
    LayerMask mask = _team == GameProperties::HUNTERS
                         ? world().GetMask({"StaticEnvironment", "DynamicEnvironment", "Props", "Buttons", "Players"})
                         : world().GetMask({"StaticEnvironment", "DynamicEnvironment", "Props", "Buttons"});
    RaycastHit hit;
    if (FirstHitNotOwn(_forwardRay, kInteractionRayLength, mask, hit)) {
        _hitObject = hit.object;
        _latestRaycastHit = hit;
    }
}

// Finds out whether scenery stands between the hunter and the held prop. It sets the flag and
// resets the timer; adding up the hidden time is left to UpdateCapture.
void PlayerController::UpdateOcclusionRay() {
    GameObject* prop = _catchingPropPlayer.get();
    if (prop == nullptr) return;
    const glm::vec3 from = transform().position() + _characterHalfHeight;
    const glm::vec3 to = prop->transform().position() + _characterHalfHeight;
    const float distance = glm::length(to - from);
    RaycastHit hit;
    // The mask holds scenery alone, so loose props and other players crossing the link do not
    // count. A distance of zero is skipped because it gives the ray no direction.
    const bool occluded = distance > 0.f && Physics::Raycast(world(), from, to - from, hit, distance,
                                                             world().GetMask({"StaticEnvironment", "DynamicEnvironment"}));
    if (occluded) {
        // The timer restarts only on the change from clear to hidden. Resetting it on every hidden
        // check would keep it from ever reaching the limit.
        if (!_catchLinkOccluded) _catchLinkOcclusionTimer = 0.f;
        _catchLinkOccluded = true;
    } else {
        // One clear check forgives all hidden time. With a limit of 1 second, 0.8 hidden, a clear
        // moment and another 0.8 hidden do not break the link.
        _catchLinkOccluded = false;
        _catchLinkOcclusionTimer = 0.f;
    }
}

bool PlayerController::IsPropPlayer(GameObject* go) {
    PlayerController* pc = PlayerUtilities::GetPlayerController(go);
    return pc != nullptr && pc->_team == GameProperties::PROPS;
}

// ---- the shot ---------------------------------------------------------------------------------

float PlayerController::DoCaptureRaycast(GameObject*& prop, std::optional<glm::vec3>& hitPoint) {
    // Both outputs are cleared before anything can return, so a caller never sees values from an
    // earlier shot. The -1 for a character that is not a hunter is what OnPlayerCapture tests for.
    prop = nullptr;
    hitPoint.reset();
    if (_team != GameProperties::HUNTERS) return -1.f;
    const LayerMask mask = world().GetMask({"StaticEnvironment", "DynamicEnvironment", "Props", "Players", "Buttons"});
    float length = _catchDistance;
    // The ray starts at the camera and not at the character, so the probe is lengthened by the
    // camera's radius.
    const float cameraRadius = _cameraController ? _cameraController->_cameraRadius : 0.f;
    RaycastHit first;
    if (FirstHitNotOwn(_forwardRay, _catchDistance + cameraRadius, mask, first)) {
        // Reach just past the first obstacle, so a prop leaning on it is still found.
        const float halfSize = first.collider != nullptr ? glm::length(first.collider->bounds().extents) : 0.f;
        // Half the diagonal of the obstacle's bounds is added. An obstacle at distance 6 with
        // extents (1, 2, 2) has a half diagonal of 3, so the box is swept over 9.
        length = first.distance + halfSize;
    }
    const glm::vec3 direction = glm::normalize(_forwardRay.direction);
    // Tracks the closest prop player so far. The found flag is needed beside it: a sole hit
    // exactly at _catchDistance would otherwise fail the comparison with this starting value.
    float nearest = _catchDistance;
    bool found = false;
    for (const RaycastHit& hit :
         Physics::BoxCastAll(world(), _forwardRay.origin, _captureBoxCastHalfExtent, direction, length, mask)) {
        // The sweep may run further than a capture is allowed to reach, so the limit is applied to
        // each hit. Obstacles and hunters are passed over rather than ending the search.
        if (hit.distance > _catchDistance || !IsPropPlayer(hit.object)) continue;
        if (found && hit.distance >= nearest) continue;
        PlayerController* pc = PlayerUtilities::GetPlayerController(hit.object);
        if (pc == nullptr || pc == this) continue;
        found = true;
        nearest = hit.distance;
        // The controller's own object is handed back instead of the struck collider, because the
        // caller needs the NetworkView that sits beside the controller.
        prop = &pc->gameObject();
        hitPoint = hit.point;
    }
    return length;
}

void PlayerController::OnPlayerCapture() {
    // Requests turned away here or in the checks that follow cost no cooldown. _isCatching keeps a
    // hunter to one link at a time.
    if (!_isMine || _paused || _team != GameProperties::HUNTERS || _skillCoollingDown || _isCatching) return;
    if (_movement && _movement->IsLimp()) return;
    NetworkView* v = view();
    if (v == nullptr) return;
    GameObject* prop = nullptr;
    std::optional<glm::vec3> hitPoint;
    const float length = DoCaptureRaycast(prop, hitPoint);
    if (length < 0.f) return;
    // The beam is drawn to the end of the sweep, not to the prop that was found, so its length is
    // the same whether or not someone was caught.
    const glm::vec3 end = _forwardRay.origin + length * glm::normalize(_forwardRay.direction);
    // Sent before the result is looked at, so others see a miss too.
    v->RPC("RPCPlayCaptureRaycastEffect", end);
    // The beam works map buttons too.
    if (_hitObject && OnLayer(world(), _hitObject.get(), "Buttons") &&
        _latestRaycastHit.distance <= _interactionDistance) {
        PressButton(_hitObject.get());
    }
    if (prop != nullptr) {
        if (NetworkView* propView = prop->GetComponent<NetworkView>()) {
            // Receivers find prop and hunter by their view ids. The end of the beam stands in if
            // no contact point was recorded.
            v->RPC("RPCStartCapture", propView->viewId, v->viewId, hitPoint.value_or(end));
        }
    }
    // Hit or miss, the shot costs its cooldown.
    StartCooldown(_hunterShootCooldown);
}

// Locks the actions that check _skillCoollingDown and announces the duration to listeners.
void PlayerController::StartCooldown(float seconds) {
    _skillCoollingDown = true;
    OnActionUsed(seconds);
    // Only the newest Unlock may clear the flag; an older one still waiting would end this
    // cooldown early.
    StopRoutine(_unlockRoutine);
    _unlockRoutine = StartRoutine(Unlock(seconds));
}

Routine PlayerController::Unlock(float seconds) {
    co_await Wait(seconds);
    _skillCoollingDown = false;
}

// Can be called on any client. A copy forwards the wish to the hunter's owner, and the owner ends
// the link itself.
void PlayerController::BreakCapture() {
    if (!_isCatching) return;
    GameObject* prop = _catchingPropPlayer.get();
    NetworkView* propView = prop != nullptr ? prop->GetComponent<NetworkView>() : nullptr;
    // With -1 RPCStopCapture still ends the hunter's side and skips the prop's side.
    const int propViewId = propView != nullptr ? propView->viewId : -1;
    NetworkView* v = view();
    if (v == nullptr) return;
    if (!_isMine) {
        // The smoke runs on the captured prop's client, where this hunter is a copy: only the
        // hunter's owner may end its link, so it is asked to.
        v->RPC("RPCRequestBreakCapture", propViewId);
        return;
    }
    // Cleared before the call goes out, so a repeated break returns at the top and does not send a
    // second stop.
    _isCatching = false;
    v->RPC("RPCStopCapture", propViewId, false);
}

void PlayerController::RPCRequestBreakCapture(int propViewID) {
    // Runs with effect on the hunter's owner alone. The negative id of a request without a prop is
    // refused.
    if (!_isMine || !_isCatching || propViewID < 0) return;
    GameObject* prop = _catchingPropPlayer.get();
    NetworkView* propView = prop != nullptr ? prop->GetComponent<NetworkView>() : nullptr;
    // The id must match the prop held now. A request that arrives late, about a prop held earlier,
    // does not free its successor.
    if (propView == nullptr || propView->viewId != propViewID) return;
    // Only the player whose prop is held may free it.
    const int sender = Multiplayer::Of(world()).currentRpc().senderActor;
    const NetPlayer* owner = propView->owner();
    if (owner == nullptr || owner->actorNumber != sender) return;
    // Takes the owner's branch there, since _isMine was checked at the top.
    BreakCapture();
}

// ---- the link ---------------------------------------------------------------------------------

void PlayerController::RPCStartCapture(int propViewID, int hunterViewID, glm::vec3 hitPoint) {
    // Runs on the hunter's controller on each receiving client and brings its link state to a
    // fresh start. A call that arrives during initialisation is dropped, which the matching stop
    // has to allow for.
    if (!IsInitComplete()) return;
    PlayerController* p = FindControllerOfView(propViewID);
    if (p == nullptr || p == this) return;
    _isCatching = true;
    _catchLinkOcclusionTimer = 0.f;
    _catchLinkOccluded = false;
    _captureLinkStrain = 0.f;
    _catchingPropPlayer = &p->gameObject();

    NetworkView* propView = p->view();
    // The captured state is kept on the prop owner's client alone. It is a count because several
    // hunters can hold the same prop at once.
    if (propView != nullptr && propView->isMine()) {
        p->_catchingHunterID = hunterViewID;
        p->_isBeingCaptured = true;
        p->_catchingHunterCount += 1;
    }
    // The medium time also serves a prop without a transformer. A decoy takes a fixed second
    // whatever its size.
    float time = _timeToCatchMediumProp;
    if (p->_isDecoy) {
        time = 1.f;
    } else if (p->_transformer != nullptr) {
        switch (p->_transformer->_currentPropSize) {
            case Prop::SMALL: time = _timeToCatchSmallProp; break;
            case Prop::MEDIUM: time = _timeToCatchMediumProp; break;
            case Prop::BIG: time = _timeToCatchLargeProp; break;
        }
    }
    // Both ends get the same duration and a timer at zero: the hunter's owner uses them to
    // complete the capture, the prop's owner to show its progress. A second hunter joining
    // therefore restarts the prop's bar.
    _timeToCatchProps = time;
    p->_timeToCatchProps = time;
    _catchTimer = 0.f;
    p->_catchTimer = 0.f;

    if (_playerEffects != nullptr) {
        _playerEffects->StartCapture(p->gameObject(), _characterHalfHeight);
        if (ParticleSystem* hit = _playerEffects->_hitEffect) {
            hit->transform().SetPosition(hitPoint);
            hit->Play();
        }
    }
    if (_playerAudio != nullptr && _playerAudio->_captureLinkSound != nullptr) _playerAudio->_captureLinkSound->Play();
}

void PlayerController::RPCStopCapture(int propViewID, bool captured) {
    if (!IsInitComplete()) return;
    _isCatching = false;
    if (_playerEffects != nullptr) _playerEffects->StopCapture();
    if (_playerAudio != nullptr) {
        if (_playerAudio->_captureLinkSound != nullptr) _playerAudio->_captureLinkSound->Stop();
        // The break sound is kept for links that failed; a completed capture has its own sound in
        // RPCOnPropWasCaptured.
        if (!captured && _playerAudio->_captureBreakSound != nullptr) _playerAudio->_captureBreakSound->Play();
    }
    if (propViewID >= 0) {
        PlayerController* p = FindControllerOfView(propViewID);
        NetworkView* propView = p != nullptr ? p->view() : nullptr;
        // Mirrors the ownership test in RPCStartCapture, so the count goes down on the same client
        // where it went up.
        if (propView != nullptr && propView->isMine()) {
            p->_catchingHunterID = -1;
            // A stop whose start was dropped during our initialisation must not go below zero.
            p->_catchingHunterCount = std::max(0, p->_catchingHunterCount - 1);
            // With two hunters holding, the first stop takes the count from 2 to 1 and the prop
            // remains captured; the second one frees it.
            if (p->_catchingHunterCount <= 0) p->_isBeingCaptured = false;
        }
    }
    // With no prop set, UpdateOcclusionRay returns at once.
    _catchingPropPlayer = nullptr;
}

void PlayerController::UpdateCapture() {
    const float dt = world().time().deltaTime;
    // Decided before the team check, because a held prop has a timer to advance but no link to
    // judge.
    if (_isBeingCaptured) {
        _catchTimer += dt;  // our own progress bar
        return;
    }
    // From here on the hunter's side is handled: test for a break, update the strain, then test
    // for completion. A break found in the same update wins over a timer that has just run out.
    if (_team != GameProperties::HUNTERS || !_isCatching) return;
    GameObject* prop = _catchingPropPlayer.get();
    PlayerController* p = prop != nullptr ? prop->GetComponent<PlayerController>() : nullptr;
    NetworkView* v = view();
    if (p == nullptr || v == nullptr) return;
    const int propViewId = p->viewId();

    const glm::vec3 toProp = prop->transform().position() - transform().position();
    const float d = glm::length(toProp);
    float a = 0.f;
    // Standing on the same spot gives no direction to the prop. The angle then stays 0 and the
    // division by d is avoided.
    if (d > 1e-5f) {
        // Rounding can push the dot product of two unit vectors slightly beyond 1, where acos
        // gives NaN. The comparison with the break angle would then be false.
        const float c = std::clamp(glm::dot(glm::normalize(transform().forward()), toProp / d), -1.f, 1.f);
        a = glm::degrees(std::acos(c));
    }
    // The angle is measured from the direction the body faces, not from the camera's view.
    bool broken = d > _catchingBreakDistance || a > _catchingBreakAngle;
    if (!broken && _catchLinkOccluded) {
        // Hidden time builds up here while UpdateOcclusionRay keeps the flag set. Distance and
        // angle break the link at once; being hidden is tolerated for a while.
        _catchLinkOcclusionTimer += dt;
        broken = _catchLinkOcclusionTimer >= _timeToBreakCatchWhenOccluded;
    }
    if (broken) {
        // Cleared locally right away, so the next update cannot send another stop.
        _isCatching = false;
        v->RPC("RPCStopCapture", propViewId, false);
        return;
    }
    // The worst of the three strains counts. With a break distance of 20, a prop at 15 gives 1 -
    // 0.1 = 0.9 and one at 16.5 gives 1.0, so the warning is at its full before the link breaks.
    // Close and centred the first two are negative, and the timer's share keeps the result at 0 or
    // above.
    _captureLinkStrain = std::max({d / (0.75f * _catchingBreakDistance) - 0.1f,
                                   std::abs(a / (0.75f * _catchingBreakAngle)) - 0.1f,
                                   _catchLinkOcclusionTimer / _timeToBreakCatchWhenOccluded});
    _catchTimer += dt;
    // The timer goes on while the prop is hidden, but the capture cannot complete until the link
    // is clear again.
    if (_catchTimer < _timeToCatchProps || _catchLinkOccluded) return;

    // The capture completes here, on the hunter's owner only, and is announced to everyone.
    const int score = GameProperties::HUNTER_CAPTURE_PROP_POINTS;
    // A missing level counts as a finished round, so no points are given without one.
    const bool roundOver = _level == nullptr || _level->RoundHasEnded();
    if (p->_team == GameProperties::PROPS && !p->_isDecoy && !roundOver) {
        IncrementScore(score);
        const std::string name = p->OwnerNickName();
        const std::string me = OwnerNickName();
        if (GameController* gc = GameController::InstanceIn(world())) gc->DoRPCOnPropWasCaptured(me, name);
        OnLocalPlayerCapturedProp(score, name, {score});
        // Sent before the stop below. The receivers turn the prop into a hunter from this call;
        // the score itself was added on this client alone.
        v->RPC("RPCOnPropWasCaptured", propViewId, v->viewId, me);
    } else if (p->_team == GameProperties::PROPS && p->_isDecoy) {
        v->RPC("RPCOnDecoyCaptured", propViewId);
    }
    // Sent for a real prop, for a decoy and after the end of the round alike, so the link is taken
    // down in each case. The true argument suppresses the break sound.
    v->RPC("RPCStopCapture", propViewId, true);
}

void PlayerController::RPCOnPropWasCaptured(int capturedPropViewID, int /*capturerHunterViewID*/,
                                            std::string capturerName) {
    // This runs on the capturing hunter's controller; p is the player who was caught.
    PlayerController* p = FindControllerOfView(capturedPropViewID);
    if (p == nullptr) return;
    p->SetTeam(GameProperties::HUNTERS);  // only its owner writes "PlayerTeam"
    if (_playerAudio != nullptr && _playerAudio->_captureSound != nullptr) _playerAudio->_captureSound->Play();
    NetworkView* propView = p->view();
    // The message and the camera sequence concern the caught player alone, so they are limited to
    // the client that owns that view.
    if (propView != nullptr && propView->isMine()) {
        if (GameController* gc = GameController::InstanceIn(world())) gc->OnLocalPlayerWasCaptured(capturerName);
        if (p->_cameraController) p->_cameraController->DoFollowHunterSequence(&gameObject(), p->_delayAfterCapture);
    }
    // Done on each receiving client, so the new hunter's look changes for everyone and not just
    // for its owner.
    p->TransformToHunter();
    p->OnWasCaptured();
}

void PlayerController::RPCOnDecoyCaptured(int capturedPropViewID) {
    // A decoy changes neither team nor shape here; it is merely told that it was caught.
    if (PlayerController* p = FindControllerOfView(capturedPropViewID)) p->OnWasCaptured();
}

void PlayerController::UpdateLinkLook() {
    if (_playerEffects == nullptr) return;
    if (GameObject* carried = _interactingObject.get(); _interacting && carried != nullptr) {
        // Carrying is drawn before the capture link is considered, because it does not depend on
        // one.
        const glm::vec3 at = carried->transform().position();
        if (LineRenderer* line = _playerEffects->_interactionLine) line->SetPositions({transform().position() + _characterHalfHeight, at});
        if (ParticleSystem* fx = _playerEffects->_interactionEffect) fx->transform().SetPosition(at);
    }
    if (!_isCatching) return;
    GameObject* prop = _catchingPropPlayer.get();
    if (prop == nullptr) return;
    if (ParticleSystem* vfx = _playerEffects->_catchingVFX) {
        // The effect is placed at half height on the prop, the same point the occlusion ray aims
        // at.
        vfx->transform().SetPosition(prop->transform().position() + _characterHalfHeight);
    }
    // Green while relaxed, red when about to break; only the owner knows the strain.
    const float s = std::clamp(_captureLinkStrain, 0.f, 1.f);
    // A strain of 0.25 gives red 0.25 and green 0.75. The clamp keeps both channels within 0 and
    // 1, since the strain itself can exceed 1.
    _playerEffects->UpdateCaptureColor(glm::vec4(s, 1.f - s, 0.f, 1.f));
}

// ---- shot effect ------------------------------------------------------------------------------

void PlayerController::RPCPlayCaptureRaycastEffect(glm::vec3 end) {
    if (!IsInitComplete()) return;
    if (_transformer != nullptr) _transformer->ShootAnimation();
    // Two blends running at once would both write the rotation factor, so the earlier one is
    // stopped.
    StopRoutine(_shotBlendRoutine);
    _shotBlendRoutine = StartRoutine(ShotBlend());
    // The beam starts at the muzzle of the hunter model if there is one, else at the controller's
    // own muzzle, else at half the character's height.
    glm::vec3 start = transform().position() + _characterHalfHeight;
    if (_transformer != nullptr && _transformer->_hunterBase != nullptr && _transformer->_hunterBase->_hunterMuzzle != nullptr) {
        start = _transformer->_hunterBase->_hunterMuzzle->transform().position();
    } else if (_hunterMuzzle != nullptr) {
        start = _hunterMuzzle->position();
    }
    if (_playerEffects != nullptr) _playerEffects->PlayCaptureLaserEffect(start, end);
    if (_playerAudio != nullptr && _playerAudio->_laserSound != nullptr) _playerAudio->_laserSound->Play();
    if (DEBUG && _playerEffects != nullptr && _playerEffects->_captureDebugLine != nullptr) {
        LineRenderer* line = _playerEffects->_captureDebugLine;
        line->SetPositions({start, end});
        line->SetEnabled(true);
        // The lambda captures nothing on purpose. Parameters are copied into the coroutine's
        // frame, while captures would die with the temporary lambda at the end of this statement.
        // The Ref lets the routine notice that the line has been destroyed while it waited.
        StartRoutine([](Ref<LineRenderer> l, float time, World& w) -> Routine {
            for (float e = 0.f; e < time; e += w.time().deltaTime) {
                if (!l) co_return;
                // Falls from 1 towards 0: after 0.125 of the 0.25 seconds it is 0.5.
                const float alpha = 1.f - e / time;
                l->SetColors(Color{1.f, 0.2f, 0.2f, alpha}, Color{1.f, 0.2f, 0.2f, alpha});
                co_await NextFrame();
            }
            if (l) l->SetEnabled(false);
        }(line, kDebugLineTime, world()));
    }
}

Routine PlayerController::ShotBlend() {
    // The model keeps facing the aim for a moment before following the walk again.
    if (_movement) _movement->_rotationBlendFactor = 0.f;
    // The time is added after the wait, so the factor stays at 0 until the end of the first frame.
    for (float t = 0.f; t < kShotBlendTime;) {
        co_await EndOfFrame();
        t += world().time().deltaTime;
        // Rises to 0.9 and not to 1. Halfway, at 0.25 seconds, it is 0.5 * 0.9 = 0.45.
        if (_movement) _movement->_rotationBlendFactor = std::clamp(t / kShotBlendTime, 0.f, 1.f) * 0.9f;
    }
}

// ---- crosshair ----------------------------------------------------------------------------------

void PlayerController::UpdateCrosshair() {
    if (_isCatching || _isBeingCaptured) {
        // The duration is 0 or less only if it was never set or configured so; the progress is
        // then reported as 0 instead of dividing by it.
        const float progress = _timeToCatchProps > 0.f ? _catchTimer / _timeToCatchProps : 0.f;
        OnCrossairUpdate(true, false, progress);
        return;
    }
    bool target = false;
    float value = 0.f;
    GameObject* hit = _hitObject.get();
    // Scenery counts as nothing to aim at. Anything else reports its distance even when out of
    // reach, with target left false.
    if (hit != nullptr && !OnLayer(world(), hit, "StaticEnvironment") && !OnLayer(world(), hit, "DynamicEnvironment")) {
        value = _latestRaycastHit.distance;
        if (value <= _interactionDistance) {
            target = true;
            if (_autoShoot) {
                // Repeated calls are held back by OnPlayerCapture itself, which returns while the
                // cooldown runs, a link is held or the player is not a hunter.
                OnPlayerCapture();
                value = 0.f;
            }
        }
    }
    OnCrossairUpdate(false, target, value);
}

}  // namespace mimicry
