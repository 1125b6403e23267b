// The game back-end as the game calls it: login, title data and the multiplayer token.
//
// Every request returns at once; the request runs on the client's own thread, and exactly one
// of its two callbacks later runs on the main thread, inside Pump(). A world that has a client
// installed (BackendSlot::Install) pumps it in its network phase, so game code only issues
// requests and handles answers between frames. Requests are sent in the order they are made.
// A client destroyed with requests in flight drops their callbacks.
//
// Errors: `BackendError` says what happened. httpStatus 0 means no answer came (code
// "ConnectionFailed" with the reason, or "NotLoggedIn" for a request that needs a login first);
// otherwise the back-end's status and its code ("InvalidRequest", "AccountNotFound",
// "StoreUnavailable", "NotAuthenticated", "TooManyRequests", "UnknownApplication", ...).
//
// The back-end's address is a setting of the client (see engine/backend/http_backend_client.h); the
// multiplayer token in BackendTokenResult is a secret: never log it.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/session_key.h"
#include "platform/engine/world.h"

namespace mimicry {

struct BackendError {
    int httpStatus = 0;
    std::string code;
    std::string message;
    // One line for logs and panels, e.g. "AccountNotFound (404): no account for this device".
    std::string Report() const {
        std::string out = code.empty() ? std::string("Error") : code;
        if (httpStatus != 0) out += " (" + std::to_string(httpStatus) + ")";
        if (!message.empty()) out += ": " + message;
        return out;
    }
};

struct BackendLoginResult {
    std::string playerId;       // the account's id at the back-end
    bool newlyCreated = false;  // this login made the account
};

struct BackendTitleDataResult {
    std::map<std::string, std::string> data;  // the asked keys the back-end has; others are absent
};

struct BackendTokenResult {
    std::string token;  // secret: hand it to the multiplayer service, never log it
    long long expiresAtUnix = 0;
    // The key the client made for this token: the token is good only on a connection that signs
    // with its secret half. Hand it to the multiplayer service with the token; a secret as well.
    net::SessionKey sessionKey;
};

template <class Result>
using BackendResultFn = std::function<void(const Result&)>;
using BackendErrorFn = std::function<void(const BackendError&)>;

class BackendClient {
  public:
    virtual ~BackendClient() = default;

    // Logs in with the device's identity (an opaque id, at most 128 characters). With
    // `createAccount` the first login of a device makes its account; without, an unknown device
    // gets "AccountNotFound". A success keeps the session for the requests below.
    virtual void LoginWithDeviceId(std::string deviceId, bool createAccount,
                                   BackendResultFn<BackendLoginResult> onResult, BackendErrorFn onError) = 0;
    // Logs in with a desktop-store ticket. Our back-end has no store to ask, so it answers
    // "StoreUnavailable"; the call exists for the store path of the login flow.
    virtual void LoginWithStoreTicket(std::string ticket, bool createAccount,
                                      BackendResultFn<BackendLoginResult> onResult,
                                      BackendErrorFn onError) = 0;
    // Title data for these keys (at most 32 names). Needs a login.
    virtual void GetTitleData(std::vector<std::string> keys, BackendResultFn<BackendTitleDataResult> onResult,
                              BackendErrorFn onError) = 0;
    // A token for the multiplayer service of `applicationId`, carrying the logged-in player's id
    // and bound to a session key the client makes for it (only the public half is sent). Needs a
    // login.
    virtual void GetMultiplayerToken(std::string applicationId, BackendResultFn<BackendTokenResult> onResult,
                                     BackendErrorFn onError) = 0;

    // Runs the callbacks of finished requests. Main thread only; a callback may issue new
    // requests but must not destroy the client (uninstall it after Pump returns).
    virtual void Pump() = 0;
    // Requests issued whose callbacks have not run yet.
    virtual std::size_t Pending() const = 0;
};

// The world's back-end client: world.Get<BackendSlot>().client() (null when none is installed,
// e.g. a bot or a test that never logs in).
class BackendSlot {
  public:
    explicit BackendSlot(World& world) : world_(world) {}
    ~BackendSlot() { Uninstall(); }
    BackendSlot(const BackendSlot&) = delete;
    BackendSlot& operator=(const BackendSlot&) = delete;

    BackendClient* client() const { return client_.get(); }

    // Takes the client and pumps it in every network phase of the world.
    void Install(std::unique_ptr<BackendClient> client) {
        Uninstall();
        client_ = std::move(client);
        if (client_) hook_ = world_.AddPhaseHook(FramePhase::Network, [this] { client_->Pump(); });
    }
    void Uninstall() {
        if (hook_ != 0) world_.RemovePhaseHook(hook_);
        hook_ = 0;
        client_.reset();
    }

  private:
    World& world_;
    std::unique_ptr<BackendClient> client_;
    World::HookId hook_ = 0;
};

}  // namespace mimicry
