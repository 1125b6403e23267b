// Receives the "On" + action messages of the character's player input and forwards them to the
// controller and the movement. Remote copies have no player input, so everything here runs on
// the owning client only.
#pragma once

#include <string_view>

#include "platform/engine.h"

namespace mimicry {

class PlayerController;
class PlayerMovement;

class PlayerInputCallbacks : public Component {
    MIMICRY_COMPONENT(PlayerInputCallbacks)

public:
    Ref<PlayerController> _controller;
    Ref<PlayerMovement> _movement;

    // The HUD subscribes.
    Event<> ShowScoreboard;
    Event<> HideScoreboard;
    Event<> OnTogglePauseMenu;
    Event<> OnToggleHelperMenu;

    void OnCreate() override;
    void OnMessage(std::string_view name, const Message& message) override;

private:
    void SetMove(int direction, const Message& message);
};

}  // namespace mimicry
