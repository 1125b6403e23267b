// The game's client over the real server in one process: worlds instantiate templates on every
// member, RPCs reach the named method of a component, transforms stream from the owner and
// interpolate, callbacks arrive in server order, a rejoin keeps what the client has; offline
// mode serves the same interface.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/multiplayer/net_multiplayer.h"
#include "net/errors.h"
#include "net/memory_transport.h"
#include "net/server.h"
#include "platform/multiplayer.h"
#include "support/log_capture.h"

namespace mimicry {

// A component answering two RPCs, as game components do.
class RpcProbe : public Component {
    MIMICRY_COMPONENT(RpcProbe)
public:
    std::vector<std::string> calls;
    int lastSender = 0;
    int viewIdAtCreate = -1;  // a made object knows its view id from its first call on
    // Read here and not later, to show that the id was set before the component's first callback;
    // -1 left in place means no NetworkView was found.
    void OnCreate() override {
        if (auto* view = GetComponent<NetworkView>()) viewIdAtCreate = view->viewId;
    }
    void RPCHit(int amount, std::string who) {
        calls.push_back("hit " + std::to_string(amount) + " " + who);
        lastSender = Multiplayer::Of(world()).currentRpc().senderActor;
    }
    void RPCOrdered(int value) { calls.push_back("ordered " + std::to_string(value)); }
    // std::to_string prints a float with six decimals: x = 4 with three ids gives "aim 4.000000
    // 3".
    void RPCAim(glm::vec3 at, std::vector<int> ids) { calls.push_back("aim " + std::to_string(at.x) + " " + std::to_string(ids.size())); }
};
MIMICRY_REGISTER(RpcProbe);
// The tests lean on these rules: RPCHit runs on the caller's copy before RPC returns, RPCOrdered
// waits for the server's relay even there, and RPCAim is for the owner of the view to send.
MIMICRY_RPC(RpcProbe, RPCHit, RpcDelivery::All, RpcSender::Member);
MIMICRY_RPC(RpcProbe, RPCOrdered, RpcDelivery::AllViaServer, RpcSender::Member);
MIMICRY_RPC(RpcProbe, RPCAim, RpcDelivery::All, RpcSender::Owner);

namespace {

// Callbacks become lines in one list, so their order across kinds can be compared. Saw matches
// whole lines: "left 2" is not found in "left 2 inactive", nor "master 2" in "master server".
struct Recorder : MultiplayerCallbacks {
    std::vector<std::string> seen;
    void OnConnectedToMaster() override { seen.push_back("master server"); }
    void OnCreatedRoom() override { seen.push_back("created"); }
    void OnJoinedRoom() override { seen.push_back("joined"); }
    void OnLeftRoom() override { seen.push_back("left room"); }
    void OnPlayerEnteredRoom(const NetPlayer& p) override { seen.push_back("entered " + std::to_string(p.actorNumber)); }
    void OnPlayerLeftRoom(const NetPlayer& p) override {
        seen.push_back("left " + std::to_string(p.actorNumber) + (p.isInactive ? " inactive" : ""));
    }
    void OnRoomPropertiesUpdate(const Properties& c) override {
        for (const auto& [k, v] : c) seen.push_back("room " + k + "=" + v.ToString());
    }
    void OnPlayerPropertiesUpdate(const NetPlayer& p, const Properties& c) override {
        for (const auto& [k, v] : c) seen.push_back("player " + std::to_string(p.actorNumber) + " " + k + "=" + v.ToString());
    }
    void OnMasterClientSwitched(const NetPlayer& p) override { seen.push_back("master " + std::to_string(p.actorNumber)); }
    void OnOwnershipTransferred(NetworkView& v, const NetPlayer*) override {
        seen.push_back("owner " + std::to_string(v.viewId) + "=" + std::to_string(v.ownerActorNumber));
    }
    void OnOwnershipTransferFailed(NetworkView& v, const NetPlayer*) override {
        seen.push_back("owner " + std::to_string(v.viewId) + " refused");
    }
    bool Saw(const std::string& s) const { return std::find(seen.begin(), seen.end(), s) != seen.end(); }
    std::vector<std::string> Only(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& s : seen) {
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        }
        return out;
    }
};

std::shared_ptr<const Content> TestContent() {
    // A static initialised by a called lambda: the files are written once per process, however
    // many worlds ask. The process id in the name keeps test programs running side by side out of
    // each other's files.
    static const auto dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("mimicry-net-content-" + std::to_string(getpid()));
        std::filesystem::create_directories(d / "templates");
        std::filesystem::create_directories(d / "scenes");
        std::ofstream(d / "layers.json") << R"({"layers": ["Default"]})";
        std::ofstream(d / "scenes/build.json") << R"({"scenes": ["Empty"]})";
        // Scene objects carry fixed view ids, which is how a member finds its own Door (5) and
        // Barrel (100) without anyone having instantiated them.
        std::ofstream(d / "scenes/Empty.json")
            << R"({"objects": [{"name": "Door", "components": [{"type": "NetworkView", "viewId": 5}, {"type": "RpcProbe"}]},
                             {"name": "Barrel", "components": [{"type": "NetworkView", "viewId": 100}]}]})";
        std::ofstream(d / "templates/NetCube.json")
            << R"({"name": "NetCube", "components": [{"type": "NetworkView"}, {"type": "TransformSync", "childPath": "Model", "sendRate": 20}, {"type": "RpcProbe"}],
                  "children": [{"name": "Model"}]})";
        return d;
    }();
    static const auto content = std::make_shared<Content>(dir.string());
    return content;
}

