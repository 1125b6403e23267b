/*
 * Serves the login back-end as JSON over HTTP. Start builds the state in a local Impl (keys, admin
 * secret, account store, rate limiter) and hands HttpServer three callbacks that point into it.
 * The gate may turn a request away by address before its body is read, the refusal words the
 * errors the HTTP layer raises itself, and the handler picks a route by path, parses the body and
 * runs an Impl method. Device login gives out a session ticket, which the title data and token
 * routes look up again by its hash. Client errors feed back into the limiter, and answers are
 * counted under a mutex.
 */
#include "backend/backend_service.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>

#include "backend/account_store.h"
#include "backend/http_server.h"
#include "backend/rate_limiter.h"
#include "backend/token.h"
#include "net/log.h"

namespace mimicry::backend {

using net::LogLevel;
using net::LogLine;
namespace {

using nlohmann::json;

// One cap for all routes, the admin one included. It bites before the per-value limit does: 64
// keys of 4096 bytes would be 262144 bytes, so one admin request of 16384 bytes carries at most
// three full-length values.
constexpr std::size_t kMaxBody = 16 * 1024;
// This and the limits below are compared with std::string sizes, so they count bytes of UTF-8, not
// letters.
constexpr std::size_t kMaxDeviceId = 128;
constexpr std::size_t kMaxStoreTicket = 4096;
constexpr std::size_t kMaxKey = 64;
constexpr std::size_t kMaxKeys = 32;
constexpr std::size_t kMaxTitleValue = 4096;
constexpr std::size_t kMaxApplicationId = 64;
// A ticket from RandomBase64Url(32) is 43 characters long, so it fits. Raise this together with
// the ticket size, or Authenticate will refuse every new session.
constexpr std::size_t kMaxSessionTicket = 64;

void Log(LogLevel level, const std::string& text) { LogLine(level, "backend", text); }

// Keys and ids that travel in URLs, logs and properties: a plain alphabet only.
bool IsPlainName(std::string_view text, std::size_t maxSize) {
    if (text.empty() || text.size() > maxSize) return false;
    // Explicit ranges keep the answer independent of the locale, which isalnum would not.
    for (char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Device ids are opaque: any text of bounded size without control characters.
bool IsOpaqueId(std::string_view text, std::size_t maxSize) {
    if (text.empty() || text.size() > maxSize) return false;
    // The bytes must be read as unsigned: with a signed char, UTF-8 bytes from 0x80 up would be
    // negative, fall below 0x20 and be refused as control characters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// Unkeyed 32-byte BLAKE2b over the context followed by the secret, as 64 lower-case hex digits.
// The context keeps the uses apart: the same text hashed as "device" and as "session" gives
// different values. Stored rows are found by this hash, so changing a context or the digest size
// orphans existing accounts and sessions.
std::string HashHex(std::string_view context, std::string_view secret) {
    unsigned char digest[32];
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof digest);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(context.data()), context.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    crypto_generichash_final(&state, digest, sizeof digest);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::string RandomBase64Url(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The encoded length includes the terminating NUL: 32 bytes need 44, of which 43 are text. The
    // resize below cuts the NUL off, which would otherwise travel inside the string.
    std::string out(sodium_base64_encoded_len(bytes, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), variant);
    out.resize(std::strlen(out.c_str()));
    sodium_memzero(raw.data(), raw.size());
    return out;
}

// Eight random bytes as 16 upper-case hex digits; a byte 0x0a becomes "0A". Uniqueness is not
// checked here: DeviceLogin asks for another id when the store fails.
std::string NewPlayerId() {
    unsigned char raw[8];
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    std::string id(hex);
    for (char& c : id) c = char(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

bool IsLoopback(const std::string& address) {
    return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

// Loads <dataDir>/admin.secret or makes it (owner-only) on first start.
bool LoadOrCreateAdminSecret(const std::filesystem::path& path, std::string* secret, std::string* error) {
    // Reading comes first, and only a missing file leads to creation, so an existing secret is
    // never replaced. O_NOFOLLOW makes a symbolic link at this path an error.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        const std::string fresh = RandomBase64Url(32) + "\n";
        // O_EXCL lets one of two processes starting together create the file. The other fails here
        // with EEXIST and reports it instead of overwriting the first one's secret.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const bool ok =
                ::write(fd, fresh.data(), fresh.size()) == ssize_t(fresh.size()) && ::fsync(fd) == 0;
            ::close(fd);
            // A partly written file must go: the next start would find it and read a cut secret
            // instead of making a new one.
            if (!ok) {
                *error = "cannot write " + path.string();
                ::unlink(path.c_str());
                return false;
            }
            // Opened again for reading, so a fresh file passes through the same checks as an old
            // one.
            fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        }
    }
    if (fd < 0) {
        *error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    char buffer[256];
    ssize_t n = -1;
    // Checks the open descriptor, not the path, so the file examined is the file read. Any group
    // or other permission bit fails: 0600 & 077 is 0, while 0640 & 077 is 040. n then stays -1 and
    // the error below is given.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) == 0)
        n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n < 0) {
        *error = path.string() + " must be a regular file readable by its owner only (chmod 600)";
        return false;
    }
    // The file ends in a newline, whether made here or by an editor. Trailing white space is
    // stripped because the admin route compares the header with this text byte for byte.
    std::string text(buffer, std::size_t(n));
    sodium_memzero(buffer, sizeof buffer);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    if (text.size() < 16) {
        *error = path.string() + " holds no usable secret (16 characters at least)";
        return false;
    }
    *secret = std::move(text);
    return true;
}

}  // namespace

struct BackendService::Impl {
    explicit Impl(const Options& options)
        : options(options),
          limiter({options.rateBurst, options.ratePerSecond, options.rateFailureCost, 10000}),
          started(std::chrono::steady_clock::now()) {}

    // Refers to the service's own options_, which is declared before impl_ and so outlives it. The
    // service cannot be copied, so the reference stays good.
    const Options& options;
    SigningKey key;
    std::string adminSecret;
    std::unique_ptr<AccountStore> store;
    RateLimiter limiter;
    std::chrono::steady_clock::time_point started;

    // Wall clock for what must mean the same outside this process: session and token expiry. Tests
    // replace it through nowUnix.
    long long Now() const {
        if (options.nowUnix) return options.nowUnix();
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    // Seconds since this Impl was made, for the rate limiter. It is monotonic, so setting the
    // system clock neither frees nor blocks a caller.
    double Steady() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    static void Reply(HttpResponse& res, int status, const json& body) {
        res.status = status;
        res.body = body.dump();
    }
    static void Fail(HttpResponse& res, int status, const std::string& code,
                     const std::string& message) {
        Reply(res, status, json{{"error", code}, {"message", message}});
    }

    // The player behind "Authorization: Bearer <ticket>", or a 401 already written.
    std::optional<std::string> Authenticate(const HttpRequest& req, HttpResponse& res) {
        // Every way to fail ends in the same 401, so the answer does not tell a missing ticket
        // from an unknown or expired one. Callers must return at once on nullopt, since the
        // response is already filled in.
        const std::string header = req.Header("Authorization");
        constexpr std::string_view kBearer = "Bearer ";
        if (header.starts_with(kBearer)) {
            const std::string ticket = header.substr(kBearer.size());
            // Oversized tickets are dropped before any hashing or database work.
            if (!ticket.empty() && ticket.size() <= kMaxSessionTicket) {
                if (auto player = store->FindSession(HashHex("session", ticket), Now())) return player;
            }
        }
        Fail(res, 401, "NotAuthenticated", "log in first (session ticket missing, unknown or expired)");
        return std::nullopt;
    }

    void DeviceLogin(const HttpRequest&, const json& body, HttpResponse& res) {
        const auto deviceId = body.find("deviceId");
        if (deviceId == body.end() || !deviceId->is_string() ||
            !IsOpaqueId(deviceId->get_ref<const std::string&>(), kMaxDeviceId)) {
            return Fail(res, 400, "InvalidRequest", "deviceId must be text of 1 to 128 characters");
        }
        const auto create = body.find("createAccount");
        if (create != body.end() && !create->is_boolean()) {
            return Fail(res, 400, "InvalidRequest", "createAccount must be true or false");
        }
        // Leaving createAccount out means false: an unknown device then gets 404 and no account is
        // made.
        const bool createAccount = create != body.end() && create->get<bool>();
        const std::string deviceHash = HashHex("device", deviceId->get_ref<const std::string&>());

        std::string playerId;
        StoreResult result = StoreResult::Failed;
        // A fresh id collides with an existing one about never; try a few times all the same.
        for (int attempt = 0; attempt < 3 && result == StoreResult::Failed; ++attempt) {
            // Failed covers an id collision as well as a database error, so each attempt brings a
            // new id. Found, Created and NotFound end the loop at once; a store that stays broken
            // is asked three times before the 500 below.
            result = store->FindOrCreateDevice(deviceHash, createAccount, NewPlayerId(), &playerId);
        }
        if (result == StoreResult::NotFound) {
            return Fail(res, 404, "AccountNotFound", "no account for this device");
        }
        if (result == StoreResult::Failed) return Fail(res, 500, "InternalError", "the account store failed");
        if (result == StoreResult::Created) Log(LogLevel::Info, "account " + playerId + " created");

        // The plain ticket exists only here and in the reply. The store receives its hash, so a
        // lost ticket cannot be read back and the client must log in again.
        const std::string ticket = RandomBase64Url(32);
        const long long now = Now();
        // The session must be stored before the ticket is sent, or the client would hold one that
        // Authenticate rejects. An account made just above remains if this fails; the next login
        // of the device finds it.
        if (!store->AddSession(HashHex("session", ticket), playerId, now + options.sessionLifetimeSeconds,
                               now, options.maxSessionsPerAccount)) {
            return Fail(res, 500, "InternalError", "the account store failed");
        }
        Log(LogLevel::Verbose, "device login of " + playerId);
        Reply(res, 200,
              json{{"playerId", playerId},
                   {"newlyCreated", result == StoreResult::Created},
                   {"sessionTicket", ticket}});
    }

    // Checks the ticket's form, then refuses in any case. Both answers are 4xx, so they count
    // against the caller's rate like other failures.
    void StoreLogin(const HttpRequest&, const json& body, HttpResponse& res) {
        const auto ticket = body.find("ticket");
        if (ticket == body.end() || !ticket->is_string() ||
            !IsOpaqueId(ticket->get_ref<const std::string&>(), kMaxStoreTicket)) {
            return Fail(res, 400, "InvalidRequest", "ticket must be text of 1 to 4096 characters");
        }
        // No desktop store client exists on this platform, so no ticket can be checked.
        Fail(res, 403, "StoreUnavailable", "store login is not available on this platform");
    }

    void TitleData(const HttpRequest& req, const json& body, HttpResponse& res) {
        const auto keys = body.find("keys");
        if (keys == body.end() || !keys->is_array() || keys->size() > kMaxKeys) {
            return Fail(res, 400, "InvalidRequest", "keys must be a list of at most 32 names");
        }
        // The names are all checked before the session lookup, so a malformed request gets 400
        // even without a valid ticket and costs no database query. An empty list is valid.
        std::vector<std::string> names;
        for (const json& key : *keys) {
            if (!key.is_string() || !IsPlainName(key.get_ref<const std::string&>(), kMaxKey)) {
                return Fail(res, 400, "InvalidRequest",
                            "a key must be a name of 1 to 64 letters, digits, '_', '-', '.'");
            }
            names.push_back(key.get<std::string>());
        }
        if (!Authenticate(req, res)) return;
        // Starts as an object, not null, so the answer reads {"data": {}} when none of the keys
        // has a value.
        json data = json::object();
        for (auto& [key, value] : store->GetTitleData(names)) data[key] = value;
        Reply(res, 200, json{{"data", data}});
    }

    void MultiplayerToken(const HttpRequest& req, const json& body, HttpResponse& res) {
        const auto app = body.find("applicationId");
        if (app == body.end() || !app->is_string() ||
            !IsPlainName(app->get_ref<const std::string&>(), kMaxApplicationId)) {
            return Fail(res, 400, "InvalidRequest", "applicationId must be a name of 1 to 64 characters");
        }
        // The id is already well formed here; a configured service refuses any other application
        // with 404, apart from the 400 for bad form.
        if (!options.applicationId.empty() && app->get_ref<const std::string&>() != options.applicationId) {
            return Fail(res, 404, "UnknownApplication", "no multiplayer application with that id");
        }
        // The public half of the key the game just made: the token is good only with its secret.
        const auto sessionKeyText = body.find("sessionKey");
        net::SessionPublicKey sessionKey{};
        if (sessionKeyText == body.end() || !sessionKeyText->is_string() ||
            !net::ParseSessionPublicKey(sessionKeyText->get_ref<const std::string&>(), &sessionKey)) {
            return Fail(res, 400, "InvalidRequest",
                        "sessionKey must be the public half of an Ed25519 key (43 characters of URL-safe base64)");
        }
        const auto player = Authenticate(req, res);
        if (!player) return;
        const long long expiresAt = Now() + options.tokenLifetimeSeconds;
        // The signature binds player, expiry and the game's session key together. Nothing about
        // the token is stored, so ending the session does not recall it; with the default lifetime
        // one issued at 1000 runs until 4600.
        const std::string token = SignToken(key, {*player, expiresAt, sessionKey});
        Log(LogLevel::Verbose, "multiplayer token issued to " + *player);
        Reply(res, 200, json{{"token", token}, {"expiresAt", expiresAt}});
    }

    void AdminTitleData(const HttpRequest& req, const json& body, HttpResponse& res) {
        const std::string given = req.Header("X-Admin-Secret");
        // sodium_memcmp needs equal lengths, hence the size test first. It compares in constant
        // time, so the answer's timing does not show how many leading characters were right.
        const bool secretOk = given.size() == adminSecret.size() &&
                              sodium_memcmp(given.data(), adminSecret.data(), given.size()) == 0;
        if (!IsLoopback(req.client) || !secretOk) {
            // Looks like any unknown route to whoever may not use it.
            return Fail(res, 404, "NotFound", "no such route");
        }
        const auto data = body.find("data");
        if (data == body.end() || !data->is_object() || data->size() > 64) {
            return Fail(res, 400, "InvalidRequest", "data must be an object of at most 64 keys");
        }
        // Values are gathered and checked in full before the store is touched, so one bad entry
        // rejects the request and changes nothing.
        std::map<std::string, std::optional<std::string>> values;
        for (auto it = data->begin(); it != data->end(); ++it) {
            if (!IsPlainName(it.key(), kMaxKey)) return Fail(res, 400, "InvalidRequest", "bad key name");
            if (it->is_null()) {
                values[it.key()] = std::nullopt;
            } else if (it->is_string() && it->get_ref<const std::string&>().size() <= kMaxTitleValue) {
                values[it.key()] = it->get<std::string>();
            } else {
                return Fail(res, 400, "InvalidRequest",
                            "a value must be text of at most 4096 characters, or null");
            }
        }
        if (!store->SetTitleData(values)) return Fail(res, 500, "InternalError", "the account store failed");
        Log(LogLevel::Info, "title data updated (" + std::to_string(values.size()) + " keys)");
        // Counts removals too: {"a": "1", "b": null} answers 2.
        Reply(res, 200, json{{"updated", values.size()}});
    }
};

BackendService::BackendService(Options options) : options_(std::move(options)) {}

BackendService::~BackendService() { Stop(); }

std::string BackendService::Url() const {
    std::string host = options_.bind;
    if (host.empty() || host == "0.0.0.0") host = "127.0.0.1";
    if (host == "::") host = "::1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return std::string(UsesTls() ? "https://" : "http://") + host + ":" + std::to_string(port_);
}

// Looking at the certificate is enough, because Start refuses a certificate without a key and a
// key without a certificate.
bool BackendService::UsesTls() const { return !options_.tlsCert.empty(); }

std::array<unsigned char, 32> BackendService::PublicKey() const { return publicKey_; }

// Splits at commas, then at the first '=', so a value may contain '=' but not a comma. A repeated
// key keeps its last value. On failure the output holds the items before the bad one: "a=1,b"
// leaves a=1 and returns false.
bool BackendService::ParseTitleData(const std::string& text, std::map<std::string, std::string>* out,
                                    std::string* error) {
    out->clear();
    std::size_t start = 0;
    // The <= makes a trailing comma an error: in "a=1," the second round starts at 4, the size,
    // and finds an empty item without '='. For "a=1" the next start is 4, past the size of 3, and
    // the loop ends. Empty text skips the loop and is valid.
    while (start <= text.size() && !text.empty()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos || !IsPlainName(std::string_view(item).substr(0, eq), kMaxKey) ||
            item.size() - eq - 1 > kMaxTitleValue) {
            *error = "title data must read key=value,key=value (bad item \"" + item.substr(0, 80) + "\")";
            return false;
        }
        (*out)[item.substr(0, eq)] = item.substr(eq + 1);
        start = end + 1;
    }
    return true;
}

// Works on locals and sets the members only once the server runs, so a failed Start leaves the
// object stopped and ready to try again. Files and title data already written stay.
bool BackendService::Start(std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (server_) {
        *error = "already started";
        return false;
    }
    // Must come before anything that draws random bytes or hashes. A positive result means
    // libsodium was already initialised, which is fine.
    if (sodium_init() < 0) {
        *error = "libsodium cannot start (no random source)";
        return false;
    }
    if (options_.dataDir.empty()) {
        *error = "no data directory given (--data DIR)";
        return false;
    }
    if (options_.tlsCert.empty() != options_.tlsKey.empty()) {
        *error = "HTTPS needs both a certificate and a key";
        return false;
    }
    std::map<std::string, std::string> initialTitleData;
    // Parsed before any file or database is opened, so a typing error in the options leaves
    // nothing behind on disk.
    if (!ParseTitleData(options_.titleData, &initialTitleData, error)) return false;

    auto impl = std::make_unique<Impl>(options_);
    if (!LoadOrCreateSigningKey(options_.dataDir, &impl->key, error)) return false;
    const std::filesystem::path dir(options_.dataDir);
    if (!LoadOrCreateAdminSecret(dir / "admin.secret", &impl->adminSecret, error)) return false;
    if (options_.database.empty()) {
        impl->store = OpenSqliteAccountStore((dir / "accounts.sqlite").string(), error);
    } else if (IsPostgresUrl(options_.database)) {
        impl->store = OpenPostgresAccountStore(options_.database, error);
    } else {
        *error = "the accounts database must be a postgresql:// URL (SQLite in the data folder is the default)";
        return false;
    }
    if (!impl->store) return false;
    // Runs at each start, so a key named in the options replaces what the admin route stored under
    // it earlier. Without title data in the options the store is left as it is.
    if (!initialTitleData.empty()) {
        std::map<std::string, std::optional<std::string>> values(initialTitleData.begin(),
                                                                 initialTitleData.end());
        if (!impl->store->SetTitleData(values)) {
            *error = "cannot store the title data";
            return false;
        }
    }

    std::string certPem, keyPem;
    if (UsesTls()) {
        const auto slurp = [](const std::string& path, std::string* out) {
            std::ifstream in(path, std::ios::binary);
            if (!in) return false;
            out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // An empty file counts as unreadable, so the mistake is reported here and not by the
            // TLS setup.
            return !out->empty();
        };
        if (!slurp(options_.tlsCert, &certPem) || !slurp(options_.tlsKey, &keyPem)) {
            *error = "cannot load the TLS certificate or key";
            return false;
        }
    }

    // The callbacks keep this raw pointer. Moving the unique_ptr into impl_ later does not move
    // the object, and Stop ends the server before freeing it.
    Impl* self = impl.get();
    HttpServer::Options ho;
    ho.bind = options_.bind;
    ho.port = options_.httpPort;
    ho.tlsCertPem = std::move(certPem);
    ho.tlsKeyPem = std::move(keyPem);
    ho.limits = options_.http;
    // Set after the limits are copied, so a maxBody in the options has no effect.
    ho.limits.maxBody = kMaxBody;
    ho.trustedProxies = options_.trustedProxies;
    if (options_.exemptLoopback) ho.uncapped = [](const std::string& address) { return IsLoopback(address); };

    const auto exempt = [self](const HttpRequest& req) {
        return self->options.exemptLoopback && IsLoopback(req.client);
    };
    const auto penalize = [self, exempt](const HttpRequest& req, int status) {
        // Only the caller's own errors cost extra: 5xx is the service's failure, and 429 is
        // already the limiter's answer.
        if (!exempt(req) && status >= 400 && status < 500 && status != 429) {
            self->limiter.Penalize(req.client, self->Steady());
        }
    };
    using Handler = void (Impl::*)(const HttpRequest&, const json&, HttpResponse&);
    // Static, so the lambdas use it without capturing it, and const, so the HTTP threads read it
    // without a lock. A new entry is at once served, counted under its own name and limited to
    // POST with JSON.
    static const std::map<std::string, Handler> routes = {
        {"/v1/login/device", &Impl::DeviceLogin},
        {"/v1/login/store", &Impl::StoreLogin},
        {"/v1/title-data", &Impl::TitleData},
        {"/v1/multiplayer/token", &Impl::MultiplayerToken},
        {"/v1/admin/title-data", &Impl::AdminTitleData},
    };
    // Every answer, whichever step gives it, counts under its route and status.
    const auto count = [this](const HttpRequest& req, int status) {
        const auto route = routes.find(req.path);
        std::lock_guard lock(requestsMutex_);
        // Unknown paths share one name, so callers cannot grow the map by inventing paths.
        ++requests_[{route == routes.end() ? "other" : route->first, status}];
    };
    // Before the body is read: one address that floods or keeps failing waits.
    HttpServer::Gate gate = [self, exempt, count](const HttpRequest& req) -> std::optional<HttpResponse> {
        if (exempt(req)) return std::nullopt;
        double retryAfter = 1;
        if (self->limiter.Allow(req.client, self->Steady(), &retryAfter)) return std::nullopt;
        HttpResponse res;
        // Whole seconds, rounded so that the client never comes back early: 0.4 gives 1 and 2.5
        // gives 3.
        res.headers.emplace_back("Retry-After", std::to_string(static_cast<long long>(retryAfter) + 1));
        Impl::Fail(res, 429, "TooManyRequests", "slow down");
        count(req, res.status);
        return res;
    };
    // Answers for requests the HTTP layer turns down itself. They do not pass through the handler
    // below, so the penalty and the count are applied here.
    HttpServer::Refusal refusal = [penalize, count](const HttpRequest& req, int status) {
        HttpResponse res;
        if (status == 413) {
            Impl::Fail(res, 413, "TooLarge", "request body too large");
        } else if (status == 431) {
            Impl::Fail(res, 431, "HeadersTooLarge", "too many or too large header lines");
        } else {
            Impl::Fail(res, status, "BadRequest", "request refused");
        }
        penalize(req, status);
        count(req, res.status);
        return res;
    };

    HttpServer::Handler handler = [self, penalize, count](const HttpRequest& req) {
        HttpResponse res;
        const auto route = routes.find(req.path);
        if (route == routes.end()) {
            Impl::Fail(res, 404, "NotFound", "no such route");
        } else if (req.method != "POST") {
            res.headers.emplace_back("Allow", "POST");
            Impl::Fail(res, 405, "MethodNotAllowed", "use POST");
        } else if (!req.Header("Content-Type").starts_with("application/json")) {
            // Only JSON: a browser page cannot send that to us without asking first.
            Impl::Fail(res, 415, "UnsupportedMediaType", "send application/json");
        } else {
            // With exceptions off, bad JSON yields a discarded value, answered with 400 instead of
            // reaching the catch below as a 500. Routes can rely on the body being an object when
            // they call find.
            const json body = json::parse(req.body, nullptr, /*allow_exceptions=*/false);
            if (body.is_discarded() || !body.is_object()) {
                Impl::Fail(res, 400, "MalformedJson", "the body must be one JSON object");
            } else {
                try {
                    (self->*route->second)(req, body, res);
                } catch (const std::exception&) {
                    Log(LogLevel::Error, "request handler failed");
                    // Starts over, so nothing the route had already put in the response goes out
                    // with the error. The exception text is not sent or logged.
                    res = HttpResponse{};
                    Impl::Fail(res, 500, "InternalError", "internal error");
                }
            }
        }
        // Placed after all branches, so a wrong path, a bad body and a refusal by the route itself
        // are charged and counted alike.
        penalize(req, res.status);
        count(req, res.status);
        return res;
    };

    auto server = std::make_unique<HttpServer>();
    // Requests may arrive from here on, before impl_ is set, which is why the callbacks use self.
    // On failure the local server is destroyed before the Impl it points to, as it was declared
    // later.
    if (!server->Start(std::move(ho), std::move(gate), std::move(handler), std::move(refusal), error)) {
        return false;
    }
    port_ = server->Port();
    impl_ = std::move(impl);
    server_ = std::move(server);
    // Copied out of the Impl, so PublicKey still answers after Stop.
    publicKey_ = impl_->key.publicKey;
    // Names only the kind of database, since its URL may hold a password.
    Log(LogLevel::Info, std::string("listening on ") + (UsesTls() ? "https://" : "http://") + options_.bind +
                            ":" + std::to_string(port_) + ", data in " + options_.dataDir +
                            (options_.database.empty() ? "" : ", accounts in PostgreSQL"));
    return true;
}

BackendService::RequestCounts BackendService::Requests() const {
    // Returns a copy made under the lock, so the caller can walk it while requests go on. Stop and
    // a new Start do not reset the counts.
    std::lock_guard lock(requestsMutex_);
    return requests_;
}

void BackendService::Stop() {
    if (!server_) return;
    // The order matters: the server must stop before the Impl goes, because running handlers use
    // its store, keys and limiter. With server_ cleared, a second call returns at the top and
    // Start may be used again.
    server_->Stop();
    server_.reset();
    impl_.reset();
    port_ = 0;
}

}  // namespace mimicry::backend
