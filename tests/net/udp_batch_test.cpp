// The server reads and writes its datagrams many per system call (net/enet_batch_io.h). Over
// real UDP on 127.0.0.1, several clients against the room server in this process: every reliable
// message arrives once, in the server's order, while a stranger sprays datagrams no client sends
// (empty ones, ones too large for any ENet buffer, junk). Waits for events, never for a time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

#include "harness.h"
#include "net/enet_batch_io.h"
#include "net/enet_transport.h"
#include "support/child_process.h"

namespace mimicry::net::test {
namespace {

using K = ClientEvent::Kind;
constexpr double kTimeout = 60.0;

class UdpBatch : public ::testing::Test {
protected:
    void SetUp() override {
        rpcs_ = MakeTestRpcs();
        port_ = mimicry::test::FreePort(SOCK_DGRAM);
        ServerOptions options;
        options.rpcs = &rpcs_;
        options.appVersions = {"test-1"};
        options.verifier = [](std::string_view user, std::string_view token) {
            return token == "good-" + std::string(user) ? AuthResult{true, {}} : AuthResult{false, "bad signature"};
        };
        std::string error;
        auto transport = CreateEnetServer("127.0.0.1", static_cast<std::uint16_t>(port_), EnetSettings{}, &error);
        ASSERT_TRUE(transport) << error;
        server_ = std::make_unique<RoomServer>(std::move(transport), std::move(options));
        start_ = std::chrono::steady_clock::now();
    }
    double Now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

    TestClient& Add(const std::string& user) {
        auto c = std::make_unique<TestClient>();
        ClientConfig config;
        config.rpcs = &rpcs_;
        config.appVersion = "test-1";
        config.userId = user;
        config.token = "good-" + user;
        config.nickname = user;
        const int port = port_;
        config.connect = [port] { return CreateEnetClient("127.0.0.1", static_cast<std::uint16_t>(port), EnetSettings{}, nullptr); };
        c->client = std::make_unique<Client>(std::move(config));
        clients_.push_back(std::move(c));
        return *clients_.back();
    }
    // Runs the server and every client until `done`, waking on the server's socket.
    bool Wait(const std::function<bool()>& done, const std::function<void()>& each = {}) {
        const double end = Now() + kTimeout;
        while (Now() < end) {
            if (each) each();
            server_->Update(Now());
            for (auto& c : clients_) {
                c->client->Update(Now());
                c->client->Dispatch([&](const ClientEvent& e) { c->events.push_back(e); });
            }
            if (done()) return true;
            pollfd fd{server_->transport().PollHandle(), POLLIN, 0};
            ::poll(&fd, 1, 1);
        }
        return false;
    }

    RpcRegistry rpcs_;
    int port_ = 0;
    std::unique_ptr<RoomServer> server_;
    std::vector<std::unique_ptr<TestClient>> clients_;
    std::chrono::steady_clock::time_point start_;
};

// A socket of a stranger that knows the server's port and nothing of its protocol.
class Sprayer {
public:
    explicit Sprayer(int port) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0)) {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(static_cast<std::uint16_t>(port));
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sprayer() { ::close(fd_); }
    void Spray() {
        static const std::vector<std::uint8_t> kinds[] = {
            {},                                  // empty
            std::vector<std::uint8_t>(9000, 0x5a),  // larger than any ENet datagram
            {0x7f, 0xff, 1, 2, 3},               // a header for no peer, no CONNECT after it
            {0x00, 0x00, 0xde, 0xad},            // a header of peer 0 with a broken command
        };
        for (const auto& d : kinds) {
            if (::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) >= 0) ++sent_;
        }
    }
    int sent() const { return sent_; }

private:
    int fd_;
    sockaddr_in to_{};
    int sent_ = 0;
};

