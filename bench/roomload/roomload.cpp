// roomload: starts bin/mimicry-server on 127.0.0.1, opens R rooms of 12 clients, each client
// streaming transforms at 20 Hz and sending one reliable RPC per second to all, and reports
// per run: rooms, clients, server CPU share, delivered share, one-way latency p50/p99 of RPCs and
// of transforms, bytes per second per client up and down, and, measured in the same run, the raw
// loopback UDP datagram rate of one core with the server's datagram rate as a ratio of it.
//
//   roomload [--rooms R] [--quick] [--json] [--seconds S] [--threads T] [--port P] [--servers N]
//
// --servers N runs a fleet instead of one server: a Redis of its own, a lobby and N game servers.
// The clients connect to the lobby, which places the rooms on the game servers and sends each
// client on to its room's server. The report adds the servers, each game server's rooms and CPU,
// `rooms_per_core` (the most rooms one game server held, when the run kept RPC p99 within 15 ms;
// 0 when it did not) and the placement latency: from a creator's request at the lobby to its
// arrival in the new room on the game server (the redirect and the new connection included).
//
// Latency is one-way: senders and receivers share this process's clock, and every probe carries
// its send time (RPC argument; transform x coordinate).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/client.h"
#include "net/enet_transport.h"

extern char** environ;

namespace {

using namespace mimicry::net;
using Clock = std::chrono::steady_clock;
constexpr int kPlayersPerRoom = 12;

Clock::time_point g_start;
double Now() { return std::chrono::duration<double>(Clock::now() - g_start).count(); }

struct Settings {
    int rooms = 100;
    bool quick = false, json = false;
    double seconds = 30;
    int threads = 0;
    int port = 0;
    int transformHz = 20;  // the server's batch rate
    int servers = 0;       // 0: one server of its own; N: a lobby and N game servers with Redis
};

int FreeUdpPort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

int FreeTcpPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Datagrams one core moves over loopback (each sendto and each recvfrom counts), payload as a
// transform batch's.
double RawUdpRate(double seconds) {
    const int rx = socket(AF_INET, SOCK_DGRAM, 0), tx = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(rx, reinterpret_cast<sockaddr*>(&a), &len);
    char buf[300] = {};
    std::uint64_t moved = 0;
    const double end = Now() + seconds;
    const double begin = Now();
    while (Now() < end) {
        for (int i = 0; i < 32; ++i) {
            if (sendto(tx, buf, 260, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) > 0) ++moved;
        }
        for (int i = 0; i < 32; ++i) {
            if (recv(rx, buf, sizeof buf, MSG_DONTWAIT) > 0) ++moved;
        }
    }
    const double took = Now() - begin;
    close(rx);
    close(tx);
    return moved / took;
}

double ProcessCpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(f)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
        rest >> field;
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Probe {
    std::unique_ptr<Client> client;
    int room = 0;
    std::int32_t view = 0;
    int wave = 0;  // fleet: the group of rooms it connects and joins with
    double nextTransform = 0, nextRpc = 0;
    std::int32_t seq = 0;
};

struct Counters {
    std::uint64_t rpcSent = 0, rpcReceived = 0, tfSent = 0, tfReceived = 0;
    std::vector<float> rpcLatency, tfLatency;
};

struct Shared {
    std::atomic<int> phase{0};  // 0 connect, 1 warm, 2 measure, 3 drain, 4 stop
    double windowStart = 0, windowEnd = 0;
};

class Worker {
public:
    Worker(Shared& shared, const RpcRegistry& rpcs, int port, bool fleet)
        : shared_(shared), rpcs_(rpcs), port_(port), fleet_(fleet) {
        epoll_ = epoll_create1(0);
    }
    ~Worker() { close(epoll_); }

    void Add(int room, const std::string& user) {
        ClientConfig c;
        c.rpcs = &rpcs_;
        c.appVersion = "load";
        c.userId = user;
        c.token = "dev";
        c.nickname = user;
        const int port = port_;
        c.connect = [port] { return CreateEnetClient("127.0.0.1", static_cast<std::uint16_t>(port), EnetSettings{}, nullptr); };
        if (fleet_) {
            c.connectTo = [](const std::string& host, std::uint16_t to) {
                return CreateEnetClient(host, to, EnetSettings{}, nullptr);
            };
        }
        auto p = std::make_unique<Probe>();
        p->client = std::make_unique<Client>(std::move(c));
        p->room = room;
        probes_.push_back(std::move(p));
    }
    std::vector<std::unique_ptr<Probe>>& probes() { return probes_; }

