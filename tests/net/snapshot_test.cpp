// The join snapshot of a room larger than one message: cut into parts by the server, put
// together by the client, entered at once; members that try to grow it without bound, or to
// make the server send it over and over, are refused.
#include <functional>

#include "harness.h"
#include "net/session_key.h"
#include "platform/log.h"

namespace mimicry::net::test {
namespace {

using K = ClientEvent::Kind;

std::string Text(char c, std::size_t n = kMaxStringValue) { return std::string(n, c); }

ObjectInfo BigObject(std::int32_t viewId, const std::string& templateName = "Player") {
    return ObjectInfo{viewId, 0, 0, templateName, {1, 2, 3}, {1, 0, 0, 0}, ValueList(8, Value(Text('d'))), false};
}

// Player or room properties, each at the longest string a value may hold.
Properties BigProperties(const std::string& prefix, int count) {
    Properties p;
    for (int i = 0; i < count; ++i) p[prefix + std::to_string(i)] = Value(Text(static_cast<char>('a' + i % 26)));
    return p;
}

TEST(SnapshotParts, EachPartFitsOneMessageAndTogetherTheyHoldTheWholeRoom) {
    struct Case {
        const char* what;
        int roomProps, players, playerProps, objects;
        bool bigObjects;
        bool oneMessage;
    };
    const Case cases[] = {
        {"a small room", 3, 2, 2, 5, false, true},
        {"large objects", 0, 1, 0, 300, true, false},
        {"every player with large properties", 0, 32, 64, 0, false, false},
        {"large room properties and many objects", 200, 12, 10, 900, true, false},
        {"more object records than one message may count", 0, 2, 0, 2000, false, false},
    };
    for (const Case& c : cases) {
        MsgRoomJoined whole;
        whole.name = "room";
        whole.options.lobbyProperties = {"GameStarted", "CurrentMapIndex"};
        whole.actor = 1;
        whole.master = 1;
        whole.properties = BigProperties("R", c.roomProps);
        for (int i = 1; i <= c.players; ++i) {
            whole.players.push_back(PlayerInfo{i, "nick" + std::to_string(i), "user" + std::to_string(i), true,
                                               BigProperties("P", c.playerProps)});
        }
        for (int i = 0; i < c.objects; ++i) {
            whole.objects.push_back(c.bigObjects ? BigObject(1001 + i) : ObjectInfo{i + 1, 0, 0, "", {}, {1, 0, 0, 0}, {}, false});
        }
        // The sizes budgets are counted in are the sizes the encoder writes.
        for (const auto& o : whole.objects) EXPECT_EQ(WireSize(o), Encode(MsgObjectCreated{o}).size() - 1) << c.what;
        for (const auto& p : whole.players) EXPECT_EQ(WireSize(p), Encode(MsgPlayerEntered{p}).size() - 1) << c.what;

        SnapshotMessages split = SplitSnapshot(whole);
        EXPECT_EQ(split.parts.empty(), c.oneMessage) << c.what;
        EXPECT_EQ(split.joined.parts, split.parts.size()) << c.what;
        Properties properties;
        std::size_t players = 0, objects = 0;
        const auto take = [&](const Bytes& bytes, auto* kind) {
            EXPECT_LE(bytes.size(), kMaxMessageBytes) << c.what;
            DecodeResult d = Decode(bytes);
            ASSERT_TRUE(d.ok()) << c.what << ": " << d.error;
            const auto& m = std::get<std::remove_pointer_t<decltype(kind)>>(d.message);
            for (const auto& [k, v] : m.properties) properties.insert_or_assign(k, v);
            players += m.players.size();
            objects += m.objects.size();
        };
        for (const auto& part : split.parts) take(Encode(part), static_cast<MsgRoomSnapshot*>(nullptr));
        take(Encode(split.joined), static_cast<MsgRoomJoined*>(nullptr));
        EXPECT_EQ(properties, whole.properties) << c.what;
        EXPECT_EQ(players, whole.players.size()) << c.what;
        EXPECT_EQ(objects, whole.objects.size()) << c.what;
        EXPECT_EQ(split.joined.name, "room") << c.what;
    }
}

// Rooms made large on purpose by their members, over a lossy, jittery link.
class LargeRoom : public ::testing::Test {
protected:
    void SetUp() override {
        previousSink_ = SetProcessLogSink([this](LogLevel, std::string_view, std::string_view line) { log_.emplace_back(line); });
        // 1 MB/s: a snapshot of a few hundred kilobytes is a fifth of a second on the line.
        h_.network.SetConditions({0.03, 0.04, 0.3, 0.3, 1.0e6});
    }
    void TearDown() override { SetProcessLogSink(previousSink_); }

