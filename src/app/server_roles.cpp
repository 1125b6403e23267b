/*
 * Prepares what a room service needs (a token check, a schema, the names of networked templates)
 * and can run one together with a back-end inside this process on 127.0.0.1. EmbeddedServices
 * starts the back-end first, because the token check is made from its public key, then opens a UDP
 * port and updates the room server on a thread of its own. Stop() ends that thread through an
 * atomic flag and joins it before destroying the server it updates.
 */
#include "app/server_roles.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "backend/backend_service.h"
#include "backend/token.h"
#include "net/enet_transport.h"
#include "net/log.h"
#include "net/schema_text.h"

namespace mimicry {

using net::LogLevel;
using net::LogLine;

net::TokenVerifier MakeTokenVerifier(const std::array<unsigned char, 32>& publicKey) {
    // The key is captured by value, so the verifier may outlive the array it was made from.
    return [publicKey](std::string_view userId, std::string_view token) {
        net::SessionPublicKey sessionKey{};
        // An empty reason means the login was accepted. The clock is read at each login, so a
        // token can expire during the life of one verifier.
        std::string reason = backend::CheckMultiplayerLogin(publicKey, userId, token,
                                                            static_cast<long long>(std::time(nullptr)), &sessionKey);
        if (!reason.empty()) return net::AuthResult{false, std::move(reason), {}};
        return net::AuthResult{true, {}, sessionKey};
    };
}

bool LoadServerSchema(const std::string& path, net::Schema& out, std::string* error) {
    std::string text;
    if (path.empty()) {
        text = std::string(net::BuiltInSchemaText());
    } else {
        std::ifstream in(path);
        if (!in) {
            *error = "cannot read " + path;
            return false;
        }
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    // ParseSchema leaves its reason in `error`; the prefix then tells which schema it is about.
    if (!net::ParseSchema(text, out, error)) {
        *error = (path.empty() ? std::string("built-in schema") : path) + ": " + *error;
        return false;
    }
    return true;
}

std::string DefaultContentRoot() {
    // A variable set to an empty string counts as unset.
    if (const char* env = std::getenv("MIMICRY_CONTENT"); env != nullptr && *env != 0) return env;
#ifdef MIMICRY_CONTENT_DIR
    return MIMICRY_CONTENT_DIR;
#else
    return "content";
#endif
}

std::vector<std::string> NetworkTemplateNames(const std::string& contentRoot) {
    std::vector<std::string> names;
    const std::filesystem::path root = std::filesystem::path(contentRoot) / "templates";
    std::error_code ec;
    // The error_code forms do not throw: a missing folder ends the walk at once and leaves the
    // list empty.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".json") continue;
        // <root>/Items/Props/Barrel.json becomes "Items/Props/Barrel". generic_string() writes
        // forward slashes on every platform, which the "UI/" test below relies on.
        std::string relative = std::filesystem::relative(it->path(), root, ec).replace_extension().generic_string();
        if (relative.starts_with("UI/")) continue;  // screens are built locally, never over the network
        names.push_back(std::move(relative));
    }
    std::sort(names.begin(), names.end());
    return names;
}

EmbeddedServices::EmbeddedServices(Options options) : options_(std::move(options)) {}

EmbeddedServices::~EmbeddedServices() { Stop(); }

bool EmbeddedServices::StartBackendOnly(std::string* error) {
    backend::BackendService::Options bo;
    bo.bind = "127.0.0.1";
    bo.httpPort = 0;
    bo.dataDir = options_.dataDir;
    bo.titleData = options_.titleData;
    // Only this machine can reach it, and its bots log in a dozen at once.
    bo.exemptLoopback = true;
    backend_ = std::make_unique<backend::BackendService>(bo);
    return backend_->Start(error);
}

// Needs a back-end: call it after StartBackendOnly() or Start() has made one, and before Stop().
net::TokenVerifier EmbeddedServices::tokenVerifier() const { return MakeTokenVerifier(backend_->PublicKey()); }

bool EmbeddedServices::Start(std::string* error) {
    if (!StartBackendOnly(error)) return false;

    if (!LoadServerSchema({}, schema_, error)) return false;
    net::ServerOptions so;
    // Both pointers lead into the member schema_, which is declared before rooms_ and so is
    // destroyed after it.
    so.rpcs = &schema_.rpcs;
    so.schema = &schema_;
    so.appVersions = {"0.6", "0.6_dev"};
    so.verifier = MakeTokenVerifier(backend_->PublicKey());
    so.templates = NetworkTemplateNames(DefaultContentRoot());
    std::unique_ptr<net::Transport> transport;
    std::string lastError;
    // With the default first port 5055 this tries 5055 to 5074 and stops at the first that opens;
    // lastError keeps the reason of the last failed try.
    for (int port = options_.firstRoomPort; port < options_.firstRoomPort + 20 && !transport; ++port) {
        transport = net::CreateEnetServer("127.0.0.1", static_cast<std::uint16_t>(port), net::EnetSettings{}, &lastError);
        if (transport) roomPort_ = port;
    }
    if (!transport) {
        *error = "no free port for the room service: " + lastError;
        return false;
    }
    rooms_ = std::make_unique<net::RoomServer>(std::move(transport), std::move(so));
    // An earlier Stop() leaves the flag true, which would end the new thread's loop at once.
    stop_ = false;
    roomThread_ = std::thread([this] {
        const auto start = std::chrono::steady_clock::now();
        while (!stop_.load()) {
            rooms_->Update(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    LogLine(LogLevel::Info, "app", "embedded room service on 127.0.0.1:" + std::to_string(roomPort_) +
                                       ", back-end on " + backendUrl());
    return true;
}

void EmbeddedServices::Stop() {
    stop_ = true;
    if (roomThread_.joinable()) roomThread_.join();
    rooms_.reset();
    if (backend_) backend_->Stop();
    backend_.reset();
}

std::string EmbeddedServices::backendUrl() const {
    return backend_ ? "http://127.0.0.1:" + std::to_string(backend_->Port()) : std::string();
}

}  // namespace mimicry
