/*
 * Keeps movement and gamepad look values from input messages and applies them every frame, while
 * OnLook turns the view at once. Init comes first: OnUpdate does nothing until Init has run and
 * taken the starting angles. The component moves its own transform and then copies that pose to
 * the main camera. Chat, scoreboard and menu messages go out both as an event and as a message to
 * the UI object.
 */
#include "player/free_cam.h"

#include <algorithm>

#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/input.h"

namespace mimicry {

MIMICRY_REGISTER(FreeCam, Field("_speed", &FreeCam::_speed), Field("_sensitivity", &FreeCam::_sensitivity));

namespace {
constexpr float kMaxPitch = 80.f;
float Sensitivity(World& world) { return world.prefs().GetFloat("Sensitivity", 0.6f); }
}  // namespace

void FreeCam::Init() {
    GameObject* camera = world().FindWithTag("MainCamera");
    _cameraObject = camera;
    _camera = camera != nullptr ? camera->GetComponent<Camera>() : nullptr;
    if (GameObject* spawns = world().FindWithTag("SpawnPoints")) {
        if (Transform* props = spawns->transform().Find("Props")) {
            transform().SetPositionAndRotation(props->position(), props->rotation());
        }
    }
    // Read after the placement above, so the first Look continues from the spawn point's facing.
    const glm::vec3 e = transform().eulerAngles();
    _yaw = e.y;
    // Maps 0 to 360 onto -180 to 180, so 350 becomes -10. Left at 350, the clamp in Look would
    // snap the view to 80.
    _pitch = e.x > 180.f ? e.x - 360.f : e.x;
    if (_cameraObject) {
        if (auto* listener = _cameraObject->GetComponent<AudioListener>()) listener->SetEnabled(true);
    }
    // The HUD answers this by showing its spectator view.
    _ui = world().FindWithTag("UI");
    if (_ui != nullptr) _ui->SendMessage("SpectatorMode", Message{});
    _initialized = true;
}

void FreeCam::Look(float dx, float dy) {
    const float s = Sensitivity(world());
    _yaw += dx * _sensitivity * s;
    // With the default 0.1 and a preference of 0.6, a dy of -50 adds 3 degrees, so a pitch of 78
    // stops at 80.
    _pitch = std::clamp(_pitch - dy * _sensitivity * s, -kMaxPitch, kMaxPitch);
    transform().SetEulerAngles(glm::vec3(_pitch, _yaw, 0.f));
}

void FreeCam::OnMessage(std::string_view name, const Message& message) {
    if (name == "OnMoveUp") {
        _moveInput.x = message.value;
    } else if (name == "OnMoveDown") {
        _moveInput.y = message.value;
    } else if (name == "OnMoveLeft") {
        _moveInput.z = message.value;
    } else if (name == "OnMoveRight") {
        _moveInput.w = message.value;
    } else if (name == "OnLook") {
        Look(message.vector.x, message.vector.y);
    } else if (name == "OnLookGamepad") {
        _gamepadLook = message.vector;
    } else if (name == "OnChat") {
        // Each message flips the state whatever its value, so the UI is sent the resulting state.
        _chatting = !_chatting;
        OnChatToggled.Invoke(_chatting);
        Message m;
        m.pressed = _chatting;
        if (_ui != nullptr) _ui->SendMessage("ChatToggled", m);
    } else if (name == "OnShowScoreboard") {
        OnShowScoreboard.Invoke();
        if (_ui != nullptr) _ui->SendMessage("ShowScoreboard", message);
    } else if (name == "OnHideScoreboard") {
        OnHideScoreboard.Invoke();
        if (_ui != nullptr) _ui->SendMessage("HideScoreboard", message);
    } else if (name == "OnToggleMenu") {
        OnToggleMenu.Invoke();
        if (_ui != nullptr) _ui->SendMessage("TogglePauseMenu", message);
    }
}

bool FreeCam::ShiftHeld() const {
    InputDevice* keyboard = InputSystem::Of(world()).keyboard();
    return keyboard != nullptr && keyboard->IsPressed("leftShift");
}

void FreeCam::OnUpdate() {
    if (!_initialized) return;
    const float dt = world().time().deltaTime;
    // Flies along its own axes, pitch included.
    glm::vec3 move = (transform().forward() * (_moveInput.x - _moveInput.y) +
                      transform().right() * (_moveInput.w - _moveInput.z)) *
                     _speed * dt;
    // At speed 6 with full forward input, a 0.02 s frame moves 0.12, or 0.24 with shift.
    if (ShiftHeld()) move *= 2.f;
    transform().Translate(move);
    // The stored vector keeps turning the view each frame until a zero one arrives.
    if (glm::length(_gamepadLook) > 0.f) Look(_gamepadLook.x * 10.f, _gamepadLook.y * 10.f);
    if (_cameraObject) {
        // Comes after moving and turning, so the camera shows this frame's pose.
        _cameraObject->transform().SetPositionAndRotation(transform().position(), transform().rotation());
    }
}

}  // namespace mimicry
