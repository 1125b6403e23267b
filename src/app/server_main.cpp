// bin/mimicry-server: the room service (UDP, ENet) and the login back-end (HTTP) in one process.
//
//   mimicry-server [--rooms] [--backend] [--port 5055] [--bind 127.0.0.1] [--data DIR]
//                  [--http-port 8080] [--token-key FILE] [--dev-auth] [--app-version V ...] [--max-clients N]
//                  [--transform-hz 10..20]
//                  [--title-data k=v,...] [--tls-cert FILE --tls-key FILE] [--verbose]
//                  [--trusted-proxy ADDRESS]... [--exempt-loopback]
//                  [--list-rpcs] [--probe-rpcs]
//
// --list-rpcs prints the remote procedure table and exits; --probe-rpcs adds the load tool's
// probe procedures (such a server refuses game clients: the table hash differs).
// With no role flag both roles run. The room service verifies each client's token with the
// back-end's public key: the running back-end's own, else --token-key FILE, else
// <data>/token_signing.pub. Without any key it refuses to start unless --dev-auth is given, in
// which case it accepts every token and says so in a WARNING line.
#include <atomic>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/backend_service.h"
#include "backend/token.h"
#include "net/enet_transport.h"
#include "app/server_roles.h"
#include "net/log.h"
#include "net/server.h"

