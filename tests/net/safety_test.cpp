// The server never trusts a client: refused writes and calls (and nothing changes for anyone
// else), malformed packets, floods and rate limits.
#include <functional>

#include "harness.h"
#include "platform/log.h"

namespace mimicry::net::test {
namespace {

using K = ClientEvent::Kind;

// The fixture puts three ordinary clients in room "r" and captures the process log. Tests add a
// RawPeer, which sends whatever message or bytes it is given, and then look at both ends: what the
// server answered the raw peer and what c_, a bystander, saw in its events and its copy of the
// room.
class SafetyTest : public ::testing::Test {
protected:
    // The sink goes in before the first client is added, so log_ also holds the lines from
    // connecting and joining. A test that counts lines has to clear log_ first.
    void SetUp() override {
        previousSink_ = SetProcessLogSink([this](LogLevel, std::string_view, std::string_view line) { log_.emplace_back(line); });
        a_ = &h_.Add("a");  // master
        b_ = &h_.Add("b");
        c_ = &h_.Add("c");
        h_.Room("r", {a_, b_, c_});
        viewA_ = (*a_)->AllocateViewId();
        (*a_)->Instantiate(ObjectInfo{viewA_, 0, 0, "Player", {}, {1, 0, 0, 0}, {}, false});
        // Gives the new object time to reach b and c, so that a test starts with viewA_ already in
        // every client's copy of the room.
        h_.Run(0.1);
    }
    // The sink's lambda holds `this`, so it has to be taken out before the fixture is destroyed.
    // Members go in reverse order, log_ before h_, and a line logged while the harness shuts down
    // would otherwise be written to a destroyed vector.
    void TearDown() override { SetProcessLogSink(previousSink_); }

