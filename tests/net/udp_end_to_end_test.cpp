// End to end over UDP on 127.0.0.1 against bin/mimicry-server, started here. Waits for events
// with generous timeouts (slow machines), never fixed sleeps.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include <httplib.h>

#include "net/client.h"
#include "net/enet_transport.h"
#include "net/errors.h"
#include "support/child_process.h"
#include "support/udp_clients.h"

namespace mimicry::net {
namespace {

using K = ClientEvent::Kind;
// Seconds that one Wait or one WaitForMetric may take. Connect checks its own 60 s only between
// attempts and each attempt runs a Wait with a fresh 60 s, so a single Connect can last up to
// nearly 120 s.
constexpr double kTimeout = 60.0;

using UdpClient = test::UdpPeer;

// Gives each test its own server process, ports and data directory. The clients live on the test's
// thread and make progress only while Wait pumps them, so whatever a test expects from the server
// has to be awaited through Wait, Connect or WaitForMetric.
class UdpEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RpcRegistry::ParseTable(test::ServerRpcTable(), rpcs_, nullptr));
        ASSERT_NE(rpcs_.Find("ProbeAll"), nullptr);
        port_ = test::FreePort(SOCK_DGRAM);
        dir_ = std::filesystem::temp_directory_path() / ("mimicry-e2e-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        statusPort_ = test::FreePort(SOCK_STREAM);
        server_ = std::make_unique<test::ChildProcess>(
            "mimicry-server", std::vector<std::string>{"--rooms", "--dev-auth", "--probe-rpcs", "--port",
                                                       std::to_string(port_), "--data", dir_.string(), "--app-version",
                                                       test::kEndToEndVersion, "--status-port",
                                                       std::to_string(statusPort_)});
        // This shows only that the process exists, not that it already listens; Connect covers
        // that gap by retrying.
        ASSERT_TRUE(server_->running());
        // Now() counts from here, so no client may be pumped and no deadline taken before this
        // line.
        start_ = std::chrono::steady_clock::now();
    }
    // The order matters: the clients go while the server object still exists, and the data
    // directory is removed only after the server object that was given it is gone.
    void TearDown() override {
        clients_.clear();
        server_.reset();
        std::filesystem::remove_all(dir_);
    }
    // Client updates and deadlines share this one time base. It is steady, so a change of the
    // system clock cannot stretch or cut a wait.
    double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

