// The token the back-end issues lets its player into the room service, and nothing else does.
#include <gtest/gtest.h>

#include "backend/backend_harness.h"
#include "backend/token.h"
#include "net/harness.h"

namespace mimicry::test {
namespace {

using net::test::NetHarness;
using net::test::TestClient;

struct Issued {
    std::string playerId;
    std::string token;
    long long expiresAt = 0;
};

Issued LogInAndGetToken(BackendHarness& backend, const std::string& device) {
    auto client = backend.NewClient();
    Issued issued;
    const auto login = Await<BackendLoginResult>(*client, [&](auto onResult, auto onError) {
        client->LoginWithDeviceId(device, true, onResult, onError);
    });
    EXPECT_TRUE(login.ok) << login.error.Report();
    issued.playerId = login.result.playerId;
    const auto token = Await<BackendTokenResult>(*client, [&](auto onResult, auto onError) {
        client->GetMultiplayerToken("mimicry", onResult, onError);
    });
    EXPECT_TRUE(token.ok) << token.error.Report();
    issued.token = token.result.token;
    issued.expiresAt = token.result.expiresAtUnix;
    return issued;
}

class RoomTokenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        backend::BackendService::Options options;
        options.nowUnix = [] { return 5'000'000LL; };
        backend_ = std::make_unique<BackendHarness>(options);
        ASSERT_TRUE(backend_->Start());
        const auto key = backend_->service().PublicKey();
        // The room service's own check, with its clock set by the test.
        rooms_ = std::make_unique<NetHarness>(7, [this, key](net::ServerOptions& o) {
            o.verifier = [this, key](std::string_view user, std::string_view token) {
                const std::string reason = backend::CheckMultiplayerLogin(key, user, token, roomClock_);
                return net::AuthResult{reason.empty(), reason};
            };
        });
    }

    // Connects a client with these credentials; true when the service lets it in.
    bool Connects(const std::string& user, const std::string& token) {
        auto tc = std::make_unique<TestClient>();
        TestClient* raw = tc.get();
        net::ClientConfig c;
        c.rpcs = &rooms_->rpcs;
        c.appVersion = "test-1";
        c.userId = user;
        c.token = token;
        c.nickname = "nick";
        c.connect = [this, raw]() { return rooms_->network.Connect(&raw->peer); };
        tc->client = std::make_unique<net::Client>(std::move(c));
        rooms_->clients.push_back(std::move(tc));
        raw->client->Connect();
        rooms_->RunUntil([&] {
            return raw->client->state() == net::ClientState::Connected ||
                   raw->Has(net::ClientEvent::Kind::Disconnected);
        });
        return raw->client->state() == net::ClientState::Connected;
    }

    std::unique_ptr<BackendHarness> backend_;
    std::unique_ptr<NetHarness> rooms_;
    long long roomClock_ = 5'000'000;
};

TEST_F(RoomTokenTest, IssuedTokenLetsItsPlayerIn) {
    const Issued alice = LogInAndGetToken(*backend_, "alice-device");
    EXPECT_TRUE(Connects(alice.playerId, alice.token));
}

TEST_F(RoomTokenTest, ForgedExpiredForeignAndBorrowedTokensAreRefused) {
    const Issued alice = LogInAndGetToken(*backend_, "alice-device");
    const Issued bob = LogInAndGetToken(*backend_, "bob-device");

    std::string forged = alice.token;
    forged[forged.size() / 2] = forged[forged.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(Connects(alice.playerId, forged)) << "forged";

    const backend::SigningKey stranger = backend::GenerateSigningKey();
    EXPECT_FALSE(Connects(alice.playerId, backend::SignToken(stranger, {alice.playerId, alice.expiresAt})))
        << "signed with another key";

    EXPECT_FALSE(Connects(bob.playerId, alice.token)) << "alice's token under bob's name";
    EXPECT_FALSE(Connects(alice.playerId, "")) << "no token";

    roomClock_ = alice.expiresAt;
    EXPECT_FALSE(Connects(alice.playerId, alice.token)) << "expired";
    roomClock_ = alice.expiresAt - 1;
    EXPECT_TRUE(Connects(alice.playerId, alice.token)) << "still valid a second before";
}

}  // namespace
}  // namespace mimicry::test
