/*
 * Runs the main menu: which screen shows, the popups over it, and the buttons that create, join or
 * leave games. `MainMenu` starts on the connecting screen, and events from the network handler and
 * `Authentication` then move it to the login, main or room screen through `SwitchPanel`. A timeout
 * covers each connection attempt, and quick play fades the scene out until a room is entered or an
 * error fades it back in. `Panels` does the same kind of switching for tabs inside the main
 * screen, with buttons matched to panels by object name.
 */
#include "lobby/main_menu.h"

#include <cctype>

#include "interface/ui_transition.h"
#include "lobby/main_menu_network_handler.h"
#include "lobby/menu_host.h"
#include "lobby/room_panel.h"
#include "match/build_settings.h"
#include "match/fade_panel.h"
#include "match/game_state.h"
#include "match/scene_loader.h"
#include "progression/customization_menu.h"
#include "platform/multiplayer.h"
#include "platform/ui.h"
#include "services/authentication.h"
#include "services/login_panel.h"
#include "services/steam.h"
#include "settings/localization.h"
#include "settings/sfx_music_manager.h"

namespace mimicry {
namespace {

// The wait before a new panel enters equals the length of the old panel's exit, so the two follow
// each other without overlapping.
constexpr float kTransition = UITransition::kTransitionTime;

// Null at any step (no panel, no such child, no `Text` on it) gives null, so callers need a single
// check.
Text* ChildText(GameObject* panel, const char* name) {
    if (panel == nullptr) return nullptr;
    Transform* child = panel->transform().FindDeep(name);
    return child != nullptr ? child->gameObject().GetComponent<Text>() : nullptr;
}

void TintForeground(GameObject* foreground, const Color& color) {
    if (foreground == nullptr) return;
    if (auto* image = foreground->GetComponent<Image>()) image->color = color;
    if (auto* text = foreground->GetComponent<Text>()) text->color = color;
}

}  // namespace

// Makes a name fit to show: broken UTF-8 and control characters are dropped, at most `maxChars`
// characters are kept, and spaces at both ends are cut. The limit counts code points, not bytes,
// and is applied before the trimming, so leading spaces use up part of it.
std::string ShownName(const std::string& name, int maxChars) {
    std::string out;
    int chars = 0;
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        // The lead byte's high bits give the length of the sequence: 0x41 is one byte, while 0xC3
        // shifted right by 5 is 0x6 and so starts a pair. A stray continuation byte such as 0x80
        // matches nothing and gives 0.
        std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > name.size()) {  // not UTF-8: drop the byte
            ++i;
            continue;
        }
        bool valid = true;
        // Each following byte must have the form 10xxxxxx. The size check above has already made
        // sure that these bytes exist.
        for (std::size_t k = 1; k < len; ++k) valid = valid && (static_cast<unsigned char>(name[i + k]) >> 6) == 0x2;
        if (!valid || (len == 1 && (lead < 0x20 || lead == 0x7F))) {
            // A broken sequence loses only its lead byte, so what follows is looked at again: 0xC3
            // followed by "A" still yields "A". A control character is one byte long and goes
            // whole.
            i += valid ? len : 1;
            continue;
        }
        // Checked before appending, so the cut falls between characters and never inside a
        // multi-byte one.
        if (chars == maxChars) break;
        out.append(name, i, len);
        ++chars;
        i += len;
    }
    const auto first = out.find_first_not_of(' ');
    // A name of nothing but spaces comes out empty; callers such as `JoinPrivateGameButton` test
    // for that.
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// ---- MainMenu -----------------------------------------------------------------------------