TEST_F(UdpBatch, ReliableMessagesArriveOnceEachInOrderWhileAStrangerSpraysJunk) {
    constexpr int kPlayers = 6;
    constexpr int kRounds = 40;   // calls per player
    constexpr int kBurst = 8;     // calls a player sends in one update
    std::vector<TestClient*> players;
    for (int i = 0; i < kPlayers; ++i) players.push_back(&Add("p" + std::to_string(i)));
    for (auto* p : players) p->client->Connect();
    ASSERT_TRUE(Wait([&] {
        for (auto* p : players) {
            if (p->client->state() != ClientState::Connected && !p->client->InRoom()) return false;
        }
        return true;
    }));
    RoomOptions options;
    options.maxPlayers = 12;
    ASSERT_TRUE(players[0]->client->CreateRoom("batched", options));
    ASSERT_TRUE(Wait([&] { return players[0]->client->InRoom(); }));
    for (int i = 1; i < kPlayers; ++i) ASSERT_TRUE(players[i]->client->JoinRoom("batched"));
    ASSERT_TRUE(Wait([&] {
        for (auto* p : players) {
            if (!p->client->InRoom() || p->client->room()->players.size() != kPlayers) return false;
        }
        return true;
    }));
    for (auto* p : players) p->events.clear();

    const std::uint64_t callsBefore = server_->transport().SocketCalls();
    const std::uint64_t datagramsBefore = server_->transport().DatagramsSent() + server_->transport().DatagramsReceived();
    Sprayer stranger(port_);
    std::vector<int> nextRound(kPlayers, 0);
    const auto rpcsOf = [](const TestClient& c) { return c.Of(K::Rpc); };
    const bool allArrived = Wait(
        [&] {
            for (auto* p : players) {
                if (rpcsOf(*p).size() < std::size_t(kPlayers * kRounds)) return false;
            }
            return true;
        },
        [&] {
            stranger.Spray();
            for (int i = 0; i < kPlayers; ++i) {
                for (int n = 0; n < kBurst && nextRound[i] < kRounds; ++n, ++nextRound[i]) {
                    ASSERT_NE(players[i]->client->SendRpc(1, "RPCOrder", {Value(std::int32_t(i)), Value(std::int32_t(nextRound[i]))}), nullptr);
                }
            }
        });
    ASSERT_TRUE(allArrived) << "not every call came back within " << kTimeout << " s";
    const std::uint64_t calls = server_->transport().SocketCalls() - callsBefore;
    const std::uint64_t datagrams =
        server_->transport().DatagramsSent() + server_->transport().DatagramsReceived() - datagramsBefore;
    // Anything late (a duplicate) has had its chance to show.
    const double settle = Now() + 0.3;
    Wait([&] { return Now() >= settle; });

    std::vector<std::pair<int, int>> serverOrder;
    for (const auto& e : rpcsOf(*players[0])) serverOrder.emplace_back(e.args[0].AsInt(), e.args[1].AsInt());
    EXPECT_EQ(serverOrder.size(), std::size_t(kPlayers * kRounds)) << "lost or duplicated calls";
    std::map<int, int> expected;  // each sender's next round
    for (const auto& [sender, round] : serverOrder) EXPECT_EQ(round, expected[sender]++) << "sender " << sender;
    for (auto* p : players) {
        std::vector<std::pair<int, int>> order;
        for (const auto& e : rpcsOf(*p)) order.emplace_back(e.args[0].AsInt(), e.args[1].AsInt());
        EXPECT_EQ(order, serverOrder) << p->client->config().userId;
    }
    EXPECT_GT(stranger.sent(), 0);
    EXPECT_EQ(server_->SessionCount(), std::size_t(kPlayers)) << "the junk made or broke a session";
    // The batching is live in this program: fewer socket calls than datagrams.
    EXPECT_GT(calls, 0u);
    EXPECT_LT(calls, datagrams);
}

// The batch alone, on two plain sockets: what the kernel refuses or ENet could not read costs
// only that datagram, and everything else keeps its order.
TEST(DatagramBatch, ADatagramNobodyCanUseCostsOnlyItself) {
    ASSERT_TRUE(DatagramBatch::Available()) << "this program's ENet calls bypass the batch";
    const auto bound = [] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return fd;
    };
    const auto portOf = [](int fd) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    };
    const int mine = bound(), other = bound();
    ENetAddress to{htonl(INADDR_LOOPBACK), portOf(other)};
    ENetAddress nowhere{htonl(INADDR_LOOPBACK), 0};  // the kernel refuses port 0
    DatagramBatch batch(mine);

    // Sending: the refused one in the middle of the batch.
    {
        DatagramBatch::Scope scope(&batch);
        for (const char* text : {"one", "two", "bad", "three"}) {
            std::string body = text;
            ENetBuffer b{body.data(), body.size()};
            EXPECT_EQ(enet_socket_send(mine, body == "bad" ? &nowhere : &to, &b, 1), int(body.size()));
        }
    }
    std::vector<std::string> got;
    char buffer[64];
    for (ssize_t n; (n = ::recv(other, buffer, sizeof buffer, 0)) > 0;) got.emplace_back(buffer, std::size_t(n));
    EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(batch.counters().dropped, 1u);
    EXPECT_EQ(batch.counters().sendCalls, 3u) << "one call up to the refused datagram, its own, one after it";

    // Receiving: empty and oversized datagrams between ENet's are skipped, the rest in order.
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_port = htons(portOf(mine));
    me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::vector<std::string> sent = {"a", "", std::string(ENET_PROTOCOL_MAXIMUM_MTU + 1, 'x'), "b", "", "c"};
    for (const auto& d : sent) ::sendto(other, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&me), sizeof me);
    got.clear();
    {
        DatagramBatch::Scope scope(&batch);
        std::vector<std::uint8_t> into(ENET_PROTOCOL_MAXIMUM_MTU);
        ENetBuffer b{into.data(), into.size()};
        ENetAddress from{};
        for (int n; (n = enet_socket_receive(mine, &from, &b, 1)) > 0;) {
            got.emplace_back(reinterpret_cast<const char*>(into.data()), std::size_t(n));
            EXPECT_EQ(from.port, portOf(other));
        }
    }
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(batch.counters().dropped, 1u + 3u);
    EXPECT_EQ(batch.counters().receiveCalls, 1u);
    ::close(mine);
    ::close(other);
}

}  // namespace
}  // namespace mimicry::net::test
