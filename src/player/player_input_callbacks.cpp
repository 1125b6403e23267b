#include "player/player_input_callbacks.h"

#include "player/player_camera_controller.h"
#include "player/player_controller.h"
#include "player/player_movement.h"

namespace mimicry {

MIMICRY_REGISTER(PlayerInputCallbacks);

void PlayerInputCallbacks::OnCreate() {
    _controller = GetComponent<PlayerController>();
    _movement = GetComponent<PlayerMovement>();
}

void PlayerInputCallbacks::SetMove(int direction, const Message& message) {
    if (!_movement) return;
    // A release arrives as a canceled message; the key then reads 0.
    const float value = message.phase == Message::Phase::Canceled ? 0.f : message.value;
    _movement->_moveInput[direction] = value;
    if (_controller) _controller->OnPlayerMove();
}

void PlayerInputCallbacks::OnMessage(std::string_view name, const Message& message) {
    PlayerController* pc = _controller.get();
    if (name == "OnMoveUp") return SetMove(0, message);
    if (name == "OnMoveDown") return SetMove(1, message);
    if (name == "OnMoveLeft") return SetMove(2, message);
    if (name == "OnMoveRight") return SetMove(3, message);
    if (name == "OnShowScoreboard") return ShowScoreboard();
    if (name == "OnHideScoreboard") return HideScoreboard();
    if (name == "OnToggleMenu") return OnTogglePauseMenu();
    if (name == "OnToggleHelper") return OnToggleHelperMenu();
    if (pc == nullptr) return;

    if (name == "OnLook" || name == "OnLookGamepad") {
        // Look input before the character is ready is dropped.
        if (!pc->IsInitComplete()) return;
        PlayerCameraController* camera = pc->GetComponent<PlayerCameraController>();
        const glm::vec2 v = message.phase == Message::Phase::Canceled ? glm::vec2(0.f) : message.vector;
        if (camera != nullptr) {
            if (name == "OnLook") {
                camera->OnPlayerLook(v.x, v.y);
            } else {
                camera->OnPlayerLookGamepad(v);
            }
        }
        pc->OnPlayerLook();
        return;
    }
    if (name == "OnJump") {
        if (_movement) _movement->OnPlayerJump();
        return;
    }
    if (name == "OnHide") {
        // Press and release both arrive: holding the key keeps a prop limp, letting go gets it up.
        // A release never lays it down: a prop stood up while holding (its stamina ran out, a
        // hunter startled it) stays up when it lets go.
        if (pc->_team != GameProperties::PROPS || !_movement) return;
        if (_movement->IsLimp()) {
            _movement->RecoverFromLimp();
        } else if (message.pressed) {
            _movement->OnPlayerGoLimp();
        }
        return;
    }
    if (name == "OnStartle") {
        if (pc->_team == GameProperties::HUNTERS) pc->StartlePropButton();
        return;
    }
    if (name == "OnAction") return pc->OnPlayerAction();
    if (name == "OnCapture") return pc->OnPlayerCapture();
    if (name == "OnTransform") return pc->OnPlayerTransform();
    if (name == "OnCopy") return pc->OnPlayerCopy();
    if (name == "OnUseSkill") return pc->OnPlayerUseSkill();
    if (name == "OnChat") return pc->OnPlayerChat();
    if (name == "OnTaunt") return pc->OnPlayerTaunt(false);
}

}  // namespace mimicry