    // `members` clients in room "r", each with `objects` large objects and large player
    // properties; the master also writes large room properties. Several messages' worth.
    void Fill(int members, int objects) {
        std::vector<TestClient*> all;
        for (int i = 0; i < members; ++i) all.push_back(&h_.Add("m" + std::to_string(i)));
        h_.Room("r", all);
        (*all[0])->SetRoomProperties(BigProperties("Room", 32));
        for (TestClient* c : all) {
            (*c)->SetPlayerProperties(c->actor(), BigProperties("Mine", 32));
            for (int i = 0; i < objects; ++i) (*c)->Instantiate(BigObject((*c)->AllocateViewId()));
        }
        h_.Run(1.0);
        members_ = all;
    }

    NetHarness h_;
    std::vector<TestClient*> members_;
    std::vector<std::string> log_;
    LogSinkFn previousSink_;
};

TEST_F(LargeRoom, ALateJoinerSeesEverythingAndEntersOnceWithTheRoomComplete) {
    Fill(4, 20);  // about 210 KB
    TestClient& late = h_.Add("late");
    ASSERT_TRUE(late->JoinRoom("r"));
    // The room goes on while the snapshot travels: every step the master counts up.
    int count = 0;
    std::size_t seenAtJoin = 0, playersAtJoin = 0;
    bool joinedComplete = false;
    for (int i = 0; i < 400 && !late->InRoom(); ++i) {
        (*members_[0])->SetRoomProperties({{"Count", Value(std::int32_t{++count})}});
        h_.Step();
    }
    ASSERT_TRUE(late->InRoom());
    const RoomState& room = *late->room();
    seenAtJoin = room.objects.size();
    playersAtJoin = room.players.size();
    joinedComplete = room.properties.count("Room31") == 1;
    for (int i = 0; i < 20; ++i) {
        (*members_[0])->SetRoomProperties({{"Count", Value(std::int32_t{++count})}});
        h_.Step();
    }
    h_.Run(1.0);
    EXPECT_EQ(seenAtJoin, 4u * 20);
    EXPECT_EQ(playersAtJoin, 5u);
    EXPECT_TRUE(joinedComplete);
    EXPECT_GT(late->bytesReceived(), 3 * kMaxMessageBytes);
    // One JoinedRoom, before any other event of the room; the count then goes up one by one to
    // where the members are.
    ASSERT_EQ(late.Of(K::JoinedRoom).size(), 1u);
    bool joined = false;
    std::int32_t last = -1;
    for (const auto& e : late.events) {
        if (e.kind == K::JoinedRoom) joined = true;
        if (e.kind != K::RoomProps) continue;
        EXPECT_TRUE(joined) << "a room event before the room was entered";
        const std::int32_t v = e.changes.at("Count").AsInt();
        if (last >= 0) EXPECT_EQ(v, last + 1);
        last = v;
    }
    EXPECT_EQ(late->room()->properties.at("Count"), Value(std::int32_t{count}));
    EXPECT_EQ(late->room()->properties, (*members_[1])->room()->properties);
    for (const auto& [actor, p] : (*members_[1])->room()->players) {
        if (late->room()->players.count(actor) == 0) {
            ADD_FAILURE() << "player " << actor << " missing";
            continue;
        }
        EXPECT_EQ(late->room()->players.at(actor).properties, p.properties) << actor;
    }
    EXPECT_EQ(late->room()->objects.at(members_[2]->actor() * 1000 + 7).data, BigObject(0).data);
}

TEST_F(LargeRoom, AJoinerThatDropsMidSnapshotLeavesNothingHalfMade) {
    Fill(3, 30);
    TestClient& late = h_.Add("late");
    const std::uint64_t before = late->bytesReceived();
    ASSERT_TRUE(late->JoinRoom("r"));
    // Cut the line once part of the snapshot has arrived, before the rest.
    bool midway = false;
    for (int i = 0; i < 400 && !late->InRoom() && !midway; ++i) {
        h_.Step();
        midway = late->bytesReceived() > before + kMaxMessageBytes && !late->InRoom();
    }
    ASSERT_TRUE(midway) << "the whole snapshot came in one step";
    h_.network.Sever(late.peer);
    ASSERT_TRUE(h_.RunUntil([&] { return late->state() == ClientState::Disconnected; }));
    h_.Run(0.5);
    EXPECT_FALSE(late.Has(K::JoinedRoom));
    EXPECT_EQ(late->room(), nullptr);
    // The members met the newcomer and saw it go again; the room is as it was.
    for (TestClient* m : members_) {
        EXPECT_EQ((*m)->room()->players.size(), 3u);
        const auto left = m->Of(K::PlayerLeft);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].player.actor, m->Of(K::PlayerEntered).back().player.actor);
        EXPECT_FALSE(left[0].player.active);
    }
    // It comes back on a new line and gets the whole room.
    late.events.clear();
    late->Connect();
    ASSERT_TRUE(h_.RunUntil([&] { return late->state() == ClientState::Connected; }));
    ASSERT_TRUE(late->JoinRoom("r"));
    ASSERT_TRUE(h_.RunUntil([&] { return late->InRoom(); }));
    EXPECT_EQ(late->room()->objects.size(), 3u * 30);
    EXPECT_EQ(late.Of(K::JoinedRoom).size(), 1u);
}