    // A raw member of room "r" as user `user`.
    RawPeer JoinRaw(const std::string& user) {
        RawPeer p;
        p.transport = h_.network.Connect();
        Pump(p, 0.05);
        // The four strings are the version, the user, the login token and the nickname. The token
        // is "good-" plus the user, so JoinRaw("f") sends "good-f". Both hashes are those of the
        // harness, which leaves no reason to refuse the login.
        p.Send(MsgHello{ProtocolHash(), h_.rpcs.Hash(), "test-1", user, "good-" + user, user});
        Pump(p, 0.05);
        p.Send(MsgJoinRoom{"r", 0, {}});
        Pump(p, 0.1);
        // EXPECT and not ASSERT, because an ASSERT macro returns without a value and does not
        // compile in a function that returns a RawPeer. The message stays in p.received, where
        // callers read the actor number from it.
        EXPECT_EQ(p.Of<MsgRoomJoined>().size(), 1u);
        return p;
    }
    // Steps the harness and the raw peer together until `seconds` of harness time have gone by. A
    // raw peer's incoming messages are handled here and not by h_.Run, so a test that waits for an
    // answer to one has to wait with this. The last step may go slightly past the end.
    void Pump(RawPeer& p, double seconds) {
        const double end = h_.now + seconds;
        while (h_.now < end) {
            h_.Step();
            p.Pump(h_.now);
        }
    }
    // Searches everything captured since SetUp or the last clear, not just the latest lines. A
    // text that an earlier step could also have logged therefore proves nothing about the step
    // before the call.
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
    // The lambdas below capture these and `zero` by reference, so they have to stay alive until
    // the loop over the cases is done.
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
    // The actor number is copied out here because the loop clears raw.received, and the join
    // answer with it.
    const auto R = raw.Of<MsgRoomJoined>().at(0).actor;
    for (auto& c : cases) {
        // The raw peer is a plain member; refer to itself where the case means "own".
        if (std::string(c.what) == "own player property") {
            // The lambda in the table writes to B, which for this sender is somebody else's player
            // and would be refused. The same write is sent with the raw peer's own actor R
            // instead.
            raw.Send(MsgSetPlayerProps{R, {{"PlayerScore", Value(std::int32_t{5})}}});
        } else {
            c.send(raw);
        }
        // Drops what the previous case left behind. Doing it after the send loses nothing, since
        // answers are taken in only by the Pump that follows.
        raw.received.clear();
        c_->events.clear();
        Pump(raw, 0.1);
        const auto errors = raw.Of<MsgError>();
        if (c.code == 0) {
            EXPECT_TRUE(errors.empty()) << c.what << ": " << (errors.empty() ? "" : errors[0].message);
        } else {
            // The check on the count comes first because errors[0] below would read past the end
            // of an empty list. Two errors for one request count as a failure too.
            if (errors.size() != 1) {
                ADD_FAILURE() << c.what << ": " << errors.size() << " errors";  // and on to the next case
                continue;
            }
            EXPECT_EQ(errors[0].code, c.code) << c.what << ": " << errors[0].message;
            // Nobody else heard of it.
            for (const auto& e : c_->events) {
                // The kinds listed are those the refused requests would have caused had they gone
                // through. Other events may still arrive at c without failing the case.
                EXPECT_TRUE(e.kind != K::RoomProps && e.kind != K::PlayerProps && e.kind != K::Rpc &&
                            e.kind != K::ObjectDestroyed && e.kind != K::OwnerChanged && e.kind != K::ObjectCreated &&
                            e.kind != K::RoomOption)
                    << c.what << " reached another member";
            }
        }
        // A refusal is an answer and not a punishment: the same connection has to last through the
        // whole table, unlike the malformed packets in the next test.
        EXPECT_FALSE(raw.disconnected) << c.what;
    }
    // The loop looked at events; these look at the state c ended up with. The refused score of 99
    // for A, both refused GameState writes, the refused destroys and the refused attempt to close
    // the room must have left no trace.
    EXPECT_EQ(c_->client->room()->players.at(A).properties.count("PlayerScore"), 0u);
    EXPECT_EQ(c_->client->room()->properties.count("GameState"), 0u);
    EXPECT_EQ(c_->client->room()->objects.count(viewA_), 1u);
    EXPECT_TRUE(c_->client->room()->options.isOpen);
    // The master may do what b may not.
    (*a_)->SetPlayerProperties(B, {{"NextPlayerTeam", Value(std::int32_t{0})}});
    (*a_)->SetRoomProperties({{"GameState", Value(std::int32_t{2})}});
    h_.Run(0.1);
    // Read from b's own copy as well as from c's, so the master's write has to arrive both at the
    // player it is about and at a bystander.
    EXPECT_EQ(b_->client->room()->players.at(B).properties.at("NextPlayerTeam"), Value(std::int32_t{0}));
    EXPECT_EQ(c_->client->room()->players.at(B).properties.at("NextPlayerTeam"), Value(std::int32_t{0}));
    // The events of a are not cleared in this test, so this covers the two writes above and
    // everything a did since it connected.
    EXPECT_TRUE(a_->Of(K::Error).empty());
}

TEST_F(SafetyTest, MalformedPacketsCutTheSenderOffAndTheServerGoesOn) {
    // In order: an empty packet, an unknown first byte, a well-formed message that only the server
    // may send, a run of 9s one byte shorter than a real message, and a real message with its
    // second and third bytes overwritten. The parentheses in Bytes(n, 9) matter, as braces would
    // make a two-byte packet.
    const Bytes garbage[] = {
        {},
        {0xFF, 1, 2, 3},
        Encode(MsgRpcRelay{1001, 0, 1, {}}),  // a server message
        Bytes(Encode(MsgSetRoomProps{{{"k", Value(1.f)}}}).size() - 1, 9),  // truncated rubbish
        [] { Bytes b = Encode(MsgSetRoomProps{{{"k", Value(1.f)}}}); b[1] = 0xFF; b[2] = 0xFF; return b; }(),
    };
    for (const auto& g : garbage) {
        // The same user comes back for each packet, and JoinRaw expects the join to succeed. So
        // being cut off ends the connection but does not bar the account from the room.
        RawPeer p = JoinRaw("m");
        p.SendBytes(g);
        Pump(p, 0.2);
        EXPECT_TRUE(p.disconnected) << g.size();
    }
    EXPECT_TRUE(LogHas("cut off: malformed message"));
    // Decoding this packet works, so it has its own reason in the log. The check keeps it from
    // being lumped together with the packets that cannot be read.
    EXPECT_TRUE(LogHas("cut off: client sent a server message RpcRelay"));
    // A reliable message on the unreliable channel, and a message before the handshake.
    RawPeer wrong = JoinRaw("w");
    // These bytes are accepted as a message on the default channel, so the channel alone is what
    // gets this peer cut off.
    wrong.SendBytes(Encode(MsgSetRoomProps{{{"k", Value(1.f)}}}), Channel::Unreliable);
    Pump(wrong, 0.2);
    EXPECT_TRUE(wrong.disconnected);
    // Connected by hand and not through JoinRaw, which would say hello first.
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
    // All the pings are queued before the harness takes a step, so the server meets them as one
    // burst.
    for (int i = 0; i < 1000; ++i) flood.Send(MsgPing{static_cast<std::uint32_t>(i)});
    Pump(flood, 0.2);
    EXPECT_TRUE(flood.disconnected);
    EXPECT_TRUE(LogHas("(user f) cut off: message rate limit exceeded"));
    RawPeer streamer = JoinRaw("s");
    // Transform updates have a limit of their own with its own log text. The separate peer and the
    // different reason checked below show that this limit was hit and not the message limit.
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
    // The second join came in the same burst as the first, well inside the half second, and got an
    // error in place of a list. p.received is not cleared in this test, so the counts here and
    // below are running totals.
    EXPECT_EQ(p.Of<MsgLobbyJoined>().size(), 1u);
    ASSERT_EQ(p.Of<MsgError>().size(), 1u);
    EXPECT_EQ(p.Of<MsgError>()[0].code, kLimitsExceeded);
    // Together with the 0.1 s already pumped this puts the next join about 0.6 s after the first
    // list, just past the half second. A shorter wait would have it refused again.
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
    // Long enough to outlast the server's wait for a hello. If that wait is ever raised to 11 s or
    // more, this has to grow with it.
    Pump(silent, 11.0);
    EXPECT_TRUE(silent.disconnected);
}

}  // namespace
}  // namespace mimicry::net::test

