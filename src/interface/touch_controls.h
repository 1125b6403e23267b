// The on-screen controls of a touch screen: a move stick, a look stick, a look area on the right
// half of the screen and one button per action. None has rules of its own: each forwards to the
// same place the keyboard, mouse or gamepad reaches (the character's input callbacks, movement
// or camera).
//
// `TouchControls` sits at the root of the layout. It shows the layout while the game runs on a
// touch device (or with --touch) and hands each finger to the control it went down on; that
// control keeps the finger until it lifts. Fingers that went down on no control and lie on the
// right half of the screen turn the camera through the `LookPanel`.
#pragma once

#include <cstdint>
#include <string>

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace mimicry {

class GameController;
class PlayerController;
class RectTransform;

// The local character of the scene's match controller, or null.
PlayerController* LocalTouchPlayer(World& world);

// Something a finger can hold: a stick or a button.
class TouchTarget : public Component {
public:
    // Canvas units of the target's canvas.
    virtual void OnPointerDown(const glm::vec2& /*point*/) {}
    virtual void OnDrag(const glm::vec2& /*point*/) {}
    virtual void OnPointerUp(const glm::vec2& /*point*/) {}
    // Where a finger may go down on it (its own rectangle unless a stick says otherwise).
    virtual const RectTransform* hitArea() const;
};

class OnScreenJoystick : public TouchTarget {
public:
    // A tap is a release this close to where the press began, this soon after it.
    static constexpr float TAP_SLOP = 8.f;  // UI units
    static constexpr double TAP_SECONDS = 0.3;

    float m_MovementRange = 30.f;  // UI units the knob may move from its rest position
    glm::vec3 m_StartPos{0.f};
    glm::vec2 m_PointerDownPos{0.f};

    float movementRange() const { return m_MovementRange; }

    void OnPointerDown(const glm::vec2& point) override;
    void OnDrag(const glm::vec2& point) override;
    void OnPointerUp(const glm::vec2& point) override;
    // The stick's deflection, each component in -1..1, y up.
    virtual void OnAction(const glm::vec2& /*v*/) {}
    // A short press without a drag.
    virtual void OnTapAction() {}
    // The knob sits on this object; fingers go down anywhere on its parent (the stick's base).
    const RectTransform* hitArea() const override;

private:
    float _furthest = 0.f;
    double _downTime = 0;
};

class MoveJoystick : public OnScreenJoystick {
    MIMICRY_COMPONENT(MoveJoystick)
public:
    void OnAction(const glm::vec2& v) override;
    void OnTapAction() override;  // jump
};

class LookJoystick : public OnScreenJoystick {
    MIMICRY_COMPONENT(LookJoystick)
public:
    void OnAction(const glm::vec2& v) override;
};

// Turns the camera by the fingers on the right half of the screen that hold no control.
class LookPanel : public Component {
    MIMICRY_COMPONENT(LookPanel)
public:
    static constexpr float LOOK_SCALE = -10.f;  // per pixel of finger movement
    void OnUpdate() override;
};

// A button that sends one of the character's input messages ("OnJump") while a finger presses
// it: the press on the way down, and a release for the actions that hold (going limp).
class InGameButton : public TouchTarget {
    MIMICRY_COMPONENT(InGameButton)
public:
    std::string _message;        // "OnJump", "OnAction", "OnCopy", "OnHide", "OnUseSkill", ...
    std::string _hunterMessage;  // sent instead while the character hunts ("OnStartle"); empty: the same
    void OnPointerDown(const glm::vec2& point) override;
    void OnPointerUp(const glm::vec2& point) override;
    // The caption follows the side: "Go limp" for a prop, "Startle" for a hunter.
    void OnUpdate() override;

private:
    std::string _shown;  // the message the caption names
};

// Shows the layout on touch devices and deals the fingers out to the controls.
class TouchControls : public Component {
    MIMICRY_COMPONENT(TouchControls)
public:
    GameObject* _layout = nullptr;  // shown only on touch devices; its children are the controls
    // The control holding `finger`, or null.
    TouchTarget* Holder(std::int64_t finger) const;
    void OnCreate() override;
    void OnUpdate() override;

private:
    struct Held {
        std::int64_t finger;
        Ref<TouchTarget> target;
    };
    std::vector<Held> _held;
};

// Switch objects on or off by platform. This is the desktop build: "DisableOnPC" goes,
// "DisableOnMobile" stays, "EnableOnlyOniOS" goes.
class DisableOnMobile : public Component {
    MIMICRY_COMPONENT(DisableOnMobile)
};
class DisableOnPC : public Component {
    MIMICRY_COMPONENT(DisableOnPC)
public:
    void OnStart() override { gameObject().SetActive(false); }
};
class EnableOnlyOniOS : public Component {
    MIMICRY_COMPONENT(EnableOnlyOniOS)
public:
    void OnStart() override { gameObject().SetActive(false); }
};

}  // namespace mimicry