// Members doing what a modified client would to make the room expensive to join.
class HostileMember : public LargeRoom {
protected:
    void SetUp() override {
        LargeRoom::SetUp();
        h_.network.SetConditions({});
    }
};

TEST_F(HostileMember, NoOneGrowsTheSnapshotPastTheRoomsBoundAndTheRoomStaysJoinable) {
    // Three members at every limit: 64 objects each with the longest template name and the
    // most instantiation data, 64 player properties of the longest strings, and 128 such room
    // properties from the master. Together well past the bound.
    std::vector<TestClient*> all;
    for (int i = 0; i < 3; ++i) all.push_back(&h_.Add("h" + std::to_string(i)));
    h_.Room("r", all);
    const std::string longName(128, 'T');
    for (int i = 0; i < 4; ++i) (*all[0])->SetRoomProperties(BigProperties("Room" + std::to_string(i) + "_", 32));
    for (TestClient* c : all) {
        for (const char* half : {"MineA", "MineB"}) (*c)->SetPlayerProperties(c->actor(), BigProperties(half, 32));
        for (int i = 0; i < 64; ++i) (*c)->Instantiate(BigObject((*c)->AllocateViewId(), longName));
        h_.Run(0.3);
    }
    h_.Run(0.5);
    std::size_t refused = 0;
    for (TestClient* c : all) {
        EXPECT_EQ((*c)->state(), ClientState::InRoom);  // refused, never cut off
        for (const auto& e : c->Of(K::Error)) {
            EXPECT_EQ(e.code, kLimitsExceeded) << e.message;
            EXPECT_EQ(e.message, "the room's join snapshot would be too large");
            ++refused;
        }
    }
    EXPECT_GT(refused, 0u);
    // The next joiner gets in, sees what was accepted, and is sent no more than the bound.
    TestClient& late = h_.Add("late");
    const std::uint64_t before = late->bytesReceived();
    ASSERT_TRUE(late->JoinRoom("r"));
    ASSERT_TRUE(h_.RunUntil([&] { return late->InRoom(); }));
    EXPECT_LE(late->bytesReceived() - before, kMaxSnapshotBytes + 16 * 1024);
    EXPECT_GT(late->bytesReceived() - before, kMaxSnapshotBytes - 16 * 1024);
    // The first member's objects all went in (the others keep their refused ones locally).
    EXPECT_EQ(late->room()->objects.size(), (*all[0])->room()->objects.size());
    EXPECT_EQ(late->room()->properties, (*all[0])->room()->properties);
}