class Member {
public:
    Member(net::MemoryNetwork& network, const std::string& user) {
        WorldOptions o;
        o.name = user;
        o.content = TestContent();
        world = std::make_unique<World>(o);
        // Comes first, so that the settings made through mp() below reach this client. The lambda
        // keeps a reference to the network, which therefore has to outlive the world.
        net::NetMultiplayer::Install(*world, [&network] { return network.Connect(); });
        mp().AddCallbackTarget(&recorder);
        mp().SetNickName(user);
        mp().SetAuthValues({user, user, "good", {}});
        world->LoadScene(0);
    }
    // `recorder` is destroyed before `world`, being declared later, so it is unhooked while both
    // still exist.
    ~Member() { mp().RemoveCallbackTarget(&recorder); }
    Multiplayer& mp() { return Multiplayer::Of(*world); }

    std::unique_ptr<World> world;
    Recorder recorder;
};

// The game's multiplayer client against the real server code.
class MultiplayerClientTest : public ::testing::Test {
protected:
    // The game's own RPC table and property schema go to the server, not a set made for the tests;
    // only the verifier is made up, accepting the token "good" that Member sets for its user.
    MultiplayerClientTest() {
        net::ServerOptions o;
        o.rpcs = &GameRpcs();
        o.schema = &net::GameSchema();
        o.verifier = [](std::string_view, std::string_view t) { return net::AuthResult{t == "good", "bad"}; };
        server = std::make_unique<net::RoomServer>(network.CreateServer(), std::move(o));
    }
    Member& Add(const std::string& user) {
        members.push_back(std::make_unique<Member>(network, user));
        return *members.back();
    }
    // The network runs before the server so that it sees what the members sent, and again after it
    // so that its answers can arrive in this frame. Callbacks fire within RunFrame, so a test sees
    // their effects only after a Frame.
    void Frame(float dt = 1.f / 60.f) {
        now += dt;
        network.Step(now);
        server->Update(now);
        network.Step(now);
        for (auto& m : members) m->world->RunFrame(dt);
    }
    bool FrameUntil(const std::function<bool()>& done, double seconds = 5.0) {
        for (double t = 0; t < seconds; t += 1.0 / 60.0) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    // Rounds up to whole frames: Frames(0.07) runs five, at t = 0, 0.017, 0.033, 0.05 and 0.067,
    // which is 0.083 seconds.
    void Frames(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60.0) Frame();
    }
    // The room name is fixed, so one member creates and the rest join. The TTL matters for the
    // creator only, as JoinRoom takes no options. A failed ASSERT returns from Enter alone and the
    // test runs on.
    void Enter(Member& m, bool create) {
        ASSERT_TRUE(m.mp().ConnectUsingSettings("0.6"));
        ASSERT_TRUE(FrameUntil([&] { return m.mp().IsConnectedAndReady(); }));
        RoomOptions o;
        o.playerTtlMs = 5000;
        ASSERT_TRUE(create ? m.mp().CreateRoom("room", o) : m.mp().JoinRoom("room"));
        ASSERT_TRUE(FrameUntil([&] { return m.mp().InRoom(); }));
    }

