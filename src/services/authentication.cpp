/*
 * Logs the player in to the back end and hands the resulting credentials to the multiplayer
 * client. Connect (device login) and OnSteamTokenRequested (store ticket) both lead to
 * OnLoginComplete, which starts the version check and the token request side by side. Only the
 * token's answer, in AuthenticateWithNetwork, sets the auth values, then `_connected`, then raises
 * OnLogin. Failures from each request meet in OnBackendError. Answers come back through Deliver
 * and DeliverError, which drop them once the component is gone.
 */
#include "services/authentication.h"

#include "match/build_settings.h"
#include "match/game_state.h"
#include "platform/multiplayer.h"
#include "services/device_identity.h"
#include "services/http_handler.h"
#include "services/steam.h"

namespace mimicry {

MIMICRY_REGISTER(Authentication, Field("_multiplayerAppId", &Authentication::_multiplayerAppId));

void Authentication::OnCreate() {
    ClaimInstance(*this);
    // Our back-end client gathers no usage data (such as application focus time), so there is
    // nothing to switch off here.
}

void Authentication::OnStart() {
    // The store facade may be absent, in which case only the device login is available. Passing
    // `this` as the subscription's owner is what lets OnDestroyed remove it; the lambda holds a
    // raw `this`, so it must not outlive the component.
    if (Steam* steam = Steam::InstanceIn(world())) {
        steam->OnTokenValidated.Subscribe([this](std::string ticket) { OnSteamTokenRequested(ticket); },
                                          this);
    }
}

void Authentication::OnDestroyed() {
    if (Steam* steam = Steam::InstanceIn(world())) steam->OnTokenValidated.Unsubscribe(this);
    OnNewVersionAvailable.Clear();
    OnAuthenticationError.Clear();
    OnLogin.Clear();
    ReleaseInstance(*this);
}

BackendClient* Authentication::Client() { return world().Get<BackendSlot>().client(); }

// Wraps a member function as a client callback. The closure holds a Ref instead of `this`, and
// looks it up when the answer arrives: a request can outlast the component, and then get() gives
// null and the answer is ignored.
template <class Result>
BackendResultFn<Result> Authentication::Deliver(void (Authentication::*handler)(const Result&)) {
    Ref<Authentication> self(this);
    return [self, handler](const Result& result) {
        if (Authentication* auth = self.get()) (auth->*handler)(result);
    };
}

BackendErrorFn Authentication::DeliverError() {
    Ref<Authentication> self(this);
    return [self](const BackendError& error) {
        if (Authentication* auth = self.get()) auth->OnBackendError(error);
    };
}

std::string Authentication::PlatformName(SystemInfo::Platform platform) {
    switch (platform) {
        case SystemInfo::Platform::Android: return "Android";
        case SystemInfo::Platform::IPhone: return "iOS";
        case SystemInfo::Platform::Windows: return "Windows";
        case SystemInfo::Platform::MacOS: return "macOS";
        case SystemInfo::Platform::Linux: return "Linux";
    }
    // Reached only by a value that matches none of the cases. The switch has no default, so a
    // compiler can warn when a new platform is added without a name.
    return "this device";
}

void Authentication::Connect(const std::string& playerName) {
    Logger::Log("Initializing Auth...");
    // The line names the device login of the system the game runs on.
    Logger::Log("Connecting with " + PlatformName(world().Get<SystemInfo>().platform) + "...");
    // Stored before the client is looked up, so the name is remembered even when the login fails.
    world().prefs().SetString("last_player_name", playerName);
    BackendClient* client = Client();
    if (client == nullptr) return OnBackendError({0, "NoBackend", "no back-end address is set"});
    client->LoginWithDeviceId(services::DeviceUniqueIdentifier(world()), true,
                              Deliver(&Authentication::OnLoginComplete), DeliverError());
}

void Authentication::OnSteamTokenRequested(const std::string& token) {
    Logger::Log("Steam token requested...");
    BackendClient* client = Client();
    if (client == nullptr) return OnBackendError({0, "NoBackend", "no back-end address is set"});
    client->LoginWithStoreTicket(token, true, Deliver(&Authentication::OnLoginComplete), DeliverError());
}

void Authentication::OnLoginComplete(const BackendLoginResult& result) {
    Logger::Log("Login successful, back-end player id " + result.playerId +
                (result.newlyCreated ? " (new account)" : ""));
    _backendPlayerId = result.playerId;
    // Both at once: the version check never holds up the login.
    RequestGameVersion();
    RequestNetworkToken(result);
}

void Authentication::RequestGameVersion() {
    Logger::Log("Requesting version");
    if (BackendClient* client = Client()) {
        client->GetTitleData({"version", "review_version"}, Deliver(&Authentication::TitleDataCallback),
                             DeliverError());
    }
}

void Authentication::TitleDataCallback(const BackendTitleDataResult& result) {
    if (world().Get<BuildSettings>().DEBUG) return;
    const auto version = result.data.find("version");
    const auto review = result.data.find("review_version");
    Logger::Log("Version received: " +
                (version != result.data.end() ? version->second : std::string("(none)")));
    if (world().Get<BuildType>().buildType != BuildType::RELEASE) return;
    if (version == result.data.end() || review == result.data.end()) return;

    const std::string ours = BuildSettings::GAME_VERSION;
    const bool versionMatches = version->second == ours;
    if (versionMatches) Logger::Log("Published version matches the client: " + ours);
    if (review->second == ours) {
        // The build under store review is this one: it is current.
        Logger::Log("Review version matches the client: " + ours);
        return;
    }
    if (!versionMatches) OnNewVersionAvailable.Invoke();
}

void Authentication::RequestNetworkToken(const BackendLoginResult& result) {
    Logger::Log("Requesting multiplayer token...");
    // Kept before the request goes out, because AuthenticateWithNetwork takes only the token and
    // session key from its answer and needs this id for the event and the user name.
    _backendPlayerIdCache = result.playerId;
    if (BackendClient* client = Client()) {
        client->GetMultiplayerToken(_multiplayerAppId, Deliver(&Authentication::AuthenticateWithNetwork),
                                    DeliverError());
    }
}

void Authentication::AuthenticateWithNetwork(const BackendTokenResult& result) {
    // The token is a secret: only the fact that it came is logged.
    Logger::Log("Multiplayer token acquired, authentication complete");
    // Nothing is sent unless the product sets an ingest endpoint.
    if (HTTPHandler* events = HTTPHandler::InstanceIn(world())) events->SendSimpleEvent(_backendPlayerIdCache, "login");
    // The two branches fill different fields: debug builds set only a freshly generated user id,
    // others set the name, token and session key and leave userId empty. The log line below relies
    // on that to pick which one to print.
    AuthValues values;
    std::string type;
    if (world().Get<BuildSettings>().DEBUG) {
        GameState& state = world().Get<GameState>();
        state.GenerateEphemeralUserID();
        values.userId = state.userID();
        type = "none";
    } else {
        values.username = _backendPlayerIdCache;
        values.token = result.token;
        values.sessionKey = result.sessionKey;
        type = "custom";
    }
    Multiplayer::Of(world()).SetAuthValues(values);
    Logger::Log("Authentication values set: type " + type + ", user " +
                (values.userId.empty() ? values.username : values.userId));
    // Set before the event is raised, so an OnLogin subscriber that reads the flag, or uses the
    // multiplayer client, finds both ready.
    _connected = true;
    OnLogin.Invoke();
}

// Shared by the login, title data and token requests. A failed version check therefore raises the
// same event as a failed login, while the token request carries on by itself. The `false` is the
// event's displayError argument.
void Authentication::OnBackendError(const BackendError& error) {
    const std::string report = error.Report();
    Logger::LogError("Failed: " + report);
    OnAuthenticationError.Invoke(report, false);
}

}  // namespace mimicry