void MainMenu::OnCreate() {
    if (!ClaimInstance(*this)) return;
    if (MenuHost::Of(world()).scripted) {
        // Someone else drives this client: nothing to show, nothing to click.
        gameObject().SetActive(false);
        return;
    }
    // All screens and popups are switched off first, whatever state the scene was saved in, so
    // that `SwitchPanel` starts from a known picture.
    if (_loginPanel != nullptr) _loginPanel->SetActive(false);
    if (_mainPanel != nullptr) _mainPanel->SetActive(false);
    if (_errorPanel != nullptr) _errorPanel->SetActive(false);
    if (_connectionErrorPanel != nullptr) _connectionErrorPanel->SetActive(false);
    if (_newVersionPanel != nullptr) _newVersionPanel->SetActive(false);
    if (_inCustomGamePanel != nullptr) _inCustomGamePanel->SetActive(false);
    SwitchPanel(_connectingPanel);
    LoginMenuHooks& hooks = world().Get<LoginMenuHooks>();
    // These hooks capture `this`, so `OnDestroyed` has to clear them before the menu is gone.
    hooks.showConnectingPanel = [this] { SwitchPanel(_connectingPanel); };
    hooks.startTimeout = [this] { StartTimeout(); };
    Subscribe();
}

// Called from both `OnCreate` and `OnStart`, because the network handler may not be there yet the
// first time. `_subscribed` is set only once a handler was found, and then keeps a second call
// from doubling every reaction.
void MainMenu::Subscribe() {
    if (_subscribed) return;
    MainMenuNetworkHandler* handler = MainMenuNetworkHandler::InstanceIn(world());
    if (handler == nullptr) return;
    _subscribed = true;
    handler->OnReachedMaster.Subscribe([this] { OnConnected(); }, this);
    handler->OnAuthenticationError.Subscribe([this](const std::string& e, bool show) { OnAuthenticationError(e, show); },
                                             this);
    handler->OnDisplayErrorPanel.Subscribe([this](const std::string& e) { DisplayErrorPanel(e); }, this);
    handler->OnEnterRoomLobby.Subscribe([this] { EnterRoomLobby(); }, this);
    handler->OnLobbyBusy.Subscribe(
        [this](const std::string& notice) {
            DisplayErrorPanel(notice);
            // Set after `DisplayErrorPanel`, which clears this flag; the other way round the
            // notice would not be closed when the lobby is joined.
            _lobbyNoticeShown = true;
        },
        this);
    handler->OnLobbyJoined.Subscribe(
        [this] {
            // The busy notice is out of date once the lobby is reached; any other error stays.
            if (_lobbyNoticeShown && _errorPanel != nullptr && _errorPanel->activeSelf()) _errorPanel->SetActive(false);
            _lobbyNoticeShown = false;
        },
        this);
}

void MainMenu::OnStart() {
    if (MenuHost::Of(world()).scripted) return;
    Subscribe();
    Authentication* auth = Authentication::InstanceIn(world());
    if (auth != nullptr) {
        auth->OnNewVersionAvailable.Subscribe([this] { OnNewVersionAvailable(); }, this);
        auth->OnAuthenticationError.Subscribe([this](std::string e, bool show) { OnAuthenticationError(e, show); },
                                              this);
    }
    // A first start goes straight into the tutorial, without showing a screen of the menu.
    MenuHost& host = MenuHost::Of(world());
    // An unset "tutorial_complete" reads as 0 and counts as a first start. A client told to
    // quick-play on connecting skips this.
    const bool firstStart = host.tutorialOnFirstStart && !host.quickPlayOnConnect &&
                            world().prefs().GetInt("tutorial_complete", 0) == 0;
    if (host.tutorialNow || firstStart) {
        // Cleared before loading, so that coming back to the menu does not lead straight into the
        // tutorial again.
        host.tutorialNow = false;
        if (SceneLoader* loader = SceneLoader::InstanceIn(world())) {
            loader->LoadTutorial(true);
        } else {
            world().LoadScene(SceneLoader::TUTORIAL_SCENE);
        }
        return;
    }
    Steam* steam = Steam::InstanceIn(world());
    // Comes before the choice below, which reads `_usingSteam` again: if Steam is now available,
    // it signs the player in and no name is needed.
    if (steam != nullptr && !steam->_usingSteam) steam->ReInit();
    Multiplayer& net = Multiplayer::Of(world());
    // The ways to sign in, in order: a connection already made, Steam, the name last used, and
    // finally the login screen. The first three leave the connecting screen up until `OnConnected`
    // or an error replaces it.
    if (auth != nullptr && auth->_connected) {
        // Back from a game: the lobby reconnects by itself; the main screen follows.
        if (!net.IsConnectedAndReady()) StartTimeout();
    } else if (steam != nullptr && steam->_usingSteam && auth != nullptr) {
        auth->Connect("");
        StartTimeout();
    } else if (const std::string name = world().prefs().GetString("last_player_name"); !name.empty() && auth != nullptr) {
        auth->Connect(name);
        StartTimeout();
    } else {
        SwitchPanel(_loginPanel);
    }
    if (SFXMusicManager* music = SFXMusicManager::InstanceIn(world())) {
        music->PlayMusic("", 0.3f, 0.1f, "MainMenuElevatorMusic");
    }
}

