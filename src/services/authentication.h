// The back-end login: device (or store-ticket) login, the version gate, the multiplayer token,
// and the custom authentication handed to the multiplayer client.
//
// One per world (Instance); a later copy destroys its own object. It sits on the persistent
// object, so `_connected` stays true when the main menu is loaded again after a game.
//
// States: idle -> logging in (login sent) -> logged in (title data and token requested, answers
// in any order) -> credentials set (`_connected`, OnLogin). A failure at any step raises
// OnAuthenticationError and leaves `_connected` as it was; nothing retries by itself.
#pragma once

#include <string>

#include "platform/backend.h"
#include "platform/engine.h"
#include "platform/engine/single_instance.h"
#include "platform/engine/system.h"

namespace mimicry {

class Authentication : public Component, public SingleInstance<Authentication> {
    MIMICRY_COMPONENT(Authentication)
  public:
    Event<> OnNewVersionAvailable;
    Event<std::string, bool> OnAuthenticationError;  // (error text, displayError)
    Event<> OnLogin;

    bool _connected = false;
    std::string _backendPlayerId;       // from the last successful login
    std::string _backendPlayerIdCache;  // the id the custom authentication carries

    // The multiplayer application the token is asked for (a product setting, set in the scene).
    std::string _multiplayerAppId = "mimicry";

    // Device login (creating the account on first use); remembers the name as "last_player_name".
    void Connect(const std::string& playerName);
    // "Android", "Linux", ...: the system named in the connect log line.
    static std::string PlatformName(SystemInfo::Platform platform);
    // Login with a desktop-store ticket instead.
    void OnSteamTokenRequested(const std::string& token);

    // Answers of the back-end (public so the flow reads like its steps; run on the main thread).
    void OnLoginComplete(const BackendLoginResult& result);
    void TitleDataCallback(const BackendTitleDataResult& result);

    void OnCreate() override;
    // Listens to the store facade: a ticket it validates starts the store login.
    void OnStart() override;
    void OnDestroyed() override;

  private:
    void RequestGameVersion();
    void RequestNetworkToken(const BackendLoginResult& result);
    void AuthenticateWithNetwork(const BackendTokenResult& result);
    void OnBackendError(const BackendError& error);

    BackendClient* Client();
    // Callbacks that reach this component only while it lives.
    template <class Result>
    BackendResultFn<Result> Deliver(void (Authentication::*handler)(const Result&));
    BackendErrorFn DeliverError();
};

}  // namespace mimicry
