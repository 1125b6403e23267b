// roomload: starts bin/mimicry-server on 127.0.0.1, opens R rooms of 12 clients, each client
// streaming transforms at 20 Hz and sending one reliable RPC per second to all, and reports
// per run: rooms, clients, server CPU share, delivered share, one-way latency p50/p99 of RPCs and
// of transforms, bytes per second per client up and down, and, measured in the same run, the raw
// loopback UDP datagram rate of one core with the server's datagram rate as a ratio of it.
//
//   roomload [--rooms R] [--quick] [--json] [--seconds S] [--threads T] [--port P] [--servers N]
//            [--processes W] [--connect HOST:PORT]
//
// --servers N runs a fleet instead of one server: a Redis of its own, a lobby and N game servers.
// The clients connect to the lobby, which places the rooms on the game servers and sends each
// client on to its room's server. The report adds the servers, each game server's rooms and CPU,
// `rooms_per_core` (the most rooms one game server held, when the run kept RPC p99 within 15 ms;
// 0 when it did not) and the placement latency: from a creator's request at the lobby to its
// arrival in the new room on the game server, and its stages: the lobby's answer (the redirect),
// the new connection's handshake, and the entry (the hello and the ticketed request, answered
// together by the game server).
//
// The simulated clients are spread over T load threads (default: one per 200 clients, at most
// 12) in W worker processes (default: one per thousand clients, at most T) of T/W threads each.
// Every worker drives whole rooms, so a probe's sender and its receivers share one clock.
//
// --connect HOST:PORT drives servers that run elsewhere (another machine, so that the players'
// load does not take the servers' cores) instead of starting its own: a room server, or with
// --servers N a fleet's lobby. They must serve the load tool: `--rooms --dev-auth --probe-rpcs
// --app-version load`, and the per-address caps raised (`--peers-per-address`,
// `--pending-per-address`, `--rooms-per-address`) when all players come from one address. The
// servers' own figures (CPU, waits, rooms per game server) are then not measured: -1. Latency is one-way: every probe carries its send time (RPC argument;
// transform x coordinate). The workers hand back counts and latency histograms, which add up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "latency_histogram.h"
#include "net/client.h"
#include "net/enet_transport.h"

namespace {

using namespace mimicry::net;
using mimicry::bench::LatencyHistogram;
using mimicry::test::ChildProcess;
using mimicry::test::FreePort;
using Clock = std::chrono::steady_clock;
constexpr int kPlayersPerRoom = 12;
// A client that neither sends nor receives is still serviced this often, for ENet's resends and pings.
constexpr double kServiceInterval = 0.1;

// Set before the workers are forked, so every process of the run reads the same clock.
Clock::time_point g_start;
double Now() { return std::chrono::duration<double>(Clock::now() - g_start).count(); }
void SleepUntil(double t) {
    std::this_thread::sleep_until(
        g_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t)));
}

struct Settings {
    int rooms = 100;
    bool quick = false, json = false;
    double seconds = 30;
    int threads = 0;    // load threads in all
    int processes = 0;  // worker processes sharing them
    int port = 0;
    std::string host = "127.0.0.1";  // of the server or lobby
    bool remote = false;             // --connect: the servers run elsewhere
    int transformHz = 20;  // the server's batch rate
    int servers = 0;       // 0: one server of its own; N: a lobby and N game servers with Redis
};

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

double OwnCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Seconds the task spent ready to run but waiting for a core (the kernel's schedstat), e.g.
// "/proc/1234" for a process's main thread or "/proc/self/task/1235" for one thread.
double RunQueueSeconds(const std::string& task) {
    std::ifstream f(task + "/schedstat");
    unsigned long long running = 0, waiting = 0;
    f >> running >> waiting;
    return static_cast<double>(waiting) / 1e9;
}

// The same for every thread of this process.
double OwnRunQueueSeconds() {
    double sum = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec))
        sum += RunQueueSeconds(task.path());
    return sum;
}

// The machine's load average over the last minute.
double LoadAverage() {
    std::ifstream f("/proc/loadavg");
    double one = 0;
    f >> one;
    return one;
}