    void Watch(Probe& p) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = &p;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, p.client->pollHandle(), &ev);
    }

    void Pump(Probe& p, double now) {
        p.client->Update(now);
        p.client->Dispatch([&](const ClientEvent& e) { OnEvent(e, now); });
    }

    // Runs until phase 4: services ready sockets, sends what is due, housekeeps the rest.
    void Run(std::uint64_t seed) {
        std::mt19937_64 rng(seed);
        for (auto& p : probes_) {
            Watch(*p);
            const double offset = std::uniform_real_distribution<double>(0, 1)(rng);
            p->nextTransform = Now() + offset * 0.05;
            p->nextRpc = Now() + offset;
            p->view = p->client->AllocateViewId();
            p->client->Instantiate(ObjectInfo{p->view, 0, 0, "Player", {}, {1, 0, 0, 0}, {}, false});
        }
        std::vector<epoll_event> events(512);
        std::size_t housekeep = 0;
        while (shared_.phase.load() < 4) {
            const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 1);
            double now = Now();
            for (int i = 0; i < n; ++i) Pump(*static_cast<Probe*>(events[i].data.ptr), now);
            const int phase = shared_.phase.load();
            const bool sending = phase == 1 || phase == 2;
            for (auto& p : probes_) {
                if (!sending || !p->client->InRoom()) continue;
                bool sent = false;
                if (now >= p->nextTransform) {
                    p->nextTransform += 0.05;
                    TransformEntry t;
                    t.viewId = p->view;
                    t.position = {static_cast<float>(now * 1000.0), 1.f, 2.f};
                    p->client->SendTransforms({t});
                    if (phase == 2) ++c_.tfSent;
                    sent = true;
                }
                if (now >= p->nextRpc) {
                    p->nextRpc += 1.0;
                    p->client->SendRpc(1, "ProbeAll", {Value(p->seq++), Value(static_cast<float>(now * 1000.0))});
                    if (phase == 2) ++c_.rpcSent;
                    sent = true;
                }
                if (sent) Pump(*p, now);
            }
            // ENet resends and pings need a service call now and then even when nothing arrives.
            for (int i = 0; i < 8 && !probes_.empty(); ++i) {
                Pump(*probes_[housekeep++ % probes_.size()], now);
            }
        }
    }

    void OnEvent(const ClientEvent& e, double now) {
        if (shared_.phase.load() < 2) return;
        const double t0 = shared_.windowStart * 1000.0, t1 = shared_.windowEnd * 1000.0;
        const double nowMs = now * 1000.0;
        if (e.kind == ClientEvent::Kind::Rpc && e.rpc != nullptr && e.rpc->name == "ProbeAll") {
            const double sent = e.args[1].AsFloat();
            if (sent < t0 || sent > t1) return;
            ++c_.rpcReceived;
            c_.rpcLatency.push_back(static_cast<float>(nowMs - sent));
        } else if (e.kind == ClientEvent::Kind::Transforms) {
            for (const auto& t : e.transforms) {
                const double sent = t.position.x;
                if (sent < t0 || sent > t1) continue;
                ++c_.tfReceived;
                c_.tfLatency.push_back(static_cast<float>(nowMs - sent));
            }
        }
    }

    Counters& counters() { return c_; }

private:
    Shared& shared_;
    const RpcRegistry& rpcs_;
    int port_;
    bool fleet_;
    int epoll_;
    std::vector<std::unique_ptr<Probe>> probes_;
    Counters c_;
};

double Percentile(std::vector<float>& v, double p) {
    if (v.empty()) return 0;
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

}  // namespace

