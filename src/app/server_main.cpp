// bin/mimicry-server: the room service (UDP, ENet) and the login back-end (HTTP) in one process.
// `mimicry-server --help` lists the flags; any of them may come from a file (--config FILE, one
// "flag = value" per line). docs/hosting.md is the operator's guide.
//
// --list-rpcs prints the remote procedure table and exits; --probe-rpcs adds the load tool's
// probe procedures (such a server refuses game clients: the table hash differs).
// With no role flag both roles run. The room service verifies each client's token with the
// back-end's public key: the running back-end's own, else --token-key FILE, else
// <data>/token_signing.pub. Without any key it refuses to start unless --dev-auth is given, in
// which case it accepts every token and says so in a WARNING line.
// SIGTERM or SIGINT stops it: every client is told the server is shutting down first.
#include <atomic>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/backend_service.h"
#include "backend/token.h"
#include "net/enet_transport.h"
#include <CLI/CLI.hpp>

#include "app/server_roles.h"
#include "fleet/redis_directory.h"
#include "net/ticket.h"
#include "app/server_status.h"
#include "net/log.h"
#include "net/server.h"

namespace {

std::atomic<bool> g_stop{false};  // set by the signal handler only
// Storing the flag is all that is done in signal context. The main loop tests it at the top of
// each pass, and the shutdown work runs there.
extern "C" void OnSignal(int) { g_stop.store(true); }

// The initial values are the real defaults: ParseArgs binds each flag to its field, and
// capture_default_str copies the value found here into the help text.
struct Args {
    bool rooms = false, backend = false, devAuth = false, verbose = false, listRpcs = false, probeRpcs = false;
    int port = 5055, httpPort = 8080, maxClients = 4000, transformHz = 20, statusPort = 0;
    std::string bind = "127.0.0.1", dataDir = "server-data", tokenKey, titleData = "version=0.6,review_version=0.6";
    std::string tlsCert, tlsKey, schemaFile, statusBind = "127.0.0.1", database;
    std::vector<std::string> appVersions;
    bool exemptLoopback = false;
    std::vector<std::string> trustedProxies;
    // A fleet: the directory, this server's part in it, and what clients are sent to reach it.
    std::string redis, redisPasswordFile, role = "both", publicAddress, serverId, fleetKey;
    int maxRooms = 5000;
    int peersPerAddress = 64, pendingPerAddress = 8, roomsPerAddress = 32;
};

// Returns -1 to go on, else the exit code (after --help, --version or a bad command line).
int ParseArgs(int argc, char** argv, Args& a) {
    CLI::App app{"Mimicry's room service (UDP) and login back-end (HTTP). With no role flag both roles run.",
                 "mimicry-server"};
    app.set_version_flag("--version", "mimicry-server 0.6");
    // The empty default name means no file is read unless --config is given. A flag given on the
    // command line wins over the same one in the file.
    app.set_config("--config", "", "Read flags from a file (TOML or INI: one \"flag = value\" per line)");
    app.add_flag("--rooms", a.rooms, "Run the room service");
    app.add_flag("--backend", a.backend, "Run the login back-end");
    // Zero is refused here, unlike for --http-port, so the port number can be handed to clients as
    // it stands.
    app.add_option("--port", a.port, "UDP port of the room service")->check(CLI::Range(1, 65535))->capture_default_str();
    app.add_option("--bind", a.bind, "Address both roles listen on")->capture_default_str();
    app.add_option("--data", a.dataDir, "Data directory of the back-end (accounts, signing key)")->capture_default_str();
    app.add_option("--http-port", a.httpPort, "HTTP(S) port of the back-end (0: any free port)")
        ->check(CLI::Range(0, 65535))->capture_default_str();
    app.add_option("--token-key", a.tokenKey, "Public key file the room service checks tokens with (rooms alone)");
    app.add_flag("--dev-auth", a.devAuth, "Accept every token when no key is configured (development only)");
    app.add_option("--app-version", a.appVersions, "Accepted application version (repeatable; default 0.6 and 0.6_dev)");
    app.add_option("--max-clients", a.maxClients, "Most clients connected at once")->check(CLI::Range(1, 4000))->capture_default_str();
    // The rate becomes an interval in main: 20 per second gives 0.05 s between batches, 10 gives
    // 0.1 s.
    app.add_option("--transform-hz", a.transformHz, "Transform batches per second")->check(CLI::Range(10, 20))->capture_default_str();
    app.add_option("--title-data", a.titleData, "Title data of the back-end as k=v,...")->capture_default_str();
    app.add_option("--db", a.database,
                   "Accounts in PostgreSQL (postgresql://user@host/db; password via PGPASSFILE) instead of SQLite");
    app.add_option("--tls-cert", a.tlsCert, "Certificate file: the back-end serves HTTPS");
    app.add_option("--tls-key", a.tlsKey, "Private key file of the certificate");
    app.add_option("--schema", a.schemaFile, "Schema file of remote procedures and properties (default: the built-in one)");
    app.add_option("--status-port", a.statusPort, "Port of /metrics and /health (0: off)")->check(CLI::Range(0, 65535));
    app.add_option("--status-bind", a.statusBind, "Address of the status endpoint")->capture_default_str();
    app.add_option("--trusted-proxy", a.trustedProxies,
                   "Address of a reverse proxy whose forwarded-for header the back-end believes (repeatable)");
    app.add_flag("--exempt-loopback", a.exemptLoopback, "Spare 127.0.0.1 from the back-end's per-address limits");
    app.add_option("--redis", a.redis, "HOST[:PORT] of the fleet's room directory (Redis): many servers, one lobby");
    app.add_option("--redis-password-file", a.redisPasswordFile, "File holding the Redis password (never logged)");
    app.add_option("--role", a.role, "Part in the fleet: lobby (places rooms, hosts none), game (hosts rooms) or both")
        ->check(CLI::IsMember({"lobby", "game", "both"}))->capture_default_str();
    app.add_option("--public-address", a.publicAddress,
                   "HOST[:PORT] clients are sent to for this server's rooms (default: --bind and --port)");
    app.add_option("--server-id", a.serverId, "Name of this server in the directory (default: its public address)");
    app.add_option("--fleet-key", a.fleetKey, "File with the fleet's shared ticket key (64 hex digits), same on every server");
    app.add_option("--peers-per-address", a.peersPerAddress,
                   "Connections one IP address may hold (raise it for players behind one NAT)")
        ->check(CLI::Range(1, 4000))->capture_default_str();
    app.add_option("--pending-per-address", a.pendingPerAddress, "Of those, how many may be still connecting")
        ->check(CLI::Range(1, 4000))->capture_default_str();
    app.add_option("--rooms-per-address", a.roomsPerAddress, "Open rooms the players of one IP address may have made")
        ->check(CLI::Range(1, 100000))->capture_default_str();
    app.add_option("--max-rooms", a.maxRooms, "Rooms this server holds at most (its capacity in the fleet)")
        ->check(CLI::Range(1, 100000))->capture_default_str();
    app.add_flag("--verbose", a.verbose, "Log verbose lines too");
    app.add_flag("--list-rpcs", a.listRpcs, "Print the remote procedure table and exit");
    app.add_flag("--probe-rpcs", a.probeRpcs, "Add the load tool's probe procedures (game clients are then refused)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help and --version as well. exit() prints the fitting text and
        // returns 0 for those two and a positive code for a bad command line, so main's test for
        // code >= 0 ends the process in both cases.
        return app.exit(e);
    }
    // Naming one role switches the other off: --rooms alone leaves the back-end out, and the room
    // service must then find its key in a file.
    if (!a.rooms && !a.backend) a.rooms = a.backend = true;
    // The versions this build of the game speaks, unless the operator says otherwise.
    if (a.appVersions.empty()) a.appVersions = {"0.6", "0.6_dev"};
    return -1;
}

// One line per event: UTC time, level, subsystem, text.
void WriteLogLine(mimicry::net::LogLevel level, std::string_view subsystem, std::string_view text) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The stamp from strftime stops at whole seconds, so the milliseconds are taken from the same
    // instant: 1700000000123 ms since the epoch leaves 123.
    const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    // gmtime_r fills the caller's own struct, where gmtime would share one static buffer between
    // threads that log at the same time.
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
    // A string_view need not end in a zero byte, so both texts are printed with an explicit
    // length.
    std::fprintf(stderr, "%s.%03dZ %-7s [%.*s] %.*s\n", stamp, ms, mimicry::net::LogLevelName(level),
                 int(subsystem.size()), subsystem.data(), int(text.size()), text.data());
}