double Percentile(std::vector<float> v, double p) {
    if (v.empty()) return 0;
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// Lines of text over a socket between the run and one worker process.
class LineChannel {
  public:
    explicit LineChannel(int fd) : fd_(fd) {}
    ~LineChannel() { close(fd_); }
    LineChannel(const LineChannel&) = delete;
    LineChannel& operator=(const LineChannel&) = delete;

    bool Send(const std::string& line) {
        const std::string text = line + "\n";
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = write(fd_, text.data() + at, text.size() - at);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }
    // The next line; false at the other end's close or when `seconds` pass first.
    bool Receive(std::string& line, double seconds) {
        const double until = Now() + seconds;
        while (true) {
            if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            const double left = until - Now();
            if (left <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(std::min(left, 1.0) * 1000) + 1) <= 0) continue;
            char buf[65536];
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return false;
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }

  private:
    int fd_;
    std::string buffer_;
};

struct Probe {
    std::unique_ptr<Client> client;
    int room = 0;
    std::int32_t view = 0;
    int wave = 0;  // fleet: the group of rooms it connects and joins with
    double nextTransform = 0, nextRpc = 0, nextService = 0;
    std::int32_t seq = 0;
};

struct Counters {
    std::uint64_t rpcSent = 0, rpcReceived = 0, tfSent = 0, tfReceived = 0;
    LatencyHistogram rpcLatency, tfLatency;

    // Another thread's or worker's counts on top of these.
    void Add(const Counters& c) {
        rpcSent += c.rpcSent;
        rpcReceived += c.rpcReceived;
        tfSent += c.tfSent;
        tfReceived += c.tfReceived;
        rpcLatency.Merge(c.rpcLatency);
        tfLatency.Merge(c.tfLatency);
    }
};

struct Shared {
    std::atomic<int> phase{0};  // 0 connect, 1 warm, 2 measure, 3 drain, 4 stop
    double windowStart = 0, windowEnd = 0;
};

std::unique_ptr<Transport> Connection(const std::string& host, int port) {
    return CreateEnetClient(host, static_cast<std::uint16_t>(port), EnetSettings{}, nullptr);
}

// One load thread's clients: each with its own connection, as each player has.
class Worker {
  public:
    Worker(Shared& shared, const RpcRegistry& rpcs, std::string host, int port, bool fleet)
        : shared_(shared), rpcs_(rpcs), host_(std::move(host)), port_(port), fleet_(fleet) {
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
        c.connect = [host = host_, port = port_] { return Connection(host, port); };
        if (fleet_)
            c.connectTo = [](const std::string& host, std::uint16_t to) { return Connection(host, to); };
        auto p = std::make_unique<Probe>();
        p->client = std::make_unique<Client>(std::move(c));
        p->room = room;
        probes_.push_back(std::move(p));
    }
    std::vector<std::unique_ptr<Probe>>& probes() { return probes_; }

    void Pump(Probe& p, double now) {
        p.client->Update(now);
        p.client->Dispatch([&](const ClientEvent& e) { OnEvent(e, now); });
        p.nextService = now + kServiceInterval;
    }

    // Runs until phase 4: services ready sockets, sends what is due, and services a client
    // that did neither for a while.
    void Run(std::uint64_t seed) {
        std::mt19937_64 rng(seed);
        for (auto& p : probes_) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.ptr = p.get();
            epoll_ctl(epoll_, EPOLL_CTL_ADD, p->client->pollHandle(), &ev);
            const double offset = std::uniform_real_distribution<double>(0, 1)(rng);
            p->nextTransform = Now() + offset * 0.05;
            p->nextRpc = Now() + offset;
            p->nextService = Now() + offset * kServiceInterval;
            p->view = p->client->AllocateViewId();
            p->client->Instantiate(ObjectInfo{p->view, 0, 0, "Player", {}, {1, 0, 0, 0}, {}, false});
        }
        std::vector<epoll_event> events(512);
        while (shared_.phase.load() < 4) {
            const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 1);
            const double now = Now();
            for (int i = 0; i < n; ++i) Pump(*static_cast<Probe*>(events[i].data.ptr), now);
            const int phase = shared_.phase.load();
            const bool sending = phase == 1 || phase == 2;
            for (auto& p : probes_) {
                bool due = now >= p->nextService;
                if (sending && p->client->InRoom()) {
                    if (now >= p->nextTransform) {
                        p->nextTransform += 0.05;
                        TransformEntry t;
                        t.viewId = p->view;
                        t.position = {static_cast<float>(now * 1000.0), 1.f, 2.f};
                        p->client->SendTransforms({t});
                        if (phase == 2) ++c_.tfSent;
                        due = true;
                    }
                    if (now >= p->nextRpc) {
                        p->nextRpc += 1.0;
                        p->client->SendRpc(1, "ProbeAll",
                                           {Value(p->seq++), Value(static_cast<float>(now * 1000.0))});
                        if (phase == 2) ++c_.rpcSent;
                        due = true;
                    }
                }
                if (due) Pump(*p, now);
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
            c_.rpcLatency.Add(nowMs - sent);
        } else if (e.kind == ClientEvent::Kind::Transforms) {
            for (const auto& t : e.transforms) {
                const double sent = t.position.x;
                if (sent < t0 || sent > t1) continue;
                ++c_.tfReceived;
                c_.tfLatency.Add(nowMs - sent);
            }
        }
    }

    Counters& counters() { return c_; }

  private:
    Shared& shared_;
    const RpcRegistry& rpcs_;
    std::string host_;
    int port_;
    bool fleet_;
    int epoll_;
    std::vector<std::unique_ptr<Probe>> probes_;
    Counters c_;
};

// What a worker process hands back: its counts, its clients' traffic in the window, its own CPU.
struct SliceResult {
    Counters counters;
    std::uint64_t up = 0, down = 0, datagrams = 0;
    double cpu = 0;
    double waiting = 0;  // seconds its threads waited for a core, in all
};