namespace mimicry::net::test {
namespace {

// Text that every other client would show or log: the server lets through only well-formed
// UTF-8, and names without control or direction characters.
TEST_F(SafetyTest, TextThatIsNotCleanNeverReachesAnotherClient) {
    struct Case {
        const char* what;
        std::string text;
        bool utf8;        // well-formed: may travel as data
        bool nicknameOk;  // and fit to show as a name
    };
    // The table holds three combinations: fit for both uses, fit as data only, and fit for
    // neither. The NUL case gives its length because a string built from the bare literal would
    // stop at "a". When adding cases, keep in mind that a \x escape swallows every hex digit after
    // it, so the text behind it must not start with one.
    const std::vector<Case> cases = {
        {"plain", "Hunter", true, true},
        {"accents and CJK", "Zo\xc3\xab \xe6\x9d\x8e", true, true},
        {"emoji with a joiner", "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x9a\x80", true, true},
        {"invalid byte", "bad\xff", false, false},
        {"overlong slash", "\xc0\xaf", false, false},
        {"surrogate half", "\xed\xa0\x80", false, false},
        {"truncated sequence", "\xe6\x9d", false, false},
        {"NUL", std::string("a\0b", 3), true, false},
        {"escape", "\x1b[31mred", true, false},
        {"newline", "two\nlines", true, false},
        {"C1 control", "\xc2\x85", true, false},
        {"right-to-left override", "\xe2\x80\xaetxt.exe", true, false},
        {"isolate", "\xe2\x81\xa6x", true, false},
    };
    const std::int32_t argsRpc = h_.rpcs.Find("RPCArgs")->id;
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets two users of its own, such as t0 for the login and t0m for the member. A
        // second login by the same user would close the first one's session and spoil the
        // disconnect checks.
        const std::string user = "t" + std::to_string(n++);
        // As a nickname at login.
        RawPeer hello;
        hello.transport = h_.network.Connect();
        Pump(hello, 0.05);
        hello.Send(MsgHello{ProtocolHash(), h_.rpcs.Hash(), "test-1", user, "good-" + user, c.text});
        Pump(hello, 0.05);
        EXPECT_EQ(hello.Of<MsgWelcome>().size(), c.nicknameOk ? 1u : 0u) << c.what;
        // At login an unfit nickname costs the connection. The same text sent later as a nickname
        // change, if it is valid UTF-8, is merely refused, and the member goes on to the next
        // step.
        EXPECT_EQ(hello.disconnected, !c.nicknameOk) << c.what;

        // As a nickname change, a room name and an RPC argument from a member.
        RawPeer member = JoinRaw(user + "m");
        c_->events.clear();
        // Text that is not UTF-8 skips this part because the first such message gets the member
        // cut off. The RPC below is the one message that tries it.
        if (c.utf8) {
            member.Send(MsgSetNickname{c.text});
            Pump(member, 0.1);
            EXPECT_EQ(c_->Of(K::Nickname).size(), c.nicknameOk ? 1u : 0u) << c.what;
            member.Send(MsgLeaveRoom{false});
            member.Send(MsgCreateRoom{c.text, h_.Options()});
            member.Send(MsgLeaveRoom{false});
            // The member has to be back in "r", since the RPC below is aimed at an object there
            // and c has to be in the same room to hear it.
            member.Send(MsgJoinRoom{"r", 0, {}});
            Pump(member, 0.1);
            // The total includes the join made by JoinRaw. A good name gives 3: that one, the
            // created room and the return to "r". A refused name gives 2, and the second leave
            // then comes from outside a room without harm to the connection.
            EXPECT_EQ(member.Of<MsgRoomJoined>().size(), c.nicknameOk ? 3u : 2u) << c.what << ": as a room name";
            c_->events.clear();
        }
        // The arguments have to match the declared types of RPCArgs, or the call would be refused
        // for that. The text is the fourth of seven, which is why args[3] is read back.
        member.Send(MsgRpcCall{viewA_, static_cast<std::uint16_t>(argsRpc),
                               {Value(std::int32_t{1}), Value(1.f), Value(true), Value(c.text), Value(glm::vec3(0.f)),
                                Value(glm::quat(1.f, 0.f, 0.f, 0.f)), Value(std::vector<std::int32_t>{})}});
        Pump(member, 0.1);
        // Text that is not UTF-8 is malformed input: its sender is cut off and no one hears it.
        // Valid text with control characters may travel as RPC data (the receiver escapes it
        // where it shows it).
        EXPECT_EQ(member.disconnected, !c.utf8) << c.what;
        EXPECT_EQ(c_->Of(K::Rpc).size(), c.utf8 ? 1u : 0u) << c.what;
        for (const auto& e : c_->Of(K::Rpc)) {
            ASSERT_EQ(e.args.size(), 7u);
            EXPECT_EQ(e.args[3].AsString(), c.text) << c.what;
        }
        member.Send(MsgLeaveRoom{false});
        Pump(member, 0.05);
    }
}

TEST_F(SafetyTest, RefusedLoginsAreEscapedAndShareTheLogBudget) {
    // Removes the lines logged while the fixture connected its own clients, so that the bound on
    // the number of lines counts refusals alone.
    log_.clear();
    for (int i = 0; i < 300; ++i) {
        RawPeer p;
        p.transport = h_.network.Connect();
        Pump(p, 0.01);
        p.Send(MsgHello{ProtocolHash(), h_.rpcs.Hash(), "bad\nERROR: forged", "u\n" + std::to_string(i), "t", "n"});
        Pump(p, 0.01);
    }
    for (const auto& line : log_) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_FALSE(line.starts_with("ERROR: ")) << line;
    }
    // 300 refusals against at most 101 lines leave at least 199 held back, which is the figure
    // checked against the server's own counter below. The 300 logins take about 6 s of harness
    // time, so they fit within one logging minute.
    EXPECT_LE(log_.size(), 101u);
    EXPECT_TRUE(LogHas("version bad\\x0aERROR: forged"));
    EXPECT_GE(h_.server->stats().logLinesHeld, 199u);
    EXPECT_EQ(h_.server->stats().refusedHellos, 300u);
    // Once the minute is over the held lines are counted in one line.
    Pump(*std::make_unique<RawPeer>(RawPeer{h_.network.Connect()}), 61.0 - std::fmod(h_.now, 60.0));
    // The budget runs by whole minutes of the harness clock. At now = 6, say, the wait is 61 - 6 =
    // 55 s, which ends one second into the next minute. The peer made for it is just there because
    // Pump needs one.
    EXPECT_TRUE(LogHas("more refused or cut-off clients were not logged"));
}

