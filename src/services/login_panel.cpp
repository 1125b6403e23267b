/*
 * Fills in the player's name and turns clicks on the login buttons into a connection attempt. The
 * panel keeps the name in its input field, or in itself when it has none, and the nickname button
 * reads it back from there. Both buttons show the connecting screen, call Connect on the
 * Authentication they find and then start the menu's timeout; the store button does the last two
 * from a routine, after a wait.
 */
#include "services/login_panel.h"

#include "services/authentication.h"
#include "services/steam.h"

namespace mimicry {

MIMICRY_REGISTER(AnonymousLoginPanel, Field("_nameField", &AnonymousLoginPanel::_nameField));
MIMICRY_REGISTER(AnonymousLoginButton, Field("_loginPanel", &AnonymousLoginButton::_loginPanel));
MIMICRY_REGISTER(LoginWithSteamButton);

namespace {

void Call(const std::function<void()>& hook) {
    if (hook) hook();
}

Authentication* FindAuthentication(World& world) {
    Authentication* auth = Authentication::Instance();
    if (auth == nullptr) auth = world.FindObjectOfType<Authentication>();
    if (auth == nullptr) Logger::LogError("no Authentication in the scene: cannot log in");
    return auth;
}

}  // namespace

InputField* AnonymousLoginPanel::NameField() const {
    return _nameField != nullptr ? _nameField : GetComponentInChildren<InputField>(true);
}

std::string AnonymousLoginPanel::PlayerName() const {
    const InputField* field = NameField();
    return field != nullptr ? field->text() : _playerName;
}

void AnonymousLoginPanel::SetPlayerName(std::string name) {
    if (InputField* field = NameField()) {
        field->SetText(std::move(name));
    } else {
        _playerName = std::move(name);
    }
}

void AnonymousLoginPanel::OnEnabled() {
    // Runs once per panel, so showing it again keeps what the player has typed.
    if (_filled) return;
    _filled = true;
    const std::string stored = world().prefs().GetString("last_player_name");
    SetPlayerName(!stored.empty() ? stored : "Player " + std::to_string(world().random().Range(100, 10000)));
}

void LoginButtonBase::Attach() {
    // OnCreate and OnStart both come here; a set _button means the click is already subscribed, so
    // one click cannot run OnClick twice.
    if (_button) return;
    _button = GetComponent<Button>();
    if (!_button) return;
    _clickToken = _button->onClick.Subscribe([this] { OnClick(); }, this);
}

void LoginButtonBase::OnDestroyed() {
    if (Button* button = _button.get()) button->onClick.Unsubscribe(_clickToken);
}

void AnonymousLoginButton::OnClick() {
    AnonymousLoginPanel* panel =
        _loginPanel != nullptr ? _loginPanel : GetComponentInParent<AnonymousLoginPanel>();
    LoginMenuHooks& menu = world().Get<LoginMenuHooks>();
    Call(menu.showConnectingPanel);
    if (Authentication* auth = FindAuthentication(world()))
        auth->Connect(panel != nullptr ? panel->PlayerName() : "");
    // Reached even when no Authentication was found.
    Call(menu.startTimeout);
}

void LoginWithSteamButton::OnClick() {
    if (Steam* steam = Steam::Instance()) steam->ReInit();
    Call(world().Get<LoginMenuHooks>().showConnectingPanel);
    // A second click during the wait starts it over, so only the newest routine gets to Connect.
    StopRoutine(_connecting);
    _connecting = StartRoutine(ConnectLater());
}

Routine LoginWithSteamButton::ConnectLater() {
    // Gives the store client time to attach after ReInit.
    co_await Wait(2.0);
    if (Authentication* auth = FindAuthentication(world())) auth->Connect("");
    Call(world().Get<LoginMenuHooks>().startTimeout);
}

}  // namespace mimicry