// A worker process: connects the clients of rooms [firstRoom, firstRoom + roomCount), says
// "joined", sends and receives through the window the run names, and reports.
int RunSlice(const Settings& s, const RpcRegistry& rpcs, int firstRoom, int roomCount, int threads,
             LineChannel& run) {
    Shared shared;
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < threads; ++t)
        workers.push_back(std::make_unique<Worker>(shared, rpcs, s.host, s.port, s.servers > 0));
    for (int r = firstRoom; r < firstRoom + roomCount; ++r) {
        for (int i = 0; i < kPlayersPerRoom; ++i) {
            workers[static_cast<std::size_t>((r * kPlayersPerRoom + i) % threads)]->Add(
                r, "r" + std::to_string(r) + "p" + std::to_string(i));
        }
    }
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
    const int processes = std::max(1, s.processes);
    bool joined = true;
    if (s.servers > 0) {
        // A fleet's clients pass through the lobby: a group of rooms at a time connects there, is
        // placed and moves on to its game servers, so the lobby never holds them all at once.
        // The workers share the group size between them.
        const int roomsPerWave = std::max(4, 30 / processes);
        for (auto* p : all) p->wave = (p->room - firstRoom) / roomsPerWave;
        const int waves = (roomCount + roomsPerWave - 1) / roomsPerWave;
        for (int w = 0; w < waves && joined; ++w) {
            auto inWave = [w](Probe& p) { return p.wave == w; };
            for (auto* p : all) {
                if (inWave(*p)) p->client->Connect();
            }
            pumpAll([&](Probe& p) { return inWave(p) && p.client->state() != ClientState::Connected; },
                    reconnect, 60);
            for (auto* p : all) {
                if (inWave(*p) && isCreator(*p)) enter(*p);
            }
            pumpAll([&](Probe& p) { return inWave(p) && isCreator(p) && !p.client->InRoom(); }, enter, 60);
            for (auto* p : all) {
                if (inWave(*p) && !p->client->InRoom()) enter(*p);
            }
            joined = pumpAll([&](Probe& p) { return inWave(p) && !p.client->InRoom(); }, enter, 90);
        }
    } else {
        const std::size_t perWave = static_cast<std::size_t>(std::max(60, 400 / processes));
        for (std::size_t begin = 0; begin < all.size(); begin += perWave) {
            const std::size_t end = std::min(all.size(), begin + perWave);
            for (std::size_t i = begin; i < end; ++i) all[i]->client->Connect();
            std::vector<Probe*> wave(all.begin() + static_cast<std::ptrdiff_t>(begin),
                                     all.begin() + static_cast<std::ptrdiff_t>(end));
            pumpAll(
                [&](Probe& p) {
                    return p.client->state() != ClientState::Connected &&
                           std::find(wave.begin(), wave.end(), &p) != wave.end();
                },
                reconnect, 60);
        }
        for (auto* p : all) {
            if (isCreator(*p)) enter(*p);
        }
        pumpAll([&](Probe& p) { return isCreator(p) && !p.client->InRoom(); }, enter, 90);
        for (auto* p : all) {
            if (!p->client->InRoom()) enter(*p);
        }
        joined = pumpAll([](Probe& p) { return !p.client->InRoom(); }, enter, 90);
    }
    if (!joined) {
        int missing = 0;
        for (auto* p : all) missing += p->client->InRoom() ? 0 : 1;
        run.Send("failed " + std::to_string(missing) + " of " + std::to_string(all.size()) +
                 " clients not in their rooms");
        return 1;
    }
    run.Send("joined " + std::to_string(Now() - connectStart));
    std::string line;
    double windowStart = 0, windowEnd = 0;
    // The other workers may take a while to connect theirs.
    if (!run.Receive(line, 900) || std::sscanf(line.c_str(), "go %lf %lf", &windowStart, &windowEnd) != 2)
        return 1;
    shared.windowStart = windowStart;
    shared.windowEnd = windowEnd;

    std::vector<std::thread> loops;
    for (std::size_t t = 0; t < workers.size(); ++t) {
        loops.emplace_back([&, t] { workers[t]->Run(17 + static_cast<std::uint64_t>(firstRoom) * 31 + t); });
    }
    shared.phase = 1;
    // Counters are read while the loops run: they are only approximate at the edges, which the
    // one-second send interval of a window of many seconds makes negligible.
    auto traffic = [&] {
        std::array<std::uint64_t, 3> sum{};
        for (auto* p : all) {
            sum[0] += p->client->bytesSent();
            sum[1] += p->client->bytesReceived();
            sum[2] += p->client->datagramsSent() + p->client->datagramsReceived();
        }
        return sum;
    };
    SleepUntil(windowStart);
    const auto before = traffic();
    const double cpu0 = OwnCpuSeconds(), wait0 = OwnRunQueueSeconds();
    shared.phase = 2;
    SleepUntil(windowEnd);
    const auto after = traffic();
    const double cpu1 = OwnCpuSeconds(), wait1 = OwnRunQueueSeconds();
    shared.phase = 3;  // drain: no new probes, late arrivals still count
    std::this_thread::sleep_for(std::chrono::seconds(2));
    shared.phase = 4;
    for (auto& t : loops) t.join();
    for (auto* p : all) p->client->Disconnect();

    Counters total;
    for (auto& w : workers) total.Add(w->counters());
    std::ostringstream counts;
    counts << "counts " << total.rpcSent << ' ' << total.rpcReceived << ' ' << total.tfSent << ' '
           << total.tfReceived << ' ' << after[0] - before[0] << ' ' << after[1] - before[1] << ' '
           << after[2] - before[2] << ' ' << cpu1 - cpu0 << ' ' << wait1 - wait0;
    const bool sent = run.Send(counts.str()) && run.Send("rpc " + total.rpcLatency.Serialize()) &&
                      run.Send("tf " + total.tfLatency.Serialize()) && run.Send("end");
    return sent ? 0 : 1;
}