    net::MemoryNetwork network{3};
    std::unique_ptr<net::RoomServer> server;
    std::vector<std::unique_ptr<Member>> members;
    double now = 0;
};

TEST_F(MultiplayerClientTest, InstantiatedObjectsAppearOnEveryMemberAndRpcsReachTheirMethods) {
    auto& a = Add("a");
    auto& b = Add("b");
    Enter(a, true);
    Enter(b, false);
    // Actor numbers count from 1 in order of entry, so a is 1 and b is 2. Comparing the whole list
    // also shows that no other callback came in between.
    EXPECT_EQ(a.recorder.seen, (std::vector<std::string>{"master server", "created", "joined", "entered 2"}));
    GameObject* cube = a.mp().Instantiate("NetCube", {1, 2, 3}, {1, 0, 0, 0});
    ASSERT_NE(cube, nullptr);
    auto* view = cube->GetComponent<NetworkView>();
    // Ids are the creator's actor number times 1000 plus a count from 1: a's first object is 1001,
    // b's third would be 2003.
    EXPECT_EQ(view->viewId, 1001);
    EXPECT_EQ(cube->GetComponent<RpcProbe>()->viewIdAtCreate, 1001);
    EXPECT_TRUE(view->isMine());
    ASSERT_TRUE(FrameUntil([&] { return b.mp().FindView(1001) != nullptr; }));
    NetworkView* copy = b.mp().FindView(1001);
    EXPECT_EQ(copy->GetComponent<RpcProbe>()->viewIdAtCreate, 1001);
    EXPECT_FALSE(copy->isMine());
    EXPECT_EQ(copy->ownerActorNumber, 1);
    EXPECT_EQ(copy->transform().position(), glm::vec3(1, 2, 3));

    view->RPC("RPCHit", 5, std::string("x"));
    // "All": the sender's copy runs before the call returns.
    EXPECT_EQ(cube->GetComponent<RpcProbe>()->calls, (std::vector<std::string>{"hit 5 x"}));
    // The two ordered calls start on different members, so neither side can know their order by
    // itself; it is the relay that settles it.
    view->RPC("RPCOrdered", 1);
    copy->RPC("RPCOrdered", 2);
    // Sent through `view`, since a owns the cube and the rule for RPCAim is the owner. It also
    // runs at once here, so the count below is 2: the hit and the aim.
    view->RPC("RPCAim", glm::vec3(4, 0, 0), std::vector<int>{1, 2, 3});
    EXPECT_EQ(cube->GetComponent<RpcProbe>()->calls.size(), 2u);  // "all via server" waits for the relay
    auto* remote = copy->GetComponent<RpcProbe>();
    ASSERT_TRUE(FrameUntil([&] { return remote->calls.size() == 4 && cube->GetComponent<RpcProbe>()->calls.size() == 4; }));
    EXPECT_EQ(remote->calls[0], "hit 5 x");
    EXPECT_EQ(remote->lastSender, 1);
    // Both members ran the ordered calls in the same order.
    std::vector<std::string> orderedA, orderedB;
    // Only the ordered calls are compared. The aim ran on a before either of them, while b may
    // receive it in another place.
    for (auto& c : cube->GetComponent<RpcProbe>()->calls) if (c.rfind("ordered", 0) == 0) orderedA.push_back(c);
    for (auto& c : remote->calls) if (c.rfind("ordered", 0) == 0) orderedB.push_back(c);
    EXPECT_EQ(orderedA, orderedB);
    EXPECT_EQ(orderedA.size(), 2u);

    // Scene objects are addressed by their fixed view id.
    a.mp().FindView(5)->RPC("RPCHit", 1, std::string("door"));
    ASSERT_TRUE(FrameUntil([&] { return !b.mp().FindView(5)->GetComponent<RpcProbe>()->calls.empty(); }));

    a.mp().Destroy(*cube);
    ASSERT_TRUE(FrameUntil([&] { return b.mp().FindView(1001) == nullptr; }));
}

