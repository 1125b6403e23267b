#include "backend/backend_service.h"

#include <fcntl.h>
#include <httplib.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "backend/account_store.h"
#include "backend/rate_limiter.h"
#include "backend/token.h"
#include "platform/log.h"

namespace mimicry::backend {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxBody = 16 * 1024;
constexpr std::size_t kMaxDeviceId = 128;
constexpr std::size_t kMaxStoreTicket = 4096;
constexpr std::size_t kMaxKey = 64;
constexpr std::size_t kMaxKeys = 32;
constexpr std::size_t kMaxTitleValue = 4096;
constexpr std::size_t kMaxApplicationId = 64;
constexpr std::size_t kMaxSessionTicket = 64;

void Log(LogLevel level, const std::string& text) { LogLine(level, "backend", text); }

// Keys and ids that travel in URLs, logs and properties: a plain alphabet only.
bool IsPlainName(std::string_view text, std::size_t maxSize) {
    if (text.empty() || text.size() > maxSize) return false;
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
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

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
    std::string out(sodium_base64_encoded_len(bytes, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), variant);
    out.resize(std::strlen(out.c_str()));
    sodium_memzero(raw.data(), raw.size());
    return out;
}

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
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        const std::string fresh = RandomBase64Url(32) + "\n";
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const bool ok =
                ::write(fd, fresh.data(), fresh.size()) == ssize_t(fresh.size()) && ::fsync(fd) == 0;
            ::close(fd);
            if (!ok) {
                *error = "cannot write " + path.string();
                ::unlink(path.c_str());
                return false;
            }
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
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) == 0)
        n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n < 0) {
        *error = path.string() + " must be a regular file readable by its owner only (chmod 600)";
        return false;
    }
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

    const Options& options;
    SigningKey key;
    std::string adminSecret;
    std::unique_ptr<AccountStore> store;
    RateLimiter limiter;
    std::chrono::steady_clock::time_point started;

    long long Now() const {
        if (options.nowUnix) return options.nowUnix();
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    double Steady() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    static void Reply(httplib::Response& res, int status, const json& body) {
        res.status = status;
        res.set_content(body.dump(), "application/json");
    }
    static void Fail(httplib::Response& res, int status, const std::string& code,
                     const std::string& message) {
        Reply(res, status, json{{"error", code}, {"message", message}});
    }

    // The player behind "Authorization: Bearer <ticket>", or a 401 already written.
    std::optional<std::string> Authenticate(const httplib::Request& req, httplib::Response& res) {
        const std::string header = req.get_header_value("Authorization");
        constexpr std::string_view kBearer = "Bearer ";
        if (header.starts_with(kBearer)) {
            const std::string ticket = header.substr(kBearer.size());
            if (!ticket.empty() && ticket.size() <= kMaxSessionTicket) {
                if (auto player = store->FindSession(HashHex("session", ticket), Now())) return player;
            }
        }
        Fail(res, 401, "NotAuthenticated", "log in first (session ticket missing, unknown or expired)");
        return std::nullopt;
    }

    void DeviceLogin(const httplib::Request&, const json& body, httplib::Response& res) {
        const auto deviceId = body.find("deviceId");
        if (deviceId == body.end() || !deviceId->is_string() ||
            !IsOpaqueId(deviceId->get_ref<const std::string&>(), kMaxDeviceId)) {
            return Fail(res, 400, "InvalidRequest", "deviceId must be text of 1 to 128 characters");
        }
        const auto create = body.find("createAccount");
        if (create != body.end() && !create->is_boolean()) {
            return Fail(res, 400, "InvalidRequest", "createAccount must be true or false");
        }
        const bool createAccount = create != body.end() && create->get<bool>();
        const std::string deviceHash = HashHex("device", deviceId->get_ref<const std::string&>());

        std::string playerId;
        StoreResult result = StoreResult::Failed;
        // A fresh id collides with an existing one about never; try a few times all the same.
        for (int attempt = 0; attempt < 3 && result == StoreResult::Failed; ++attempt) {
            result = store->FindOrCreateDevice(deviceHash, createAccount, NewPlayerId(), &playerId);
        }
        if (result == StoreResult::NotFound) {
            return Fail(res, 404, "AccountNotFound", "no account for this device");
        }
        if (result == StoreResult::Failed) return Fail(res, 500, "InternalError", "the account store failed");
        if (result == StoreResult::Created) Log(LogLevel::Info, "account " + playerId + " created");

        const std::string ticket = RandomBase64Url(32);
        const long long now = Now();
        if (!store->AddSession(HashHex("session", ticket), playerId, now + options.sessionLifetimeSeconds,
                               now)) {
            return Fail(res, 500, "InternalError", "the account store failed");
        }
        Log(LogLevel::Verbose, "device login of " + playerId);
        Reply(res, 200,
              json{{"playerId", playerId},
                   {"newlyCreated", result == StoreResult::Created},
                   {"sessionTicket", ticket}});
    }

    void StoreLogin(const httplib::Request&, const json& body, httplib::Response& res) {
        const auto ticket = body.find("ticket");
        if (ticket == body.end() || !ticket->is_string() ||
            !IsOpaqueId(ticket->get_ref<const std::string&>(), kMaxStoreTicket)) {
            return Fail(res, 400, "InvalidRequest", "ticket must be text of 1 to 4096 characters");
        }
        // No desktop store client exists on this platform, so no ticket can be checked.
        Fail(res, 403, "StoreUnavailable", "store login is not available on this platform");
    }

    void TitleData(const httplib::Request& req, const json& body, httplib::Response& res) {
        const auto keys = body.find("keys");
        if (keys == body.end() || !keys->is_array() || keys->size() > kMaxKeys) {
            return Fail(res, 400, "InvalidRequest", "keys must be a list of at most 32 names");
        }
        std::vector<std::string> names;
        for (const json& key : *keys) {
            if (!key.is_string() || !IsPlainName(key.get_ref<const std::string&>(), kMaxKey)) {
                return Fail(res, 400, "InvalidRequest",
                            "a key must be a name of 1 to 64 letters, digits, '_', '-', '.'");
            }
            names.push_back(key.get<std::string>());
        }
        if (!Authenticate(req, res)) return;
        json data = json::object();
        for (auto& [key, value] : store->GetTitleData(names)) data[key] = value;
        Reply(res, 200, json{{"data", data}});
    }

    void MultiplayerToken(const httplib::Request& req, const json& body, httplib::Response& res) {
        const auto app = body.find("applicationId");
        if (app == body.end() || !app->is_string() ||
            !IsPlainName(app->get_ref<const std::string&>(), kMaxApplicationId)) {
            return Fail(res, 400, "InvalidRequest", "applicationId must be a name of 1 to 64 characters");
        }
        if (!options.applicationId.empty() && app->get_ref<const std::string&>() != options.applicationId) {
            return Fail(res, 404, "UnknownApplication", "no multiplayer application with that id");
        }
        const auto player = Authenticate(req, res);
        if (!player) return;
        const long long expiresAt = Now() + options.tokenLifetimeSeconds;
        const std::string token = SignToken(key, {*player, expiresAt});
        Log(LogLevel::Verbose, "multiplayer token issued to " + *player);
        Reply(res, 200, json{{"token", token}, {"expiresAt", expiresAt}});
    }

    void AdminTitleData(const httplib::Request& req, const json& body, httplib::Response& res) {
        const std::string given = req.get_header_value("X-Admin-Secret");
        const bool secretOk = given.size() == adminSecret.size() &&
                              sodium_memcmp(given.data(), adminSecret.data(), given.size()) == 0;
        if (!IsLoopback(req.remote_addr) || !secretOk) {
            // Looks like any unknown route to whoever may not use it.
            return Fail(res, 404, "NotFound", "no such route");
        }
        const auto data = body.find("data");
        if (data == body.end() || !data->is_object() || data->size() > 64) {
            return Fail(res, 400, "InvalidRequest", "data must be an object of at most 64 keys");
        }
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

bool BackendService::UsesTls() const { return !options_.tlsCert.empty(); }

std::array<unsigned char, 32> BackendService::PublicKey() const { return publicKey_; }

bool BackendService::ParseTitleData(const std::string& text, std::map<std::string, std::string>* out,
                                    std::string* error) {
    out->clear();
    std::size_t start = 0;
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

bool BackendService::Start(std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (server_) {
        *error = "already started";
        return false;
    }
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
    if (!ParseTitleData(options_.titleData, &initialTitleData, error)) return false;

    auto impl = std::make_unique<Impl>(options_);
    if (!LoadOrCreateSigningKey(options_.dataDir, &impl->key, error)) return false;
    const std::filesystem::path dir(options_.dataDir);
    if (!LoadOrCreateAdminSecret(dir / "admin.secret", &impl->adminSecret, error)) return false;
    impl->store = OpenSqliteAccountStore((dir / "accounts.sqlite").string(), error);
    if (!impl->store) return false;
    if (!initialTitleData.empty()) {
        std::map<std::string, std::optional<std::string>> values(initialTitleData.begin(),
                                                                 initialTitleData.end());
        if (!impl->store->SetTitleData(values)) {
            *error = "cannot store the title data";
            return false;
        }
    }

    std::unique_ptr<httplib::Server> server;
    if (UsesTls()) {
        auto tls = std::make_unique<httplib::SSLServer>(options_.tlsCert.c_str(), options_.tlsKey.c_str());
        if (!tls->is_valid()) {
            *error = "cannot load the TLS certificate or key";
            return false;
        }
        server = std::move(tls);
    } else {
        server = std::make_unique<httplib::Server>();
    }

    Impl* self = impl.get();
    server->set_payload_max_length(kMaxBody);
    server->set_read_timeout(5, 0);
    server->set_write_timeout(5, 0);
    // Short: Stop() waits for idle keep-alive connections to time out.
    server->set_keep_alive_timeout(1);
    // Address reuse for quick restarts, but no SO_REUSEPORT: a second process must not be able
    // to bind our port and take half of the logins.
    auto listenSocket = std::make_shared<int>(-1);
    server->set_socket_options([listenSocket](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *listenSocket = sock;
    });
    server->set_keep_alive_max_count(100);

    server->set_pre_routing_handler([self](const httplib::Request& req, httplib::Response& res) {
        if (!self->options.limitLoopback && IsLoopback(req.remote_addr)) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        double retryAfter = 1;
        if (self->limiter.Allow(req.remote_addr, self->Steady(), &retryAfter)) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        res.set_header("Retry-After", std::to_string(static_cast<long long>(retryAfter) + 1));
        Impl::Fail(res, 429, "TooManyRequests", "slow down");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Unknown routes, oversized bodies and the like come here without a body: give them one.
    server->set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            switch (res.status) {
                case 404:
                    Impl::Fail(res, 404, "NotFound", "no such route");
                    break;
                case 413:
                    Impl::Fail(res, 413, "TooLarge", "request body too large");
                    break;
                default:
                    Impl::Fail(res, res.status, "BadRequest", "request refused");
                    break;
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    server->set_post_routing_handler([self](const httplib::Request& req, httplib::Response& res) {
        if (!self->options.limitLoopback && IsLoopback(req.remote_addr)) return;
        if (res.status >= 400 && res.status < 500 && res.status != 429) {
            self->limiter.Penalize(req.remote_addr, self->Steady());
        }
    });
    server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Log(LogLevel::Error, "request handler failed");
        Impl::Fail(res, 500, "InternalError", "internal error");
    });

    using Handler = void (Impl::*)(const httplib::Request&, const json&, httplib::Response&);
    const std::pair<const char*, Handler> routes[] = {
        {"/v1/login/device", &Impl::DeviceLogin},
        {"/v1/login/store", &Impl::StoreLogin},
        {"/v1/title-data", &Impl::TitleData},
        {"/v1/multiplayer/token", &Impl::MultiplayerToken},
        {"/v1/admin/title-data", &Impl::AdminTitleData},
    };
    for (const auto& route : routes) {
        const char* path = route.first;
        const Handler handler = route.second;
        server->Post(path, [self, handler](const httplib::Request& req, httplib::Response& res) {
            // Only JSON: a browser page cannot send that to us without asking first.
            if (!req.get_header_value("Content-Type").starts_with("application/json")) {
                return Impl::Fail(res, 415, "UnsupportedMediaType", "send application/json");
            }
            const json body = json::parse(req.body, nullptr, /*allow_exceptions=*/false);
            if (body.is_discarded() || !body.is_object()) {
                return Impl::Fail(res, 400, "MalformedJson", "the body must be one JSON object");
            }
            (self->*handler)(req, body, res);
        });
        const auto wrongMethod = [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Allow", "POST");
            Impl::Fail(res, 405, "MethodNotAllowed", "use POST");
        };
        server->Get(path, wrongMethod);
        server->Put(path, wrongMethod);
        server->Delete(path, wrongMethod);
        server->Patch(path, wrongMethod);
        server->Options(path, wrongMethod);
    }

    int port = options_.httpPort;
    if (port == 0) {
        port = server->bind_to_any_port(options_.bind);
    } else if (!server->bind_to_port(options_.bind, port)) {
        port = -1;
    }
    if (port < 0) {
        *error = "cannot listen on " + options_.bind + ":" + std::to_string(options_.httpPort);
        return false;
    }

    // The library listens with a backlog of 5: a dozen clients logging in at once would see
    // dropped connection requests and a retry a second later. Linux lets us widen it in place.
    if (*listenSocket >= 0) ::listen(*listenSocket, SOMAXCONN);

    port_ = port;
    impl_ = std::move(impl);
    server_ = std::move(server);
    publicKey_ = impl_->key.publicKey;
    thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    // Stop() only reaches a server that runs, so wait for it (the socket is bound already).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    Log(LogLevel::Info, std::string("listening on ") + (UsesTls() ? "https://" : "http://") + options_.bind +
                            ":" + std::to_string(port_) + ", data in " + options_.dataDir);
    return true;
}

void BackendService::Stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    impl_.reset();
    port_ = 0;
}

}  // namespace mimicry::backend
