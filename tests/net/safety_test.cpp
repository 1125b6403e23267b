// The server never trusts a client: refused writes and calls (and nothing changes for anyone
// else), malformed packets, floods and rate limits.
#include <functional>

#include "harness.h"
#include "platform/log.h"

namespace mimicry::net::test {
namespace {

using K = ClientEvent::Kind;

class SafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousSink_ = SetProcessLogSink([this](LogLevel, std::string_view, std::string_view line) { log_.emplace_back(line); });
        a_ = &h_.Add("a");  // master
        b_ = &h_.Add("b");
        c_ = &h_.Add("c");
        h_.Room("r", {a_, b_, c_});
        viewA_ = (*a_)->AllocateViewId();
        (*a_)->Instantiate(ObjectInfo{viewA_, 0, 0, "Player", {}, {1, 0, 0, 0}, {}, false});
        h_.Run(0.1);
    }
    void TearDown() override { SetProcessLogSink(previousSink_); }

    // A raw member of room "r" as user `user`.
    RawPeer JoinRaw(const std::string& user) {
        RawPeer p;
        p.transport = h_.network.Connect();
        Pump(p, 0.05);
        p.Send(MsgHello{ProtocolHash(), h_.rpcs.Hash(), "test-1", user, "good-" + user, user});
        Pump(p, 0.05);
        p.Send(MsgJoinRoom{"r", 0, {}});
        Pump(p, 0.1);
        EXPECT_EQ(p.Of<MsgRoomJoined>().size(), 1u);
        return p;
    }
    void Pump(RawPeer& p, double seconds) {
        const double end = h_.now + seconds;
        while (h_.now < end) {
            h_.Step();
            p.Pump(h_.now);
        }
    }
    bool LogHas(std::string_view text) const {
        for (const auto& l : log_) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }

    NetHarness h_;
    TestClient* a_ = nullptr;
    TestClient* b_ = nullptr;
    TestClient* c_ = nullptr;
    std::int32_t viewA_ = 0;
    std::vector<std::string> log_;
    LogSinkFn previousSink_;
};

