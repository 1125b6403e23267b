#include "player/player_camera_controller.h"

#include <algorithm>
#include <cmath>

#include "match/fade_panel.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/physics.h"
#include "player/player_controller.h"

namespace mimicry {

MIMICRY_REGISTER(PlayerCameraController, Field("_cameraOffset", &PlayerCameraController::_cameraOffset),
                 Field("_cameraRadius", &PlayerCameraController::_cameraRadius),
                 Field("_minAngle", &PlayerCameraController::_minAngle),
                 Field("_maxAngle", &PlayerCameraController::_maxAngle),
                 Field("_mouseSensitivity", &PlayerCameraController::_mouseSensitivity),
                 Field("_gamePadSensitivity", &PlayerCameraController::_gamePadSensitivity),
                 Field("_zoomSensitivity", &PlayerCameraController::_zoomSensitivity),
                 Field("_minCameraRadius", &PlayerCameraController::_minCameraRadius),
                 Field("_maxCameraRadius", &PlayerCameraController::_maxCameraRadius));

namespace {
// The settings' keys and defaults (the camera only reads them).
constexpr const char* kSensitivity = "Sensitivity";
constexpr float kDefaultSensitivity = 0.6f;
constexpr const char* kInverseY = "InverseYAxis";
constexpr const char* kInverseX = "InverseXAxis";
constexpr float kLimpMaxAngle = 160.f;
constexpr float kCameraClearance = 0.25f;  // metres kept between the lens and scenery
// Closer than this the own character starts to hide the aim point and fades, down to
// kSeeThroughAlpha at kSeeThroughNear.
constexpr float kSeeThroughFar = 1.6f;
constexpr float kSeeThroughNear = 0.8f;
constexpr float kSeeThroughAlpha = 0.3f;

glm::vec3 Orbit(float radius, float theta, float phi) {
    return radius * glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
}
}  // namespace

void PlayerCameraController::OnCreate() { _playerController = GetComponent<PlayerController>(); }

void PlayerCameraController::OnStart() {
    _deltaPhi = 0.f;
    _targetRadius = _cameraRadius;
    _originalMaxAngle = _maxAngle;
    _phi = -1.f;
    _theta = 1.5f;
    _gamepadLook = glm::vec2(0.f);
    FindCamera();
    _cameraTarget = &gameObject();
}

void PlayerCameraController::FindCamera() {
    GameObject* camera = world().FindWithTag("MainCamera");
    _cameraObject = camera;
    _camera = camera != nullptr ? camera->GetComponent<Camera>() : nullptr;
}

float PlayerCameraController::Sensitivity() const {
    return world().prefs().GetFloat(kSensitivity, kDefaultSensitivity);
}
// A stored 1 means the player asked for that axis inverted. Nobody has asked on a fresh install:
// mouse right turns the view right and mouse up looks up.
bool PlayerCameraController::InverseX() const { return world().prefs().GetInt(kInverseX, 0) != 0; }
bool PlayerCameraController::InverseY() const { return world().prefs().GetInt(kInverseY, 0) != 0; }

void PlayerCameraController::ClampTheta() {
    _theta = std::clamp(_theta, glm::radians(_minAngle), glm::radians(_maxAngle));
}

void PlayerCameraController::OnPlayerLook(float x, float y) {
    if (_pauseMovement) return;
    const float s = Sensitivity();
    // _deltaPhi keeps the uninverted sign: carrying swings the held object by it.
    _deltaPhi = -(x * _mouseSensitivity * s);
    if (InverseX()) {
        _phi -= _deltaPhi;
    } else {
        _phi += _deltaPhi;
    }
    const float dy = y * _mouseSensitivity * s;
    _theta += InverseY() ? -dy : dy;
    ClampTheta();
}

void PlayerCameraController::OnPlayerLookGamepad(const glm::vec2& v) { _gamepadLook = _pauseMovement ? glm::vec2(0.f) : v; }

void PlayerCameraController::OnZoom(const glm::vec2& v) {
    if (_pauseMovement) return;
    _cameraRadius = std::clamp(_cameraRadius - v.y * _zoomSensitivity * Sensitivity(), _minCameraRadius,
                               _maxCameraRadius);
}

void PlayerCameraController::OnGamepadZoom(const glm::vec2& v) { _gamepadZoom = _pauseMovement ? glm::vec2(0.f) : v; }

void PlayerCameraController::OnMessage(std::string_view name, const Message& message) {
    if (name == "OnZoom") {
        OnZoom(message.vector);
    } else if (name == "OnGamepadZoom") {
        OnGamepadZoom(message.vector);
    }
}

void PlayerCameraController::RestrictCamera() {
    _maxAngle = kLimpMaxAngle;
    _theta = std::clamp(_theta, glm::radians(_minAngle), glm::radians(kLimpMaxAngle));
}

void PlayerCameraController::UnrestrictCamera() { _maxAngle = _originalMaxAngle; }

void PlayerCameraController::DisableAudioListener() {
    if (!_cameraObject) FindCamera();
    if (!_cameraObject) return;
    if (auto* listener = _cameraObject->GetComponent<AudioListener>()) listener->SetEnabled(false);
}

void PlayerCameraController::EnableAudioListener() {
    if (!_cameraObject) FindCamera();
    if (!_cameraObject) return;
    if (auto* listener = _cameraObject->GetComponent<AudioListener>()) listener->SetEnabled(true);
}

// ---- each frame ------------------------------------------------------------------------------

void PlayerCameraController::OnDisabled() {
    RestoreSeeThrough();
    if (_playerController != nullptr && _playerController->_isMine && !_playerController->_isDecoy) {
        Graphics::Of(world()).display().cursorLocked = false;
    }
}

void PlayerCameraController::OnLateUpdate() {
    // Only the owner's own character drives the scene camera; a decoy it set up never does.
    if (_playerController != nullptr && (!_playerController->_isMine || _playerController->_isDecoy)) return;
    if (!_cameraTarget) return;
    if (!_cameraObject) FindCamera();
    // The mouse looks around while the player's own camera leads; a pause menu gives it back.
    Graphics::Of(world()).display().cursorLocked = !_pauseMovement;
    HeldStickLook(world().time().deltaTime);
    UpdateIdealPosition();
    UpdateTruePosition();
    UpdateSeeThrough();
}

void PlayerCameraController::UpdateSeeThrough() {
    Transform* model = transform().Find("Transformer");
    const float k = std::clamp((_targetRadius - kSeeThroughNear) / (kSeeThroughFar - kSeeThroughNear), 0.f, 1.f);
    // Only the own character fades, not the capturer the camera may be watching.
    if (model == nullptr || k >= 1.f || _cameraTarget.get() != &gameObject()) {
        RestoreSeeThrough();
        return;
    }
    const float fade = kSeeThroughAlpha + (1.f - kSeeThroughAlpha) * k;
    // A new look (a transformation) brings new renderers: each is taken in with its own alpha.
    for (MeshRenderer* renderer : model->gameObject().GetComponentsInChildren<MeshRenderer>(true)) {
        auto it = std::find_if(_seeThrough.begin(), _seeThrough.end(),
                               [&](const auto& entry) { return entry.first.get() == renderer; });
        if (it == _seeThrough.end()) it = _seeThrough.insert(_seeThrough.end(), {renderer, renderer->material.color.a});
        renderer->material.color.a = it->second * fade;
    }
}

void PlayerCameraController::RestoreSeeThrough() {
    for (auto& [renderer, alpha] : _seeThrough) {
        if (MeshRenderer* r = renderer.get()) r->material.color.a = alpha;
    }
    _seeThrough.clear();
}

void PlayerCameraController::HeldStickLook(float dt) {
    // Held values keep acting while paused; only new messages are zeroed.
    const float s = Sensitivity();
    _phi -= _gamepadLook.x * dt * _gamePadSensitivity * s;
    const float dy = _gamepadLook.y * dt * _gamePadSensitivity * s;
    _theta += InverseY() ? -dy : dy;
    ClampTheta();
    _cameraRadius = std::clamp(_cameraRadius - _gamepadZoom.y * _gamePadSensitivity * dt * s, _minCameraRadius,
                               _maxCameraRadius);
}

void PlayerCameraController::UpdateIdealPosition() {
    _idealCameraPosition = _cameraTarget->transform().position() + Orbit(_cameraRadius, _theta, _phi);
}

void PlayerCameraController::UpdateTruePosition() {
    Transform& target = _cameraTarget->transform();
    const glm::vec3 right = target.right();
    const glm::vec3 up = target.up();
    const glm::vec3 forward = target.forward();
    const glm::vec3 offset = _cameraOffset;
    const float h0 = right.y * offset.x + forward.y * offset.z + up.y * offset.y;
    const glm::vec3 pivot = target.position() + glm::vec3(0.f, h0, 0.f);

    float ox = offset.x;
    float oy = offset.y;
    const float oz = offset.z;
    _targetRadius = _cameraRadius;
    RaycastHit hit;
    const LayerMask mask = world().GetMask({"StaticEnvironment", "DynamicEnvironment", "Cage"});
    // The camera sits on the orbit lifted by the look height, so that is the line to test, with
    // a ball as wide as the camera's near view: the distance found keeps the lens out of walls
    // and roofs instead of half inside them.
    const glm::vec3 lifted = _idealCameraPosition + glm::vec3(0.f, h0, 0.f);
    if (Physics::SphereCast(world(), pivot, kCameraClearance, lifted - pivot, hit, _cameraRadius, mask)) {
        // The closer the wall, the more the shoulder offset shrinks toward a look height of 1.05.
        _targetRadius = std::min(hit.distance, _cameraRadius);
        const float k = std::clamp(hit.distance / _cameraRadius, 0.f, 1.f);
        ox = offset.x * k;
        oy = (offset.y - 1.05f) * k + 1.05f;
    }
    const glm::vec3 o = ox * right + oz * forward + oy * up;
    const glm::vec3 position = target.position() + Orbit(_targetRadius, _theta, _phi) + glm::vec3(0.f, o.y, 0.f);
    _lookAt = target.position() + o;
    if (_cameraObject) {
        _cameraObject->transform().SetPosition(position);
        if (glm::length(_lookAt - position) > 0.00001f) _cameraObject->transform().LookAt(_lookAt);
    }
}

// ---- following the capturer ------------------------------------------------------------------

void PlayerCameraController::ChangeTargetFor(GameObject* newTarget, float duration) {
    StopRoutine(_followRoutine);
    _followRoutine = StartRoutine(FollowSequence(newTarget, duration));
}

void PlayerCameraController::DoFollowHunterSequence(GameObject* newTarget, float duration) {
    ChangeTargetFor(newTarget, duration);
}

Routine PlayerCameraController::FollowSequence(Ref<GameObject> newTarget, float duration) {
    const float t = FadePanel::kFadeSeconds;
    Ref<GameObject> previous = _cameraTarget;
    if (!previous) previous = &gameObject();
    _following = true;
    if (FadePanel* fade = FadePanel::InstanceIn(world())) fade->FadeSceneOut();
    co_await Wait(t);
    if (newTarget) _cameraTarget = newTarget;
    if (_playerController != nullptr) _playerController->OnCrossairUpdate.Invoke(false, false, 0.f);
    if (FadePanel* fade = FadePanel::InstanceIn(world())) fade->FadeSceneIn(0.f);
    co_await Wait(duration);
    if (FadePanel* fade = FadePanel::InstanceIn(world())) fade->FadeSceneOut();
    co_await Wait(t);
    _cameraTarget = previous ? previous : Ref<GameObject>(&gameObject());
    if (FadePanel* fade = FadePanel::InstanceIn(world())) fade->FadeSceneIn(0.f);
    _following = false;
}

}  // namespace mimicry
