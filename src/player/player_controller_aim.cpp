// Aiming: the camera's ray, what it rests on, the capture input and the crosshair status. The
// beam itself is the HunterCapture beside the controller.
#include <algorithm>
#include <cassert>

#include "mechanisms/button_press.h"
#include "platform/graphics.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "player/hunter_capture.h"
#include "player/player_controller.h"
#include "player/player_effects.h"
#include "player/player_movement.h"
#include "player/player_score.h"
#include "player/player_utilities.h"
#include "player/prop_capture.h"

namespace mimicry {

namespace {

// Far longer than the reach of an action. Distant objects are recorded too, so each user of the
// hit compares its distance with _interactionDistance.
constexpr float kInteractionRayLength = 100.f;

bool OnLayer(const World& world, const GameObject* go, std::string_view layer) {
    return go != nullptr && go->layer() == world.NameToLayer(layer);
}

// Precondition: the character carries a T. The assert reports a missing part in builds with
// assertions on; without them the dereference below relies on the template being complete.
template <class T>
T& Part(const PlayerController& pc) {
    T* part = pc.GetComponent<T>();
    assert(part != nullptr && "the \"Player\" template carries every part of the character");
    return *part;
}

}  // namespace

// The part is looked up on each call and not cached, which is why functions that need it more than
// once keep the reference in a local.
HunterCapture& PlayerController::hunterCapture() const { return Part<HunterCapture>(*this); }
PropCapture& PlayerController::propCapture() const { return Part<PropCapture>(*this); }
PlayerScore& PlayerController::score() const { return Part<PlayerScore>(*this); }

// True on either end of a link: for a hunter that holds a prop and for a prop that is held.
bool PlayerController::IsInCapture() const { return hunterCapture().IsCatching() || propCapture().IsBeingCaptured(); }

// Use out only after a true result, because the first ray writes to it even when it struck our own
// character.
bool PlayerController::FirstHitNotOwn(const Ray& ray, float distance, LayerMask mask, RaycastHit& out) {
    // Our hunter model sits on "Players" like everyone else's, and the camera may look through
    // it: our own rays skip our own character. One ray does in the usual case.
    auto own = [this](const RaycastHit& hit) {
        return hit.object != nullptr && hit.object->transform().IsChildOf(transform());
    };
    if (!Physics::Raycast(world(), ray, out, distance, mask)) return false;
    if (!own(out)) return true;
    // Needed when our own model is in front. If it is struck at 0.5 and a wall at 4, the first
    // entry is skipped and the wall is returned. Taking the first foreign entry relies on the hits
    // being listed nearest first.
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
    // Without a camera the ray starts at half the character's height and follows the direction the
    // body faces.
    _forwardRay.origin = transform().position() + _characterHalfHeight;
    _forwardRay.direction = transform().forward();
}

void PlayerController::UpdateInteractionRaycast() {
    // Cleared first, so a miss leaves no object. _latestRaycastHit keeps its old content then and
    // must not be read while _hitObject is null.
    _hitObject = nullptr;
    // "Players" is in the hunter's mask alone; for a prop the ray passes through other characters
    // to what stands behind them.
    LayerMask mask = _team == GameProperties::HUNTERS
                         ? world().GetMask({"StaticEnvironment", "DynamicEnvironment", "Props", "Buttons", "Players"})
                         : world().GetMask({"StaticEnvironment", "DynamicEnvironment", "Props", "Buttons"});
    RaycastHit hit;
    if (FirstHitNotOwn(_forwardRay, kInteractionRayLength, mask, hit)) {
        _hitObject = hit.object;
        _latestRaycastHit = hit;
    }
}

// Scenery and other objects that lead to no controller give false, as do hunters.
bool PlayerController::IsPropPlayer(GameObject* go) {
    PlayerController* pc = PlayerUtilities::GetPlayerController(go);
    return pc != nullptr && pc->_team == GameProperties::PROPS;
}

// ---- the capture input ---------------------------------------------------------------------

void PlayerController::OnPlayerCapture() {
    HunterCapture& beam = hunterCapture();
    if (!_isMine || _paused || _team != GameProperties::HUNTERS || _skillCoollingDown || beam.IsCatching()) return;
    if (_movement && _movement->IsLimp()) return;
    // A beam that did not fire costs no cooldown, so the player can try again at once.
    if (!beam.Shoot()) return;
    // Hit or miss, the shot costs its cooldown.
    StartCooldown(beam._hunterShootCooldown);
}

// Sets the lock shared by shooting, transforming and copying, and tells listeners how long it
// lasts.
void PlayerController::StartCooldown(float seconds) {
    _skillCoollingDown = true;
    OnActionUsed(seconds);
    // A routine still waiting has to be stopped first. With 1 second left it would otherwise clear
    // the flag 1 second into a new 5 second cooldown.
    StopRoutine(_unlockRoutine);
    _unlockRoutine = StartRoutine(Unlock(seconds));
}

Routine PlayerController::Unlock(float seconds) {
    co_await Wait(seconds);
    _skillCoollingDown = false;
}

void PlayerController::UpdateCapture() {
    // A held prop's owner only watches its own progress bar.
    if (PropCapture& held = propCapture(); held.IsBeingCaptured()) {
        // Advancing and returning here means a held character does not work on a link of its own
        // in the same update.
        held.Advance(world().time().deltaTime);
        return;
    }
    hunterCapture().UpdateLink();
}

void PlayerController::UpdateLinkLook() {
    if (_playerEffects == nullptr) return;
    if (GameObject* carried = _interactingObject.get(); _interacting && carried != nullptr) {
        const glm::vec3 at = carried->transform().position();
        // The line runs from half our height to the carried object. Both ends are set anew on each
        // call, since either may have moved.
        if (LineRenderer* line = _playerEffects->_interactionLine) line->SetPositions({transform().position() + _characterHalfHeight, at});
        if (ParticleSystem* fx = _playerEffects->_interactionEffect) fx->transform().SetPosition(at);
    }
    hunterCapture().UpdateLinkLook();
}

// ---- crosshair ----------------------------------------------------------------------------------

void PlayerController::UpdateCrosshair() {
    // The third value sent to listeners depends on the first: during a capture it is the progress,
    // otherwise the distance to the target.
    if (const HunterCapture& beam = hunterCapture(); beam.IsCatching()) {
        OnCrossairUpdate(true, false, beam.Progress());
        return;
    }
    if (const PropCapture& held = propCapture(); held.IsBeingCaptured()) {
        OnCrossairUpdate(true, false, held.Progress());
        return;
    }
    bool target = false;
    float value = 0.f;
    GameObject* hit = _hitObject.get();
    // Scenery is treated like an empty view, so the crosshair gets no target and a value of 0.
    if (hit != nullptr && !OnLayer(world(), hit, "StaticEnvironment") && !OnLayer(world(), hit, "DynamicEnvironment")) {
        value = _latestRaycastHit.distance;
        if (value <= _interactionDistance) {
            target = true;
            if (_autoShoot) {
                // May be called on every update while something is in reach. OnPlayerCapture turns
                // away props, a running cooldown and a beam already holding, which limits the rate
                // of fire.
                OnPlayerCapture();
                value = 0.f;
            }
        }
    }
    OnCrossairUpdate(false, target, value);
}

}  // namespace mimicry