TEST_F(MultiplayerClientTest, RemoteCopiesFollowTheOwnersTransformAndLimpChild) {
    auto& a = Add("a");
    auto& b = Add("b");
    Enter(a, true);
    Enter(b, false);
    GameObject* cube = a.mp().Instantiate("NetCube", {0, 0, 0}, {1, 0, 0, 0});
    ASSERT_TRUE(FrameUntil([&] { return b.mp().FindView(1001) != nullptr; }));
    auto* sync = cube->GetComponent<TransformSync>();
    sync->syncChild = true;
    // 60 frames, about one second of movement; the last x is 59 * 0.1 = 5.9. The copy trails the
    // owner, so the half second of rest afterwards lets it settle on that pose.
    for (int i = 0; i < 60; ++i) {
        cube->transform().SetPosition({i * 0.1f, 0, 0});
        cube->transform().Find("Model")->SetLocalPosition({0, 1, 0});
        Frame();
    }
    Frames(0.5);
    NetworkView* copy = b.mp().FindView(1001);
    EXPECT_NEAR(copy->transform().position().x, 5.9f, 0.01f);
    EXPECT_NEAR(copy->transform().Find("Model")->localPosition().y, 1.f, 0.01f);
    // Midway, the copy shows a pose between two samples, never ahead of the owner.
    cube->transform().SetPosition({10, 0, 0});
    // Five frames after the jump from 5.9 to 10, still too few for the copy to have reached the
    // end.
    Frames(0.07);
    EXPECT_LT(copy->transform().position().x, 10.f);
}

TEST_F(MultiplayerClientTest, CallbacksArriveInServerOrderAndTheMasterSwitches) {
    auto& a = Add("a");
    auto& b = Add("b");
    auto& c = Add("c");
    Enter(a, true);
    Enter(b, false);
    Enter(c, false);
    // The three writes come from two members with no frame in between, so the expected list below
    // is the order of the calls across both connections, not just within one.
    a.mp().SetRoomProperties({{"GameState", Value(std::int32_t{1})}});
    b.mp().SetLocalPlayerProperties({{"PlayerScore", Value(std::int32_t{4})}});
    a.mp().SetRoomProperties({{"GameState", Value(std::int32_t{2})}});
    EXPECT_EQ(a.mp().roomProperties().count("GameState"), 0u);  // the writer waits for the echo
    Frames(0.3);
    const auto expected = std::vector<std::string>{"room GameState=1", "player 2 PlayerScore=4", "room GameState=2"};
    for (auto* m : {&a, &b, &c}) {
        std::vector<std::string> props;
        for (auto& s : m->recorder.seen) if (s.rfind("room ", 0) == 0 || s.rfind("player ", 0) == 0) props.push_back(s);
        EXPECT_EQ(props, expected);
    }
    EXPECT_EQ(c.mp().FindPlayer(2)->customProperties.at("PlayerScore"), Value(std::int32_t{4}));
    // Leaving on purpose gives up the place at once: "left 1" carries no " inactive", although the
    // room's TTL is 5000 ms.
    a.mp().LeaveRoom();
    ASSERT_TRUE(FrameUntil([&] { return b.recorder.Saw("master 2") && c.recorder.Saw("master 2"); }));
    EXPECT_TRUE(b.mp().IsMasterClient());
    EXPECT_TRUE(c.recorder.Saw("left 1"));
    // A map prop passes on request; a mechanism such as the door stays the room's.
    c.mp().FindView(5)->RequestOwnership();
    ASSERT_TRUE(FrameUntil([&] { return c.recorder.Saw("owner 5 refused"); }));
    EXPECT_TRUE(b.mp().FindView(5)->isMine());
    c.mp().FindView(100)->RequestOwnership();
    ASSERT_TRUE(FrameUntil([&] { return b.recorder.Saw("owner 100=3") && c.recorder.Saw("owner 100=3"); }));
    EXPECT_TRUE(c.mp().FindView(100)->isMine());
    EXPECT_FALSE(b.mp().FindView(100)->isMine());
}