// The fleet's part of the room service: its directory, its address for clients, the ticket key.
bool ConfigureFleet(const Args& a, mimicry::net::FleetOptions& fleet,
                    std::unique_ptr<mimicry::fleet::RedisDirectory>& directory, std::string* error) {
    using namespace mimicry;
    fleet::RedisSettings redis;
    // The comma operator sets the message first and then yields false as the return value; the
    // other refusals in this function use the same form.
    if (!fleet::ParseRedisAddress(a.redis, redis)) return *error = "--redis: not HOST[:PORT]: " + a.redis, false;
    if (!a.redisPasswordFile.empty()) {
        std::ifstream in(a.redisPasswordFile);
        // Only the first line counts, without its newline. An empty file makes getline fail and is
        // reported like an unreadable one.
        if (!in || !std::getline(in, redis.password)) {
            return *error = "cannot read the Redis password from " + a.redisPasswordFile, false;
        }
    }
    if (a.fleetKey.empty()) return *error = "--redis needs --fleet-key FILE: the key every server of the fleet shares", false;
    std::error_code ec;
    const auto perms = std::filesystem::status(a.fleetKey, ec).permissions();
    // Mode 0644 is refused, 0600 passes. When status() fails it returns perms::unknown, which has
    // this bit set too; testing `ec` first leaves a missing file to LoadTicketKey, which reports
    // the failure.
    if (!ec && (perms & std::filesystem::perms::others_read) != std::filesystem::perms::none) {
        return *error = a.fleetKey + " may be read by anyone: chmod 600 it", false;
    }
    if (!net::LoadTicketKey(a.fleetKey, &fleet.ticketKey, error)) return false;
    // Without --public-address, clients are sent to the bind address and the --port value.
    std::string host = a.publicAddress.empty() ? a.bind : a.publicAddress;
    int port = a.port;
    // Only a public address is split, at its last colon: "host:6000" gives "host" and 6000, while
    // plain "host" keeps the --port value. A bind address such as "::" must stay whole.
    if (const auto colon = host.rfind(':'); colon != std::string::npos && !a.publicAddress.empty()) {
        try {
            port = std::stoi(host.substr(colon + 1));
        } catch (const std::exception&) {
            // stoi throws both for text that is no number and for one too large for an int. Zero
            // lies outside the accepted range, so the check below turns either case into the same
            // error.
            port = 0;
        }
        host = host.substr(0, colon);
        if (port < 1 || port > 65535) return *error = "--public-address: bad port in " + a.publicAddress, false;
    }
    // A wildcard address is good for listening but gives a client nowhere to connect. A lobby is
    // exempt because it hosts no rooms.
    if (a.role != "lobby" && (host == "0.0.0.0" || host == "::" || host.empty())) {
        return *error = "a game server bound to every address needs --public-address HOST[:PORT] for its clients", false;
    }
    fleet.publicHost = host;
    // The cast loses nothing: the port comes either from --port, limited to 1-65535 by the parser,
    // or from the range check above.
    fleet.publicPort = static_cast<std::uint16_t>(port);
    fleet.serverId = a.serverId;
    fleet.hostsRooms = a.role != "lobby";
    // Wall-clock time, because the steady clock's epoch has no meaning on another machine of the
    // fleet.
    fleet.unixMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    directory = std::make_unique<fleet::RedisDirectory>(redis);
    // The caller keeps ownership through `directory`; the options hold only a raw pointer, so the
    // directory has to stay alive as long as the room server uses it.
    fleet.directory = directory.get();
    mimicry::net::LogLine(mimicry::net::LogLevel::Info, "rooms",
                          "fleet role " + a.role + ", directory at " + redis.host + ":" + std::to_string(redis.port) +
                              (fleet.hostsRooms ? ", clients reach this server at " + host + ":" + std::to_string(port) : ""));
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
    if (const int code = ParseArgs(argc, argv, args); code >= 0) return code;
    // Installed before the first LogLine call below, so that the lines of both roles share one
    // format.
    net::SetLogSink(WriteLogLine);
    // The server options point at this object and at its rpcs member, so it must stay in place
    // until the room server is gone.
    net::Schema schema;
    if (!LoadServerSchema(args.schemaFile, schema, &error)) {
        std::fprintf(stderr, "mimicry-server: %s\n", error.c_str());
        return 1;
    }
    // Done before the table is printed, so --probe-rpcs with --list-rpcs shows the probes too, and
    // before the room server gets its pointer to the table.
    if (args.probeRpcs) net::DeclareProbeRpcs(schema.rpcs);
    if (args.listRpcs) {
        std::fputs(schema.rpcs.FormatTable().c_str(), stdout);
        return 0;
    }
    SetVerboseLogging(args.verbose);
    // Zeroed, which means no flags and no additional signals blocked while the handler runs.
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // By default, writing to a connection the other end has closed would kill the process.
    // Ignored, the write fails with EPIPE and the caller can deal with it.
    std::signal(SIGPIPE, SIG_IGN);

    std::optional<std::array<unsigned char, 32>> publicKey;
    std::unique_ptr<backend::BackendService> backendService;
    // The back-end starts before the room service because its public key is what the rooms check
    // tokens with when both roles share the process.
    if (args.backend) {
        backend::BackendService::Options o;
        o.bind = args.bind;
        o.httpPort = args.httpPort;
        o.dataDir = args.dataDir;
        o.database = args.database;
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
        // Port() is printed rather than the flag, since --http-port 0 leaves the choice of port to
        // the system.
        LogLine(LogLevel::Info, "backend", "serving on " + args.bind + ":" + std::to_string(backendService->Port()));
    }

    std::unique_ptr<net::RoomServer> server;
    std::unique_ptr<fleet::RedisDirectory> directory;
    if (args.rooms) {
        // Reached without a key only when the back-end does not run here. A file named by
        // --token-key takes the place of the one in the data directory.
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
        // A key takes precedence: --dev-auth has an effect only when none was found, so leaving
        // the flag on does not turn verification off.
        if (publicKey) {
            options.verifier = MakeTokenVerifier(*publicKey);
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
        enet.maxPeersPerAddress = static_cast<std::size_t>(args.peersPerAddress);
        enet.maxPendingPerAddress = static_cast<std::size_t>(args.pendingPerAddress);
        // Sessions and ENet peers share one limit, so --max-clients governs both.
        options.maxSessions = enet.peerLimit;
        options.maxRooms = static_cast<std::size_t>(args.maxRooms);
        options.maxRoomsPerAddress = static_cast<std::size_t>(args.roomsPerAddress);
        if (!args.redis.empty()) {
            // Must run before `options` is moved into the room server, since it fills
            // options.fleet in place. With no --redis the fleet options keep their defaults.
            if (!ConfigureFleet(args, options.fleet, directory, &error)) {
                LogLine(LogLevel::Error, "rooms", error);
                return 1;
            }
        }
        auto transport = net::CreateEnetServer(args.bind, static_cast<std::uint16_t>(args.port), enet, &error);
        if (!transport) {
            LogLine(LogLevel::Error, "rooms", error);
            return 1;
        }
        // `options` is spent after this move. The schema it points to is a local of main and is
        // not moved, so those pointers stay valid.
        server = std::make_unique<net::RoomServer>(std::move(transport), std::move(options));
        LogLine(LogLevel::Info, "rooms", "listening on " + args.bind + ":" + std::to_string(args.port) + " (UDP), " +
                                             std::to_string(schema.rpcs.size()) + " remote procedures");
    }

    ServerStatus status;
    if (args.statusPort != 0) {
        if (!status.Start(args.statusBind, args.statusPort, &error)) {
            LogLine(LogLevel::Error, "server", error);
            return 1;
        }
        LogLine(LogLevel::Info, "server", "metrics and health on http://" + args.statusBind + ":" +
                                              std::to_string(status.port()) + "/metrics and /health");
    }
    const auto start = std::chrono::steady_clock::now();
    // The room server's clock: seconds from a start near zero. The main loop and the shutdown loop
    // both use it, so the time passed to Update never runs backwards.
    auto secondsSinceStart = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    auto publish = [&](double now, bool stopping) {
        ServiceSnapshot snap;
        // This assignment replaces the whole snapshot, so the request count and the stopping flag
        // are set after it. Without a room server the snapshot starts from its defaults.
        if (server) snap = SnapshotOf(*server, stopping);
        if (backendService) snap.backendRequests = backendService->Requests();
        snap.stopping = stopping;
        status.Publish(snap, now);
    };
    // Zero makes the first pass publish at once; after that, a snapshot goes out at most four
    // times a second.
    double nextPublish = 0;
    while (!g_stop.load()) {
        const double now = secondsSinceStart();
        if (now >= nextPublish) {
            // The status endpoint reads the steady clock's own epoch: publish on that scale.
            publish(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(), false);
            nextPublish = now + 0.25;
        }
        if (server) {
            server->Update(now);
            // Measured before the wait below, so the tick time covers the work of Update and not
            // the idle time.
            status.RecordTick(secondsSinceStart() - now);
            // Wake on the next datagram, or after a millisecond for the timers; but let at least
            // half a millisecond pass between updates, so that under load each update takes a
            // batch of datagrams (every update walks ENet's peer table once).
            pollfd fd{server->transport().PollHandle(), POLLIN, 0};
            if (fd.fd >= 0) {
                // The result is not needed: a datagram, the timeout and an interrupting signal all
                // lead to the next pass, which tests the stop flag and runs Update.
                poll(&fd, 1, 1);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The wake-up time counts from the start of the pass. If 0.2 ms have gone by when a
            // datagram ends the poll, about 0.3 ms are slept; if the pass already took longer than
            // 0.5 ms, sleep_until returns at once.
            const auto next = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(now + 0.0005));
            std::this_thread::sleep_until(next);
        } else {
            // The back-end needs no call from this loop, which here only publishes and watches the
            // flag; a stop request is noticed after about 50 ms at most.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    LogLine(LogLevel::Info, "server", "shutting down");
    // Published before the half second of goodbyes, so the status endpoint can already show the
    // stopping state while clients are being disconnected.
    publish(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(), true);
    if (server) {
        // Every client hears why; the refusals and ENet's disconnects get half a second to leave.
        server->Withdraw();
        server->Shutdown("the server is shutting down");
        const double until = secondsSinceStart() + 0.5;
        while (secondsSinceStart() < until) {
            // Shutdown does not finish the sending by itself: the server has to be updated and the
            // transport flushed for the messages to leave. With 2 ms pauses that is at most about
            // 250 rounds.
            server->Update(secondsSinceStart());
            server->transport().Flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The server goes before the directory because its fleet options hold a raw pointer to it.
    server.reset();
    directory.reset();  // sends the withdrawal first
    status.Stop();
    if (backendService) backendService->Stop();
    return 0;
}