void MainMenu::OnDestroyed() {
    // The subscriptions capture `this` and are removed by it as their owner; a handler that
    // outlives the menu would otherwise call into a destroyed object.
    if (MainMenuNetworkHandler* handler = MainMenuNetworkHandler::InstanceIn(world())) {
        handler->OnReachedMaster.Unsubscribe(this);
        handler->OnAuthenticationError.Unsubscribe(this);
        handler->OnDisplayErrorPanel.Unsubscribe(this);
        handler->OnEnterRoomLobby.Unsubscribe(this);
        handler->OnLobbyBusy.Unsubscribe(this);
        handler->OnLobbyJoined.Unsubscribe(this);
    }
    if (Authentication* auth = Authentication::InstanceIn(world())) {
        auth->OnNewVersionAvailable.Unsubscribe(this);
        auth->OnAuthenticationError.Unsubscribe(this);
    }
    LoginMenuHooks& hooks = world().Get<LoginMenuHooks>();
    hooks = {};
    ReleaseInstance(*this);
}

// Swaps the full screens: the old one shrinks away, and the new one grows in once it has gone.
// Popups such as `_errorPanel` are not handled here and stay as they are. Passing null only takes
// the current screen away.
void MainMenu::SwitchPanel(GameObject* newPanel) {
    if (newPanel == _currentPanel) return;
    // An entrance still waiting from an earlier switch must not show its panel on top of this one.
    StopRoutine(_switchRoutine);
    // Whatever an earlier switch left half-way goes now: only the screen leaving may still show.
    for (GameObject* screen : {_connectingPanel, _loginPanel, _mainPanel, _inCustomGamePanel}) {
        // `Hide` also cancels the screen's pending switch-off. Going from A to B and back to A
        // within 0.35 seconds hides A here, finds B not yet shown, and brings A in at once; A's
        // old exit would otherwise switch it off again.
        if (screen != nullptr && screen != _currentPanel && screen->activeSelf()) UITransition::Hide(*screen);
    }
    const bool wait = _currentPanel != nullptr && _currentPanel->activeSelf();
    if (wait) UITransition::TransitionOut(*_currentPanel);
    _currentPanel = newPanel;
    if (newPanel == nullptr) return;
    if (wait) {
        _switchRoutine = StartRoutine(ShowAfter(newPanel, kTransition));
    } else {
        UITransition::TransitionIn(*newPanel);
    }
}

Routine MainMenu::ShowAfter(GameObject* panel, float seconds) {
    co_await Wait(seconds);
    // `DisableAllPanels` clears `_currentPanel` without stopping this routine, so a late entrance
    // has to check that its panel is still wanted.
    if (panel == _currentPanel) UITransition::TransitionIn(*panel);
}

