// A fleet over UDP on 127.0.0.1: a Redis of its own, a lobby and two game servers of
// bin/mimicry-server, and clients that follow the lobby to their rooms. Game servers die by
// SIGKILL and Redis restarts under running games. Waits for events with generous timeouts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <httplib.h>

#include "../support/child_process.h"
#include "../support/udp_clients.h"
#include "net/client.h"
#include "net/enet_transport.h"
#include "net/errors.h"

namespace mimicry::net {
namespace {

using K = ClientEvent::Kind;
using test::ChildProcess;
using test::FreePort;
// Seconds. Wait uses it by default, and the retry loops in Add and CreateThroughLobby use it as
// their outer limit. Those loops check the limit only between tries, so a try begun just before 60
// s may run on to almost 120 s.
constexpr double kTimeout = 60.0;
constexpr const char* kRedis = "/usr/bin/redis-server";

// Only tests that something accepts connections on the loopback port. It sends no Redis command
// and closes the connection at once.
bool TcpAnswers(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

struct Player : test::UdpPeer {
    // Filled in by Wait and never cleared, so a player who has left the lobby keeps the last list
    // seen.
    std::map<std::string, RoomInfo> cache;  // the lobby's room list, merged as the game merges it
};

// SetUp brings up the processes and each test drives its clients through Wait, the one place where
// they are updated and their events collected. Whatever a test waits for, it must wait there, or
// its clients stand still.
class FleetOverUdp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kRedis)) << "redis-server is not installed: run scripts/install-deps.sh --tests";
        ASSERT_TRUE(RpcRegistry::ParseTable(test::ServerRpcTable(), rpcs_, nullptr));
        // The process id keeps test processes that run at the same time out of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("mimicry-fleet-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        key_ = (dir_ / "fleet.key").string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any server is given its path. All three servers get this same key
        // file.
        std::ofstream(key_) << std::string(64, 'a') << "\n";
        std::filesystem::permissions(key_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        redisPort_ = FreePort(SOCK_STREAM);
        // Comes before the servers because it returns only once the port accepts connections or
        // its 30 s have run out.
        StartRedis();
        lobbyPort_ = FreePort(SOCK_DGRAM);
        lobby_ = StartServer("lobby", lobbyPort_, 0);
        // One index ties a game server's process to its two ports, so Metric(i, ...) and
        // games_[i]->Kill concern the same server.
        for (int i = 0; i < 2; ++i) {
            gamePorts_[i] = FreePort(SOCK_DGRAM);
            statusPorts_[i] = FreePort(SOCK_STREAM);
            games_[i] = StartServer("game", gamePorts_[i], statusPorts_[i]);
        }
        // Zero point of Now(). StartRedis has already run by then, which is why it reads the
        // steady clock directly.
        start_ = std::chrono::steady_clock::now();
    }
    void TearDown() override {
        // Clients go first, then the servers, then the Redis they were pointed at. The directory
        // goes last because the processes were given paths in it.
        players_.clear();
        for (auto& g : games_) g.reset();
        lobby_.reset();
        redis_.reset();
        std::filesystem::remove_all(dir_);
    }

    void StartRedis() {
        // An empty --save and --appendonly no turn persistence off, so a second start comes up
        // with no data. The port is the same, so the address the running servers were given still
        // holds. The new process is created before the old handle is destroyed, so the earlier
        // Redis must already have given up the port.
        redis_ = std::make_unique<ChildProcess>(
            kRedis, std::vector<std::string>{"--port", std::to_string(redisPort_), "--bind", "127.0.0.1", "--save", "",
                                             "--appendonly", "no", "--dir", dir_.string()},
            (dir_ / "redis.log").string());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!TcpAnswers(redisPort_) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(TcpAnswers(redisPort_)) << "redis-server did not start";
    }
    std::unique_ptr<ChildProcess> StartServer(const std::string& role, int port, int statusPort) {
        std::vector<std::string> args = {"--rooms", "--dev-auth", "--probe-rpcs", "--app-version", test::kEndToEndVersion,
                                         "--port", std::to_string(port), "--data", dir_.string(),
                                         "--redis", "127.0.0.1:" + std::to_string(redisPort_), "--fleet-key", key_,
                                         "--role", role};
        if (statusPort != 0) {
            args.push_back("--status-port");
            args.push_back(std::to_string(statusPort));
        }
        // Role and port together name the log, so the two game servers don't share one: a game
        // server on port 40001 writes game40001.log.
        return std::make_unique<ChildProcess>("mimicry-server", args,
                                              (dir_ / (role + std::to_string(port) + ".log")).string());
    }

    double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

