// bin/mimicry-server with no role flag: the back-end on HTTP and the room service on UDP in one
// process, on 127.0.0.1. The token from one lets its player into the other. Waits for events with
// generous timeouts, never fixed sleeps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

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

    // Logs in over HTTP, retrying while the server is still starting; fills the player id and token.
    bool LogIn(const std::string& device, std::string* playerId, std::string* token) {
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
                return issued.ok;
            }
            if (login.error.code != "ConnectionFailed") return false;
            std::this_thread::yield();
        }
        return false;
    }

    // Connects to the room service with these credentials; true when let in.
    bool Enters(const std::string& user, const std::string& token) {
        net::Client client(LoopbackClientConfig(rpcs_, udpPort_, user, token));
        client.Connect();
        bool disconnected = false;
        const double end = Now() + std::chrono::duration<double>(kTimeout).count();
        while (Now() < end && !disconnected && client.state() != net::ClientState::Connected) {
            client.Update(Now());
            client.Dispatch([&](const net::ClientEvent& e) {
                if (e.kind == net::ClientEvent::Kind::Disconnected) disconnected = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return client.state() == net::ClientState::Connected;
    }

    TempFolder folder_;
    net::RpcRegistry rpcs_;
    int udpPort_ = 0, httpPort_ = 0;
    std::unique_ptr<ChildProcess> server_;
    std::chrono::steady_clock::time_point start_;
};

TEST_F(ServerBothRoles, BackEndTokenOpensTheRoomServiceAndAForgedOneDoesNot) {
    std::string player, token;
    ASSERT_TRUE(LogIn("e2e-device", &player, &token));
    EXPECT_TRUE(Enters(player, token));

    std::string forged = token;
    forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(Enters(player, forged));
    std::string otherPlayer, otherToken;
    ASSERT_TRUE(LogIn("e2e-other-device", &otherPlayer, &otherToken));
    EXPECT_FALSE(Enters(otherPlayer, token)) << "a token is good only for its own player";

    struct stat st {};
    ASSERT_EQ(::stat((data() + "/token_signing.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace mimicry::test