void MainMenu::SwitchMainPanel(GameObject* newPanel) {
    if (_mainPanelsParent != nullptr) _mainPanelsParent->SwitchPanel(newPanel, true);
}

// The tabs and their row of buttons are separate objects and have to be switched together.
void MainMenu::ToggleMainPanelVisibility(bool show) {
    if (_mainPanelsParent != nullptr) _mainPanelsParent->gameObject().SetActive(show);
    if (_mainPanelButtons != nullptr) _mainPanelButtons->SetActive(show);
}

// Restarts the clock, so at most one timeout runs and the latest attempt gets the full time.
void MainMenu::StartTimeout() {
    StopRoutine(_connectingTimeout);
    _connectingTimeout = StartRoutine(Timeout());
}

void MainMenu::StopTimeout() {
    StopRoutine(_connectingTimeout);
    _connectingTimeout = {};
}

Routine MainMenu::Timeout() {
    co_await Wait(CONNECTION_TIMEOUT);
    _connectingTimeout = {};
    DisplayErrorPanel(Localization::GetLocalized("error.timeout"));
    // `DisplayErrorPanel` resets this flag, so it is set afterwards. `OnConnected` uses it to
    // close the popup if the connection comes through late.
    _timeoutShown = true;
    SwitchPanel(_loginPanel);
}

// Ends the attempt whatever the cause and returns to the login screen. The error text is written
// even when `displayError` is false; only the popup is held back.
void MainMenu::OnAuthenticationError(const std::string& error, bool displayError) {
    StopTimeout();
    FadeBackIn();
    if (Text* text = ChildText(_connectionErrorPanel, "ErrorMessage")) text->SetText(error);
    SwitchPanel(_loginPanel);
    if (displayError && _connectionErrorPanel != nullptr) UITransition::TransitionIn(*_connectionErrorPanel);
}

void MainMenu::OnConnected() {
    StopTimeout();
    // A connection that came after the timeout: its popup is out of date.
    if (_timeoutShown && _errorPanel != nullptr && _errorPanel->activeSelf()) _errorPanel->SetActive(false);
    _timeoutShown = false;
    GameState& state = world().Get<GameState>();
    if (state.failedJoinGame) {
        // The failure was left in `GameState` by a join that did not work out; clearing it makes
        // the message appear once and not on every reconnect.
        state.failedJoinGame = false;
        DisplayErrorPanel(state.errorMessage);
    }
    Multiplayer& net = Multiplayer::Of(world());
    if (!net.InLobby() && !net.InRoom()) net.JoinLobby();
    SetPlayerName();
    // Inside a room the room screen belongs on display, so the main screen is brought up only
    // outside one.
    if (!net.InRoom()) {
        ToggleMainPanelVisibility(true);
        SwitchPanel(_mainPanel);
    }
    MenuHost& host = MenuHost::Of(world());
    if (host.quickPlayOnConnect && !_autoQuickPlayDone) {
        // Once per menu object: a later reconnect must not pull the player into another quick
        // game.
        _autoQuickPlayDone = true;
        BeginQuickPlay();
    }
}

void MainMenu::SetPlayerName() {
    const std::string name = ShownName(Multiplayer::Of(world()).nickName());
    if (_playerNameText != nullptr) _playerNameText->SetText(name);
    if (_characterNameText != nullptr) _characterNameText->SetText(name);
}

void MainMenu::DisplayErrorPanel(const std::string& errorMsg) {
    FadeBackIn();
    // All messages share one panel, so a new one replaces the text. With the old flags left set, a
    // late connection or a joined lobby would close a message it has nothing to do with.
    _timeoutShown = false;
    _lobbyNoticeShown = false;
    if (Text* text = ChildText(_errorPanel, "ErrorText")) text->SetText(errorMsg);
    if (_errorPanel != nullptr) UITransition::TransitionIn(*_errorPanel);
}

