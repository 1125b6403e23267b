// The token the back-end issues lets its player into the room service, and nothing else does: not
// a forged one, not another player's, and not a copy of the right one on a connection that cannot
// show the session key the token is bound to.
#include <gtest/gtest.h>

#include "backend/backend_harness.h"
#include "backend/token.h"
#include "net/harness.h"

namespace mimicry::test {
namespace {

using net::test::NetHarness;
using net::test::RawPeer;
using net::test::TestClient;
using K = net::ClientEvent::Kind;

struct Issued {
    std::string playerId;
    std::string token;
    long long expiresAt = 0;
    net::SessionKey key;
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
    issued.key = token.result.sessionKey;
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
                net::SessionPublicKey bound{};
                const std::string reason = backend::CheckMultiplayerLogin(key, user, token, roomClock_, &bound);
                if (!reason.empty()) return net::AuthResult{false, reason};
                return net::AuthResult{true, {}, bound};
            };
        });
    }

    // Connects a client with these credentials; true when the service lets it in.
    bool Connects(const std::string& user, const std::string& token, const net::SessionKey& key = {}) {
        return Connect(user, token, key).client->state() == net::ClientState::Connected;
    }
    bool Connects(const Issued& issued) { return Connects(issued.playerId, issued.token, issued.key); }

    TestClient& Connect(const std::string& user, const std::string& token, const net::SessionKey& key) {
        auto tc = std::make_unique<TestClient>();
        TestClient* raw = tc.get();
        net::ClientConfig c;
        c.rpcs = &rooms_->rpcs;
        c.appVersion = "test-1";
        c.userId = user;
        c.token = token;
        c.sessionKey = key;
        c.nickname = "nick";
        c.connect = [this, raw]() { return rooms_->network.Connect(&raw->peer); };
        tc->client = std::make_unique<net::Client>(std::move(c));
        rooms_->clients.push_back(std::move(tc));
        raw->client->Connect();
        rooms_->RunUntil([&] {
            return raw->client->state() == net::ClientState::Connected ||
                   raw->Has(net::ClientEvent::Kind::Disconnected);
        });
        return *raw;
    }

    // A connection of a modified client, open and holding the challenge the server sent it.
    std::unique_ptr<RawPeer> OpenRaw() {
        auto peer = std::make_unique<RawPeer>();
        peer->transport = rooms_->network.Connect();
        EXPECT_TRUE(rooms_->RunUntil([&] {
            peer->Pump(rooms_->now);
            return !peer->Of<net::MsgChallenge>().empty();
        }));
        return peer;
    }
    static std::string ChallengeOf(const RawPeer& peer) {
        const auto challenges = peer.Of<net::MsgChallenge>();
        return challenges.empty() ? std::string() : challenges.front().nonce;
    }
    net::MsgHello HelloOf(const Issued& as, std::string proof) const {
        return net::MsgHello{net::ProtocolHash(), rooms_->rpcs.Hash(), "test-1", as.playerId, as.token, "nick",
                             std::move(proof)};
    }
    // Sends the Hello and waits for the answer: true when welcomed.
    bool Welcomed(RawPeer& peer, const net::MsgHello& hello) {
        peer.Send(hello);
        rooms_->RunUntil([&] {
            peer.Pump(rooms_->now);
            return !peer.Of<net::MsgWelcome>().empty() || peer.disconnected;
        });
        return !peer.Of<net::MsgWelcome>().empty() && !peer.disconnected;
    }

    std::unique_ptr<BackendHarness> backend_;
    std::unique_ptr<NetHarness> rooms_;
    long long roomClock_ = 5'000'000;
};

TEST_F(RoomTokenTest, IssuedTokenLetsItsPlayerIn) {
    const Issued alice = LogInAndGetToken(*backend_, "alice-device");
    EXPECT_FALSE(alice.key.empty());
    EXPECT_TRUE(Connects(alice));
}

