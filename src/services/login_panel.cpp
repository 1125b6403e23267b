#include "services/login_panel.h"

#include "services/authentication.h"
#include "services/steam.h"

namespace mimicry {

MIMICRY_REGISTER(AnonymousLoginPanel, Field("_playerName", &AnonymousLoginPanel::_playerName));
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

void AnonymousLoginPanel::OnEnabled() {
    if (_filled) return;
    _filled = true;
    const std::string stored = world().prefs().GetString("last_player_name");
    _playerName = !stored.empty() ? stored : "Player " + std::to_string(world().random().Range(100, 10000));
}

void AnonymousLoginButton::OnClick() {
    AnonymousLoginPanel* panel = _loginPanel != nullptr ? _loginPanel : GetComponentInParent<AnonymousLoginPanel>();
    LoginMenuHooks& menu = world().Get<LoginMenuHooks>();
    Call(menu.showConnectingPanel);
    if (Authentication* auth = FindAuthentication(world())) auth->Connect(panel != nullptr ? panel->PlayerName() : "");
    Call(menu.startTimeout);
}

void LoginWithSteamButton::OnClick() {
    if (Steam* steam = Steam::Instance()) steam->ReInit();
    Call(world().Get<LoginMenuHooks>().showConnectingPanel);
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