    // The reference stays valid while more players are added: the vector owns pointers, and its
    // growth moves those, not the players. It ends when TearDown clears the vector.
    Player& Add(const std::string& user) {
        auto p = std::make_unique<Player>();
        // Clients meet the lobby first and follow it to their room's game server.
        ClientConfig config = test::LoopbackClientConfig(rpcs_, lobbyPort_, user);
        config.connectTo = [](const std::string& host, std::uint16_t port) {
            return CreateEnetClient(host, port, EnetSettings{}, nullptr);
        };
        p->client = std::make_unique<Client>(std::move(config));
        players_.push_back(std::move(p));
        Player& player = *players_.back();
        // The lobby may still be starting: try again until it answers.
        const double end = Now() + kTimeout;
        while (Now() < end && player->state() != ClientState::Connected) {
            // Drops the Disconnected event of the last try. Left in place, it would end the Wait
            // below at once, before the new try had an answer.
            player.events.clear();
            player->Connect();
            Wait([&] { return player->state() == ClientState::Connected || !player.Of(K::Disconnected).empty(); });
        }
        EXPECT_EQ(player->state(), ClientState::Connected) << user;
        return player;
    }

    // Updates every player on each pass, not just the one a caller asks about, so the others stay
    // connected during a long wait. The condition is checked after the updates, so even one that
    // already holds costs a pass.
    bool Wait(const std::function<bool()>& done, double timeout = kTimeout) {
        const double end = Now() + timeout;
        while (Now() < end) {
            for (auto& p : players_) {
                p->client->Update(Now());
                p->client->Dispatch([&](const ClientEvent& e) {
                    p->events.push_back(e);
                    // Leaves only the handler; the event has been stored above whatever its kind.
                    if (e.kind != K::RoomList) return;
                    for (const auto& r : e.rooms) {
                        // A room that is closed, hidden or removed leaves the cache, and any other
                        // entry is added or replaces the older one. Rooms the event doesn't
                        // mention stay as they were.
                        if (r.isOpen && r.isVisible && !r.removed) {
                            p->cache[r.name] = r;
                        } else {
                            p->cache.erase(r.name);
                        }
                    }
                });
            }
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Creates a room through the lobby, asking again while the directory is not ready (at start
    // and after Redis comes back). True once the player is in it.
    bool CreateThroughLobby(Player& p, const std::string& room) {
        const double end = Now() + kTimeout;
        while (Now() < end) {
            // Failures are kept in the player's events, so a new one shows only as a higher count.
            // After one refusal the next try starts at 1 and waits for 2.
            const std::size_t failures = p.Of(K::JoinFailed).size();
            RoomOptions o;
            o.lobbyProperties = {"GameStarted", "CurrentMapIndex"};
            p->CreateRoom(room, o);
            if (!Wait([&] { return p->InRoom() || p.Of(K::JoinFailed).size() > failures; })) return false;
            if (p->InRoom()) return true;
            const auto code = p.Of(K::JoinFailed).back().code;
            // Only this code means "ask again later". Any other refusal is reported as a test
            // failure at once instead of being repeated until the time runs out.
            if (code != kDirectoryUnavailable) {
                ADD_FAILURE() << "create " << room << " failed: " << code << " " << p.Of(K::JoinFailed).back().message;
                return false;
            }
            // The condition never holds, so this is a half-second pause in which all clients are
            // still updated, which a plain sleep would not do.
            Wait([] { return false; }, 0.5);
        }
        return false;
    }

    // Gives -1 when the server doesn't answer, answers with another status than 200, or doesn't
    // list the name. Callers poll it inside Wait, so -1 just means another try.
    long long Metric(int game, const std::string& name) const {
        httplib::Client http("127.0.0.1", statusPorts_[game]);
        http.set_connection_timeout(5);
        auto res = http.Get("/metrics");
        if (!res || res->status != 200) return -1;
        // The newline and the space make the whole name match: "mimicry_rooms" doesn't find a line
        // that starts with "mimicry_rooms_total". stoll then reads the number and stops at the end
        // of its line.
        const std::string key = "\n" + name + " ";
        const auto at = res->body.find(key);
        return at == std::string::npos ? -1 : std::stoll(res->body.substr(at + key.size()));
    }
    long long Rooms(int game) const { return Metric(game, "mimicry_rooms"); }

    // `writer` writes a player property; true once `reader`, in the same room, has it.
    bool Plays(Player& writer, Player& reader, std::int32_t value) {
        const std::int32_t actor = writer->room()->localActor;
        writer->SetPlayerProperties(actor, {{"Probe", value}});
        return Wait([&] {
            if (!reader->InRoom()) return false;
            auto it = reader->room()->players.find(actor);
            return it != reader->room()->players.end() && it->second.properties.count("Probe") != 0 &&
                   it->second.properties.at("Probe") == Value(value);
        });
    }

    RpcRegistry rpcs_;
    std::filesystem::path dir_;
    std::string key_;
    int redisPort_ = 0, lobbyPort_ = 0;
    int gamePorts_[2] = {0, 0}, statusPorts_[2] = {0, 0};
    std::unique_ptr<ChildProcess> redis_, lobby_, games_[2];
    std::vector<std::unique_ptr<Player>> players_;
    std::chrono::steady_clock::time_point start_;
};

TEST_F(FleetOverUdp, RoomsLandOnBothServersSurviveAKilledServerAndARedisRestart) {
    Player& a = Add("alice");
    Player& b = Add("bob");
    ASSERT_TRUE(CreateThroughLobby(a, "alpha"));
    ASSERT_TRUE(CreateThroughLobby(b, "beta"));
    // One room on each server shows that the lobby spread them. A server that can't be read yet
    // gives -1 and the wait goes on.
    ASSERT_TRUE(Wait([&] { return Rooms(0) == 1 && Rooms(1) == 1; })) << Rooms(0) << " " << Rooms(1);

    // A third player sees every public room in the list and joins one by name on its server.
    Player& c = Add("carol");
    c->JoinLobby();
    ASSERT_TRUE(Wait([&] { return c.cache.count("alpha") == 1 && c.cache.count("beta") == 1; }));
    c->LeaveLobby();
    c->JoinRoom("beta");
    ASSERT_TRUE(Wait([&] { return c->InRoom(); }));
    EXPECT_EQ(c->room()->name, "beta");
    ASSERT_TRUE(Plays(c, b, 1));

    // The server holding alpha (alice's only; beta's has bob and carol) dies without a word.
    Player& watcher = Add("dave");
    watcher->JoinLobby();
    // Alpha must be seen first. With a cache that never held it, the later wait for its absence
    // would pass at once.
    ASSERT_TRUE(Wait([&] { return watcher.cache.count("alpha") == 1; }));
    int alphaServer = -1;
    ASSERT_TRUE(Wait([&] {
        const long long first = Metric(0, "mimicry_sessions"), second = Metric(1, "mimicry_sessions");
        // Alice is alone in alpha while bob and carol share beta, so the settled counts are 1 and
        // 2. Counts of 2 and 1 make server 1 the one with alpha; any other total is polled again.
        if (first + second != 3) return false;
        alphaServer = first == 1 ? 0 : 1;
        return true;
    }));
    // SIGKILL can't be caught, so the server has no chance to take its room off the list itself.
    games_[alphaServer]->Kill(SIGKILL);
    const double killedAt = Now();
    ASSERT_TRUE(Wait([&] { return watcher.cache.count("alpha") == 0; }));
    std::printf("a killed game server left the lobby's list after %.2f s\n", Now() - killedAt);
    EXPECT_EQ(watcher.cache.count("beta"), 1u);
    ASSERT_TRUE(Plays(b, c, 2));  // beta plays on

    // Redis stops under the running game: beta goes on; new rooms are refused with a clear code.
    redis_->Kill(SIGTERM);
    ASSERT_TRUE(Plays(c, b, 3));
    watcher->LeaveLobby();
    RoomOptions o;
    o.lobbyProperties = {"GameStarted", "CurrentMapIndex"};
    // Asked for directly, because CreateThroughLobby would take the expected refusal as a reason
    // to try again. Dave has tried no other room, so his first JoinFailed belongs to this one.
    watcher->CreateRoom("gamma", o);
    ASSERT_TRUE(Wait([&] { return !watcher.Of(K::JoinFailed).empty(); }));
    EXPECT_EQ(watcher.Of(K::JoinFailed).back().code, kDirectoryUnavailable) << watcher.Of(K::JoinFailed).back().message;
    ASSERT_TRUE(Plays(b, c, 4));

    // Redis is back, empty: the game server registers beta again and new rooms are placed.
    StartRedis();
    // The helper repeats the request for as long as the directory still reports itself
    // unavailable.
    ASSERT_TRUE(CreateThroughLobby(watcher, "gamma"));
    // A new player starts with an empty cache, so beta can only come from a list received after
    // the restart. Dave's cache could still hold it from before.
    Player& late = Add("erin");
    late->JoinLobby();
    EXPECT_TRUE(Wait([&] { return late.cache.count("beta") == 1 && late.cache.count("gamma") == 1; }));
    ASSERT_TRUE(Plays(c, b, 5));
}

}  // namespace
}  // namespace mimicry::net
