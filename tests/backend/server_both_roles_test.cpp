// bin/mimicry-server with no role flag: the back-end on HTTP and the room service on UDP in one
// process, on 127.0.0.1. The token from one lets its player into the other. Waits for events with
// generous timeouts, never fixed sleeps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "backend/backend_harness.h"
#include "net/client.h"
#include "support/child_process.h"
#include "support/udp_clients.h"

namespace mimicry::test {
namespace {

constexpr auto kTimeout = std::chrono::seconds(60);

class ServerBothRoles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(net::RpcRegistry::ParseTable(ServerRpcTable(), rpcs_, nullptr));
        udpPort_ = FreePort(SOCK_DGRAM);
        httpPort_ = FreePort(SOCK_STREAM);
        server_ = std::make_unique<ChildProcess>("mimicry-server", std::vector<std::string>{
            "--data", data(), "--port", std::to_string(udpPort_), "--http-port", std::to_string(httpPort_),
            "--app-version", kEndToEndVersion, "--probe-rpcs", "--title-data", "version=0.6,review_version=0.6"});
        ASSERT_TRUE(server_->running());
        start_ = std::chrono::steady_clock::now();
    }
    std::string data() const { return (folder_.path() / "data").string(); }
    double Now() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    // Logs in over HTTP, retrying while the server is still starting; fills the player id, the
    // token and the session key it is bound to.
    bool LogIn(const std::string& device, std::string* playerId, std::string* token, net::SessionKey* key) {
        std::string error;
        auto client = backend::CreateHttpBackendClient(
            ClientSettings("http://127.0.0.1:" + std::to_string(httpPort_)), &error);
        if (!client) return false;
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto login = Await<BackendLoginResult>(*client, [&](auto onResult, auto onError) {
                client->LoginWithDeviceId(device, true, onResult, onError);
            });
            if (login.ok) {
                *playerId = login.result.playerId;
                const auto issued = Await<BackendTokenResult>(*client, [&](auto onResult, auto onError) {
                    client->GetMultiplayerToken("mimicry", onResult, onError);
                });
                *token = issued.result.token;
                *key = issued.result.sessionKey;
                return issued.ok;
            }
            if (login.error.code != "ConnectionFailed") return false;
            std::this_thread::yield();
        }
        return false;
    }

    // A client of the room service over UDP, from a socket of its own.
    std::unique_ptr<net::Client> NewClient(const std::string& user, const std::string& token,
                                           const net::SessionKey& key) {
        net::ClientConfig config = LoopbackClientConfig(rpcs_, udpPort_, user, token);
        config.sessionKey = key;
        return std::make_unique<net::Client>(std::move(config));
    }

    // Runs the client until `done` or a disconnection; false on the timeout. The other clients
    // given are kept moving meanwhile.
    bool RunUntil(net::Client& client, const std::function<bool()>& done, bool* disconnected,
                  std::vector<net::Client*> others = {}) {
        const double end = Now() + std::chrono::duration<double>(kTimeout).count();
        while (Now() < end) {
            for (net::Client* c : others) {
                c->Update(Now());
                c->Dispatch([](const net::ClientEvent&) {});
            }
            client.Update(Now());
            client.Dispatch([&](const net::ClientEvent& e) {
                if (e.kind == net::ClientEvent::Kind::Disconnected) *disconnected = true;
            });
            if (done() || *disconnected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Connects to the room service with these credentials; true when let in.
    bool Enters(const std::string& user, const std::string& token, const net::SessionKey& key,
                std::vector<net::Client*> others = {}) {
        auto client = NewClient(user, token, key);
        client->Connect();
        bool disconnected = false;
        RunUntil(*client, [&] { return client->state() == net::ClientState::Connected; }, &disconnected, others);
        return client->state() == net::ClientState::Connected;
    }

    TempFolder folder_;
    net::RpcRegistry rpcs_;
    int udpPort_ = 0, httpPort_ = 0;
    std::unique_ptr<ChildProcess> server_;
    std::chrono::steady_clock::time_point start_;
};

TEST_F(ServerBothRoles, BackEndTokenOpensTheRoomServiceAndAForgedOneDoesNot) {
    std::string player, token;
    net::SessionKey key;
    ASSERT_TRUE(LogIn("e2e-device", &player, &token, &key));
    EXPECT_TRUE(Enters(player, token, key));

    std::string forged = token;
    forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(Enters(player, forged, key));
    std::string otherPlayer, otherToken;
    net::SessionKey otherKey;
    ASSERT_TRUE(LogIn("e2e-other-device", &otherPlayer, &otherToken, &otherKey));
    EXPECT_FALSE(Enters(otherPlayer, token, key)) << "a token is good only for its own player";

    struct stat st {};
    ASSERT_EQ(::stat((data() + "/token_signing.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The token crosses the network in the clear. Copied by an observer and used from another socket,
// with no key or a key of the thief's own, it is refused, while its owner stays in her room as
// its master.
TEST_F(ServerBothRoles, ACopiedTokenFromAnotherSocketIsRefused) {
    std::string player, token;
    net::SessionKey key;
    ASSERT_TRUE(LogIn("e2e-owner", &player, &token, &key));
    auto owner = NewClient(player, token, key);
    owner->Connect();
    bool ownerDropped = false;
    ASSERT_TRUE(RunUntil(*owner, [&] { return owner->state() == net::ClientState::Connected; }, &ownerDropped));
    net::RoomOptions options;
    options.playerTtlMs = 5000;
    ASSERT_TRUE(owner->CreateRoom("e2e-den", options));
    ASSERT_TRUE(RunUntil(*owner, [&] { return owner->InRoom(); }, &ownerDropped));
    ASSERT_TRUE(owner->IsMaster());

    EXPECT_FALSE(Enters(player, token, {}, {owner.get()})) << "no key";
    EXPECT_FALSE(Enters(player, token, net::MakeSessionKey(), {owner.get()})) << "the thief's own key";

    // A round trip later the owner is still there, and the server still takes a master's write from her.
    ASSERT_TRUE(owner->SetRoomProperties({{"GameRounds", net::Value(std::int32_t{3})}}));
    ASSERT_TRUE(RunUntil(*owner, [&] { return owner->room()->properties.count("GameRounds") == 1; }, &ownerDropped));
    EXPECT_FALSE(ownerDropped);
    EXPECT_TRUE(owner->InRoom());
    EXPECT_TRUE(owner->IsMaster());
}

}  // namespace
}  // namespace mimicry::test