TEST_F(SafetyTest, OneAccountCannotSquatTheRoomTable) {
    RawPeer squatter = JoinRaw("sq");
    // JoinRaw leaves the peer in "r"; it has to step out before it can make rooms of its own.
    squatter.Send(MsgLeaveRoom{false});
    Pump(squatter, 0.05);
    std::vector<std::int32_t> codes;
    for (int i = 0; i < 6; ++i) {
        RoomOptions o = h_.Options();
        o.isVisible = false;
        o.emptyRoomTtlMs = 3600 * 1000;  // an hour, as a squatter would ask
        // A negative time is cut to the same 60000 as the hour above, so it cannot be used to ask
        // for no limit.
        o.playerTtlMs = -1;
        squatter.Send(MsgCreateRoom{"squat" + std::to_string(i), o});
        squatter.received.clear();
        Pump(squatter, 0.05);
        if (const auto joined = squatter.Of<MsgRoomJoined>(); !joined.empty()) {
            EXPECT_EQ(joined[0].options.emptyRoomTtlMs, 60000) << "asked-for keeping time cut to the bound";
            EXPECT_EQ(joined[0].options.playerTtlMs, 60000);
            // 0 stands for a room that was made, and a failure adds its code. Comparing the whole
            // list at the end shows exactly which attempt was the first to be refused.
            codes.push_back(0);
            squatter.Send(MsgLeaveRoom{true});
            Pump(squatter, 0.05);
        } else {
            ASSERT_EQ(squatter.Of<MsgJoinFailed>().size(), 1u);
            codes.push_back(squatter.Of<MsgJoinFailed>()[0].code);
        }
    }
    // The first four rooms are empty by now but still kept for their 60 s, so they count against
    // the account. The whole loop takes well under a second, and none of them can have run out.
    EXPECT_EQ(codes, (std::vector<std::int32_t>{0, 0, 0, 0, kLimitsExceeded, kLimitsExceeded}))
        << "four open rooms per account";
    // The empty rooms close within the bound, and the account may make rooms again.
    Pump(squatter, 61.0);
    squatter.received.clear();
    squatter.Send(MsgCreateRoom{"later", h_.Options()});
    Pump(squatter, 0.05);
    EXPECT_EQ(squatter.Of<MsgRoomJoined>().size(), 1u);
}

