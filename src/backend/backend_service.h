// The login back-end: HTTP with JSON over an account store, the `--backend` role of mimicry-server.
//
// Routes (all POST, body and answer JSON, "Content-Type: application/json" required):
//   /v1/login/device        {"deviceId": s, "createAccount": b}
//                           -> {"playerId": s, "newlyCreated": b, "sessionTicket": s}
//   /v1/login/store         {"ticket": s, "createAccount": b} -> 403 StoreUnavailable (no store here)
//   /v1/title-data          {"keys": [s...]} -> {"data": {key: value}} (missing keys left out)
//   /v1/multiplayer/token   {"applicationId": s, "sessionKey": s} -> {"token": s, "expiresAt": unix seconds}
//                           (sessionKey: the public half of the game's session key, net/session_key.h)
//   /v1/admin/title-data    {"data": {key: s or null}} -> {"updated": n}
// Title data and token need "Authorization: Bearer <sessionTicket>" from a login. The admin route
// answers only to a loopback address that sends "X-Admin-Secret" with the contents of
// <dataDir>/admin.secret (made owner-only on first start); anywhere else it does not exist (404).
// Errors: 4xx/5xx with {"error": code, "message": text}; 429 carries Retry-After.
//
// Files in dataDir: accounts.sqlite (unless the accounts are in PostgreSQL), token_signing.key/.pub, admin.secret. Tokens, tickets, device
// ids and keys are never logged.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "backend/http_server.h"

namespace mimicry::backend {

class AccountStore;
class RateLimiter;
struct SigningKey;

class BackendService {
  public:
    struct Options {
        std::string bind = "127.0.0.1";
        int httpPort = 8080;  // 0 picks a free port
        std::string dataDir;
        // Where the accounts live: empty for SQLite in dataDir (the default), or a
        // "postgresql://" URL shared by several back-end processes.
        std::string database;
        std::string tlsCert, tlsKey;  // both or neither; both switch to HTTPS
        std::string titleData;        // "version=0.6,review_version=0.6", written to the store at start
        // Only tokens for this application id are issued; empty accepts any well-formed id.
        std::string applicationId;
        long long tokenLifetimeSeconds = 3600;
        long long sessionLifetimeSeconds = 24 * 3600;
        // Per-address slow-down (see RateLimiter).
        double rateBurst = 30, ratePerSecond = 5, rateFailureCost = 4;
        // The embedded game sets this: its bots log in from this machine a dozen at once, so
        // loopback callers are neither slowed down nor capped in connections. A served back-end
        // leaves it off: a reverse proxy on this machine is loopback too.
        bool exemptLoopback = false;
        // Addresses of our reverse proxies: from them (only) "X-Forwarded-For" names the caller,
        // who is then the one slowed down and checked for the admin route.
        std::vector<std::string> trustedProxies;
        // Live sessions one account may hold; a new login ends the oldest beyond this.
        int maxSessionsPerAccount = 8;
        // Connection limits (see HttpServer); the body cap is fixed at 16 KiB.
        HttpServer::Limits http;
        // Wall clock in Unix seconds; tests pass their own.
        std::function<long long()> nowUnix;
    };

    explicit BackendService(Options options);
    ~BackendService();
    BackendService(const BackendService&) = delete;
    BackendService& operator=(const BackendService&) = delete;

    // Opens the data directory (key, database), binds and starts serving on a background thread.
    // False with a reason when any of that fails; nothing keeps running then.
    bool Start(std::string* error);
    // Stops serving and waits for the thread. Safe to call twice or without Start.
    void Stop();

    int Port() const { return port_; }
    // What the HTTP front refused or cut so far (valid while started).
    const HttpServer::Stats* HttpStats() const { return server_ ? &server_->stats() : nullptr; }
    // Requests answered since construction, by route and status. The route is one of the service's
    // own paths, or "other" for any path it does not serve, so callers cannot add names.
    using RequestCounts = std::map<std::pair<std::string, int>, std::uint64_t>;
    RequestCounts Requests() const;

    // "http://127.0.0.1:PORT" (https with TLS): what a client's back-end address setting holds
    // for this service; a wildcard bind answers on loopback.
    std::string Url() const;
    bool UsesTls() const;
    // The token verification key (valid after a successful Start).
    std::array<unsigned char, 32> PublicKey() const;

    // Parses "k=v,k2=v2" (keys of letters, digits, '_', '-', '.'). False with a reason.
    static bool ParseTitleData(const std::string& text, std::map<std::string, std::string>* out,
                               std::string* error);

  private:
    struct Impl;
    Options options_;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<HttpServer> server_;
    int port_ = 0;
    std::array<unsigned char, 32> publicKey_{};
    mutable std::mutex requestsMutex_;  // the HTTP threads count, the status publisher reads
    RequestCounts requests_;
};

}  // namespace mimicry::backend