TEST_F(MultiplayerClientTest, OfflineModeServesTheSameInterfaceWithoutAServer) {
    auto& m = Add("solo");
    // No Enter and no ConnectUsingSettings: turning the mode on takes the place of connecting.
    // Callbacks are still held back until the next frame, hence a Frame before the checks on the
    // recorder.
    m.mp().SetOfflineMode(true);
    Frame();
    EXPECT_TRUE(m.recorder.Saw("master server"));
    ASSERT_TRUE(m.mp().JoinRandomRoom());
    Frame();
    EXPECT_TRUE(m.recorder.Saw("joined"));
    EXPECT_TRUE(m.mp().InRoom());
    EXPECT_TRUE(m.mp().IsMasterClient());
    ASSERT_NE(m.mp().localPlayer(), nullptr);
    GameObject* cube = m.mp().Instantiate("NetCube", {0, 0, 0}, {1, 0, 0, 0});
    ASSERT_NE(cube, nullptr);
    auto* view = cube->GetComponent<NetworkView>();
    EXPECT_TRUE(view->isMine());
    view->RPC("RPCHit", 2, std::string("me"));
    view->RPC("RPCOrdered", 9);
    // With no server to relay them, every delivery runs at once, in call order.
    EXPECT_EQ(cube->GetComponent<RpcProbe>()->calls, (std::vector<std::string>{"hit 2 me", "ordered 9"}));
    m.mp().SetRoomProperties({{"GameState", Value(std::int32_t{3})}});
    m.mp().SetLocalPlayerProperties({{"PlayerTeam", Value(std::int32_t{1})}});
    // A write stays unseen until the next frame, just as it waits for the server's echo online, so
    // game code meets one behaviour in both modes.
    EXPECT_EQ(m.mp().roomProperties().count("GameState"), 0u);
    Frame();
    EXPECT_EQ(m.mp().roomProperties().at("GameState"), Value(std::int32_t{3}));
    EXPECT_TRUE(m.recorder.Saw("player 1 PlayerTeam=1"));
    EXPECT_EQ(server->SessionCount(), 0u);
    m.mp().LeaveRoom();
    Frame();
    EXPECT_FALSE(m.mp().InRoom());
    EXPECT_TRUE(m.recorder.Saw("left room"));
}