TEST_F(HostileMember, JoiningAndLeavingInALoopCannotMakeTheServerSendMegabytes) {
    Fill(3, 30);  // about 230 KB a join
    RawPeer p;
    p.transport = h_.network.Connect();
    const auto pump = [&](double seconds, double dt = 0.005) {
        for (double t = 0; t < seconds; t += dt) {
            h_.Step(dt);
            p.Pump(h_.now);
        }
    };
    pump(0.05);
    p.Send(MsgHello{ProtocolHash(), h_.rpcs.Hash(), "test-1", "looper", "good-looper", "looper"});
    pump(0.05);
    const std::uint64_t sentBefore = h_.server->transport().BytesSent();
    for (int i = 0; i < 20; ++i) {
        p.Send(MsgJoinRoom{"r", 0, {}});
        p.Send(MsgLeaveRoom{false});
    }
    pump(0.5);
    const auto joined = p.Of<MsgRoomJoined>().size();
    std::size_t refused = 0;
    for (const auto& f : p.Of<MsgJoinFailed>()) refused += f.code == kLimitsExceeded ? 1 : 0;
    EXPECT_LE(joined, 3u);
    EXPECT_EQ(joined + refused, 20u);
    EXPECT_FALSE(p.disconnected);
    EXPECT_LT(h_.server->transport().BytesSent() - sentBefore, 3 * kMaxSnapshotBytes);
    // A player who waits a little gets in again.
    pump(8.0, 0.05);
    p.Send(MsgJoinRoom{"r", 0, {}});
    pump(0.3);
    EXPECT_EQ(p.Of<MsgRoomJoined>().size(), joined + 1);
}

TEST_F(HostileMember, MoreObjectRecordsThanOneMessageMayCountStillReachAJoiner) {
    TestClient& a = h_.Add("a");
    TestClient& b = h_.Add("b");
    h_.Room("r", {&a, &b});
    for (int i = 0; i < 64; ++i) b->Instantiate(BigObject(b->AllocateViewId()));
    h_.Run(0.2);
    // b is not the master, yet its samples of every scene object leave a record of each.
    TransformEntries samples;
    for (std::int32_t id = 1; id < 1000; ++id) samples.push_back(TransformEntry{id, 0, {1, 0, 0}, {1, 0, 0, 0}, {}, {1, 0, 0, 0}});
    ASSERT_TRUE(b->SendTransforms(samples));
    h_.Run(0.3);
    TestClient& late = h_.Add("late");
    ASSERT_TRUE(late->JoinRoom("r"));
    ASSERT_TRUE(h_.RunUntil([&] { return late->InRoom(); }));
    EXPECT_GT(late->room()->objects.size(), kMaxObjectsPerRoom);
    EXPECT_EQ(late->room()->objects.size(), 64u + 999u);
}

// A real client against a server that says what the test scripts, in that order.
class ScriptedServer : public ::testing::Test {
protected:
    void SetUp() override {
        rpcs_ = MakeTestRpcs();
        server_ = network_.CreateServer();
        ClientConfig c;
        c.rpcs = &rpcs_;
        c.appVersion = "test-1";
        c.userId = "u";
        c.token = "t";
        c.connect = [this] { return network_.Connect(); };
        client_ = std::make_unique<Client>(std::move(c));
        Connect();
    }
    void Connect() {
        ASSERT_TRUE(client_->Connect());
        for (int i = 0; i < 50 && peer_ == 0; ++i) Step();
        ASSERT_NE(peer_, 0u);
        Say(MsgWelcome{"u", 0});
        Step();
        ASSERT_EQ(client_->state(), ClientState::Connected);
    }
    void Step() {
        now_ += 0.01;
        network_.Step(now_);
        server_->Update(now_);
        TransportEvent e;
        while (server_->Poll(e)) {
            if (e.kind == TransportEvent::Kind::Connected) {
                server_->Send(e.peer, MsgChallenge::kChannel, Encode(MsgChallenge{MakeChallenge()}));
            }
            if (e.kind == TransportEvent::Kind::Disconnected) peer_ = 0;
            if (e.kind != TransportEvent::Kind::Received) continue;
            DecodeResult d = Decode(e.data);
            if (std::holds_alternative<MsgHello>(d.message)) peer_ = e.peer;
            heard_.push_back(std::move(d.message));
        }
        server_->Flush();
        network_.Step(now_);
        client_->Update(now_);
        client_->Dispatch([this](const ClientEvent& e) {
            events_.push_back(e.kind);
            // What the game can read when it hears it has joined.
            if (e.kind == K::JoinedRoom) roomAtJoin_ = *client_->room();
        });
    }
    template <class M>
    void Say(const M& m) {
        server_->Send(peer_, M::kChannel, Encode(m));
    }
    MsgRoomJoined Joined(std::uint16_t parts) {
        MsgRoomJoined j;
        j.name = "r";
        j.actor = 2;
        j.master = 1;
        j.players = {PlayerInfo{2, "me", "u", true, {}}};
        j.parts = parts;
        return j;
    }
    template <class M>
    std::size_t Heard() const {
        std::size_t n = 0;
        for (const auto& m : heard_) n += std::holds_alternative<M>(m) ? 1 : 0;
        return n;
    }

