// Each limit of the room server, reached on purpose: switching any one of them off must fail
// a case here. The limits are set small through the server's options so a case needs only a
// few messages.
#include <functional>

#include "harness.h"
#include "platform/log.h"

namespace mimicry::net::test {
namespace {

using K = ClientEvent::Kind;

class Safeguards : public ::testing::Test {
protected:
    void SetUp() override {
        previousSink_ = SetProcessLogSink([this](LogLevel, std::string_view, std::string_view line) { log_.emplace_back(line); });
    }
    void TearDown() override { SetProcessLogSink(previousSink_); }

    void Start(std::function<void(ServerOptions&)> tweak) { h_ = std::make_unique<NetHarness>(7, std::move(tweak)); }

    RawPeer Connect() {
        RawPeer p;
        p.transport = h_->network.Connect();
        Pump({&p}, 0.05);
        return p;
    }
    RawPeer Hello(const std::string& user) {
        RawPeer p = Connect();
        p.Send(MsgHello{ProtocolHash(), h_->rpcs.Hash(), "test-1", user, "good-" + user, user});
        Pump({&p}, 0.05);
        return p;
    }
    void Pump(std::vector<RawPeer*> peers, double seconds) {
        const double end = h_->now + seconds;
        while (h_->now < end) {
            h_->Step();
            for (RawPeer* p : peers) p->Pump(h_->now);
        }
    }
    int LogCount(std::string_view text) const {
        int n = 0;
        for (const auto& l : log_) n += l.find(text) != std::string::npos;
        return n;
    }

