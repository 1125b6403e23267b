// The login screen's logic: the nickname panel and its two buttons.
//
// The buttons reach the main menu through LoginMenuHooks, which the main menu fills at creation
// (switch to its connecting screen, start its 5-second connection timeout), so the login screen
// works before and without a particular menu.
#pragma once

#include <functional>
#include <string>

#include "platform/engine.h"

namespace mimicry {

// What the login buttons ask of the main menu. One per world; empty hooks do nothing.
struct LoginMenuHooks {
    std::function<void()> showConnectingPanel;
    std::function<void()> startTimeout;
};

// The nickname entry. When first shown, its name is "last_player_name", or "Player " and a
// whole number from 100 to 9999 when none is stored. The name field widget edits `_playerName`.
class AnonymousLoginPanel : public Component {
    MIMICRY_COMPONENT(AnonymousLoginPanel)
public:
    std::string _playerName;

    const std::string& PlayerName() const { return _playerName; }
    void SetPlayerName(std::string name) { _playerName = std::move(name); }

    void OnEnabled() override;

private:
    bool _filled = false;
};

// Logs in with the typed name.
class AnonymousLoginButton : public Component {
    MIMICRY_COMPONENT(AnonymousLoginButton)
public:
    AnonymousLoginPanel* _loginPanel = nullptr;  // null: the panel this button sits in

    void OnClick();
};

// Logs in through the desktop store (where there is one; an empty name otherwise).
class LoginWithSteamButton : public Component {
    MIMICRY_COMPONENT(LoginWithSteamButton)
public:
    void OnClick();

private:
    Routine ConnectLater();
    RoutineHandle _connecting;
};

}  // namespace mimicry