TEST_F(MultiplayerClientTest, APlayerWhoDropsRejoinsAndFindsItsPropertiesAndObjects) {
    auto& a = Add("a");
    auto& b = Add("b");
    Enter(a, true);
    Enter(b, false);
    a.mp().SetRoomPlayerTtl(5000);
    b.mp().SetLocalPlayerProperties({{"PlayerTeam", Value(std::int32_t{0})}});
    GameObject* cube = b.mp().Instantiate("NetCube", {3, 0, 0}, {1, 0, 0, 0});
    ASSERT_NE(cube, nullptr);
    Frames(0.3);
    network.Sever(1 + 1);  // b's connection is the second one made
    ASSERT_TRUE(FrameUntil([&] { return a.recorder.Saw("left 2 inactive"); }));
    ASSERT_TRUE(FrameUntil([&] { return !b.mp().IsConnected(); }));
    // Three seconds is inside the 5000 ms for which the room holds a dropped player's place.
    Frames(3.0);
    ASSERT_TRUE(b.mp().ReconnectAndRejoin());
    ASSERT_TRUE(FrameUntil([&] { return b.mp().InRoom(); }));
    EXPECT_EQ(b.mp().localPlayer()->actorNumber, 2);
    EXPECT_EQ(b.mp().localPlayer()->customProperties.at("PlayerTeam"), Value(std::int32_t{0}));
    // The object the client still had is kept, not built a second time from the room's record.
    EXPECT_EQ(b.mp().FindView(2001), cube->GetComponent<NetworkView>());
    // TransformSync sits only on a cube's root, so a rebuilt copy would show up as a second one.
    EXPECT_EQ(b.world->FindObjectsOfType<TransformSync>().size(), 1u);
    EXPECT_TRUE(b.mp().FindView(2001)->isMine());
    // The exact match lets the earlier "left 2 inactive" pass; a bare "left 2" would mean the room
    // had given the place up.
    EXPECT_FALSE(a.recorder.Saw("left 2"));
}

// What the game can read at the moment it hears it has joined.
struct RoomAtJoin : MultiplayerCallbacks {
    // `mp` has to be set before the object is registered, because OnJoinedRoom reads through it.
    // The counts are taken inside the callback, so parts of the room that arrive later cannot hide
    // a join announced too early.
    Multiplayer* mp = nullptr;
    std::size_t roomProperties = 0, players = 0;
    bool cubes = false;
    void OnJoinedRoom() override {
        roomProperties = mp->roomProperties().size();
        players = mp->PlayerList().size();
        cubes = mp->FindView(1001) != nullptr && mp->FindView(2003) != nullptr;
    }
};

TEST_F(MultiplayerClientTest, AJoinerOfARoomLargerThanOneMessageHearsWhatAJoinerOfASmallOneHears) {
    auto& a = Add("a");
    auto& b = Add("b");
    Enter(a, true);
    Enter(b, false);
    // The longest keys and strings in room and player properties: well over one message's worth.
    const auto longText = [](int i) { return Value(std::string(net::kMaxStringValue, static_cast<char>('a' + i % 26))); };
    // Padded with '_' to the limit, while the number keeps the keys apart. Name plus number must
    // not be longer than kMaxKeyLength, or the unsigned subtraction wraps.
    const auto longKey = [](const char* name, int i) {
        std::string key = name + std::to_string(i);
        return key + std::string(net::kMaxKeyLength - key.size(), '_');
    };
    for (int batch = 0; batch < 4; ++batch) {
        Properties room;
        for (int i = 0; i < 32; ++i) room[longKey("Note", batch * 32 + i)] = longText(i);
        a.mp().SetRoomProperties(room);
    }
    // Both members get 2 * 32 = 64 properties and three cubes: views 1001 to 1003 and 2001 to
    // 2003.
    for (Member* m : {&a, &b}) {
        for (int batch = 0; batch < 2; ++batch) {
            Properties mine;
            for (int i = 0; i < 32; ++i) mine[longKey("Line", batch * 32 + i)] = longText(i);
            m->mp().SetLocalPlayerProperties(mine);
        }
        for (int i = 0; i < 3; ++i) ASSERT_NE(m->mp().Instantiate("NetCube", {1, 0, 0}, {1, 0, 0, 0}), nullptr);
    }
    // Everything has to be settled on the server before c enters, so that what c sees comes from
    // joining and not from live updates.
    Frames(0.5);
    auto& c = Add("c");
    RoomAtJoin atJoin;
    atJoin.mp = &c.mp();
    c.mp().AddCallbackTarget(&atJoin);
    Enter(c, false);
    Frames(0.2);
    // atJoin is local to the test while c lives on in the fixture, so the target is taken off
    // before it goes out of scope.
    c.mp().RemoveCallbackTarget(&atJoin);
    // No "room", "player" or "entered" lines: what was there before c came is part of the join,
    // not reported as changes.
    EXPECT_EQ(c.recorder.seen, (std::vector<std::string>{"master server", "joined"}));
    EXPECT_EQ(atJoin.roomProperties, 128u);
    EXPECT_EQ(atJoin.players, 3u);
    EXPECT_TRUE(atJoin.cubes);
    EXPECT_EQ(c.mp().FindPlayer(2)->customProperties.size(), 64u);
    EXPECT_EQ(c.world->FindObjectsOfType<TransformSync>().size(), 6u);
}