TEST_F(SafetyTest, RefusedWritesAndCallsAnswerTheSenderAndChangeNothingForOthers) {
    const auto A = a_->actor(), B = b_->actor();
    const Value zero(std::int32_t{0});
    struct Case {
        const char* what;
        std::function<void(RawPeer&)> send;  // sent by b, who is not the master
        std::int32_t code;                   // 0: allowed
    } cases[] = {
        {"room property by a non-master", [](RawPeer& p) { p.Send(MsgSetRoomProps{{{"GameState", Value(std::int32_t{3})}}}); }, kNotAllowed},
        {"round reset to 0 by any member", [&](RawPeer& p) { p.Send(MsgSetRoomProps{{{"CurrentRound", zero}}}); }, 0},
        {"round set to 3 by a non-master", [](RawPeer& p) { p.Send(MsgSetRoomProps{{{"CurrentRound", Value(std::int32_t{3})}}}); }, kNotAllowed},
        {"reset mixed with another key", [&](RawPeer& p) { p.Send(MsgSetRoomProps{{{"CurrentRound", zero}, {"GameState", zero}}}); }, kNotAllowed},
        {"another member's player property", [&](RawPeer& p) { p.Send(MsgSetPlayerProps{A, {{"PlayerScore", Value(std::int32_t{99})}}}); }, kNotAllowed},
        {"own player property", [&](RawPeer& p) { p.Send(MsgSetPlayerProps{B, {{"PlayerScore", Value(std::int32_t{5})}}}); }, 0},
        {"clean-up of a departed player", [&](RawPeer& p) { p.Send(MsgSetPlayerProps{77, {{"PlayerScore", zero}, {"PlayerTeam", Value()}}}); }, 0},
        {"other write for a departed player", [&](RawPeer& p) { p.Send(MsgSetPlayerProps{77, {{"PlayerScore", Value(std::int32_t{4})}}}); }, kInvalidRequest},
        {"room option by a non-master", [](RawPeer& p) { p.Send(MsgSetRoomOption{static_cast<std::uint8_t>(RoomOption::Open), 0}); }, kNotAllowed},
        {"owner-only RPC on another's object", [&](RawPeer& p) { p.Send(MsgRpcCall{viewA_, h_.rpcs.Find("RPCOwnerOnly")->id, {Value(std::int32_t{1})}}); }, kNotAllowed},
        {"master-only RPC by a non-master", [&](RawPeer& p) { p.Send(MsgRpcCall{viewA_, h_.rpcs.Find("RPCMasterOnly")->id, {}}); }, kNotAllowed},
        {"RPC with a wrong argument type", [&](RawPeer& p) { p.Send(MsgRpcCall{1, h_.rpcs.Find("RPCOrder")->id, {Value(1.f), Value(std::int32_t{1})}}); }, kInvalidRequest},
        {"RPC with too few arguments", [&](RawPeer& p) { p.Send(MsgRpcCall{1, h_.rpcs.Find("RPCOrder")->id, {Value(std::int32_t{1})}}); }, kInvalidRequest},
        {"RPC of an unknown id", [&](RawPeer& p) { p.Send(MsgRpcCall{1, 999, {}}); }, kInvalidRequest},
        {"object with another player's view id", [&](RawPeer& p) { p.Send(MsgInstantiate{ObjectInfo{A * 1000 + 50, 0, 0, "Player", {}, {1, 0, 0, 0}, {}, false}}); }, kNotAllowed},
        {"destroy another's object", [&](RawPeer& p) { p.Send(MsgDestroy{viewA_}); }, kNotAllowed},
        {"destroy another's objects", [&](RawPeer& p) { p.Send(MsgDestroyPlayerObjects{A}); }, kNotAllowed},
        {"transfer another's object", [&](RawPeer& p) { p.Send(MsgTransferOwnership{viewA_, B}); }, kNotAllowed},
    };
    RawPeer raw = JoinRaw("rawb");  // a fourth member, not the master
    const auto R = std::get<MsgRoomJoined>(raw.received[1]).actor;
    for (auto& c : cases) {
        // The raw peer is a plain member; refer to itself where the case means "own".
        if (std::string(c.what) == "own player property") {
            raw.Send(MsgSetPlayerProps{R, {{"PlayerScore", Value(std::int32_t{5})}}});
        } else {
            c.send(raw);
        }
        raw.received.clear();
        c_->events.clear();
        Pump(raw, 0.1);
        const auto errors = raw.Of<MsgError>();
        if (c.code == 0) {
            EXPECT_TRUE(errors.empty()) << c.what << ": " << (errors.empty() ? "" : errors[0].message);
        } else {
            if (errors.size() != 1) {
                ADD_FAILURE() << c.what << ": " << errors.size() << " errors";  // and on to the next case
                continue;
            }
            EXPECT_EQ(errors[0].code, c.code) << c.what << ": " << errors[0].message;
            // Nobody else heard of it.
            for (const auto& e : c_->events) {
                EXPECT_TRUE(e.kind != K::RoomProps && e.kind != K::PlayerProps && e.kind != K::Rpc &&
                            e.kind != K::ObjectDestroyed && e.kind != K::OwnerChanged && e.kind != K::ObjectCreated &&
                            e.kind != K::RoomOption)
                    << c.what << " reached another member";
            }
        }
        EXPECT_FALSE(raw.disconnected) << c.what;
    }
    EXPECT_EQ(c_->client->room()->players.at(A).properties.count("PlayerScore"), 0u);
    EXPECT_EQ(c_->client->room()->properties.count("GameState"), 0u);
    EXPECT_EQ(c_->client->room()->objects.count(viewA_), 1u);
    EXPECT_TRUE(c_->client->room()->options.isOpen);
    // The master may do what b may not.
    (*a_)->SetPlayerProperties(B, {{"NextPlayerTeam", Value(std::int32_t{0})}});
    (*a_)->SetRoomProperties({{"GameState", Value(std::int32_t{2})}});
    h_.Run(0.1);
    EXPECT_EQ(b_->client->room()->players.at(B).properties.at("NextPlayerTeam"), Value(std::int32_t{0}));
    EXPECT_EQ(c_->client->room()->players.at(B).properties.at("NextPlayerTeam"), Value(std::int32_t{0}));
    EXPECT_TRUE(a_->Of(K::Error).empty());
}