namespace {

std::atomic<bool> g_stop{false};  // set by the signal handler only
extern "C" void OnSignal(int) { g_stop.store(true); }

struct Args {
    bool rooms = false, backend = false, devAuth = false, verbose = false, listRpcs = false, probeRpcs = false;
    bool exemptLoopback = false;
    std::vector<std::string> trustedProxies;
    int port = 5055, httpPort = 8080, maxClients = 4000, transformHz = 20;
    std::string bind = "127.0.0.1", dataDir = "server-data", tokenKey, titleData = "version=0.6,review_version=0.6";
    std::string tlsCert, tlsKey;
    std::vector<std::string> appVersions;
};

bool ParseArgs(int argc, char** argv, Args& a, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return error = arg + " needs a value", false;
            out = argv[++i];
            return true;
        };
        auto number = [&](int& out, int lo, int hi) {
            std::string text;
            if (!value(text)) return false;
            char* end = nullptr;
            const long v = std::strtol(text.c_str(), &end, 10);
            if (end == text.c_str() || *end != '\0' || v < lo || v > hi) return error = arg + ": bad number " + text, false;
            out = static_cast<int>(v);
            return true;
        };
        std::string version;
        if (arg == "--rooms") a.rooms = true;
        else if (arg == "--backend") a.backend = true;
        else if (arg == "--dev-auth") a.devAuth = true;
        else if (arg == "--verbose") a.verbose = true;
        else if (arg == "--list-rpcs") a.listRpcs = true;
        else if (arg == "--probe-rpcs") a.probeRpcs = true;
        else if (arg == "--port") { if (!number(a.port, 1, 65535)) return false; }
        else if (arg == "--transform-hz") { if (!number(a.transformHz, 10, 20)) return false; }
        else if (arg == "--max-clients") { if (!number(a.maxClients, 1, 4000)) return false; }
        else if (arg == "--http-port") { if (!number(a.httpPort, 0, 65535)) return false; }
        else if (arg == "--bind") { if (!value(a.bind)) return false; }
        else if (arg == "--data") { if (!value(a.dataDir)) return false; }
        else if (arg == "--token-key") { if (!value(a.tokenKey)) return false; }
        else if (arg == "--title-data") { if (!value(a.titleData)) return false; }
        else if (arg == "--tls-cert") { if (!value(a.tlsCert)) return false; }
        else if (arg == "--tls-key") { if (!value(a.tlsKey)) return false; }
        else if (arg == "--trusted-proxy") { if (!value(version)) return false; a.trustedProxies.push_back(version); }
        else if (arg == "--exempt-loopback") a.exemptLoopback = true;
        else if (arg == "--app-version") { if (!value(version)) return false; a.appVersions.push_back(version); }
        else return error = "unknown argument " + arg, false;
    }
    if (!a.rooms && !a.backend) a.rooms = a.backend = true;
    // The versions this build of the game speaks, unless the operator says otherwise.
    if (a.appVersions.empty()) a.appVersions = {"0.6", "0.6_dev"};
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace mimicry;
    using net::LogLevel;
    using net::LogLine;
    using net::SetVerboseLogging;
    Args args;
    std::string error;
    if (!ParseArgs(argc, argv, args, error)) {
        std::fprintf(stderr, "mimicry-server: %s\n", error.c_str());
        return 2;
    }
    net::Schema schema;
    if (!LoadServerSchema({}, schema, &error)) {
        std::fprintf(stderr, "mimicry-server: %s\n", error.c_str());
        return 1;
    }
    if (args.probeRpcs) net::DeclareProbeRpcs(schema.rpcs);
    if (args.listRpcs) {
        std::fputs(schema.rpcs.FormatTable().c_str(), stdout);
        return 0;
    }
    SetVerboseLogging(args.verbose);
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::optional<std::array<unsigned char, 32>> publicKey;
    std::unique_ptr<backend::BackendService> backendService;
    if (args.backend) {
        backend::BackendService::Options o;
        o.bind = args.bind;
        o.httpPort = args.httpPort;
        o.dataDir = args.dataDir;
        o.tlsCert = args.tlsCert;
        o.tlsKey = args.tlsKey;
        o.titleData = args.titleData;
        o.trustedProxies = args.trustedProxies;
        o.exemptLoopback = args.exemptLoopback;
        backendService = std::make_unique<backend::BackendService>(o);
        if (!backendService->Start(&error)) {
            LogLine(LogLevel::Error, "backend", "cannot start: " + error);
            return 1;
        }
        publicKey = backendService->PublicKey();
        LogLine(LogLevel::Info, "backend", "serving on " + args.bind + ":" + std::to_string(backendService->Port()));
    }

    std::unique_ptr<net::RoomServer> server;
    if (args.rooms) {
        if (!publicKey) {
            const std::string path = !args.tokenKey.empty() ? args.tokenKey : args.dataDir + "/token_signing.pub";
            std::array<unsigned char, 32> key{};
            std::string keyError;
            if (std::filesystem::exists(path) && backend::LoadPublicKey(path, &key, &keyError)) {
                publicKey = key;
            } else if (!args.tokenKey.empty()) {
                LogLine(LogLevel::Error, "rooms", "cannot read the token key " + path + ": " + keyError);
                return 1;
            }
        }
        net::ServerOptions options;
        options.rpcs = &schema.rpcs;
        options.schema = &schema;
        options.appVersions = args.appVersions;
        options.transformInterval = 1.0 / args.transformHz;
        options.templates = NetworkTemplateNames(DefaultContentRoot());
        if (options.templates.empty()) {
            LogLine(LogLevel::Warning, "rooms", "no templates found under " + DefaultContentRoot() +
                                                    "/templates: any template name is accepted");
        }
        if (publicKey) {
            const auto key = *publicKey;
            options.verifier = [key](std::string_view userId, std::string_view token) {
                backend::TokenClaims claims;
                const auto check = backend::VerifyToken(key, token, static_cast<long long>(std::time(nullptr)), &claims);
                if (check != backend::TokenCheck::Valid) return net::AuthResult{false, backend::TokenCheckName(check)};
                if (claims.playerId != userId) return net::AuthResult{false, "token was issued to another player"};
                return net::AuthResult{true, {}};
            };
        } else if (args.devAuth) {
            LogLine(LogLevel::Warning, "rooms", "no token key configured and --dev-auth given: every token is accepted");
            options.verifier = [](std::string_view, std::string_view) { return net::AuthResult{true, {}}; };
        } else {
            LogLine(LogLevel::Error, "rooms", "no token key: run the back-end role, pass --token-key FILE, or --dev-auth");
            return 1;
        }
        net::EnetSettings enet;
        enet.peerLimit = static_cast<std::size_t>(args.maxClients);
        enet.socketBufferBytes = 8 * 1024 * 1024;
        options.maxSessions = enet.peerLimit;
        auto transport = net::CreateEnetServer(args.bind, static_cast<std::uint16_t>(args.port), enet, &error);
        if (!transport) {
            LogLine(LogLevel::Error, "rooms", error);
            return 1;
        }
        server = std::make_unique<net::RoomServer>(std::move(transport), std::move(options));
        LogLine(LogLevel::Info, "rooms", "listening on " + args.bind + ":" + std::to_string(args.port) + " (UDP), " +
                                             std::to_string(schema.rpcs.size()) + " remote procedures");
    }

    const auto start = std::chrono::steady_clock::now();
    while (!g_stop.load()) {
        if (server) {
            const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            server->Update(now);
            // Wake on the next datagram, or after a millisecond for the timers; but let at least
            // half a millisecond pass between updates, so that under load each update takes a
            // batch of datagrams (every update walks ENet's peer table once).
            pollfd fd{server->transport().PollHandle(), POLLIN, 0};
            if (fd.fd >= 0) {
                poll(&fd, 1, 1);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const auto next = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(now + 0.0005));
            std::this_thread::sleep_until(next);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    LogLine(LogLevel::Info, "server", "shutting down");
    server.reset();
    if (backendService) backendService->Stop();
    return 0;
}