    std::unique_ptr<NetHarness> h_;
    std::vector<std::string> log_;
    LogSinkFn previousSink_;
};

TEST_F(Safeguards, AClientOverTheByteRateIsCutOffWithinItsMessageRate) {
    Start([](ServerOptions& o) {
        o.bytesPerSecond = 100;
        o.bytesBurst = 300;
    });
    RawPeer p = Hello("big");
    // Ten long nicknames: far under the message rate, far over the bytes.
    for (int i = 0; i < 10; ++i) p.Send(MsgSetNickname{std::string(32, char('a' + i))});
    Pump({&p}, 0.2);
    EXPECT_TRUE(p.disconnected);
    EXPECT_EQ(LogCount("cut off: byte rate limit exceeded"), 1);
}

TEST_F(Safeguards, ASecondHelloOnOneConnectionIsCutOff) {
    Start({});
    RawPeer p = Hello("twice");
    ASSERT_EQ(p.Of<MsgWelcome>().size(), 1u);
    p.Send(MsgHello{ProtocolHash(), h_->rpcs.Hash(), "test-1", "other", "good-other", "other"});
    Pump({&p}, 0.1);
    EXPECT_TRUE(p.disconnected);
    EXPECT_EQ(LogCount("cut off: second handshake"), 1);
}

TEST_F(Safeguards, ANewLoginOfTheSameUserReplacesTheOldSessionAndItsPlaceInTheRoom) {
    Start({});
    TestClient& a = h_->Add("a");
    TestClient& b = h_->Add("b");
    h_->Room("r", {&a, &b});
    const std::int32_t oldActor = b.actor();
    RawPeer again = Hello("b");  // b again, from another connection
    Pump({&again}, 0.2);
    ASSERT_EQ(again.Of<MsgWelcome>().size(), 1u);
    EXPECT_EQ(b->state(), ClientState::Disconnected);
    EXPECT_EQ(h_->server->SessionCount(), 2u);
    // The room hears that the old connection's player dropped out.
    bool left = false;
    for (const auto& e : a.Of(K::PlayerLeft)) left |= e.player.actor == oldActor;
    EXPECT_TRUE(left);
}

TEST_F(Safeguards, HandshakesOfAnotherProtocolOrCallTableAreRefusedWithTheReason) {
    Start({});
    struct Case {
        const char* what;
        std::uint32_t protocol, rpcs;
        const char* says;
        bool olderLayout = false;  // a Hello of the build before the session key: no proof field
    };
    const Case cases[] = {
        {"another protocol", ProtocolHash() + 1, h_->rpcs.Hash(), "protocol mismatch"},
        {"another call table", ProtocolHash(), h_->rpcs.Hash() + 1, "remote procedure table mismatch"},
        {"an older build's Hello", ProtocolHash() + 1, h_->rpcs.Hash(), "protocol mismatch", true},
    };
    for (const Case& c : cases) {
        RawPeer p = Connect();
        Bytes hello = Encode(MsgHello{c.protocol, c.rpcs, "test-1", "u", "good-u", "u"});
        if (c.olderLayout) hello.resize(hello.size() - 2);  // the empty proof's length
        p.SendBytes(hello);
        Pump({&p}, 0.1);
        const auto refused = p.Of<MsgRefused>();
        EXPECT_TRUE(p.disconnected) << c.what;
        EXPECT_TRUE(p.Of<MsgWelcome>().empty()) << c.what;
        if (refused.size() != 1) {
            ADD_FAILURE() << c.what << ": " << refused.size() << " refusals";
            continue;
        }
        EXPECT_EQ(refused[0].code, kProtocolMismatch) << c.what;
        EXPECT_NE(refused[0].message.find(c.says), std::string::npos) << c.what << ": " << refused[0].message;
        EXPECT_NE(refused[0].message.find("update the game"), std::string::npos) << c.what;
    }
}

TEST_F(Safeguards, TheSessionTableIsCapped) {
    Start([](ServerOptions& o) { o.maxSessions = 2; });
    RawPeer a = Hello("a"), b = Hello("b");
    RawPeer c = Connect();
    Pump({&a, &b, &c}, 0.1);
    ASSERT_EQ(c.Of<MsgRefused>().size(), 1u);
    EXPECT_EQ(c.Of<MsgRefused>()[0].code, kServerFull);
    EXPECT_TRUE(c.disconnected);
    EXPECT_FALSE(a.disconnected || b.disconnected);
}

// Refusals a member gets as a join failure or an error, and that leave everyone else as they were.
TEST_F(Safeguards, RoomsNamesPropertiesAndObjectsStayWithinTheirLimits) {
    Start([](ServerOptions& o) {
        o.maxRooms = 1;
        o.maxRoomProperties = 2;
        o.maxPlayerProperties = 2;
    });
    TestClient& a = h_->Add("a");
    TestClient& b = h_->Add("b");
    h_->Room("r", {&a});
    const Value one(std::int32_t{1});
    struct Case {
        const char* what;
        std::function<void()> send;  // by b, or by a where the case is the master's
        K kind;
        std::int32_t code;
    };
    const Case cases[] = {
        {"a second room past the cap", [&] { b->CreateRoom("s", h_->Options()); }, K::JoinFailed, kServerFull},
        {"a room name with a control character", [&] { b->CreateRoom("bad\nname", h_->Options()); }, K::JoinFailed,
         kInvalidRequest},
        {"a third room property", [&] { a->SetRoomProperties({{"A", one}, {"B", one}, {"C", one}}); }, K::Error,
         kLimitsExceeded},
        {"a third player property", [&] { a->SetPlayerProperties(a.actor(), {{"A", one}, {"B", one}, {"C", one}}); },
         K::Error, kLimitsExceeded},
    };
    for (const Case& c : cases) {
        a.events.clear();
        b.events.clear();
        c.send();
        h_->Run(0.1);
        const auto got = (c.kind == K::JoinFailed ? b : a).Of(c.kind);
        if (got.size() != 1) {
            ADD_FAILURE() << c.what << ": " << got.size() << " answers";
            continue;
        }
        EXPECT_EQ(got[0].code, c.code) << c.what << ": " << got[0].message;
    }
    EXPECT_EQ(h_->server->RoomCount(), 1u);
    EXPECT_TRUE(a->room()->properties.empty());
}

TEST_F(Safeguards, TheObjectCountOfARoomIsCapped) {
    // Each player's own share is capped too (64 by default); lifted here to reach the room's cap.
    Start([](ServerOptions& o) { o.maxObjectsPerMember = kMaxObjectsPerRoom; });
    TestClient& a = h_->Add("a");
    TestClient& b = h_->Add("b");
    h_->Room("r", {&a, &b});
    // A player's view ids run out at 999, so two players fill the room past its cap.
    const int each = 600;
    for (int i = 0; i < each; ++i) {
        for (TestClient* c : {&a, &b}) (*c)->Instantiate(ObjectInfo{(*c)->AllocateViewId(), 0, 0, "Player", {}, {1, 0, 0, 0}, {}, false});
        if (i % 50 == 0) h_->Run(0.6);  // stay under the message rate
    }
    h_->Run(0.5);
    std::size_t refused = 0;
    for (TestClient* c : {&a, &b}) {
        EXPECT_EQ((*c)->state(), ClientState::InRoom);  // refused, never cut off
        for (const auto& e : c->Of(K::Error)) refused += e.code == kLimitsExceeded;
    }
    EXPECT_EQ(refused, 2 * each - kMaxObjectsPerRoom);
    EXPECT_EQ(h_->server->stats().refused, 2 * each - kMaxObjectsPerRoom);
}

TEST_F(Safeguards, CutOffsLogAHundredLinesAMinuteHoweverManyThereAre) {
    Start({});
    for (int i = 0; i < 150; ++i) {
        RawPeer p = Connect();
        p.Send(MsgJoinLobby{});  // before the handshake
        Pump({&p}, 0.01);
    }
    EXPECT_EQ(h_->server->stats().cutOff, 150u);
    EXPECT_EQ(LogCount("cut off: "), 100);
}

}  // namespace
}  // namespace mimicry::net::test