void MainMenu::EnterRoomLobby() {
    FadeBackIn();
    if (_inCustomGamePanel != nullptr) {
        // The room panel is filled before it starts to grow in.
        if (auto* room = _inCustomGamePanel->GetComponent<InsideRoomPanel>()) room->InitRoom();
    }
    ToggleMainPanelVisibility(false);
    SwitchPanel(_inCustomGamePanel);
}

void MainMenu::OnNewVersionAvailable() {
    if (_newVersionPanel != nullptr) UITransition::TransitionIn(*_newVersionPanel);
}

void MainMenu::DisableAllPanels() {
    for (GameObject* p : {_connectingPanel, _loginPanel, _mainPanel, _inCustomGamePanel, _errorPanel,
                          _connectionErrorPanel, _newVersionPanel}) {
        if (p != nullptr) p->SetActive(false);
    }
    // With no current screen, the next `SwitchPanel` shows its panel without waiting, even if it
    // is the one just switched off here.
    _currentPanel = nullptr;
}

void MainMenu::BeginQuickPlay() {
    Multiplayer& net = Multiplayer::Of(world());
    MainMenuNetworkHandler* handler = MainMenuNetworkHandler::InstanceIn(world());
    // `_quickPlayPending` makes further clicks do nothing until `FadeBackIn` resets it, so one
    // fade leads to one join.
    if (handler == nullptr || !net.IsConnected() || _quickPlayPending) return;
    if (FadePanel* fade = FadePanel::InstanceIn(world())) fade->FadeSceneOut();
    handler->_quickplay = true;
    _quickPlayPending = true;
    StopRoutine(_quickPlayRoutine);
    _quickPlayRoutine = StartRoutine(QuickPlayLater());
}

Routine MainMenu::QuickPlayLater() {
    co_await Wait(kTransition);
    Multiplayer& net = Multiplayer::Of(world());
    MainMenuNetworkHandler* handler = MainMenuNetworkHandler::InstanceIn(world());
    // The connection can drop during the fade. Without the fade back in, the screen would stay
    // dark and quick play would stay blocked.
    if (handler == nullptr || !net.IsConnected()) {
        FadeBackIn();
        co_return;
    }
    if (net.InLobby()) net.LeaveLobby();
    handler->JoinNamedRoom("-1");
}

// The main screen is brought up at once, while joining the lobby waits in the background until the
// room has really been left.
void MainMenu::ReturnToLobbyAfterLeaving() {
    StopRoutine(_lobbyRoutine);
    _lobbyRoutine = StartRoutine(RejoinLobbyWhenOut());
    SwitchPanel(_mainPanel);
}

Routine MainMenu::RejoinLobbyWhenOut() {
    Multiplayer& net = Multiplayer::Of(world());
    // Waits at most 600 frames, about 10 seconds at 60 frames a second. If the client is still in
    // the room then, the check below skips the join.
    for (int frames = 0; frames < 600 && net.InRoom(); ++frames) co_await NextFrame();
    if (net.IsConnected() && !net.InRoom() && !net.InLobby()) net.JoinLobby();
}

void MainMenu::FadeBackIn() {
    // Undoes only the fade that quick play began, which is why every path that ends in an error or
    // a room can call it freely.
    if (!_quickPlayPending) return;
    _quickPlayPending = false;
    if (FadePanel* fade = FadePanel::InstanceIn(world())) fade->FadeSceneIn(0.f);
}

// ---- tab groups ---------------------------------------------------------------------------

void Panels::OnStart() {
    // Everything under the group is switched off before the default tab comes on, so exactly that
    // one shows at the start, without a transition.
    _currentPanel = _defaultPanel;
    for (Transform* child : transform().children()) child->gameObject().SetActive(false);
    if (_defaultPanel != nullptr) _defaultPanel->SetActive(true);
    if (_panelButtonsParent != nullptr && _defaultPanel != nullptr) {
        for (Transform* child : _panelButtonsParent->transform().children()) {
            if (auto* button = child->gameObject().GetComponent<PanelButton>()) {
                // A button belongs to the panel with the same object name; renaming one without
                // the other breaks the pairing.
                button->SetSelected(child->gameObject().name() == _defaultPanel->name());
            }
        }
    }
}