TEST(RoomTable, AFullTableMakesPlaceByClosingTheRoomEmptyTheLongest) {
    NetHarness h(7, [](ServerOptions& o) { o.maxRooms = 3; });
    std::vector<TestClient*> makers;
    for (int i = 0; i < 3; ++i) {
        TestClient& c = h.Add("maker" + std::to_string(i));
        RoomOptions o = h.Options();
        // Without a keeping time well above the three seconds this setup takes, the rooms could
        // close by themselves and the table would not be full when "fresh" is asked for.
        o.emptyRoomTtlMs = 60000;
        ASSERT_TRUE(c->CreateRoom("left" + std::to_string(i), o));
        ASSERT_TRUE(h.RunUntil([&] { return c->InRoom(); }));
        c->LeaveRoom();
        h.Run(1.0);  // left0 has been empty longest
    }
    TestClient& late = h.Add("late");
    ASSERT_TRUE(late->CreateRoom("fresh", h.Options()));
    EXPECT_TRUE(h.RunUntil([&] { return late->InRoom(); }));
    // Still three: one room was closed and one was made, so the limit held.
    EXPECT_EQ(h.server->RoomCount(), 3u);
    TestClient& probe = h.Add("probe");
    ASSERT_TRUE(probe->JoinRoom("left0"));
    ASSERT_TRUE(h.RunUntil([&] { return probe.Has(K::JoinFailed); }));
    EXPECT_EQ(probe.Of(K::JoinFailed)[0].code, kRoomDoesNotExist);
    ASSERT_TRUE(probe->JoinRoom("left1"));
    EXPECT_TRUE(h.RunUntil([&] { return probe->InRoom(); })) << "only the longest-empty room was closed";
}

