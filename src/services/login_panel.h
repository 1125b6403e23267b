// The login screen's logic: the nickname panel and its two buttons.
//
// The buttons reach the main menu through LoginMenuHooks, which the main menu fills at creation
// (switch to its connecting screen, start its 5-second connection timeout), so the login screen
// works before and without a particular menu.
#pragma once

#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

namespace mimicry {

// What the login buttons ask of the main menu. One per world; empty hooks do nothing.
struct LoginMenuHooks {
    std::function<void()> showConnectingPanel;
    std::function<void()> startTimeout;
};

// The nickname entry. When first shown, its name field holds "last_player_name", or "Player "
// and a whole number from 100 to 9999 when none is stored.
class AnonymousLoginPanel : public Component {
    MIMICRY_COMPONENT(AnonymousLoginPanel)
  public:
    InputField* _nameField = nullptr;  // null: the first input field under the panel

    // The name in the field (the panel keeps it itself when it has no field).
    std::string PlayerName() const;
    void SetPlayerName(std::string name);

    void OnEnabled() override;

  private:
    InputField* NameField() const;
    bool _filled = false;
    std::string _playerName;
};

// A click on the Button of the same object runs OnClick.
class LoginButtonBase : public Component {
  public:
    virtual void OnClick() = 0;
    void OnCreate() override { Attach(); }
    void OnStart() override { Attach(); }  // the Button may come after us on the object
    void OnDestroyed() override;

  private:
    void Attach();
    Ref<Button> _button;
    EventToken _clickToken = 0;
};

// Logs in with the typed name.
class AnonymousLoginButton : public LoginButtonBase {
    MIMICRY_COMPONENT(AnonymousLoginButton)
  public:
    AnonymousLoginPanel* _loginPanel = nullptr;  // null: the panel this button sits in

    void OnClick() override;
};

// Logs in through the desktop store (where there is one; an empty name otherwise).
class LoginWithSteamButton : public LoginButtonBase {
    MIMICRY_COMPONENT(LoginWithSteamButton)
  public:
    void OnClick() override;

  private:
    Routine ConnectLater();
    RoutineHandle _connecting;
};

}  // namespace mimicry