// The run's side of one worker process.
struct Slice {
    pid_t pid = 0;
    std::unique_ptr<LineChannel> channel;
    int rooms = 0;
    double connectSeconds = 0;
    SliceResult result;

    bool ReadResult(double seconds) {
        std::string line;
        while (channel->Receive(line, seconds)) {
            auto& c = result.counters;
            unsigned long long v[7] = {};
            if (line == "end") return true;
            if (line.starts_with("counts ") &&
                std::sscanf(line.c_str(), "counts %llu %llu %llu %llu %llu %llu %llu %lf %lf", &v[0], &v[1],
                            &v[2], &v[3], &v[4], &v[5], &v[6], &result.cpu, &result.waiting) == 9) {
                c.rpcSent = v[0], c.rpcReceived = v[1], c.tfSent = v[2], c.tfReceived = v[3];
                result.up = v[4], result.down = v[5], result.datagrams = v[6];
            } else if (line.starts_with("rpc ")) {
                if (!c.rpcLatency.Parse(line.substr(4))) return false;
            } else if (line.starts_with("tf ")) {
                if (!c.tfLatency.Parse(line.substr(3))) return false;
            } else {
                return false;
            }
        }
        return false;
    }
};

// Forks a worker process for the rooms [firstRoom, firstRoom + roomCount). Called before the run
// starts any thread of its own, so the child begins with a copy of a single-threaded process.
bool StartSlice(const Settings& s, const RpcRegistry& rpcs, int firstRoom, int roomCount, int threads,
                Slice& slice) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        int code = 1;
        {
            LineChannel run(fds[1]);
            code = RunSlice(s, rpcs, firstRoom, roomCount, threads, run);
        }
        // The servers and folders are the run's: none of their destructors may run here.
        std::fflush(stderr);
        _exit(code);
    }
    close(fds[1]);
    slice.pid = pid;
    slice.rooms = roomCount;
    slice.channel = std::make_unique<LineChannel>(fds[0]);
    return true;
}

// The lobby's placement of a new room as a player sees it, stage by stage (milliseconds).
struct Placements {
    std::vector<float> total, lobby, handshake, enter;
};