TEST_F(SafetyTest, AMemberCannotMakeTheRoomImpossibleToJoin) {
    // Forty objects, each with the longest template name and as much instantiation data as the
    // message allows: more than one message's worth, well within the room's bound.
    RawPeer stuffer = JoinRaw("stuff");
    const auto S = stuffer.Of<MsgRoomJoined>().at(0).actor;
    // Eight strings of the greatest permitted length. With forty objects that comes to 320 such
    // strings, all of which a later joiner has to be sent.
    const ValueList data(8, Value(std::string(kMaxStringValue, 'x')));
    const std::string name(128, 'T');
    int refused = 0;
    for (int i = 1; i <= 40; ++i) {
        stuffer.received.clear();
        stuffer.Send(MsgInstantiate{ObjectInfo{S * 1000 + i, 0, 0, name, {}, {1, 0, 0, 0}, data, false}});
        Pump(stuffer, 0.02);
        // Counts one kind of refusal. An object turned away for another reason would show up in
        // the object count at the end instead.
        for (const auto& e : stuffer.Of<MsgError>()) refused += e.code == kLimitsExceeded ? 1 : 0;
    }
    EXPECT_EQ(refused, 0);
    EXPECT_FALSE(stuffer.disconnected);
    // Large player properties on top.
    for (int half = 0; half < 2; ++half) {
        Properties big;
        // The first message sets K0 to K29 and the second K30 to K59, as half * 30 + i gives.
        for (int i = 0; i < 30; ++i) big["K" + std::to_string(half * 30 + i)] = Value(std::string(kMaxStringValue, 'p'));
        stuffer.Send(MsgSetPlayerProps{S, big});
    }
    Pump(stuffer, 0.1);
    EXPECT_FALSE(stuffer.disconnected);
    // Whoever comes next still gets in, and sees all of it.
    TestClient& late = h_.Add("late");
    ASSERT_TRUE(late->JoinRoom("r"));
    ASSERT_TRUE(h_.RunUntil([&] { return late->InRoom(); }));
    // The forty objects above plus the one a made in SetUp. The 60 properties below also show that
    // the second message added to the first and did not replace it.
    EXPECT_EQ(late->room()->objects.size(), 40u + 1);
    EXPECT_EQ(late->room()->players.at(S).properties.size(), 60u);
}

TEST(RoomObjects, TemplatesAreTheDeclaredOnesAndEachMemberHasABoundedShare) {
    NetHarness h(7, [](ServerOptions& o) {
        o.templates = {"Player", "Items/Props/Barrel"};
        o.maxObjectsPerMember = 3;
    });
    TestClient& a = h.Add("a");
    TestClient& b = h.Add("b");
    h.Room("r", {&a, &b});
    // Asks for one object and returns 0 or the code of the first error. The events are cleared on
    // each call, so an earlier refusal cannot be taken for the answer to this one.
    const auto make = [&](const std::string& name) {
        a.events.clear();
        a->Instantiate(ObjectInfo{a->AllocateViewId(), 0, 0, name, {}, {1, 0, 0, 0}, {}, false});
        h.Run(0.05);
        return a.Of(K::Error).empty() ? 0 : a.Of(K::Error)[0].code;
    };
    EXPECT_EQ(make("Player"), 0);
    EXPECT_EQ(make("Items/Props/Barrel"), 0);
    EXPECT_EQ(make("NoSuchThing"), kInvalidRequest);
    // The refused template did not use up any of the share: this is the third object and still
    // fits, while the next one would be the fourth and is over the bound of 3.
    EXPECT_EQ(make("Items/Props/Barrel"), 0);
    EXPECT_EQ(make("Player"), kLimitsExceeded);
    EXPECT_EQ(b->room()->objects.size(), 3u);
}

TEST(RoomMaster, AReplacedSessionComesBackAsAPlainMember) {
    NetHarness h;
    TestClient& a = h.Add("a");
    TestClient& b = h.Add("b");
    // The 5 s keep a's place in the room after its session is closed. Without it there would be
    // nothing for the copy to rejoin.
    h.Room("r", {&a, &b}, /*ttlMs=*/5000);
    ASSERT_TRUE(a->IsMaster());
    // A copy of a's token logs in from elsewhere: a's session is closed, the role passes to b.
    TestClient& copy = h.Add("a");
    ASSERT_TRUE(h.RunUntil([&] { return b->IsMaster(); }));
    ASSERT_TRUE(copy->JoinRoom("r", JoinMode::Rejoin));
    ASSERT_TRUE(h.RunUntil([&] { return copy->InRoom(); }));
    // Gives a late change of master time to arrive. Checking straight after the join could pass
    // even if the role were handed back a moment later.
    h.Run(0.2);
    EXPECT_TRUE(b->IsMaster());
    EXPECT_FALSE(copy->IsMaster());
    EXPECT_EQ(copy->room()->master, b.actor());
}

}  // namespace
}  // namespace mimicry::net::test
