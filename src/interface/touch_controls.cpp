/*
 * Turns fingers on the screen into movement, camera and button input for the local player. Each
 * frame TouchControls gives a newly landed finger to the topmost control under it and keeps the
 * pair in _held until the finger lifts, so a drag stays with its control even outside that
 * control's area. Sticks turn the drag into a vector of length 1 at most, buttons send a named
 * message, and LookPanel turns the camera with fingers on the right half that no control holds.
 * Without a local player the input is dropped.
 */
#include "interface/touch_controls.h"

#include <algorithm>
#include <cctype>

#include "match/game_controller.h"
#include "platform/touch.h"
#include "platform/ui.h"
#include "player/player_camera_controller.h"
#include "player/player_controller.h"
#include "player/player_input_callbacks.h"
#include "player/player_movement.h"
#include "settings/localized_text.h"

namespace mimicry {

MIMICRY_REGISTER(MoveJoystick, Field("m_MovementRange", &MoveJoystick::m_MovementRange));
MIMICRY_REGISTER(LookJoystick, Field("m_MovementRange", &LookJoystick::m_MovementRange));
MIMICRY_REGISTER(LookPanel);
MIMICRY_REGISTER(InGameButton, Field("_message", &InGameButton::_message),
                 Field("_hunterMessage", &InGameButton::_hunterMessage));
MIMICRY_REGISTER(TouchControls, Field("_layout", &TouchControls::_layout));
MIMICRY_REGISTER(DisableOnMobile);
MIMICRY_REGISTER(DisableOnPC);
MIMICRY_REGISTER(EnableOnlyOniOS);

// Null without a game controller or while it has no local player, so callers look the player up
// anew for each event and check the result.
PlayerController* LocalTouchPlayer(World& world) {
    GameController* gc = GameController::InstanceIn(world);
    return gc != nullptr ? gc->_localPlayer.get() : nullptr;
}

const RectTransform* TouchTarget::hitArea() const { return GetComponent<RectTransform>(); }

// ---- sticks --------------------------------------------------------------------------------

const RectTransform* OnScreenJoystick::hitArea() const {
    // The knob moves with the finger, so the area to hit is its parent's rectangle; the knob's own
    // serves when the parent has none.
    const Transform* parent = transform().parent();
    const RectTransform* base = parent != nullptr ? parent->gameObject().GetComponent<RectTransform>() : nullptr;
    return base != nullptr ? base : GetComponent<RectTransform>();
}

void OnScreenJoystick::OnPointerDown(const glm::vec2& point) {
    RectTransform* knob = GetComponent<RectTransform>();
    // The drag is measured from where the finger landed, not from the knob's centre, so touching
    // the base off-centre does not deflect the stick.
    m_StartPos = glm::vec3(knob != nullptr ? knob->anchoredPosition : glm::vec2(0.f), 0.f);
    m_PointerDownPos = point;
    _furthest = 0.f;
    _downTime = world().time().time;
}

void OnScreenJoystick::OnDrag(const glm::vec2& point) {
    glm::vec2 d = point - m_PointerDownPos;
    // Taken before the clamp and kept as a maximum, so a drag that returns to its start still does
    // not count as a tap.
    _furthest = std::max(_furthest, glm::length(d));
    // With a range of 50, a drag of (60, -80) has length 100 and is cut to (30, -40), which goes
    // out as (0.6, 0.8).
    if (glm::length(d) > m_MovementRange) d = glm::normalize(d) * m_MovementRange;
    if (RectTransform* knob = GetComponent<RectTransform>()) knob->anchoredPosition = glm::vec2(m_StartPos) + d;
    // The canvas runs y down; a stick pushed up reads positive, as a gamepad's does.
    OnAction(glm::vec2(d.x, -d.y) / m_MovementRange);
}

void OnScreenJoystick::OnPointerUp(const glm::vec2& point) {
    // The release point goes through OnDrag so that _furthest includes it. The zero action has to
    // come after, or the drag's vector would be the last input sent.
    OnDrag(point);
    if (RectTransform* knob = GetComponent<RectTransform>()) knob->anchoredPosition = glm::vec2(m_StartPos);
    OnAction(glm::vec2(0.f));
    // Only a short press without a drag is a tap: letting go of the stick after moving is not a jump.
    if (_furthest < TAP_SLOP && world().time().time - _downTime <= TAP_SECONDS) OnTapAction();
}

void MoveJoystick::OnAction(const glm::vec2& v) {
    PlayerController* player = LocalTouchPlayer(world());
    if (player == nullptr) return;
    PlayerMovement* movement = player->GetComponent<PlayerMovement>();
    if (movement == nullptr) return;
    // Splits the vector into four amounts of zero or more: up, down, left, right. All four are
    // sent each time, so reversing the stick clears the opposite one. (0.6, -0.8) gives 0, 0.8, 0,
    // 0.6.
    movement->OnPlayerMove(0, std::max(v.y, 0.f));
    movement->OnPlayerMove(1, std::max(-v.y, 0.f));
    movement->OnPlayerMove(2, std::max(-v.x, 0.f));
    movement->OnPlayerMove(3, std::max(v.x, 0.f));
    player->OnPlayerMove();
}

void MoveJoystick::OnTapAction() {
    PlayerController* player = LocalTouchPlayer(world());
    if (player == nullptr) return;
    if (PlayerMovement* movement = player->GetComponent<PlayerMovement>()) movement->OnPlayerJump();
}

void LookJoystick::OnAction(const glm::vec2& v) {
    PlayerController* player = LocalTouchPlayer(world());
    if (player == nullptr) return;
    if (auto* camera = player->GetComponent<PlayerCameraController>()) camera->OnPlayerLookGamepad(v);
}

// ---- look area -----------------------------------------------------------------------------

void LookPanel::OnUpdate() {
    const TouchScreen* screen = world().TryGetSubsystem<TouchScreen>();
    if (screen == nullptr || !screen->present()) return;
    const TouchControls* controls = GetComponentInParent<TouchControls>();
    const float half = float(Graphics::Of(world()).screenSize().x) * 0.5f;
    for (const Touch& t : screen->touches()) {
        // Positions here are screen pixels, as is the width. The landing frame is skipped because
        // TouchControls may not have dealt the finger out yet, and Holder would then report it as
        // free.
        if (t.position.x <= half || t.began) continue;
        // A finger holding the move stick or a button never turns the camera.
        if (controls != nullptr && controls->Holder(t.id) != nullptr) continue;
        PlayerController* player = LocalTouchPlayer(world());
        if (player == nullptr || !player->IsInitComplete()) return;
        if (auto* camera = player->GetComponent<PlayerCameraController>()) {
            // Touch rows run down, the look input's up: the same drag as the mouse, turned round.
            camera->OnPlayerLook(t.delta.x * LOOK_SCALE, -t.delta.y * LOOK_SCALE);
        }
        player->OnPlayerLook();
    }
}

// ---- buttons -------------------------------------------------------------------------------

namespace {
void Send(World& world, const InGameButton& button, bool down) {
    PlayerController* player = LocalTouchPlayer(world);
    if (player == nullptr) return;
    auto* callbacks = player->GetComponent<PlayerInputCallbacks>();
    if (callbacks == nullptr) return;
    const bool hunting = player->_team == GameProperties::HUNTERS;
    const std::string& name = hunting && !button._hunterMessage.empty() ? button._hunterMessage : button._message;
    // Going limp and the beam last while held; the rest act once on the press.
    const bool holds = name == "OnHide" || name == "OnCapture";
    // For "OnCapture" the press sends Performed with value 1 and the release Canceled with 0; for
    // "OnStartle" the release sends nothing.
    if (!down && !holds) return;
    Message m;
    m.phase = down ? Message::Phase::Performed : Message::Phase::Canceled;
    m.pressed = down;
    m.value = down ? 1.f : 0.f;
    callbacks->OnMessage(name, m);
}
}  // namespace

void InGameButton::OnUpdate() {
    // Without a hunter message the name does not depend on the team, so the caption stays as the
    // scene set it.
    if (_hunterMessage.empty()) return;
    PlayerController* player = LocalTouchPlayer(world());
    const bool hunting = player != nullptr && player->_team == GameProperties::HUNTERS;
    const std::string& name = hunting ? _hunterMessage : _message;
    // Renews the caption just when the name changes. The length check also ensures that something
    // is left after the two-letter prefix is cut off.
    if (name == _shown || name.size() < 3) return;
    _shown = name;
    std::string key = "actions." + name.substr(2);  // "OnStartle" -> "actions.startle"
    // The cast matters: tolower is undefined for negative values other than EOF, which a plain
    // char can hold.
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (auto* caption = GetComponentInChildren<LocalizedText>()) {
        caption->_key = key;
        caption->Refresh();
    }
}

void InGameButton::OnPointerDown(const glm::vec2&) { Send(world(), *this, true); }
void InGameButton::OnPointerUp(const glm::vec2&) { Send(world(), *this, false); }

// ---- dealing out the fingers ---------------------------------------------------------------

TouchTarget* TouchControls::Holder(std::int64_t finger) const {
    // The result is null both for a finger no control took and for one whose control has since
    // been destroyed.
    for (const Held& h : _held) {
        if (h.finger == finger) return h.target.get();
    }
    return nullptr;
}

// The controls are hit where the interface laid them out: make sure it does.
void TouchControls::OnCreate() { UISystem::Of(world()); }

void TouchControls::OnUpdate() {
    TouchScreen& screen = TouchScreen::Of(world());
    if (_layout != nullptr && _layout->activeSelf() != screen.present()) _layout->SetActive(screen.present());
    if (!screen.present() || _layout == nullptr) return;
    Canvas* canvas = GetComponentInParent<Canvas>();
    // Touches arrive in pixels while the rectangles are in canvas units: at a scale of 2, pixel
    // (800, 600) is tested as (400, 300).
    const float scale = canvas != nullptr ? canvas->scaleFactor() : 1.f;
    std::vector<TouchTarget*> targets;
    for (TouchTarget* t : _layout->GetComponentsInChildren<TouchTarget>()) {
        if (t->isActiveAndEnabled()) targets.push_back(t);
    }
    for (const Touch& touch : screen.touches()) {
        const glm::vec2 point = touch.position / scale;
        TouchTarget* holder = Holder(touch.id);
        // Controls are tested just on the landing frame, so a finger that lands on empty space and
        // slides onto a button does not press it.
        if (touch.began && holder == nullptr) {
            // The topmost control under the finger takes it (later siblings draw on top).
            for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
                const RectTransform* area = (*it)->hitArea();
                if (area != nullptr && area->screenRect().Contains(point)) {
                    holder = *it;
                    _held.push_back({touch.id, holder});
                    holder->OnPointerDown(point);
                    break;
                }
            }
        }
        if (holder == nullptr) continue;
        // Down, drag and up can all happen in one frame for a quick touch. The order matters to
        // the sticks, which measure a drag from what OnPointerDown stored.
        if (touch.delta != glm::vec2(0.f)) holder->OnDrag(point);
        if (touch.ended) {
            holder->OnPointerUp(point);
            std::erase_if(_held, [&](const Held& h) { return h.finger == touch.id; });
        }
    }
    // Drops the entries of controls destroyed while a finger was still on them.
    std::erase_if(_held, [](const Held& h) { return !h.target; });
}

}  // namespace mimicry