void Panels::SwitchPanel(GameObject* newPanel, bool selectButton) {
    // Null means the default tab. Until `OnStart` has set a current panel, a switch is ignored.
    if (newPanel == nullptr) newPanel = _defaultPanel;
    if (newPanel == _currentPanel || _currentPanel == nullptr || newPanel == nullptr) return;
    StopRoutine(_switchRoutine);
    for (Transform* child : transform().children()) {
        GameObject& panel = child->gameObject();
        // Tabs left over from a quick earlier switch go at once; only the current one may play its
        // exit.
        if (&panel != _currentPanel && panel.activeSelf()) panel.SetActive(false);
    }
    const bool wait = _currentPanel->activeSelf();
    if (wait) UITransition::TransitionOut(*_currentPanel);
    _currentPanel = newPanel;
    if (wait) {
        _switchRoutine = StartRoutine(ShowAfter(newPanel, kTransition));
    } else {
        UITransition::TransitionIn(*newPanel);
    }
    if (_panelButtonsParent == nullptr) return;
    for (Transform* child : _panelButtonsParent->transform().children()) {
        auto* button = child->gameObject().GetComponent<PanelButton>();
        if (button == nullptr) continue;
        // Other buttons always lose their highlight, but the matching one gains it only on
        // request: `PanelButton::OnClick` has lit itself already and passes false, while
        // `SwitchMainPanel` passes true.
        if (child->gameObject().name() != newPanel->name()) {
            button->SetSelected(false);
        } else if (selectButton) {
            button->SetSelected(true);
        }
    }
}

void MainPanels::SwitchPanel(GameObject* newPanel, bool selectButton) {
    GameObject* before = _currentPanel;
    Panels::SwitchPanel(newPanel, selectButton);
    // The base class ignores some requests, such as the tab already shown. Comparing before and
    // after keeps the previews from being set up again for nothing.
    if (_currentPanel == before) return;
    // Looked up on first need and then kept; while none is found, each switch searches again.
    if (_playerPreview == nullptr) _playerPreview = world().FindObjectOfType<PlayerPreview>();
    if (_propPreview == nullptr) _propPreview = world().FindObjectOfType<PropPreview>();
    if (_playerPreview != nullptr) _playerPreview->Init();
    if (_propPreview != nullptr) _propPreview->Init();
}

Routine Panels::ShowAfter(GameObject* panel, float seconds) {
    co_await Wait(seconds);
    if (panel == _currentPanel) UITransition::TransitionIn(*panel);
}

void PanelButton::SetSelected(bool selected) { TintForeground(_foreground, selected ? _selectedColor : _deselectedColor); }

void PanelButton::OnClick() {
    if (_panels == nullptr) return;
    SetSelected(true);
    Transform* panel = _panels->transform().Find(gameObject().name());
    // Finds the panel by this button's own name. No match passes null, which `SwitchPanel` turns
    // into the default tab.
    _panels->SwitchPanel(panel != nullptr ? &panel->gameObject() : nullptr, false);
}

void ButtonGroup::OnClick() {
    Transform* parent = transform().parent();
    if (parent != nullptr) {
        for (Transform* sibling : parent->children()) {
            if (auto* other = sibling->gameObject().GetComponent<ButtonGroup>()) {
                // The siblings include this button itself, so its selected colour must be applied
                // after the loop.
                TintForeground(other->_foreground, other->_deselectedColor);
            }
        }
    }
    TintForeground(_foreground, _selectedColor);
}

// ---- buttons ------------------------------------------------------------------------------

void QuickPlayButton::OnClick() {
    if (MainMenu* menu = MainMenu::InstanceIn(world())) menu->BeginQuickPlay();
}