// Under the load, one more player at a time asks the lobby for a new room, as the game's Create
// button does, until `end`.
void PlaceRooms(const RpcRegistry& rpcs, const std::string& lobbyHost, int lobbyPort, double end, Placements& out) {
    ClientConfig c;
    c.rpcs = &rpcs;
    c.appVersion = "load";
    c.token = "dev";
    c.connect = [lobbyHost, lobbyPort] { return Connection(lobbyHost, lobbyPort); };
    c.connectTo = [](const std::string& host, std::uint16_t to) { return Connection(host, to); };
    RoomOptions options;
    options.maxPlayers = kPlayersPerRoom;
    // Wakes on the client's next datagram, or after a millisecond for its timers.
    auto step = [](Client& client) {
        pollfd p{client.pollHandle(), POLLIN, 0};
        if (p.fd >= 0) poll(&p, 1, 1);
        client.Update(Now());
    };
    for (int i = 0; Now() < end; ++i) {
        c.userId = c.nickname = "placer" + std::to_string(i);
        Client client(c);
        client.Connect();
        const double connectBy = Now() + 10;
        while (client.state() != ClientState::Connected && client.state() != ClientState::Disconnected &&
               Now() < connectBy) {
            step(client);
            client.Dispatch({});
        }
        if (client.state() != ClientState::Connected) continue;
        const double asked = Now();
        client.CreateRoom("placed" + std::to_string(i), options);
        client.Update(Now());
        // Connected -> Connecting: the redirect came; -> Authenticating: the game server took the
        // connection, and the hello and the ticketed request went; -> InRoom.
        double redirected = 0, accepted = 0;
        bool failed = false;
        while (!client.InRoom() && !failed && Now() < asked + 10) {
            step(client);
            const double now = Now();
            if (redirected == 0 && client.state() == ClientState::Connecting) redirected = now;
            if (redirected != 0 && accepted == 0 && client.state() == ClientState::Authenticating)
                accepted = now;
            client.Dispatch(
                [&](const ClientEvent& e) { failed = failed || e.kind == ClientEvent::Kind::JoinFailed; });
        }
        if (client.InRoom() && redirected != 0 && accepted != 0) {
            const double now = Now();
            auto ms = [](double from, double to) { return static_cast<float>((to - from) * 1000.0); };
            out.total.push_back(ms(asked, now));
            out.lobby.push_back(ms(asked, redirected));
            out.handshake.push_back(ms(redirected, accepted));
            out.enter.push_back(ms(accepted, now));
        }
        client.Disconnect();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

int main(int argc, char** argv) {
    g_start = Clock::now();
    Settings s;
    bool roomsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--quick")
            s.quick = true;
        else if (a == "--json")
            s.json = true;
        else if (a == "--rooms")
            s.rooms = std::max(1, std::atoi(next().c_str())), roomsGiven = true;
        else if (a == "--seconds")
            s.seconds = std::max(1.0, std::atof(next().c_str()));
        else if (a == "--threads")
            s.threads = std::max(1, std::atoi(next().c_str()));
        else if (a == "--processes")
            s.processes = std::max(1, std::atoi(next().c_str()));
        else if (a == "--port")
            s.port = std::atoi(next().c_str());
        else if (a == "--transform-hz")
            s.transformHz = std::atoi(next().c_str());
        else if (a == "--servers")
            s.servers = std::max(0, std::atoi(next().c_str()));
        else if (a == "--connect") {
            const std::string address = next();
            const auto colon = address.rfind(':');
            s.remote = true;
            s.host = colon == std::string::npos ? address : address.substr(0, colon);
            s.port = colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
            if (s.host.empty() || s.port <= 0 || s.port > 65535) {
                std::fprintf(stderr, "roomload: --connect needs HOST:PORT\n");
                return 2;
            }
        } else {
            std::fprintf(
                stderr,
                "usage: roomload [--rooms R] [--quick] [--json] [--seconds S] [--threads T] [--port P] "
                "[--transform-hz H] [--servers N] [--processes W] [--connect HOST:PORT]\n");
            return 2;
        }
    }
    if (s.quick) {
        s.seconds = std::min(s.seconds, 10.0);
        if (!roomsGiven) s.rooms = 20;
    }
    const int clients = s.rooms * kPlayersPerRoom;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // A load thread wakes a thousand times a second to keep its players' send times: about 200
    // players make its wake-ups worth it, and idle ones only take cores from the servers.
    if (s.threads == 0) s.threads = std::clamp((clients + 199) / 200, 1, std::clamp(cores - 2, 1, 12));
    if (s.processes == 0) s.processes = std::clamp((clients + 999) / 1000, 1, s.threads);
    s.processes = std::min(s.processes, s.rooms);
    const int threadsPerProcess = std::max(1, s.threads / s.processes);
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
    const int clientsPerProcess = (s.rooms + s.processes - 1) / s.processes * kPlayersPerRoom;
    if (clientsPerProcess + 64 > static_cast<int>(lim.rlim_cur)) {
        std::fprintf(stderr, "roomload: %d clients in a worker need more descriptors than the limit %llu\n",
                     clientsPerProcess, static_cast<unsigned long long>(lim.rlim_cur));
        return 1;
    }
    if (s.port == 0) s.port = FreePort(SOCK_DGRAM);

    // The server, as operators run it, plus the probe procedures.
    RpcRegistry rpcs;
    {
        FILE* p =
            popen((std::string(MIMICRY_BIN_DIR) + "/mimicry-server --probe-rpcs --list-rpcs").c_str(), "r");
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
    mimicry::test::TempDir dataDir("roomload");
    // One server, or a fleet: Redis, the lobby on the given port and N game servers beside it.
    std::vector<std::unique_ptr<ChildProcess>>
        servers;  // [0] the room server or the lobby; then the game servers
    std::unique_ptr<ChildProcess> redis;
    std::vector<std::string> logs;
    std::vector<int> statusPorts;  // of the game servers
    auto stopServers = [&] {
        // All told at once: each takes half a second to say goodbye to its clients.
        for (auto& server : servers) {
            if (server->running()) kill(server->pid(), SIGTERM);
        }
        servers.clear();
        redis.reset();
    };
    auto failed = [&](const std::string& why) {
        std::fprintf(stderr, "roomload: %s\n", why.c_str());
        for (const auto& log : logs)
            std::fprintf(stderr, "--- %s\n%s\n", log.c_str(), mimicry::test::Tail(log).c_str());
        stopServers();
        return 1;
    };
    auto start = [&](const std::string& name, std::vector<std::string> args,
                     const std::vector<std::string>& ready) {
        logs.push_back(dataDir / (name + ".log"));
        servers.push_back(std::make_unique<ChildProcess>("mimicry-server", std::move(args), logs.back()));
        return servers.back()->running() && mimicry::test::WaitForLines(logs.back(), ready, 30);
    };
    auto serverArgs = [&](int port, int maxClients) {
        return std::vector<std::string>{"--rooms",
                                        "--dev-auth",
                                        "--probe-rpcs",
                                        "--port",
                                        std::to_string(port),
                                        "--data",
                                        dataDir.path().string(),
                                        "--app-version",
                                        "load",
                                        "--max-clients",
                                        std::to_string(std::min(4000, maxClients)),
                                        "--transform-hz",
                                        std::to_string(s.transformHz),
                                        "--peers-per-address",
                                        "4000",
                                        "--pending-per-address",
                                        "4000",
                                        "--rooms-per-address",
                                        "100000"};
    };
    if (s.remote) {
        // Someone else's servers: nothing to start, nothing of theirs to read.
    } else if (s.servers == 0) {
        if (!start("server", serverArgs(s.port, clients + 100), {"listening on"}))
            return failed("the server did not start");
    } else {
        const int redisPort = FreePort(SOCK_STREAM);
        logs.push_back(dataDir / "redis.log");
        redis = std::make_unique<ChildProcess>(
            "/usr/bin/redis-server",
            std::vector<std::string>{"--port", std::to_string(redisPort), "--bind", "127.0.0.1", "--save", "",
                                     "--appendonly", "no", "--dir", dataDir.path().string()},
            logs.back());
        if (!mimicry::test::WaitForLines(logs.back(), {"Ready to accept connections"}, 30))
            return failed("Redis did not start");
        const std::string key = dataDir / "fleet.key";
        std::ofstream(key) << std::string(64, 'c') << "\n";
        std::filesystem::permissions(
            key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        auto fleetArgs = [&](std::vector<std::string> args, const std::string& role) {
            for (const std::string& a : {std::string("--redis"), "127.0.0.1:" + std::to_string(redisPort),
                                         std::string("--fleet-key"), key, std::string("--role"), role}) {
                args.push_back(a);
            }
            return args;
        };
        const std::vector<std::string> ready = {"listening on", "room directory at"};
        if (!start("lobby", fleetArgs(serverArgs(s.port, clients + 100), "lobby"), ready)) {
            return failed("the lobby did not start");
        }
        for (int i = 0; i < s.servers; ++i) {
            statusPorts.push_back(FreePort(SOCK_STREAM));
            auto args =
                fleetArgs(serverArgs(FreePort(SOCK_DGRAM), clients / s.servers * 3 / 2 + 100), "game");
            args.push_back("--status-port");
            args.push_back(std::to_string(statusPorts.back()));
            if (!start("game" + std::to_string(i + 1), args, ready))
                return failed("a game server did not start");
        }
    }
    auto cpuOf = [&] {
        std::vector<double> cpu;
        for (auto& server : servers) cpu.push_back(ProcessCpuSeconds(server->pid()));
        return cpu;
    };
    // How long each server's loop (its main thread) waited for a core.
    auto waitOf = [&] {
        std::vector<double> wait;
        for (auto& server : servers)
            wait.push_back(RunQueueSeconds("/proc/" + std::to_string(server->pid())));
        return wait;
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
            for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
                body.append(buf, static_cast<std::size_t>(n));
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

    // The worker processes, each with a contiguous share of the rooms.
    const double connectStart = Now();
    std::vector<Slice> slices(static_cast<std::size_t>(s.processes));
    for (int i = 0; i < s.processes; ++i) {
        const int first = i * s.rooms / s.processes, last = (i + 1) * s.rooms / s.processes;
        if (!StartSlice(s, rpcs, first, last - first, threadsPerProcess,
                        slices[static_cast<std::size_t>(i)])) {
            return failed("cannot start a worker process");
        }
    }
    auto endSlices = [&] {
        for (auto& slice : slices) {
            if (slice.pid <= 0) continue;
            kill(slice.pid, SIGKILL);
            int status = 0;
            waitpid(slice.pid, &status, 0);
            slice.pid = 0;
        }
    };
    for (auto& slice : slices) {
        std::string line;
        if (!slice.channel->Receive(line, 900) ||
            std::sscanf(line.c_str(), "joined %lf", &slice.connectSeconds) != 1) {
            endSlices();
            return failed(line.empty() ? "a worker process stopped" : line);
        }
    }
    const double connectTook = Now() - connectStart;

    const double windowStart = Now() + 2.0;  // after two seconds of warming up
    const double windowEnd = windowStart + s.seconds;
    for (auto& slice : slices)
        slice.channel->Send("go " + std::to_string(windowStart) + " " + std::to_string(windowEnd));
    SleepUntil(windowStart);
    const double load0 = LoadAverage();
    const std::vector<double> cpus0 = cpuOf(), waits0 = waitOf();
    for (int port : statusPorts) metricsBefore.push_back(metricsOf(port));
    Placements placement;
    std::thread placer;
    if (s.servers > 0) placer = std::thread([&] { PlaceRooms(rpcs, s.host, s.port, windowEnd - 1.0, placement); });
    SleepUntil(windowEnd);
    const std::vector<double> cpus1 = cpuOf(), waits1 = waitOf();
    std::vector<long long> roomsPerServer;
    std::vector<double> slowPerServer;
    for (std::size_t i = 0; i < statusPorts.size(); ++i) {
        const std::string after = metricsOf(statusPorts[i]);
        roomsPerServer.push_back(metric(after, "mimicry_rooms"));
        slowPerServer.push_back(slowTurns(i, after));
    }
    const double load1 = LoadAverage();
    const double window = windowEnd - windowStart;
    if (placer.joinable()) placer.join();
    for (auto& slice : slices) {
        if (!slice.ReadResult(120)) {
            endSlices();
            return failed("a worker process did not report");
        }
        int status = 0;
        waitpid(slice.pid, &status, 0);
        slice.pid = 0;
    }
    const double raw = RawUdpRate(1.0);
    stopServers();

    Counters total;
    std::uint64_t upBytes = 0, downBytes = 0, dgrams = 0;
    double loadCpu = 0, busiestWorker = 0, loadWaiting = 0;
    for (auto& slice : slices) {
        total.Add(slice.result.counters);
        upBytes += slice.result.up;
        downBytes += slice.result.down;
        dgrams += slice.result.datagrams;
        loadCpu += slice.result.cpu / window;
        busiestWorker = std::max(busiestWorker, slice.result.cpu / window);
        loadWaiting += slice.result.waiting / window / threadsPerProcess / s.processes;
    }
    const double expectedRpc = static_cast<double>(total.rpcSent) * (kPlayersPerRoom - 1);
    const double expectedTf = static_cast<double>(total.tfSent) * (kPlayersPerRoom - 1);
    const double delivered = (total.rpcReceived + total.tfReceived) / std::max(1.0, expectedRpc + expectedTf);
    // The first server's share of the window (-1: a server elsewhere, not measured).
    auto firstServer = [&](const std::vector<double>& after, const std::vector<double>& before) {
        return after.empty() ? -1.0 : (after[0] - before[0]) / window;
    };
    const double serverCpu = firstServer(cpus1, cpus0), serverWaiting = firstServer(waits1, waits0);
    const double up = static_cast<double>(upBytes) / clients / window;
    const double down = static_cast<double>(downBytes) / clients / window;
    const double serverDgrams = static_cast<double>(dgrams) / window;
    const double rpcP50 = total.rpcLatency.Percentile(0.5), rpcP99 = total.rpcLatency.Percentile(0.99);
    const double tfP99 = total.tfLatency.Percentile(0.99);

    std::printf(
        "roomload: %d rooms, %d clients, %d worker processes of %d load threads, connected in %.1f s, "
        "measured %.1f s\n",
        s.rooms, clients, s.processes, threadsPerProcess, connectTook, window);
    std::printf(
        "  machine               %d cores, load average %.1f at the start of the window, %.1f at its end\n",
        cores, load0, load1);
    if (s.remote) {
        std::printf("  server                %s:%d, elsewhere: its figures are not measured here\n", s.host.c_str(),
                    s.port);
    } else {
        std::printf("  server cpu            %.1f%% of one core, its loop waited for a core %.1f%% of the time\n",
                    serverCpu * 100, serverWaiting * 100);
    }
    std::printf(
        "  load generator cpu    %.1f%% of one core in all, busiest worker %.1f%%, %.0f us per "
        "client-second; "
        "a load thread waited for a core %.1f%% of the time\n",
        loadCpu * 100, busiestWorker * 100, loadCpu / clients * 1e6, loadWaiting * 100);
    std::printf("  delivered             %.5f (rpc %.5f of %.0f, transforms %.5f of %.0f)\n", delivered,
                total.rpcReceived / std::max(1.0, expectedRpc), expectedRpc,
                total.tfReceived / std::max(1.0, expectedTf), expectedTf);
    std::printf("  rpc latency           p50 %.2f ms  p99 %.2f ms\n", rpcP50, rpcP99);
    std::printf("  transform latency     p50 %.2f ms  p99 %.2f ms\n", total.tfLatency.Percentile(0.5), tfP99);
    std::printf("  per client            up %.0f B/s  down %.0f B/s\n", up, down);
    std::printf("  datagrams             server %.0f/s, raw loopback one core %.0f/s, ratio %.3f\n",
                serverDgrams, raw, serverDgrams / raw);
    // The fleet: each game server's share, and what one core held within the latency goal.
    long long mostRooms = 0;
    double gameCpu = s.remote ? -1 : 0;
    std::string perServer;
    for (std::size_t i = 0; i < roomsPerServer.size(); ++i) {
        const double cpu = (cpus1[i + 1] - cpus0[i + 1]) / window;
        const double waiting = (waits1[i + 1] - waits0[i + 1]) / window;
        gameCpu += cpu;
        mostRooms = std::max(mostRooms, roomsPerServer[i]);
        perServer += (i == 0 ? "" : ", ") + std::string("{\"rooms\": ") + std::to_string(roomsPerServer[i]) +
                     ", \"cpu\": " + std::to_string(cpu) +
                     ", \"turns_over_5ms\": " + std::to_string(slowPerServer[i]) +
                     ", \"waiting\": " + std::to_string(waiting) + "}";
    }
    const long long roomsPerCore = s.remote ? -1 : rpcP99 <= 15.0 ? mostRooms : 0;
    auto p50 = [](const std::vector<float>& v) { return Percentile(v, 0.5); };
    auto p99 = [](const std::vector<float>& v) { return Percentile(v, 0.99); };
    if (s.servers > 0) {
        std::printf(
            "  fleet                 %d game servers, lobby cpu %.1f%%, game servers cpu %.1f%% in all\n",
            s.servers, serverCpu * 100, gameCpu * 100);
        for (std::size_t i = 0; i < roomsPerServer.size(); ++i) {
            std::printf(
                "    game server %zu       %lld rooms, cpu %.1f%%, loop turns over 5 ms %.3f%%, waited for a "
                "core %.1f%%\n",
                i + 1, roomsPerServer[i], (cpus1[i + 1] - cpus0[i + 1]) / window * 100,
                slowPerServer[i] * 100, (waits1[i + 1] - waits0[i + 1]) / window * 100);
        }
        std::printf("  rooms per core        %lld (the most rooms one game server held, rpc p99 %s 15 ms)\n",
                    roomsPerCore, rpcP99 <= 15.0 ? "within" : "NOT within");
        std::printf(
            "  placement             p50 %.2f ms  p99 %.2f ms (%zu rooms under load: request at the lobby to "
            "arrival)\n",
            p50(placement.total), p99(placement.total), placement.total.size());
        std::printf("    lobby's answer      p50 %.2f ms  p99 %.2f ms (request to redirect)\n",
                    p50(placement.lobby), p99(placement.lobby));
        std::printf(
            "    handshake           p50 %.2f ms  p99 %.2f ms (redirect to the game server's connection)\n",
            p50(placement.handshake), p99(placement.handshake));
        std::printf("    entry               p50 %.2f ms  p99 %.2f ms (connection to arrival in the room)\n",
                    p50(placement.enter), p99(placement.enter));
    }
    char machine[256];
    std::snprintf(machine, sizeof machine,
                  "\"processes\": %d, \"threads\": %d, \"load_cpu\": %.4f, \"load_waiting\": %.4f, "
                  "\"server_waiting\": %.4f, "
                  "\"cores\": %d, \"load_average\": %.2f",
                  s.processes, threadsPerProcess * s.processes, loadCpu, loadWaiting,
                  serverWaiting, cores, (load0 + load1) / 2);
    if (s.json && s.servers > 0) {
        std::printf(
            "{\"rooms\": %d, \"clients\": %d, \"servers\": %d, \"server_cpu\": %.4f, \"game_servers_cpu\": "
            "%.4f, "
            "\"delivered\": %.6f, \"rpc_p50_ms\": %.3f, \"rpc_p99_ms\": %.3f, \"transform_p99_ms\": %.3f, "
            "\"up_bytes_per_client_s\": %.1f, \"down_bytes_per_client_s\": %.1f, \"raw_udp_dgrams_s\": %.0f, "
            "\"server_dgrams_s\": %.0f, \"rooms_per_core\": %lld, \"placement_p50_ms\": %.3f, "
            "\"placement_p99_ms\": %.3f, \"placement_lobby_p50_ms\": %.3f, \"placement_lobby_p99_ms\": %.3f, "
            "\"placement_handshake_p99_ms\": %.3f, \"placement_entry_p99_ms\": %.3f, \"placements\": %zu, "
            "%s, \"game_servers\": [%s]}\n",
            s.rooms, clients, s.servers, serverCpu, gameCpu, delivered, rpcP50, rpcP99, tfP99, up, down, raw,
            serverDgrams, roomsPerCore, p50(placement.total), p99(placement.total), p50(placement.lobby),
            p99(placement.lobby), p99(placement.handshake), p99(placement.enter), placement.total.size(),
            machine, perServer.c_str());
    } else if (s.json) {
        std::printf(
            "{\"rooms\": %d, \"clients\": %d, \"server_cpu\": %.4f, \"delivered\": %.6f, \"rpc_p50_ms\": "
            "%.3f, "
            "\"rpc_p99_ms\": %.3f, \"transform_p99_ms\": %.3f, \"up_bytes_per_client_s\": %.1f, "
            "\"down_bytes_per_client_s\": %.1f, \"raw_udp_dgrams_s\": %.0f, \"server_dgrams_s\": %.0f, %s}\n",
            s.rooms, clients, serverCpu, delivered, rpcP50, rpcP99, tfP99, up, down, raw, serverDgrams,
            machine);
    }
    return 0;
}