TEST_F(RoomTokenTest, ForgedExpiredForeignAndBorrowedTokensAreRefused) {
    const Issued alice = LogInAndGetToken(*backend_, "alice-device");
    const Issued bob = LogInAndGetToken(*backend_, "bob-device");

    std::string forged = alice.token;
    forged[forged.size() / 2] = forged[forged.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(Connects(alice.playerId, forged)) << "forged";

    const backend::SigningKey stranger = backend::GenerateSigningKey();
    EXPECT_FALSE(Connects(alice.playerId,
                          backend::SignToken(stranger, {alice.playerId, alice.expiresAt, alice.key.publicKey}),
                          alice.key))
        << "signed with another key";

    EXPECT_FALSE(Connects(bob.playerId, alice.token, alice.key)) << "alice's token under bob's name";
    EXPECT_FALSE(Connects(alice.playerId, "", alice.key)) << "no token";

    roomClock_ = alice.expiresAt;
    EXPECT_FALSE(Connects(alice)) << "expired";
    roomClock_ = alice.expiresAt - 1;
    EXPECT_TRUE(Connects(alice)) << "still valid a second before";
}

// Room traffic is not encrypted, so anyone on the path can read alice's token. A copy of it from
// another connection gets nowhere, without a key or with one of its own, and alice keeps her
// session, her room and the master role.
TEST_F(RoomTokenTest, ACopiedTokenOnAnotherConnectionIsRefusedAndTheOwnerKeepsHerRoom) {
    const Issued alice = LogInAndGetToken(*backend_, "alice-device");
    TestClient& owner = Connect(alice.playerId, alice.token, alice.key);
    ASSERT_EQ(owner->state(), net::ClientState::Connected);
    ASSERT_TRUE(owner->CreateRoom("den", rooms_->Options(5000)));
    ASSERT_TRUE(rooms_->RunUntil([&] { return owner->InRoom(); }));
    ASSERT_TRUE(owner->IsMaster());

    TestClient& keyless = Connect(alice.playerId, alice.token, {});
    TestClient& ownKey = Connect(alice.playerId, alice.token, net::MakeSessionKey());
    for (TestClient* thief : {&keyless, &ownKey}) {
        EXPECT_NE(thief->client->state(), net::ClientState::Connected);
        ASSERT_TRUE(thief->Has(K::Disconnected));
        EXPECT_EQ(thief->Of(K::Disconnected).back().code, net::kAuthFailed);
    }
    rooms_->Run(0.5);
    EXPECT_TRUE(owner->InRoom());
    EXPECT_TRUE(owner->IsMaster());
    EXPECT_FALSE(owner.Has(K::Disconnected));
}

// What a modified client could put in the Hello with alice's token read off the wire.
TEST_F(RoomTokenTest, AHelloThatDoesNotSignThisConnectionsChallengeIsRefused) {
    const Issued alice = LogInAndGetToken(*backend_, "alice-device");
    TestClient& owner = Connect(alice.playerId, alice.token, alice.key);
    ASSERT_EQ(owner->state(), net::ClientState::Connected);
    const net::SessionKey thief = net::MakeSessionKey();
    const std::string someChallenge = net::MakeChallenge();

    struct Case {
        const char* what;
        std::function<std::string(const std::string& challenge)> proof;
    };
    const std::vector<Case> cases = {
        {"no proof", [](const std::string&) { return std::string(); }},
        {"signed over a challenge this connection never got",
         [&](const std::string&) { return net::ProveSession(alice.key, someChallenge, alice.playerId); }},
        {"signed for another user id",
         [&](const std::string& c) { return net::ProveSession(alice.key, c, "mallory"); }},
        {"signed with the thief's own key", [&](const std::string& c) { return net::ProveSession(thief, c, alice.playerId); }},
        {"a valid proof with one character changed",
         [&](const std::string& c) {
             std::string p = net::ProveSession(alice.key, c, alice.playerId);
             p[10] = p[10] == 'A' ? 'B' : 'A';
             return p;
         }},
        {"not base64", [](const std::string&) { return std::string(net::kSessionProofText, '!'); }},
        {"one character short",
         [&](const std::string& c) { return net::ProveSession(alice.key, c, alice.playerId).substr(1); }},
    };
    for (const Case& c : cases) {
        auto peer = OpenRaw();
        EXPECT_FALSE(Welcomed(*peer, HelloOf(alice, c.proof(ChallengeOf(*peer))))) << c.what;
        const auto refused = peer->Of<net::MsgRefused>();
        EXPECT_TRUE(!refused.empty() && refused.back().code == net::kAuthFailed) << c.what;
        EXPECT_TRUE(peer->disconnected) << c.what;
    }
    rooms_->Run(0.2);
    EXPECT_EQ(owner->state(), net::ClientState::Connected) << "alice's own session stays";
}

// The Hello an observer saw on alice's connection, sent again word for word on its own: the
// challenge there is new, so the old proof fails.
TEST_F(RoomTokenTest, AReplayedHelloIsRefused) {
    const Issued alice = LogInAndGetToken(*backend_, "alice-device");
    auto seen = OpenRaw();
    const net::MsgHello hello = HelloOf(alice, net::ProveSession(alice.key, ChallengeOf(*seen), alice.playerId));
    ASSERT_TRUE(Welcomed(*seen, hello)) << "the original Hello is good";

    auto replay = OpenRaw();
    EXPECT_NE(ChallengeOf(*replay), ChallengeOf(*seen));
    EXPECT_FALSE(Welcomed(*replay, hello));
    ASSERT_FALSE(replay->Of<net::MsgRefused>().empty());
    EXPECT_EQ(replay->Of<net::MsgRefused>().back().code, net::kAuthFailed);
    rooms_->Run(0.2);
    seen->Pump(rooms_->now);
    EXPECT_FALSE(seen->disconnected) << "the replay does not replace the session it copied";
}

// A game that kept a token of the first form (bound to nothing) is told to log in again.
TEST_F(RoomTokenTest, AnOutdatedTokenIsRefusedCleanly) {
    const Issued alice = LogInAndGetToken(*backend_, "alice-device");
    std::string outdated = alice.token;
    outdated.replace(0, 4, "mt1.");
    TestClient& old = Connect(alice.playerId, outdated, alice.key);
    EXPECT_NE(old->state(), net::ClientState::Connected);
    ASSERT_TRUE(old.Has(K::Disconnected));
    EXPECT_EQ(old.Of(K::Disconnected).back().code, net::kAuthFailed);
    EXPECT_NE(old.Of(K::Disconnected).back().message.find("outdated"), std::string::npos)
        << old.Of(K::Disconnected).back().message;
}

// The owner's own way back: a dropped link, a new connection with a new challenge, the same
// token and key, and her place in the room again.
TEST_F(RoomTokenTest, TheOwnerRejoinsHerRoomAfterADrop) {
    const Issued alice = LogInAndGetToken(*backend_, "alice-device");
    const Issued bob = LogInAndGetToken(*backend_, "bob-device");
    TestClient& a = Connect(alice.playerId, alice.token, alice.key);
    TestClient& b = Connect(bob.playerId, bob.token, bob.key);
    rooms_->Room("den", {&a, &b}, 5000);
    const std::int32_t actor = a.actor();
    ASSERT_TRUE(a->IsMaster());

    rooms_->network.Sever(a.peer);
    ASSERT_TRUE(rooms_->RunUntil([&] { return a.Has(K::Disconnected) && b.Has(K::PlayerLeft); }));
    a.events.clear();
    ASSERT_TRUE(a->ReconnectAndRejoin());
    ASSERT_TRUE(rooms_->RunUntil([&] { return a.Has(K::JoinedRoom) || a.Has(K::Disconnected); }));
    ASSERT_TRUE(a->InRoom());
    EXPECT_EQ(a.actor(), actor);
    // The role passed on while she was away and stays where it went.
    EXPECT_TRUE(b->IsMaster());
    EXPECT_FALSE(a->IsMaster());
}

}  // namespace
}  // namespace mimicry::test