void CreateCustomGameButton::OnClick() {
    MainMenuNetworkHandler* handler = MainMenuNetworkHandler::InstanceIn(world());
    if (handler == nullptr || !Multiplayer::Of(world()).IsConnected()) return;
    const std::string name = _roomNameText != nullptr ? ShownName(_roomNameText->text()) : std::string();
    // Without a toggle the game is public.
    const bool isPrivate = _privateToggle != nullptr && _privateToggle->isOn;
    Multiplayer& net = Multiplayer::Of(world());
    // The lobby is left before the request for a room goes out, as quick play does too.
    if (net.InLobby()) net.LeaveLobby();
    handler->CreateRoom(name, GameProperties::MAX_PLAYERS, !isPrivate, false);
}

void JoinPrivateGameButton::OnClick() {
    MainMenuNetworkHandler* handler = MainMenuNetworkHandler::InstanceIn(world());
    if (handler == nullptr || _roomName == nullptr) return;
    const std::string name = ShownName(_roomName->text());
    // A name that is empty after cleaning would ask for no particular room, so the click does
    // nothing.
    if (name.empty()) return;
    handler->JoinNamedRoom(MainMenuNetworkHandler::LowerName(name));
}

void RefreshGameListButton::OnClick() {
    Multiplayer& net = Multiplayer::Of(world());
    if (!net.IsConnected()) return;
    if (net.InLobby()) net.LeaveLobby();
    // Leaving and rejoining the lobby is the refresh. Each further click restarts the one-second
    // wait, so a burst of clicks ends in a single rejoin.
    StopRoutine(_rejoin);
    _rejoin = StartRoutine(RejoinLater());
    // Adds an eighth of a turn, 45 degrees. `OnUpdate` works it off in one second, and clicks
    // during the spin add up.
    _spinLeft += 0.7853982f;
}

Routine RefreshGameListButton::RejoinLater() {
    co_await Wait(1.0);
    Multiplayer& net = Multiplayer::Of(world());
    // The player may have entered a room or lost the connection during the wait; neither should
    // lead to a lobby join.
    if (net.IsConnected() && !net.InLobby() && !net.InRoom()) net.JoinLobby();
}

void RefreshGameListButton::OnUpdate() {
    if (_spinLeft <= 0.f || _icon == nullptr) return;
    // A quarter turn a second, as the tween's rotate-by would.
    const float step = std::min(_spinLeft, 0.7853982f * world().time().deltaTime);
    // The step is capped by what is left, so the icon stops exactly at its target: a 0.02 second
    // frame turns it by about 0.0157 radians, and the last frame by the remainder.
    _spinLeft -= step;
    _icon->transform().SetLocalRotation(_icon->transform().localRotation() * glm::angleAxis(-step, glm::vec3(0, 0, 1)));
}

void DisconnectButton::OnClick() { Multiplayer::Of(world()).Disconnect(); }

void PlayTutorialButton::OnClick() {
    Multiplayer& net = Multiplayer::Of(world());
    // The tutorial is started offline, so an open connection is closed before its scene loads.
    if (net.IsConnected()) net.Disconnect();
    if (SceneLoader* loader = SceneLoader::InstanceIn(world())) {
        loader->LoadTutorial(false);
    } else {
        world().LoadScene(SceneLoader::TUTORIAL_SCENE);
    }
}

void QuitApplicationButton::OnStart() {
    ButtonOnClick::OnStart();
    // Where the host offers no way to quit, the button is hidden. The base class's start still has
    // to run first.
    if (!MenuHost::Of(world()).quit) gameObject().SetActive(false);
}

void QuitApplicationButton::OnClick() {
    if (const auto& quit = MenuHost::Of(world()).quit) quit();
}

