/*
 * Plays a character's particle effects and runs the timed ones, the capture link, the laser beam,
 * the grapple and the startle sphere, as routines spread over frames. The capture link and the
 * grapple both aim their lines at a temporary world object that the routine moves, so the line
 * follows without knowing what it is tied to. A public call stops the running routine of its kind
 * before starting the next. A stopped routine does not reach its own cleanup, so its successor
 * must clear or reuse what was left behind.
 */
#include "player/player_effects.h"

#include <algorithm>

#include "platform/graphics.h"
#include "player/player_controller.h"
#include "player/player_movement.h"
#include "skills/startle_mechanic.h"

namespace mimicry {

// The text names are separate from the C++ names: renaming a member leaves its registered name as
// it was. The temporary targets, the controller pointer and _captureLineColor are working state
// and are not registered.
MIMICRY_REGISTER(PlayerEffects, Field("_poofEffect", &PlayerEffects::_poofEffect),
                 Field("_runSmoke", &PlayerEffects::_runSmoke),
                 Field("_interactionEffect", &PlayerEffects::_interactionEffect),
                 Field("_captureRaycast", &PlayerEffects::_captureRaycast),
                 Field("_catchingVFX", &PlayerEffects::_catchingVFX), Field("_jumpEffect", &PlayerEffects::_jumpEffect),
                 Field("_confetti", &PlayerEffects::_confetti), Field("_hitEffect", &PlayerEffects::_hitEffect),
                 Field("_bubbleWater", &PlayerEffects::_bubbleWater),
                 Field("_freezeEffect", &PlayerEffects::_freezeEffect),
                 Field("_swirlStunEffect", &PlayerEffects::_swirlStunEffect),
                 Field("_acidFogEffect", &PlayerEffects::_acidFogEffect),
                 Field("_interactionLine", &PlayerEffects::_interactionLine),
                 Field("_captureDebugLine", &PlayerEffects::_captureDebugLine),
                 Field("_catchingPropLink0", &PlayerEffects::_catchingPropLink0),
                 Field("_catchingPropLink1", &PlayerEffects::_catchingPropLink1),
                 Field("_grappleLine", &PlayerEffects::_grappleLine), Field("_tauntBubble", &PlayerEffects::_tauntBubble),
                 Field("_grapple", &PlayerEffects::_grapple), Field("_startleEffect", &PlayerEffects::_startleEffect),
                 Field("startleEffectTime", &PlayerEffects::startleEffectTime),
                 Field("_startleRadius", &PlayerEffects::_startleRadius),
                 Field("_laserSizeScale", &PlayerEffects::_laserSizeScale));

namespace {
// Seconds for the link to reach the prop, and again for it to fade out.
constexpr float kLinkTime = 0.25f;

void SetLinkWidth(WaveLine* link, float width) {
    if (link != nullptr) link->traceWidth = width;
}
}  // namespace

// The search starts at the parent, so the controller is expected above this object. Without one
// the pointer stays null, and GrappleLift and StartleRadius use their fallback values.
void PlayerEffects::OnCreate() {
    if (transform().parent() != nullptr) {
        _playerController = transform().parent()->gameObject().GetComponentInParent<PlayerController>();
    }
}

// Runs before any capture, so captureLinkShown starts out false. The colour line is the second
// link itself, not a separate object.
void PlayerEffects::OnStart() {
    if (_catchingPropLink0 != nullptr) _catchingPropLink0->gameObject().SetActive(false);
    _captureLineColor = _catchingPropLink1;
}

// Stays true through the fade, since CaptureLinkOut switches the first link off only at its end.
bool PlayerEffects::captureLinkShown() const {
    return _catchingPropLink0 != nullptr && _catchingPropLink0->gameObject().activeSelf();
}

// Covers the link and the laser only; a grapple or startle sphere in progress carries on. A laser
// still waiting to be thickened is cancelled too.
void PlayerEffects::StopEffectRoutines() {
    StopRoutine(_linkRoutine);
    StopRoutine(_laserRoutine);
}

// ---- capture link ----------------------------------------------------------------------------

void PlayerEffects::StartCapture(GameObject& go, const glm::vec3& offset) {
    StopEffectRoutines();
    if (_catchingVFX != nullptr) _catchingVFX->Play();
    _linkRoutine = StartRoutine(CaptureLinkIn(&go, offset));
}

// The link fades instead of vanishing. If it was still reaching out, the fade takes over from
// wherever its end point had got to.
void PlayerEffects::StopCapture() {
    StopEffectRoutines();
    if (_catchingVFX != nullptr) {
        _catchingVFX->transform().SetParent(nullptr, true);
        _catchingVFX->Stop();
    }
    _linkRoutine = StartRoutine(CaptureLinkOut());
}

// Works through a LineRenderer on the same object as the second link; without one the colour is
// left alone.
void PlayerEffects::UpdateCaptureColor(const glm::vec4& color) {
    if (_captureLineColor == nullptr) return;
    if (auto* line = _captureLineColor->GetComponent<LineRenderer>()) line->SetColors(color, color);
}

// The target is held as a Ref because the prop can be destroyed while the routine is suspended; it
// is tested again after each wait.
Routine PlayerEffects::CaptureLinkIn(Ref<GameObject> target, glm::vec3 offset) {
    if (_catchingPropLink0 != nullptr) _catchingPropLink0->gameObject().SetActive(true);
    SetLinkWidth(_catchingPropLink0, 0.1f);
    SetLinkWidth(_catchingPropLink1, 0.2f);
    // A fade cut short by a new capture never destroyed its end point, so that happens here.
    if (GameObject* old = _tmpCaptureTarget.get()) world().Destroy(*old);
    GameObject& point = world().CreateObject("CaptureLinkTarget");
    _tmpCaptureTarget = &point;
    if (_catchingPropLink0 != nullptr) _catchingPropLink0->SetTarget(&point);
    if (_catchingPropLink1 != nullptr) _catchingPropLink1->SetTarget(&point);
    const glm::vec3 start = transform().position() + offset;
    point.transform().SetPosition(start);
    float t = 0.f;
    while (t < kLinkTime) {
        co_await EndOfFrame();
        t += world().time().deltaTime;
        GameObject* p = _tmpCaptureTarget.get();
        if (p == nullptr || !target) co_return;
        // Both ends are read afresh each frame, so the link closes on a moving prop from a moving
        // character. At t = 0.1 of 0.25 seconds the end is 40% of the way.
        p->transform().SetPosition(glm::mix(transform().position() + offset, target->transform().position() + offset,
                                            std::min(t / kLinkTime, 1.f)));
    }
    // From now on the link follows the prop.
    if (GameObject* p = _tmpCaptureTarget.get(); p != nullptr && target) {
        p->transform().SetParent(&target->transform(), false);
        p->transform().SetLocalPosition(offset);
    }
}

Routine PlayerEffects::CaptureLinkOut() {
    // Detached first, so the end point no longer moves with the prop, nor goes with it if the prop
    // is destroyed during the fade.
    if (GameObject* p = _tmpCaptureTarget.get()) p->transform().SetParent(nullptr, true);
    float t = 0.f;
    while (t < kLinkTime) {
        co_await EndOfFrame();
        t += world().time().deltaTime;
        // Both links shrink from the same width of 0.1: after 0.1 seconds it is 0.6 * 0.1 = 0.06.
        // The max keeps a long last frame from giving a negative width.
        const float width = std::max(0.f, 1.f - t / kLinkTime) * 0.1f;
        SetLinkWidth(_catchingPropLink0, width);
        SetLinkWidth(_catchingPropLink1, width);
    }
    // The links let go of the point before it is destroyed.
    if (_catchingPropLink0 != nullptr) _catchingPropLink0->SetTarget(nullptr);
    if (_catchingPropLink1 != nullptr) _catchingPropLink1->SetTarget(nullptr);
    if (_catchingPropLink0 != nullptr) _catchingPropLink0->gameObject().SetActive(false);
    if (GameObject* p = _tmpCaptureTarget.get()) world().Destroy(*p);
    _tmpCaptureTarget = nullptr;
}

// ---- laser, jump, stun -----------------------------------------------------------------------

void PlayerEffects::PlayCaptureLaserEffect(const glm::vec3& start, const glm::vec3& end) {
    if (_captureRaycast == nullptr) return;
    Transform& t = _captureRaycast->transform();
    t.SetPosition(start);
    // With start and end together there is no direction to face, so the old rotation is kept.
    if (glm::length(end - start) > 0.00001f) t.LookAt(end);
    _captureRaycast->settings.shape = ParticleShape::Box;
    _captureRaycast->settings.simulationSpace = SimulationSpace::Local;
    // The emitting box is as deep as the shot is long, measured along the axis that was just
    // turned towards the end.
    _captureRaycast->settings.shapeBoxSize.z = glm::length(end - start);
    _captureRaycast->Play();
    StopRoutine(_laserRoutine);
    _laserRoutine = StartRoutine(LaserThicken());
}

// The beam thickens along its length.
Routine PlayerEffects::LaserThicken() {
    co_await NextFrame();
    if (_captureRaycast == nullptr) co_return;
    auto& particles = _captureRaycast->particles();
    // At most the first 100 particles are resized; any beyond that keep their size.
    const std::size_t n = std::min<std::size_t>(particles.size(), 100);
    const bool local = _captureRaycast->settings.simulationSpace == SimulationSpace::Local;
    for (std::size_t i = 0; i < n; ++i) {
        Particle& p = particles[i];
        const float z = local ? p.position.z : _captureRaycast->transform().InverseTransformPoint(p.position).z;
        // Size grows with distance along the beam: at the default scale of 0.01 it is 0.05 at z =
        // 0 and 0.55 at z = 10.
        p.startSize = (5.f + 5.f * z) * _laserSizeScale;
        p.size = p.startSize;
    }
}

void PlayerEffects::PlayJumpFX() {
    if (_jumpEffect != nullptr) _jumpEffect->Play();
}

void PlayerEffects::PlayFreezeFX() {
    if (_freezeEffect != nullptr) _freezeEffect->Play();
}

void PlayerEffects::PlaySwirlFX() {
    if (_swirlStunEffect != nullptr) _swirlStunEffect->Play();
}

// ---- grapple ---------------------------------------------------------------------------------

glm::vec3 PlayerEffects::GrappleLift() const {
    float halfHeight = 0.5f;
    if (_playerController != nullptr) {
        if (PlayerMovement* movement = _playerController->_movement.get()) {
            halfHeight = movement->_groundBoxCastHalfExtent.y;
        }
    }
    return glm::vec3(0.f, 1.f, 0.f) * 2.f * halfHeight;
}

void PlayerEffects::PlayGrappleFX(float travel_time, const glm::vec3& dest, bool pull_target) {
    StopRoutine(_grappleRoutine);
    _grappleRoutine = StartRoutine(Grapple(travel_time, dest, pull_target));
}

// Runs for twice the travel time: the hook flies out, then returns or hangs for as long again. The
// destination is taken by value because the caller's reference may be gone after the first wait.
Routine PlayerEffects::Grapple(float travelTime, glm::vec3 dest, bool pullTarget) {
    if (GameObject* old = _tmpGrappleTarget.get()) world().Destroy(*old);
    GameObject& point = world().CreateObject("GrappleTarget");
    _tmpGrappleTarget = &point;
    if (_grappleLine != nullptr) {
        _grappleLine->gameObject().SetActive(true);
        _grappleLine->SetTarget(&point);
    }
    if (_grapple != nullptr) _grapple->SetActive(true);
    const glm::vec3 lift = GrappleLift();
    // Moves rope end and hook together. The hook keeps facing the destination, even on the way
    // back, and holds its last rotation once it is practically there.
    auto place = [&](const glm::vec3& p) {
        if (GameObject* pt = _tmpGrappleTarget.get()) pt->transform().SetPosition(p);
        if (_grapple != nullptr) {
            _grapple->transform().SetPosition(p);
            if (glm::length(dest - p) > 0.001f) _grapple->transform().LookAt(dest);
        }
    };
    place(transform().position() + lift);
    // The floor avoids dividing by zero; a travel time of 0 still takes one frame out and one
    // back.
    const float T = std::max(travelTime, 0.0001f);
    float t = 0.f;
    while (t < T) {
        co_await EndOfFrame();
        t += world().time().deltaTime;
        const float k = std::min(t / T, 1.f);
        // The rope straightens as it flies: frequency 4 at the start, 3 a quarter of the way, 0 on
        // arrival.
        if (_grappleLine != nullptr) _grappleLine->waveFrequency = (1.f - k) * 4.f;
        place(glm::mix(transform().position() + lift, dest, k));
    }
    t = 0.f;
    while (t < T) {
        co_await EndOfFrame();
        t += world().time().deltaTime;
        const float k = std::min(t / T, 1.f);
        // Pulled back to the character, or left hanging at the destination.
        place(pullTarget ? glm::mix(dest, transform().position() + lift, k) : dest);
    }
    if (_grapple != nullptr) _grapple->SetActive(false);
    if (_grappleLine != nullptr) {
        _grappleLine->SetTarget(nullptr);
        _grappleLine->gameObject().SetActive(false);
    }
    if (GameObject* pt = _tmpGrappleTarget.get()) world().Destroy(*pt);
    _tmpGrappleTarget = nullptr;
}

// ---- startle sphere --------------------------------------------------------------------------

float PlayerEffects::StartleRadius() const {
    if (_playerController != nullptr) {
        if (auto* startle = _playerController->GetComponent<StartleMechanic>()) return float(startle->_radiusStartle);
    }
    return _startleRadius;
}

void PlayerEffects::PlayStartleVFX(bool shouldPlayEffect) {
    if (!shouldPlayEffect || _startleEffect == nullptr) return;
    StopRoutine(_startleRoutine);
    _startleRoutine = StartRoutine(StartleGrow());
}

Routine PlayerEffects::StartleGrow() {
    MeshRenderer* renderer = _startleEffect->GetComponent<MeshRenderer>();
    float offset = 0.5f;
    float fresnel = 3.f;
    // The last run raised both values, so they go back to their starting points before the sphere
    // shows.
    if (renderer != nullptr) {
        renderer->material.SetFloat("_Offset", offset);
        renderer->material.SetFloat("_Fresnel_Power", fresnel);
    }
    _startleEffect->transform().SetLocalScale(glm::vec3(0.f));
    _startleEffect->SetActive(true);
    const float radius = StartleRadius();
    const float time = std::max(startleEffectTime, 0.0001f);
    float t = 0.f;
    float lastScale = 0.f;
    while (t < time) {
        co_await EndOfFrame();
        t += world().time().deltaTime;
        if (lastScale >= radius * 0.5f && renderer != nullptr) {
            // Past half size the bubble thins out.
            offset += t;
            fresnel += t;
            renderer->material.SetFloat("_Offset", offset);
            renderer->material.SetFloat("_Fresnel_Power", fresnel);
        }
        if (lastScale >= radius - 0.0001f) break;
        const float current = _startleEffect->transform().localScale().x;
        // Blends from the current scale, not from zero, so growth is quick and then eases in. With
        // radius 6, 0.6 seconds and frames of 0.1 the scale goes 1, 2.67, 4.33, 5.44, 5.91, 6.
        lastScale = glm::mix(current, radius, std::clamp(t / time, 0.f, 1.f));
        _startleEffect->transform().SetLocalScale(glm::vec3(lastScale));
    }
    _startleEffect->SetActive(false);
}

}  // namespace mimicry