// Text from the network reaches the client's log as one escaped token: a server (or a player
// whose name it passes on) cannot end the line and forge one of its own.
TEST(MultiplayerClientLog, TextFromTheNetworkCannotStartALineOfItsOwn) {
    // No fixture here: the test plays the server by hand on the raw transport, because it needs to
    // send an error text of its own choosing.
    net::MemoryNetwork network{5};
    std::unique_ptr<net::Transport> fake = network.CreateServer();
    WorldOptions o;
    o.name = "victim";
    o.content = TestContent();
    World world(o);
    net::NetMultiplayer::Install(world, [&network] { return network.Connect(); });
    Multiplayer& mp = Multiplayer::Of(world);
    mp.SetNickName("victim");
    mp.SetAuthValues({"victim", "victim", "good", {}});
    test::LogCapture log;  // the process log: the network layer writes there
    ASSERT_TRUE(mp.ConnectUsingSettings("0.6"));
    // Each part tries something else: a line break followed by the world's own log prefix, a
    // terminal colour code, and three bytes outside ASCII.
    const std::string forged = "no\n[victim] ERROR: forged \x1b[31mred\xe2\x80\xae";
    double now = 0;
    bool told = false;
    for (int i = 0; i < 200 && !told; ++i) {
        now += 1.0 / 60;
        network.Step(now);
        fake->Update(now);
        net::TransportEvent e;
        while (fake->Poll(e)) {
            if (e.kind == net::TransportEvent::Kind::Connected) {
                // The server's side opens the handshake: a challenge on connecting, then the
                // client's Hello, and only in answer to that the welcome and the error.
                fake->Send(e.peer, net::MsgChallenge::kChannel, net::Encode(net::MsgChallenge{net::MakeChallenge()}));
            }
            if (e.kind != net::TransportEvent::Kind::Received) continue;
            net::DecodeResult d = net::Decode(e.data);
            if (!d.ok() || !std::holds_alternative<net::MsgHello>(d.message)) continue;
            fake->Send(e.peer, net::MsgWelcome::kChannel, net::Encode(net::MsgWelcome{"victim", 0}));
            fake->Send(e.peer, net::MsgError::kChannel, net::Encode(net::MsgError{0, net::kNotAllowed, forged}));
            told = true;
        }
        fake->Flush();
        network.Step(now);
        world.RunFrame(1.f / 60);
    }
    ASSERT_TRUE(told) << "the client never said hello";
    // The fake is no longer polled; half a second of frames is for the client to read the error
    // and log it.
    for (int i = 0; i < 30; ++i) {
        now += 1.0 / 60;
        network.Step(now);
        world.RunFrame(1.f / 60);
    }
    bool refusedLogged = false;
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        // rfind with position 0 looks at the start of the line alone: the forged text may stand
        // inside a line but not open one.
        EXPECT_NE(line.rfind("[victim] ERROR: forged", 0), 0u) << line;
        // The checks above would also pass on an empty log, so the escaped text has to be found as
        // well. Printable characters stay; the newline becomes \x0a and the escape character \x1b,
        // as plain text.
        if (line.find("refused: no\\x0a[victim] ERROR: forged \\x1b[31mred\\xe2\\x80\\xae") != std::string::npos) {
            refusedLogged = true;
        }
    }
    EXPECT_TRUE(refusedLogged);
}

}  // namespace
}  // namespace mimicry
