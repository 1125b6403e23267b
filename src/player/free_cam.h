// The spectator camera used while the local player has no character: flies freely, answers the
// same input messages as a character.
#pragma once

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace mimicry {

class Camera;

class FreeCam : public Component {
    MIMICRY_COMPONENT(FreeCam)
public:
    float _speed = 6.f;         // m/s
    float _sensitivity = 0.1f;  // degrees per unit
    Ref<Camera> _camera;
    Ref<GameObject> _cameraObject;
    GameObject* _ui = nullptr;  // the HUD's object
    bool _chatting = false;
    glm::vec2 _gamepadLook{0.f};
    glm::vec4 _moveInput{0.f};  // x forward, y backward, z left, w right

    // Takes the main camera, starts at the props' spawn point, puts the HUD in spectator mode.
    void Init();

    // Raised for the HUD (the HUD helper subscribes; the chat panel reads OnChatToggled).
    Event<bool> OnChatToggled;
    Event<> OnShowScoreboard;
    Event<> OnHideScoreboard;
    Event<> OnToggleMenu;

    void OnUpdate() override;
    void OnMessage(std::string_view name, const Message& message) override;

    float yaw() const { return _yaw; }
    float pitch() const { return _pitch; }

private:
    void Look(float dx, float dy);
    bool ShiftHeld() const;
    float _yaw = 0.f;
    float _pitch = 0.f;
    bool _initialized = false;
};

}  // namespace mimicry
