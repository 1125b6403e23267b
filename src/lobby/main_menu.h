// The main menu: its top-level screens (connecting, login, main, room panel), the error popups,
// the connection timeout, the tabbed main screen and the small buttons that lead into a game.
//
// One screen shows at a time: a switch shrinks the current screen, waits the menu transition
// time and grows the new one in; a second switch during that wait replaces the first, so two
// screens never show together.
#pragma once

#include <string>

#include "interface/button_on_click.h"
#include "platform/engine.h"
#include "platform/graphics.h"

namespace mimicry {

class InputField;
class Text;
class Toggle;
class Panels;

class MainMenu : public Component, public SingleInstance<MainMenu> {
    MIMICRY_COMPONENT(MainMenu)
public:
    static constexpr float CONNECTION_TIMEOUT = 5.f;
    // Nicknames and room names are cut to this many characters wherever they are shown.
    static constexpr int MAX_SHOWN_NAME = 24;

    GameObject* _connectingPanel = nullptr;
    GameObject* _connectionErrorPanel = nullptr;  // child text "ErrorMessage"
    GameObject* _loginPanel = nullptr;
    GameObject* _inCustomGamePanel = nullptr;     // carries the InsideRoomPanel
    GameObject* _errorPanel = nullptr;            // child text "ErrorText"
    GameObject* _newVersionPanel = nullptr;
    GameObject* _mainPanel = nullptr;
    Panels* _mainPanelsParent = nullptr;
    GameObject* _mainPanelButtons = nullptr;
    Text* _playerNameText = nullptr;
    Text* _characterNameText = nullptr;  // the character tab shows the nickname too
    GameObject* _currentPanel = nullptr;

    void SwitchPanel(GameObject* newPanel);
    void SwitchMainPanel(GameObject* newPanel);
    void ToggleMainPanelVisibility(bool show);
    void OnConnected();
    void OnAuthenticationError(const std::string& error, bool displayError);
    void DisplayErrorPanel(const std::string& errorMsg);
    void EnterRoomLobby();
    void OnNewVersionAvailable();
    void SetPlayerName();
    void StartTimeout();
    void StopTimeout();
    void DisableAllPanels();

    // Quick play faded the screen out; every way that ends without a scene load fades it back.
    void BeginQuickPlay();
    void FadeBackIn();
    bool quickPlayPending() const { return _quickPlayPending; }
    // After leaving a room from the room panel: back to the lobby and its list once the service
    // has let the player go.
    void ReturnToLobbyAfterLeaving();

    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    Routine ShowAfter(GameObject* panel, float seconds);
    Routine Timeout();
    Routine QuickPlayLater();
    Routine RejoinLobbyWhenOut();
    void Subscribe();

    RoutineHandle _switchRoutine;
    RoutineHandle _connectingTimeout;
    RoutineHandle _quickPlayRoutine;
    RoutineHandle _lobbyRoutine;
    bool _quickPlayPending = false;
    bool _timeoutShown = false;  // the error popup holds the timeout text
    bool _lobbyNoticeShown = false;  // the error popup holds the busy-lobby notice
    bool _subscribed = false;
    bool _autoQuickPlayDone = false;
};

// A group of tabbed panels: the children of its object, one shown at a time, each with a tab
// button of the same name under `_panelButtonsParent`.
class Panels : public Component {
    MIMICRY_COMPONENT(Panels)
public:
    GameObject* _defaultPanel = nullptr;
    GameObject* _panelButtonsParent = nullptr;
    GameObject* _currentPanel = nullptr;

    virtual void SwitchPanel(GameObject* newPanel, bool selectButton);
    void OnStart() override;

private:
    Routine ShowAfter(GameObject* panel, float seconds);
    RoutineHandle _switchRoutine;
};

class PlayerPreview;
class PropPreview;

// The main screen's tabs: a switch puts the chosen cosmetics back on both previews (an item
// only tried on in the character tab is taken off again).
class MainPanels : public Panels {
    MIMICRY_COMPONENT(MainPanels)
public:
    PlayerPreview* _playerPreview = nullptr;  // found in the scene when not set
    PropPreview* _propPreview = nullptr;
    void SwitchPanel(GameObject* newPanel, bool selectButton) override;
};

// A tab: selects itself and shows the panel of its own name.
class PanelButton : public ButtonOnClick {
    MIMICRY_COMPONENT(PanelButton)
public:
    Panels* _panels = nullptr;
    GameObject* _foreground = nullptr;  // its Image takes the colours
    Color _selectedColor{0.99f, 0.80f, 0.25f, 1.f};
    Color _deselectedColor{0.86f, 0.90f, 0.97f, 1.f};

    void OnClick() override;
    void SetSelected(bool selected);
};

// One of a row of buttons of which the clicked one shows selected.
class ButtonGroup : public ButtonOnClick {
    MIMICRY_COMPONENT(ButtonGroup)
public:
    GameObject* _foreground = nullptr;
    Color _selectedColor{0.99f, 0.80f, 0.25f, 1.f};
    Color _deselectedColor{0.86f, 0.90f, 0.97f, 1.f};
    void OnClick() override;
};

class QuickPlayButton : public ButtonOnClick {
    MIMICRY_COMPONENT(QuickPlayButton)
public:
    void OnClick() override;
};

class CreateCustomGameButton : public ButtonOnClick {
    MIMICRY_COMPONENT(CreateCustomGameButton)
public:
    InputField* _roomNameText = nullptr;
    Toggle* _privateToggle = nullptr;
    InputField* _maxPlayersText = nullptr;  // not used: rooms start with 12 places
    void OnClick() override;
};

class JoinPrivateGameButton : public ButtonOnClick {
    MIMICRY_COMPONENT(JoinPrivateGameButton)
public:
    InputField* _roomName = nullptr;
    void OnClick() override;
};

class RefreshGameListButton : public ButtonOnClick {
    MIMICRY_COMPONENT(RefreshGameListButton)
public:
    GameObject* _gamelistPanel = nullptr;
    GameObject* _icon = nullptr;  // spun by a quarter turn on each refresh
    void OnClick() override;
    void OnUpdate() override;

private:
    Routine RejoinLater();
    RoutineHandle _rejoin;
    float _spinLeft = 0.f;
};

class DisconnectButton : public ButtonOnClick {
    MIMICRY_COMPONENT(DisconnectButton)
public:
    void OnClick() override;
};

// Plays the tutorial again: leaves the service (the tutorial is played offline), then loads it.
class PlayTutorialButton : public ButtonOnClick {
    MIMICRY_COMPONENT(PlayTutorialButton)
public:
    void OnClick() override;
};

class QuitApplicationButton : public ButtonOnClick {
    MIMICRY_COMPONENT(QuitApplicationButton)
public:
    void OnClick() override;
    void OnStart() override;  // hidden where the program offers no quit
};

class OpenClosePanelButton : public ButtonOnClick {
    MIMICRY_COMPONENT(OpenClosePanelButton)
public:
    bool open = true;
    GameObject* toOpen = nullptr;
    bool turnOffMusic = false;
    void OnClick() override;
};

class VersionLabel : public Component {
    MIMICRY_COMPONENT(VersionLabel)
public:
    void OnStart() override;
};

// A name as the menu shows it: control characters dropped, cut to `maxChars` characters
// (whole UTF-8 sequences), surrounding blanks trimmed.
std::string ShownName(const std::string& name, int maxChars = MainMenu::MAX_SHOWN_NAME);

}  // namespace mimicry