int main(int argc, char** argv) {
    g_start = Clock::now();
    Settings s;
    bool roomsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--quick") s.quick = true;
        else if (a == "--json") s.json = true;
        else if (a == "--rooms") s.rooms = std::max(1, std::atoi(next().c_str())), roomsGiven = true;
        else if (a == "--seconds") s.seconds = std::max(1.0, std::atof(next().c_str()));
        else if (a == "--threads") s.threads = std::max(1, std::atoi(next().c_str()));
        else if (a == "--port") s.port = std::atoi(next().c_str());
        else if (a == "--transform-hz") s.transformHz = std::atoi(next().c_str());
        else if (a == "--servers") s.servers = std::max(0, std::atoi(next().c_str()));
        else {
            std::fprintf(stderr, "usage: roomload [--rooms R] [--quick] [--json] [--seconds S] [--threads T] [--port P] "
                                 "[--transform-hz H] [--servers N]\n");
            return 2;
        }
    }
    if (s.quick) {
        s.seconds = std::min(s.seconds, 10.0);
        if (!roomsGiven) s.rooms = 20;
    }
    const int clients = s.rooms * kPlayersPerRoom;
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
    if (clients + 64 > static_cast<int>(lim.rlim_cur)) {
        std::fprintf(stderr, "roomload: %d clients need more descriptors than the limit %llu\n", clients,
                     static_cast<unsigned long long>(lim.rlim_cur));
        return 1;
    }
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (s.threads == 0) s.threads = std::clamp(cores - 2, 1, 12);
    if (s.port == 0) s.port = FreeUdpPort();

    // The server, as operators run it, plus the probe procedures.
    RpcRegistry rpcs;
    {
        FILE* p = popen((std::string(MIMICRY_BIN_DIR) + "/mimicry-server --probe-rpcs --list-rpcs").c_str(), "r");
        std::string table;
        char buf[512];
        while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) table += buf;
        if (p != nullptr) pclose(p);
        std::string error;
        if (!RpcRegistry::ParseTable(table, rpcs, &error) || rpcs.Find("ProbeAll") == nullptr) {
            std::fprintf(stderr, "roomload: cannot read the server's RPC table: %s\n", error.c_str());
            return 1;
        }
    }
    const auto dataDir = std::filesystem::temp_directory_path() / ("roomload-" + std::to_string(getpid()));
    std::filesystem::create_directories(dataDir);
    // One server, or a fleet: Redis, the lobby on the given port and N game servers beside it.
    std::vector<pid_t> processes;  // [0] the room server or the lobby; then the game servers; Redis last
    std::vector<int> statusPorts;  // of the game servers
    auto spawn = [&](std::vector<std::string> args) -> pid_t {
        std::vector<char*> argv2;
        for (auto& a : args) argv2.push_back(a.data());
        argv2.push_back(nullptr);
        pid_t pid = 0;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, argv2[0], &fa, nullptr, argv2.data(), environ) != 0) {
            std::fprintf(stderr, "roomload: cannot start %s\n", argv2[0]);
            return 0;
        }
        processes.push_back(pid);
        return pid;
    };
    const std::string serverBin = std::string(MIMICRY_BIN_DIR) + "/mimicry-server";
    auto serverArgs = [&](int port, int maxClients) {
        return std::vector<std::string>{serverBin, "--rooms", "--dev-auth", "--probe-rpcs", "--port", std::to_string(port),
                                        "--data", dataDir.string(), "--app-version", "load", "--max-clients",
                                        std::to_string(std::min(4000, maxClients)), "--transform-hz",
                                        std::to_string(s.transformHz), "--peers-per-address", "4000",
                                        "--pending-per-address", "4000", "--rooms-per-address", "100000"};
    };
    pid_t redis = 0;
    if (s.servers == 0) {
        if (spawn(serverArgs(s.port, clients + 100)) == 0) return 1;
    } else {
        const int redisPort = FreeTcpPort();
        redis = spawn({"/usr/bin/redis-server", "--port", std::to_string(redisPort), "--bind", "127.0.0.1", "--save", "",
                       "--appendonly", "no", "--dir", dataDir.string()});
        if (redis == 0) return 1;
        processes.pop_back();
        const std::string key = (dataDir / "fleet.key").string();
        std::ofstream(key) << std::string(64, 'c') << "\n";
        std::filesystem::permissions(key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        auto fleetArgs = [&](std::vector<std::string> args, const std::string& role) {
            for (const std::string& a : {std::string("--redis"), "127.0.0.1:" + std::to_string(redisPort),
                                         std::string("--fleet-key"), key, std::string("--role"), role}) {
                args.push_back(a);
            }
            return args;
        };
        if (spawn(fleetArgs(serverArgs(s.port, clients + 100), "lobby")) == 0) return 1;
        for (int i = 0; i < s.servers; ++i) {
            statusPorts.push_back(FreeTcpPort());
            auto args = fleetArgs(serverArgs(FreeUdpPort(), clients / s.servers * 3 / 2 + 100), "game");
            args.push_back("--status-port");
            args.push_back(std::to_string(statusPorts.back()));
            if (spawn(args) == 0) return 1;
        }
    }
    const pid_t server = processes[0];
    auto stopServer = [&] {
        for (pid_t pid : processes) kill(pid, SIGTERM);
        for (pid_t pid : processes) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
        if (redis != 0) {
            kill(redis, SIGTERM);
            int status = 0;
            waitpid(redis, &status, 0);
        }
        std::filesystem::remove_all(dataDir);
    };
    auto cpuOf = [&] {
        std::vector<double> cpu;
        for (pid_t pid : processes) cpu.push_back(ProcessCpuSeconds(pid));
        return cpu;
    };
    auto metricsOf = [](int statusPort) -> std::string {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(statusPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string body;
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            const std::string request = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
            send(fd, request.data(), request.size(), 0);
            char buf[4096];
            for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) body.append(buf, static_cast<std::size_t>(n));
        }
        close(fd);
        return body;
    };
    // A metric's value in a /metrics text ("name" or "name{labels}"), -1 when absent.
    auto metric = [](const std::string& body, const std::string& name) -> long long {
        const auto at = body.find("\n" + name + " ");
        return at == std::string::npos ? -1 : std::atoll(body.c_str() + at + name.size() + 2);
    };
    // What the servers' own loops say, apart from the load tool's clients: the share of service
    // loop turns that took longer than 5 ms during the window.
    std::vector<std::string> metricsBefore;
    auto slowTurns = [&](std::size_t i, const std::string& after) {
        const std::string bucket = "mimicry_tick_seconds_bucket{le=\"0.005\"}";
        const double turns = static_cast<double>(metric(after, "mimicry_tick_seconds_count") -
                                                 metric(metricsBefore[i], "mimicry_tick_seconds_count"));
        const double fast = static_cast<double>(metric(after, bucket) - metric(metricsBefore[i], bucket));
        return turns > 0 ? 1.0 - fast / turns : 0.0;
    };

    Shared shared;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < s.threads; ++t) workers.push_back(std::make_unique<Worker>(shared, rpcs, s.port, s.servers > 0));
    for (int r = 0; r < s.rooms; ++r) {
        for (int i = 0; i < kPlayersPerRoom; ++i) {
            workers[static_cast<std::size_t>((r * kPlayersPerRoom + i) % s.threads)]->Add(r, "r" + std::to_string(r) + "p" + std::to_string(i));
        }
    }
    // Connect everyone (in waves, retrying while the server starts), then create and join rooms.
    std::vector<Probe*> all;
    for (auto& w : workers) {
        for (auto& p : w->probes()) all.push_back(p.get());
    }
    // Pumps every client until none is pending; every two seconds `retry` runs for the pending ones
    // (a busy machine loses connects and joins to timeouts).
    auto pumpAll = [&](const std::function<bool(Probe&)>& pending, const std::function<void(Probe&)>& retry,
                       double timeout) {
        const double end = Now() + timeout;
        double nextRetry = Now() + 2.0;
        while (Now() < end) {
            bool any = false;
            const double now = Now();
            const bool retryNow = now >= nextRetry;
            if (retryNow) nextRetry = now + 2.0;
            for (auto* p : all) {
                p->client->Update(now);
                p->client->Dispatch({});
                if (pending(*p)) {
                    any = true;
                    if (retryNow && retry) retry(*p);
                }
            }
            if (!any) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    };
    auto reconnect = [](Probe& p) {
        if (p.client->state() == ClientState::Disconnected) p.client->Connect();
    };
    RoomOptions options;
    options.maxPlayers = kPlayersPerRoom;
    auto isCreator = [](Probe& p) { return p.client->config().userId.ends_with("p0"); };
    auto enter = [&](Probe& p) {
        reconnect(p);
        if (p.client->state() != ClientState::Connected) return;
        if (isCreator(p)) {
            p.client->JoinRoom("load" + std::to_string(p.room), JoinMode::JoinOrCreate, options);
        } else {
            p.client->JoinRoom("load" + std::to_string(p.room));
        }
    };
    const double connectStart = Now();
    bool joined = true;
    if (s.servers > 0) {
        // A fleet's clients pass through the lobby: a group of rooms at a time connects there, is
        // placed and moves on to its game servers, so the lobby never holds them all at once.
        constexpr int kRoomsPerWave = 30;
        for (auto* p : all) p->wave = p->room / kRoomsPerWave;
        const int waves = (s.rooms + kRoomsPerWave - 1) / kRoomsPerWave;
        for (int w = 0; w < waves && joined; ++w) {
            auto inWave = [w](Probe& p) { return p.wave == w; };
            for (auto* p : all) {
                if (inWave(*p)) p->client->Connect();
            }
            pumpAll([&](Probe& p) { return inWave(p) && p.client->state() != ClientState::Connected; }, reconnect, 60);
            for (auto* p : all) {
                if (inWave(*p) && isCreator(*p)) enter(*p);
            }
            pumpAll([&](Probe& p) { return inWave(p) && isCreator(p) && !p.client->InRoom(); }, enter, 60);
            for (auto* p : all) {
                if (inWave(*p) && !p->client->InRoom()) enter(*p);
            }
            joined = pumpAll([&](Probe& p) { return inWave(p) && !p.client->InRoom(); }, enter, 90);
        }
    }
    for (std::size_t begin = 0; s.servers == 0 && begin < all.size(); begin += 400) {
        const std::size_t end = std::min(all.size(), begin + 400);
        for (std::size_t i = begin; i < end; ++i) all[i]->client->Connect();
        std::vector<Probe*> wave(all.begin() + static_cast<std::ptrdiff_t>(begin), all.begin() + static_cast<std::ptrdiff_t>(end));
        pumpAll([&](Probe& p) {
            return p.client->state() != ClientState::Connected &&
                   std::find(wave.begin(), wave.end(), &p) != wave.end();
        }, reconnect, 60);
    }
    if (s.servers == 0) {
        for (auto* p : all) {
            if (isCreator(*p)) enter(*p);
        }
        pumpAll([&](Probe& p) { return isCreator(p) && !p.client->InRoom(); }, enter, 90);
        for (auto* p : all) {
            if (!p->client->InRoom()) enter(*p);
        }
        joined = pumpAll([](Probe& p) { return !p.client->InRoom(); }, enter, 90);
    }
    const double connectTook = Now() - connectStart;
    if (!joined) {
        std::fprintf(stderr, "roomload: not every client got into its room\n");
        stopServer();
        return 1;
    }

    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < workers.size(); ++t) threads.emplace_back([&, t] { workers[t]->Run(17 + t); });
    shared.phase = 1;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    auto traffic = [&] {
        std::uint64_t up = 0, down = 0, dgrams = 0;
        for (auto* p : all) {
            up += p->client->bytesSent();
            down += p->client->bytesReceived();
            dgrams += p->client->datagramsSent() + p->client->datagramsReceived();
        }
        return std::array<std::uint64_t, 3>{up, down, dgrams};
    };
    // Counters are read while workers run: they are only approximate at the edges, which the
    // one-second send interval of a window of many seconds makes negligible.
    const auto before = traffic();
    const double cpu0 = ProcessCpuSeconds(server);
    const std::vector<double> cpus0 = cpuOf();
    for (int port : statusPorts) metricsBefore.push_back(metricsOf(port));
    shared.windowStart = Now();
    shared.windowEnd = shared.windowStart + s.seconds;
    shared.phase = 2;
    // Under the load, one more player at a time asks the lobby for a new room: the time from its
    // request to its arrival in the room on the game server, redirect and new connection included.
    std::vector<float> placement;
    std::thread placer;
    if (s.servers > 0) {
        placer = std::thread([&] {
            ClientConfig c;
            c.rpcs = &rpcs;
            c.appVersion = "load";
            c.token = "dev";
            const int lobby = s.port;
            c.connect = [lobby] { return CreateEnetClient("127.0.0.1", static_cast<std::uint16_t>(lobby), EnetSettings{}, nullptr); };
            c.connectTo = [](const std::string& host, std::uint16_t to) { return CreateEnetClient(host, to, EnetSettings{}, nullptr); };
            const double end = shared.windowEnd - 1.0;
            for (int i = 0; Now() < end; ++i) {
                c.userId = c.nickname = "placer" + std::to_string(i);
                Client client(c);
                client.Connect();
                const double connectBy = Now() + 10;
                while (client.state() != ClientState::Connected && client.state() != ClientState::Disconnected &&
                       Now() < connectBy) {
                    client.Update(Now());
                    client.Dispatch({});
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                if (client.state() != ClientState::Connected) continue;
                const double asked = Now();
                client.JoinRoom("placed" + std::to_string(i), JoinMode::JoinOrCreate, options);
                bool failed = false;
                while (!client.InRoom() && !failed && Now() < asked + 10) {
                    client.Update(Now());
                    client.Dispatch([&](const ClientEvent& e) { failed = failed || e.kind == ClientEvent::Kind::JoinFailed; });
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                if (client.InRoom()) placement.push_back(static_cast<float>((Now() - asked) * 1000.0));
                client.Disconnect();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(s.seconds));
    if (placer.joinable()) placer.join();
    const double cpu1 = ProcessCpuSeconds(server);
    const std::vector<double> cpus1 = cpuOf();
    std::vector<long long> roomsPerServer;
    std::vector<double> slowPerServer;
    for (std::size_t i = 0; i < statusPorts.size(); ++i) {
        const std::string after = metricsOf(statusPorts[i]);
        roomsPerServer.push_back(metric(after, "mimicry_rooms"));
        slowPerServer.push_back(slowTurns(i, after));
    }
    const auto after = traffic();
    const double window = Now() - shared.windowStart;
    shared.phase = 3;  // drain: no new probes, late arrivals still count
    std::this_thread::sleep_for(std::chrono::seconds(2));
    shared.phase = 4;
    for (auto& t : threads) t.join();
    const double raw = RawUdpRate(1.0);
    for (auto* p : all) p->client->Disconnect();
    stopServer();

    Counters total;
    for (auto& w : workers) {
        auto& c = w->counters();
        total.rpcSent += c.rpcSent;
        total.rpcReceived += c.rpcReceived;
        total.tfSent += c.tfSent;
        total.tfReceived += c.tfReceived;
        total.rpcLatency.insert(total.rpcLatency.end(), c.rpcLatency.begin(), c.rpcLatency.end());
        total.tfLatency.insert(total.tfLatency.end(), c.tfLatency.begin(), c.tfLatency.end());
    }
    const double expectedRpc = static_cast<double>(total.rpcSent) * (kPlayersPerRoom - 1);
    const double expectedTf = static_cast<double>(total.tfSent) * (kPlayersPerRoom - 1);
    const double delivered = (total.rpcReceived + total.tfReceived) / std::max(1.0, expectedRpc + expectedTf);
    const double serverCpu = (cpu1 - cpu0) / window;
    const double up = static_cast<double>(after[0] - before[0]) / clients / window;
    const double down = static_cast<double>(after[1] - before[1]) / clients / window;
    const double serverDgrams = static_cast<double>(after[2] - before[2]) / window;
    const double rpcP50 = Percentile(total.rpcLatency, 0.5), rpcP99 = Percentile(total.rpcLatency, 0.99);
    const double tfP50 = Percentile(total.tfLatency, 0.5), tfP99 = Percentile(total.tfLatency, 0.99);

    std::printf("roomload: %d rooms, %d clients, %d load threads, connected in %.1f s, measured %.1f s\n", s.rooms,
                clients, s.threads, connectTook, window);
    std::printf("  server cpu            %.1f%% of one core\n", serverCpu * 100);
    std::printf("  delivered             %.5f (rpc %.5f of %.0f, transforms %.5f of %.0f)\n", delivered,
                total.rpcReceived / std::max(1.0, expectedRpc), expectedRpc, total.tfReceived / std::max(1.0, expectedTf),
                expectedTf);
    std::printf("  rpc latency           p50 %.2f ms  p99 %.2f ms\n", rpcP50, rpcP99);
    std::printf("  transform latency     p50 %.2f ms  p99 %.2f ms\n", tfP50, tfP99);
    std::printf("  per client            up %.0f B/s  down %.0f B/s\n", up, down);
    std::printf("  datagrams             server %.0f/s, raw loopback one core %.0f/s, ratio %.3f\n", serverDgrams, raw,
                serverDgrams / raw);
    // The fleet: each game server's share, and what one core held within the latency goal.
    long long mostRooms = 0;
    double gameCpu = 0;
    std::string perServer;
    for (std::size_t i = 0; i < roomsPerServer.size(); ++i) {
        const double cpu = (cpus1[i + 1] - cpus0[i + 1]) / window;
        gameCpu += cpu;
        mostRooms = std::max(mostRooms, roomsPerServer[i]);
        perServer += (i == 0 ? "" : ", ") + std::string("{\"rooms\": ") + std::to_string(roomsPerServer[i]) +
                     ", \"cpu\": " + std::to_string(cpu) + ", \"turns_over_5ms\": " + std::to_string(slowPerServer[i]) + "}";
    }
    const long long roomsPerCore = rpcP99 <= 15.0 ? mostRooms : 0;
    const double placeP50 = Percentile(placement, 0.5), placeP99 = Percentile(placement, 0.99);
    if (s.servers > 0) {
        std::printf("  fleet                 %d game servers, lobby cpu %.1f%%, game servers cpu %.1f%% in all\n",
                    s.servers, serverCpu * 100, gameCpu * 100);
        for (std::size_t i = 0; i < roomsPerServer.size(); ++i) {
            std::printf("    game server %zu       %lld rooms, cpu %.1f%%, loop turns over 5 ms %.3f%%\n", i + 1,
                        roomsPerServer[i], (cpus1[i + 1] - cpus0[i + 1]) / window * 100, slowPerServer[i] * 100);
        }
        std::printf("  rooms per core        %lld (the most rooms one game server held, rpc p99 %s 15 ms)\n", roomsPerCore,
                    rpcP99 <= 15.0 ? "within" : "NOT within");
        std::printf("  placement             p50 %.2f ms  p99 %.2f ms (%zu rooms under load: request at the lobby to arrival)\n",
                    placeP50, placeP99, placement.size());
    }
    if (s.json && s.servers > 0) {
        std::printf("{\"rooms\": %d, \"clients\": %d, \"servers\": %d, \"server_cpu\": %.4f, \"game_servers_cpu\": %.4f, "
                    "\"delivered\": %.6f, \"rpc_p50_ms\": %.3f, \"rpc_p99_ms\": %.3f, \"transform_p99_ms\": %.3f, "
                    "\"up_bytes_per_client_s\": %.1f, \"down_bytes_per_client_s\": %.1f, \"raw_udp_dgrams_s\": %.0f, "
                    "\"server_dgrams_s\": %.0f, \"rooms_per_core\": %lld, \"placement_p50_ms\": %.3f, "
                    "\"placement_p99_ms\": %.3f, \"game_servers\": [%s]}\n",
                    s.rooms, clients, s.servers, serverCpu, gameCpu, delivered, rpcP50, rpcP99, tfP99, up, down, raw,
                    serverDgrams, roomsPerCore, placeP50, placeP99, perServer.c_str());
    } else if (s.json) {
        std::printf("{\"rooms\": %d, \"clients\": %d, \"server_cpu\": %.4f, \"delivered\": %.6f, \"rpc_p50_ms\": %.3f, "
                    "\"rpc_p99_ms\": %.3f, \"transform_p99_ms\": %.3f, \"up_bytes_per_client_s\": %.1f, "
                    "\"down_bytes_per_client_s\": %.1f, \"raw_udp_dgrams_s\": %.0f, \"server_dgrams_s\": %.0f}\n",
                    s.rooms, clients, serverCpu, delivered, rpcP50, rpcP99, tfP99, up, down, raw, serverDgrams);
    }
    return 0;
}