    MemoryNetwork network_{11};
    RpcRegistry rpcs_;
    std::unique_ptr<Transport> server_;
    std::unique_ptr<Client> client_;
    PeerId peer_ = 0;
    double now_ = 0;
    std::vector<K> events_;
    std::vector<AnyMessage> heard_;
    RoomState roomAtJoin_;
};

TEST_F(ScriptedServer, WhatArrivesBetweenThePartsIsAppliedAfterTheRoomIsEntered) {
    ASSERT_TRUE(client_->JoinRoom("r"));
    events_.clear();
    Say(MsgRoomSnapshot{{{"Map", Value(std::int32_t{4})}}, {PlayerInfo{1, "host", "", true, {}}}, {BigObject(1001)}});
    Say(MsgRoomPropsChanged{{{"Count", Value(std::int32_t{1})}}, 1});
    Say(MsgPlayerEntered{PlayerInfo{3, "third", "", true, {}}});
    Say(MsgTransformBatch{0, {TransformEntry{1001, 0, {5, 0, 0}, {1, 0, 0, 0}, {}, {1, 0, 0, 0}}}});
    Step();
    EXPECT_FALSE(client_->InRoom());
    EXPECT_TRUE(events_.empty());
    Say(MsgRoomSnapshot{{}, {}, {BigObject(1002)}});
    Say(Joined(2));
    Step();
    ASSERT_TRUE(client_->InRoom());
    EXPECT_EQ(events_, (std::vector<K>{K::JoinedRoom, K::RoomProps, K::PlayerEntered, K::Transforms}));
    // On entering, the room was the snapshot's and nothing newer.
    EXPECT_EQ(roomAtJoin_.properties, (Properties{{"Map", Value(std::int32_t{4})}}));
    EXPECT_EQ(roomAtJoin_.players.size(), 2u);
    EXPECT_EQ(roomAtJoin_.objects.size(), 2u);
    EXPECT_EQ(roomAtJoin_.objects.at(1001).position, glm::vec3(1, 2, 3));
    EXPECT_EQ(client_->room()->properties.at("Count"), Value(std::int32_t{1}));
    EXPECT_EQ(client_->room()->players.size(), 3u);
    EXPECT_EQ(client_->room()->objects.at(1001).position, glm::vec3(5, 0, 0));
}

TEST_F(ScriptedServer, ASnapshotWithPartsMissingIsLeftUnseenAndTheNextJoinStartsClean) {
    ASSERT_TRUE(client_->JoinRoom("r"));
    events_.clear();
    Say(MsgRoomSnapshot{{{"Stale", Value(true)}}, {}, {BigObject(1001)}});
    Say(Joined(2));
    Step();
    EXPECT_EQ(events_, (std::vector<K>{K::JoinFailed}));
    EXPECT_FALSE(client_->InRoom());
    EXPECT_EQ(client_->state(), ClientState::Connected);
    Say(MsgRoomLeft{});
    Step();
    EXPECT_EQ(Heard<MsgLeaveRoom>(), 1u);  // the server counts it a member: it leaves again
    EXPECT_EQ(events_, (std::vector<K>{K::JoinFailed}));
    ASSERT_TRUE(client_->JoinRoom("r"));
    Say(Joined(0));
    Step();
    ASSERT_TRUE(client_->InRoom());
    EXPECT_TRUE(client_->room()->properties.empty());
    EXPECT_TRUE(client_->room()->objects.empty());
}

TEST_F(ScriptedServer, ALineLostMidSnapshotLeavesNoPartBehind) {
    ASSERT_TRUE(client_->JoinRoom("r"));
    Say(MsgRoomSnapshot{{{"Stale", Value(true)}}, {}, {BigObject(1001)}});
    Step();
    network_.Sever(1);
    Step();
    EXPECT_EQ(client_->state(), ClientState::Disconnected);
    EXPECT_EQ(client_->room(), nullptr);
    events_.clear();
    Connect();
    ASSERT_TRUE(client_->JoinRoom("r"));
    Say(Joined(0));
    Step();
    ASSERT_TRUE(client_->InRoom());
    EXPECT_EQ(events_, (std::vector<K>{K::ConnectedToMaster, K::JoinedRoom}));
    EXPECT_TRUE(client_->room()->properties.empty());
    EXPECT_TRUE(client_->room()->objects.empty());
}

}  // namespace
}  // namespace mimicry::net::test