// One class serves both kinds of button: `open` decides whether the panel enters or leaves. With
// `turnOffMusic` set, opening silences the music and closing starts the menu music again.
void OpenClosePanelButton::OnClick() {
    if (toOpen == nullptr) return;
    SFXMusicManager* music = SFXMusicManager::InstanceIn(world());
    if (open) {
        UITransition::TransitionIn(*toOpen);
        if (turnOffMusic && music != nullptr) music->StopMusic();
    } else {
        UITransition::TransitionOut(*toOpen);
        if (turnOffMusic && music != nullptr) music->PlayMainMenuMusic();
    }
}

void VersionLabel::OnStart() {
    if (auto* text = GetComponent<Text>()) text->SetText(std::string("v") + BuildSettings::GAME_VERSION);
    // Logged even when the object carries no `Text` to show it.
    Logger::Log(std::string("VERSION NUMBER:") + BuildSettings::GAME_VERSION);
}

MIMICRY_REGISTER(MainMenu, Field("_connectingPanel", &MainMenu::_connectingPanel),
                 Field("_connectionErrorPanel", &MainMenu::_connectionErrorPanel),
                 Field("_loginPanel", &MainMenu::_loginPanel), Field("_inCustomGamePanel", &MainMenu::_inCustomGamePanel),
                 Field("_errorPanel", &MainMenu::_errorPanel), Field("_newVersionPanel", &MainMenu::_newVersionPanel),
                 Field("_mainPanel", &MainMenu::_mainPanel), Field("_mainPanelsParent", &MainMenu::_mainPanelsParent),
                 Field("_mainPanelButtons", &MainMenu::_mainPanelButtons),
                 Field("_playerNameText", &MainMenu::_playerNameText),
                 Field("_characterNameText", &MainMenu::_characterNameText));
MIMICRY_REGISTER(Panels, Field("_defaultPanel", &Panels::_defaultPanel),
                 Field("_panelButtonsParent", &Panels::_panelButtonsParent));
// The fields inherited from `Panels` are listed again here, because `MainPanels` is registered as
// a type of its own.
MIMICRY_REGISTER(MainPanels, Field("_defaultPanel", &MainPanels::_defaultPanel),
                 Field("_panelButtonsParent", &MainPanels::_panelButtonsParent));
MIMICRY_REGISTER(PanelButton, Field("_panels", &PanelButton::_panels), Field("_foreground", &PanelButton::_foreground),
                 Field("_selectedColor", &PanelButton::_selectedColor),
                 Field("_deselectedColor", &PanelButton::_deselectedColor));
MIMICRY_REGISTER(ButtonGroup, Field("_foreground", &ButtonGroup::_foreground),
                 Field("_selectedColor", &ButtonGroup::_selectedColor),
                 Field("_deselectedColor", &ButtonGroup::_deselectedColor));
MIMICRY_REGISTER(QuickPlayButton);
MIMICRY_REGISTER(CreateCustomGameButton, Field("_roomNameText", &CreateCustomGameButton::_roomNameText),
                 Field("_privateToggle", &CreateCustomGameButton::_privateToggle),
                 Field("_maxPlayersText", &CreateCustomGameButton::_maxPlayersText));
MIMICRY_REGISTER(JoinPrivateGameButton, Field("_roomName", &JoinPrivateGameButton::_roomName));
MIMICRY_REGISTER(RefreshGameListButton, Field("_gamelistPanel", &RefreshGameListButton::_gamelistPanel),
                 Field("_icon", &RefreshGameListButton::_icon));
MIMICRY_REGISTER(DisconnectButton);
MIMICRY_REGISTER(PlayTutorialButton);
MIMICRY_REGISTER(QuitApplicationButton);
MIMICRY_REGISTER(OpenClosePanelButton, Field("open", &OpenClosePanelButton::open),
                 Field("toOpen", &OpenClosePanelButton::toOpen),
                 Field("turnOffMusic", &OpenClosePanelButton::turnOffMusic));
MIMICRY_REGISTER(VersionLabel);

}  // namespace mimicry