TEST_F(SafetyTest, MalformedPacketsCutTheSenderOffAndTheServerGoesOn) {
    const Bytes garbage[] = {
        {},
        {0xFF, 1, 2, 3},
        Encode(MsgRpcRelay{1001, 0, 1, {}}),  // a server message
        Bytes(Encode(MsgSetRoomProps{{{"k", Value(1.f)}}}).size() - 1, 9),  // truncated rubbish
        [] { Bytes b = Encode(MsgSetRoomProps{{{"k", Value(1.f)}}}); b[1] = 0xFF; b[2] = 0xFF; return b; }(),
    };
    for (const auto& g : garbage) {
        RawPeer p = JoinRaw("m");
        p.SendBytes(g);
        Pump(p, 0.2);
        EXPECT_TRUE(p.disconnected) << g.size();
    }
    EXPECT_TRUE(LogHas("cut off: malformed message"));
    EXPECT_TRUE(LogHas("cut off: client sent a server message RpcRelay"));
    // A reliable message on the unreliable channel, and a message before the handshake.
    RawPeer wrong = JoinRaw("w");
    wrong.SendBytes(Encode(MsgSetRoomProps{{{"k", Value(1.f)}}}), Channel::Unreliable);
    Pump(wrong, 0.2);
    EXPECT_TRUE(wrong.disconnected);
    RawPeer early;
    early.transport = h_.network.Connect();
    Pump(early, 0.05);
    early.Send(MsgJoinLobby{});
    Pump(early, 0.1);
    EXPECT_TRUE(early.disconnected);
    EXPECT_TRUE(LogHas("before the handshake"));
    // Everyone else carries on.
    (*b_)->SetPlayerProperties(b_->actor(), {{"PlayerScore", Value(std::int32_t{1})}});
    h_.Run(0.1);
    EXPECT_TRUE(c_->Has(K::PlayerProps));
}

TEST_F(SafetyTest, AClientOverItsRateLimitIsCutOffWithTheReasonLogged) {
    RawPeer flood = JoinRaw("f");
    for (int i = 0; i < 1000; ++i) flood.Send(MsgPing{static_cast<std::uint32_t>(i)});
    Pump(flood, 0.2);
    EXPECT_TRUE(flood.disconnected);
    EXPECT_TRUE(LogHas("(user f) cut off: message rate limit exceeded"));
    RawPeer streamer = JoinRaw("s");
    for (int i = 0; i < 500; ++i) {
        streamer.Send(MsgTransformUpdate{{TransformEntry{1, 0, {}, {1, 0, 0, 0}, {}, {1, 0, 0, 0}}}});
    }
    Pump(streamer, 0.2);
    EXPECT_TRUE(streamer.disconnected);
    EXPECT_TRUE(LogHas("cut off: transform rate limit exceeded"));
    // The flooder's place is kept as any dropped player's would be (time-to-live 0 here: gone).
    EXPECT_FALSE(c_->Of(K::PlayerLeft).empty());
}

TEST_F(SafetyTest, TheFullRoomListIsSentAtMostTwiceASecond) {
    RawPeer p;
    p.transport = h_.network.Connect();
    Pump(p, 0.05);
    p.Send(MsgHello{ProtocolHash(), h_.rpcs.Hash(), "test-1", "l", "good-l", "l"});
    Pump(p, 0.05);
    p.Send(MsgJoinLobby{});
    p.Send(MsgLeaveLobby{});
    p.Send(MsgJoinLobby{});
    Pump(p, 0.1);
    EXPECT_EQ(p.Of<MsgLobbyJoined>().size(), 1u);
    ASSERT_EQ(p.Of<MsgError>().size(), 1u);
    EXPECT_EQ(p.Of<MsgError>()[0].code, kLimitsExceeded);
    Pump(p, 0.5);
    p.Send(MsgLeaveLobby{});
    p.Send(MsgJoinLobby{});
    Pump(p, 0.1);
    EXPECT_EQ(p.Of<MsgLobbyJoined>().size(), 2u);
    EXPECT_GE(p.Of<MsgRoomList>().size(), 2u);
}

TEST_F(SafetyTest, AConnectionThatNeverSaysHelloIsDropped) {
    RawPeer silent;
    silent.transport = h_.network.Connect();
    Pump(silent, 11.0);
    EXPECT_TRUE(silent.disconnected);
}

}  // namespace
}  // namespace mimicry::net::test