    // The returned reference stays valid when more clients are added, because the vector holds
    // pointers and only those move when it grows. It ends when the entry is erased. The client is
    // not connected yet.
    UdpClient& Add(const std::string& user) {
        auto c = std::make_unique<UdpClient>();
        c->client = std::make_unique<Client>(test::LoopbackClientConfig(rpcs_, port_, user));
        clients_.push_back(std::move(c));
        return *clients_.back();
    }
    // Pumps every client, not just the one being waited for, so the others keep their connections
    // served meanwhile. The condition is tested after each round, and events pile up in each
    // client's list, so a condition sees everything since that list was last cleared. Returns
    // false once the time is up.
    bool Wait(const std::function<bool()>& done) {
        const double end = Now() + kTimeout;
        while (Now() < end) {
            for (auto& c : clients_) {
                c->client->Update(Now());
                c->client->Dispatch([&](const ClientEvent& e) { c->events.push_back(e); });
            }
            if (done()) return true;
            // Gives up the processor between rounds, so that the loop does not starve the server
            // on a slow machine.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Connects, retrying while the server is still starting.
    bool Connect(UdpClient& c) {
        const double end = Now() + kTimeout;
        while (Now() < end) {
            // Without this, the Disconnected event of the last attempt would end the next wait at
            // once. It also drops whatever else the client had recorded.
            c.events.clear();
            c.client->Connect();
            // An attempt ends either connected or with a Disconnected event. If neither comes
            // within the timeout, Connect gives up instead of trying again.
            if (!Wait([&] { return c.client->state() == ClientState::Connected || c.Has(K::Disconnected); })) return false;
            if (c.client->state() == ClientState::Connected) return true;
            // A refusal is an answer from a running server, so trying again would only repeat it;
            // its message goes into the test's output. Other reasons, such as nobody listening
            // yet, lead to another attempt.
            if (const auto d = c.Of(K::Disconnected); !d.empty() && d[0].reason == DisconnectReason::Refused) {
                ADD_FAILURE() << "refused: " << d[0].message;
                return false;
            }

        }
        return false;
    }

    // The value of a metric in the status endpoint's text, or -1 (endpoint or line absent).
    long long Metric(const std::string& name) const {
        httplib::Client http("127.0.0.1", statusPort_);
        http.set_connection_timeout(5);
        auto res = http.Get("/metrics");
        if (!res || res->status != 200) return -1;
        // A family with labels adds up over its series, as a dashboard's sum() does.
        long long sum = -1;
        // The leading newline ties the match to the start of a line, so the name inside a comment
        // line or inside a longer name is not taken.
        for (std::size_t at = res->body.find("\n" + name); at != std::string::npos;
             at = res->body.find("\n" + name, at + 1)) {
            const std::size_t begin = at + 1 + name.size();
            // The name must end here, at a space or at the brace that opens its labels. A search
            // for "mimicry_rooms" thus skips a line that starts with "mimicry_rooms_total".
            if (begin >= res->body.size() || (res->body[begin] != ' ' && res->body[begin] != '{')) continue;
            // The value follows the first space after the name, or after the closing brace, which
            // requires that labels contain no spaces.
            const std::size_t value = res->body.find(' ', begin);
            if (value == std::string::npos) break;
            // The -1 for "no line found" must not enter the total: with series of 3 and 4 the sum
            // goes from -1 to 3 and then to 7. The number parser stops at the end of the line, so
            // the rest of the body does no harm.
            sum = std::max(sum, 0LL) + std::stoll(res->body.substr(value + 1));
        }
        return sum;
    }
    // Polls the status endpoint until the condition holds. The condition is also handed -1 while
    // the endpoint or the line is absent, so it must not accept that value by accident.
    bool WaitForMetric(const std::string& name, const std::function<bool(long long)>& holds) {
        const double end = Now() + kTimeout;
        while (Now() < end) {
            if (holds(Metric(name))) return true;
            // A condition that is true at once makes this a single round of pumping, which keeps
            // the clients served between polls.
            Wait([] { return true; });
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Declared before the clients, so it is destroyed after them; their configurations are built
    // from it.
    RpcRegistry rpcs_;
    int statusPort_ = 0;
    int port_ = 0;
    std::filesystem::path dir_;
    std::unique_ptr<test::ChildProcess> server_;
    std::vector<std::unique_ptr<UdpClient>> clients_;
    std::chrono::steady_clock::time_point start_;
};

TEST_F(UdpEndToEnd, TwoClientsCreateJoinExchangeAndOneRejoinsAfterItsSocketCloses) {
    auto& a = Add("alice");
    auto& b = Add("bob");
    ASSERT_TRUE(Connect(a));
    ASSERT_TRUE(Connect(b));
    RoomOptions o;
    o.maxPlayers = 12;
    // Keeps a departed player's place for five seconds. The rejoin below depends on it to get back
    // the same actor number and properties.
    o.playerTtlMs = 5000;
    o.publishUserId = true;
    ASSERT_TRUE(a.client->CreateRoom("e2e room", o));
    ASSERT_TRUE(Wait([&] { return a.client->InRoom(); }));
    ASSERT_TRUE(b.client->JoinRoom("e2e room"));
    // Both sides must have seen the join before the property writes, so that each write reaches
    // both members.
    ASSERT_TRUE(Wait([&] { return b.client->InRoom() && a.Has(K::PlayerEntered); }));
    // Copied, because the client it is read from is destroyed before the number is compared.
    const auto bActor = b.client->room()->localActor;

    a.client->SetRoomProperties({{"GameRounds", Value(std::int32_t{3})}});
    b.client->SetPlayerProperties(bActor, {{"PlayerScore", Value(std::int32_t{8})}});
    // Writers get their own changes back as well, so both clients see one change of player
    // properties and at least one of room properties.
    ASSERT_TRUE(Wait([&] {
        return a.Of(K::PlayerProps).size() == 1 && b.Of(K::PlayerProps).size() == 1 && a.Has(K::RoomProps) &&
               b.Has(K::RoomProps);
    }));
    EXPECT_EQ(b.client->room()->properties.at("GameRounds"), Value(std::int32_t{3}));

    ASSERT_NE(a.client->SendRpc(1, "ProbeAll", {Value(std::int32_t{7}), Value(1.5f)}), nullptr);
    ASSERT_NE(b.client->SendRpc(1, "ProbeViaServer", {Value(std::int32_t{3})}), nullptr);
    // Bob gets both calls and alice only one: ProbeAll raises no event at its sender, while
    // ProbeViaServer comes back to bob, who sent it.
    ASSERT_TRUE(Wait([&] { return b.Of(K::Rpc).size() == 2 && a.Of(K::Rpc).size() == 1; }));
    EXPECT_EQ(b.Of(K::Rpc)[0].rpc->name, "ProbeAll");
    EXPECT_EQ(b.Of(K::Rpc)[0].args[0], Value(std::int32_t{7}));
    EXPECT_EQ(a.Of(K::Rpc)[0].rpc->name, "ProbeViaServer");

    // Bob's socket closes; a new client with his user id rejoins within the time-to-live.
    clients_.erase(clients_.begin() + 1);
    // From here on b refers to a destroyed object. The reference a stays good, since erasing the
    // second entry leaves the first in place.
    ASSERT_TRUE(Wait([&] { return a.Has(K::PlayerLeft); }));
    // Inactive rather than gone: the time-to-live holds the place open.
    EXPECT_FALSE(a.Of(K::PlayerLeft)[0].player.active);
    auto& b2 = Add("bob");
    ASSERT_TRUE(Connect(b2));
    ASSERT_TRUE(b2.client->JoinRoom("e2e room", JoinMode::Rejoin));
    ASSERT_TRUE(Wait([&] { return b2.client->InRoom() && a.Has(K::PlayerEntered); }));
    // The same actor number and the old score show that the place was resumed, not made anew.
    EXPECT_EQ(b2.client->room()->localActor, bActor);
    EXPECT_EQ(b2.client->room()->players.at(bActor).properties.at("PlayerScore"), Value(std::int32_t{8}));
    EXPECT_EQ(b2.client->room()->properties.at("GameRounds"), Value(std::int32_t{3}));
    // Alice never left, so bob's return must not make him master.
    EXPECT_FALSE(b2.client->IsMaster());
}

TEST_F(UdpEndToEnd, ALateJoinerGetsARoomFilledToItsBound) {
    // Members make as many objects as each may, with as much instantiation data as one may
    // carry (about 2 KB each): enough of them to pass the room's bound, so the last are refused.
    const std::size_t count = kMaxSnapshotBytes / (64 * 2048) + 1;
    std::vector<UdpClient*> members;
    for (std::size_t i = 0; i < count; ++i) {
        members.push_back(&Add("stuffer" + std::to_string(i)));
        ASSERT_TRUE(Connect(*members.back()));
    }
    RoomOptions o;
    // The members and the late joiner must all fit, so count may be at most 11, which holds while
    // kMaxSnapshotBytes is below 11 * 131072 = 1441792.
    o.maxPlayers = 12;
    ASSERT_TRUE(members[0]->client->CreateRoom("large room", o));
    ASSERT_TRUE(Wait([&] { return members[0]->client->InRoom(); }));
    for (std::size_t i = 1; i < members.size(); ++i) {
        ASSERT_TRUE(members[i]->client->JoinRoom("large room"));
        ASSERT_TRUE(Wait([&] { return members[i]->client->InRoom(); }));
    }
    const ValueList data(8, Value(std::string(kMaxStringValue, 'd')));
    for (UdpClient* m : members) {
        for (int i = 0; i < 64; ++i) {
            // True here does not mean that the server took the object. Some of these are refused
            // later, and that arrives as an Error event.
            ASSERT_TRUE(m->client->Instantiate(ObjectInfo{m->client->AllocateViewId(), 0, 0, "Player", {}, {1, 0, 0, 0}, data, false}));
        }
        // The echo of a later write tells the server has taken or refused every object.
        const std::int32_t actor = m->client->room()->localActor;
        ASSERT_TRUE(m->client->SetPlayerProperties(actor, {{"Filled", Value(true)}}));
        ASSERT_TRUE(Wait([&] {
            // Changes made by other members arrive here too, so only the one that carries this
            // member's own actor number counts.
            for (const auto& e : m->Of(K::PlayerProps)) {
                if (e.player.actor == actor) return true;
            }
            return false;
        }));
    }
    std::size_t refused = 0;
    for (UdpClient* m : members) {
        for (const auto& e : m->Of(K::Error)) refused += e.code == kLimitsExceeded ? 1 : 0;
    }
    EXPECT_GT(refused, 0u);
    auto& late = Add("late");
    ASSERT_TRUE(Connect(late));
    // Taken after connecting, so that the handshake is left out of the bytes counted for the join.
    const std::uint64_t before = late.client->bytesReceived();
    ASSERT_TRUE(late.client->JoinRoom("large room"));
    // The failure events end the wait too, so a failed join shows at once instead of after the
    // full timeout.
    ASSERT_TRUE(Wait([&] { return late.client->InRoom() || late.Has(K::JoinFailed) || late.Has(K::Disconnected); }));
    ASSERT_TRUE(late.client->InRoom());
    // Proves that the room really was filled to within 32 KiB of its bound; a small room would
    // make the join prove little.
    EXPECT_GT(late.client->bytesReceived() - before, kMaxSnapshotBytes - 32 * 1024);
    // Each refusal stands for exactly one missing object: with 9 members and 40 refusals, 576 - 40
    // = 536 must arrive.
    EXPECT_EQ(late.client->room()->objects.size(), count * 64 - refused);
    EXPECT_EQ(late.client->room()->objects.begin()->second.data, data);
    EXPECT_EQ(late.Of(K::JoinedRoom).size(), 1u);
}

TEST_F(UdpEndToEnd, AnotherApplicationVersionIsRefusedWithAClearMessage) {
    auto& c = Add("old");
    c.client->SetAppVersion("0.1");
    const double end = Now() + kTimeout;
    bool refused = false;
    // Connect cannot be used here, as it reports a refusal as a test failure. Disconnects for
    // other reasons, as while the server is starting, are tried again.
    while (!refused && Now() < end) {
        // Keeps index 0 below pointing at this attempt's event.
        c.events.clear();
        c.client->Connect();
        ASSERT_TRUE(Wait([&] { return c.Has(K::Disconnected); }));
        refused = c.Of(K::Disconnected)[0].reason == DisconnectReason::Refused;
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(c.Of(K::Disconnected)[0].code, kVersionRefused);
    EXPECT_NE(c.Of(K::Disconnected)[0].message.find("0.1"), std::string::npos);
}

// The operator's view: counters move as a client joins, sends and is cut off, the server is
// healthy while it runs, and stopping it tells every client why.
TEST_F(UdpEndToEnd, MetricsFollowClientsAndStoppingTellsThemWhy) {
    UdpClient& a = Add("ma");
    ASSERT_TRUE(Connect(a));
    ASSERT_TRUE(WaitForMetric("mimicry_sessions", [](long long v) { return v == 1; }));
    {
        httplib::Client http("127.0.0.1", statusPort_);
        auto health = http.Get("/health");
        ASSERT_TRUE(health);
        EXPECT_EQ(health->status, 200);
    }
    // Connecting has already moved this counter, so the check below works on the difference.
    const long long inBefore = Metric("mimicry_messages_in_total");
    RoomOptions o;
    o.maxPlayers = 4;
    ASSERT_TRUE(a.client->CreateRoom("metrics room", o));
    ASSERT_TRUE(Wait([&] { return a.client->InRoom(); }));
    ASSERT_TRUE(a.client->SetRoomProperties({{"k", Value(std::int32_t{1})}}));
    EXPECT_TRUE(WaitForMetric("mimicry_rooms", [](long long v) { return v == 1; }));
    // Two more messages are due at least, one to create the room and one to set its property; the
    // client may send others besides.
    EXPECT_TRUE(WaitForMetric("mimicry_messages_in_total", [&](long long v) { return v >= inBefore + 2; }));
    EXPECT_GT(Metric("mimicry_datagrams_in_total"), 0);
    // The server binary moves its datagrams through the batched socket calls (net/enet_batch_io.h).
    EXPECT_GT(Metric("mimicry_socket_calls_total"), 0);

    // A peer that sends garbage instead of a handshake is cut off, and counted.
    std::string error;
    // A bare transport without a Client on top, so nothing sends the handshake that the server
    // expects.
    auto raw = CreateEnetClient("127.0.0.1", static_cast<std::uint16_t>(port_), EnetSettings{}, &error);
    ASSERT_TRUE(raw) << error;
    bool connected = false;
    const double end = Now() + kTimeout;
    while (!connected && Now() < end) {
        raw->Update(Now());
        TransportEvent e;
        while (raw->Poll(e)) connected = connected || e.kind == TransportEvent::Kind::Connected;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(connected);
    const std::uint8_t garbage[] = {0xFF, 0xFE, 0xFD, 0x00, 0x13};
    raw->Send(0, Channel::Reliable, garbage);
    // The packet has to leave now: WaitForMetric pumps only the fixture's clients, and nothing
    // updates this transport afterwards.
    raw->Flush();
    EXPECT_TRUE(WaitForMetric("mimicry_cut_off_total", [](long long v) { return v >= 1; }));

    // Stopping: the member hears the reason before the line goes.
    EXPECT_EQ(server_->Stop(), 0);
    // No client is pumped during Stop, so alice picks up the notice only in this wait.
    ASSERT_TRUE(Wait([&] { return a.Has(K::Disconnected); }));
    const auto d = a.Of(K::Disconnected);
    // The code tells an announced shutdown from a connection that merely went silent.
    EXPECT_EQ(d[0].code, kServerShuttingDown) << d[0].message;
}

}  // namespace
}  // namespace mimicry::net
