// The game's multiplayer client over the real server: callbacks, objects built from templates on
// every member, calls run on components, transforms interpolated on remote copies, offline mode.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/multiplayer/net_multiplayer.h"
#include "net/memory_transport.h"
#include "net/server.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

namespace fs = std::filesystem;

// Records what reaches a networked object: the view id it had when it was created, and the calls
// run on it. Each client builds its own instance from the template, so a test can compare the
// owner's record with the copy's.
class Beacon : public Component {
    MIMICRY_COMPONENT(Beacon)
public:
    std::vector<std::string> heard;
    // Stays -1 if the object has no NetworkView when OnCreate runs.
    int viewIdAtCreate = -1;
    void OnCreate() override {
        if (auto* view = GetComponent<NetworkView>()) viewIdAtCreate = view->viewId;
    }
    // Takes the sender from the call being run, not from an argument, so the text shows whom the
    // receiving side holds to be the caller. A call with 7 and "ann" sent by actor 1 is stored as
    // "ann:7 from 1".
    void RPCPing(int n, std::string who) {
        heard.push_back(who + ":" + std::to_string(n) + " from " +
                        std::to_string(Multiplayer::Of(world()).currentRpc().senderActor));
    }
};
MIMICRY_REGISTER(Beacon);
// Delivery and permitted sender are fixed here, which is why the RPC calls in the tests pass only
// a name and arguments. The argument types there must fit RPCPing: an int, then a std::string.
MIMICRY_RPC(Beacon, RPCPing, RpcDelivery::All, RpcSender::Owner);

// Turns callbacks into text in the order they arrive, so a test can check both content and order.
// It is registered by address and must be removed before it goes out of scope.
class Recorder : public MultiplayerCallbacks {
public:
    std::vector<std::string> seen;
    void OnJoinedRoom() override { seen.push_back("joined"); }
    void OnPlayerEnteredRoom(const NetPlayer& p) override { seen.push_back("entered " + p.nickName); }
    void OnRoomPropertiesUpdate(const Properties& c) override {
        // One entry for each changed property, so an update of two properties adds two lines.
        for (const auto& [k, v] : c) seen.push_back("room " + k + "=" + v.ToString());
    }
    void OnMasterClientSwitched(const NetPlayer& p) override { seen.push_back("master " + p.nickName); }
};

// Server, network and clients all live in this process and move only when Step is called. Time is
// a number the fixture advances, so waiting costs no real delay.
class GameBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("mimicry-bridge-" + std::to_string(::getpid()));
        fs::create_directories(root / "templates");
        fs::create_directories(root / "scenes");
        // Each of these streams is a temporary that closes at the end of its statement, so the
        // files are complete before Content is given the directory.
        std::ofstream(root / "scenes/build.json") << R"({"scenes": ["Menu"]})";
        std::ofstream(root / "scenes/Menu.json") << R"({"objects": []})";
        std::ofstream(root / "layers.json") << R"({"layers": ["Default"]})";
        // Beacon::OnCreate looks for the NetworkView, and the test that moves an object relies on
        // TransformSync.
        std::ofstream(root / "templates/Beacon.json")
            << R"({"name": "Beacon", "components": [{"type": "NetworkView"}, {"type": "TransformSync"}, {"type": "Beacon"}]})";
        content = std::make_shared<Content>(root.string());
        net::ServerOptions o;
        o.rpcs = &GameRpcs();
        o.schema = &net::GameSchema();
        // Gives the same positive answer whatever it is passed, so the made-up token in Add is
        // enough.
        o.verifier = [](std::string_view, std::string_view) { return net::AuthResult{true, {}}; };
        server = std::make_unique<net::RoomServer>(network.CreateServer(), std::move(o));
    }
    void TearDown() override {
        // The worlds hold connections made by the network, so they go while the network and the
        // server still exist, and before the content files are deleted.
        worlds.clear();
        fs::remove_all(root);
    }

    // Only starts the connection; it completes during later steps, so tests wait for
    // IsConnectedAndReady. The seed is taken before the world is added, which gives the first
    // world 1 and the second 2. The reference stays valid as more worlds are added.
    World& Add(const std::string& name) {
        worlds.push_back(std::make_unique<World>(WorldOptions{.name = name, .seed = worlds.size() + 1, .content = content}));
        World& w = *worlds.back();
        net::NetMultiplayer::Install(w, [this] { return network.Connect(); });
        Multiplayer& mp = Multiplayer::Of(w);
        mp.SetNickName(name);
        mp.SetAuthValues({name, name, "token"});
        mp.ConnectUsingSettings("0.6");
        return w;
    }
    // One frame for everybody, with the network first, then the server, then the worlds in the
    // order they were added. All of them advance by the same dt.
    void Step(float dt = 1.f / 60) {
        now += dt;
        network.Step(now);
        server->Update(now);
        for (auto& w : worlds) w->RunFrame(dt);
    }
    // The limit is simulated time: 5 s is about 300 steps however fast they run. A step comes
    // before each check, so the condition is never tested on the state the caller left.
    bool StepUntil(const std::function<bool()>& done, double seconds = 5) {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            Step();
            if (done()) return true;
        }
        return false;
    }

    fs::path root;
    std::shared_ptr<Content> content;
    net::MemoryNetwork network{3};
    std::unique_ptr<net::RoomServer> server;
    // Declared after the network and the server and so destroyed before them, even without the
    // clear in TearDown.
    std::vector<std::unique_ptr<World>> worlds;
    double now = 0;
};

TEST_F(GameBridgeTest, TwoClientsShareARoomItsPropertiesObjectsAndCalls) {
    World& a = Add("Ann");
    World& b = Add("Ben");
    Recorder ra, rb;
    Multiplayer::Of(a).AddCallbackTarget(&ra);
    Multiplayer::Of(b).AddCallbackTarget(&rb);
    ASSERT_TRUE(StepUntil([&] { return Multiplayer::Of(a).IsConnectedAndReady() && Multiplayer::Of(b).IsConnectedAndReady(); }));
    Multiplayer::Of(a).CreateRoom("room1", {});
    ASSERT_TRUE(StepUntil([&] { return Multiplayer::Of(a).InRoom(); }));
    Multiplayer::Of(b).JoinRoom("room1");
    // Each side learns of the join in its own time, so both views are awaited: Ben's that he is
    // in, and Ann's that there are two.
    ASSERT_TRUE(StepUntil([&] { return Multiplayer::Of(b).InRoom() && Multiplayer::Of(a).roomPlayerCount() == 2; }));
    EXPECT_TRUE(Multiplayer::Of(a).IsMasterClient());
    EXPECT_FALSE(Multiplayer::Of(b).IsMasterClient());

    // A property write reaches both, the writer included, through the echo.
    Multiplayer::Of(a).SetRoomProperties({{"GameState", Value(std::int32_t{3})}});
    // No step has run since the write, so Ann doesn't see her own value yet.
    EXPECT_FALSE(Multiplayer::Of(a).roomProperties().count("GameState"));
    ASSERT_TRUE(StepUntil([&] { return Multiplayer::Of(b).roomProperties().count("GameState") == 1; }));
    // The wait above looks only at Ben's properties. One more frame lets the callbacks on both
    // sides run before the recorders are read.
    Step();
    EXPECT_EQ(ra.seen.back(), "room GameState=3");
    EXPECT_EQ(rb.seen.back(), "room GameState=3");

    // An object made by Ann exists on Ben's side with the same view id, known before creation.
    GameObject* mine = Multiplayer::Of(a).Instantiate("Beacon", {1, 2, 3}, {1, 0, 0, 0});
    ASSERT_NE(mine, nullptr);
    const int id = mine->GetComponent<NetworkView>()->viewId;
    // The thousands of a view id carry the number of the actor who made the object: an id of 1001
    // gives 1 in integer division.
    EXPECT_EQ(id / 1000, Multiplayer::Of(a).localPlayer()->actorNumber);
    EXPECT_EQ(mine->GetComponent<Beacon>()->viewIdAtCreate, id);
    ASSERT_TRUE(StepUntil([&] { return Multiplayer::Of(b).FindView(id) != nullptr; }));
    NetworkView* copy = Multiplayer::Of(b).FindView(id);
    EXPECT_FALSE(copy->isMine());
    EXPECT_TRUE(mine->GetComponent<NetworkView>()->isMine());

    // A call to all runs at once on the sender and on arrival elsewhere.
    mine->GetComponent<NetworkView>()->RPC("RPCPing", 7, std::string("ann"));
    // Checked with no step in between, so the sender's own call must have run inside RPC itself.
    EXPECT_EQ(mine->GetComponent<Beacon>()->heard.size(), 1u);
    ASSERT_TRUE(StepUntil([&] { return !copy->GetComponent<Beacon>()->heard.empty(); }));
    const std::string expected = "ann:7 from " + std::to_string(Multiplayer::Of(a).localPlayer()->actorNumber);
    EXPECT_EQ(copy->GetComponent<Beacon>()->heard[0], expected);

    // The owner's moves reach the copy.
    mine->transform().SetPosition({5, 0, 0});
    // The copy moves towards the position over several frames, so the test waits until it is
    // within 0.01 instead of asking for equality.
    ASSERT_TRUE(StepUntil([&] { return glm::distance(copy->transform().position(), glm::vec3(5, 0, 0)) < 0.01f; }));

    // Destroyed on the owner, gone everywhere.
    Multiplayer::Of(a).Destroy(*mine);
    ASSERT_TRUE(StepUntil([&] { return Multiplayer::Of(b).FindView(id) == nullptr; }));

    // The master leaves: Ben becomes master and hears of it.
    Multiplayer::Of(a).LeaveRoom();
    ASSERT_TRUE(StepUntil([&] { return Multiplayer::Of(b).IsMasterClient(); }));
    Step();
    // Searches the whole record, as other callbacks may have come after this one.
    EXPECT_NE(std::find(rb.seen.begin(), rb.seen.end(), "master Ben"), rb.seen.end());
    // The recorders are locals while the worlds live on until TearDown, so the worlds must not
    // keep their addresses.
    Multiplayer::Of(a).RemoveCallbackTarget(&ra);
    Multiplayer::Of(b).RemoveCallbackTarget(&rb);
}

TEST_F(GameBridgeTest, OfflineModeServesARoomOfOne) {
    World w(WorldOptions{.name = "solo", .content = content});
    // No connection function is given here, unlike in Add, and the fixture's server is never
    // stepped. All that follows has to be answered within this one world.
    net::NetMultiplayer::Install(w);
    Multiplayer& mp = Multiplayer::Of(w);
    Recorder r;
    mp.AddCallbackTarget(&r);
    mp.SetNickName("solo");
    mp.SetOfflineMode(true);
    mp.JoinRandomRoom();
    // A single frame is enough to complete the join, as there is no network to wait for.
    w.RunFrame(1.f / 60);
    EXPECT_TRUE(mp.InRoom());
    EXPECT_TRUE(mp.IsMasterClient());
    mp.SetLocalPlayerProperties({{"PlayerTeam", Value(std::int32_t{1})}});
    EXPECT_FALSE(mp.localPlayer()->customProperties.count("PlayerTeam"));  // as online: after the echo
    w.RunFrame(1.f / 60);
    EXPECT_EQ(mp.localPlayer()->customProperties.at("PlayerTeam").AsInt(), 1);
    World::Scope scope(w);
    GameObject* beacon = mp.Instantiate("Beacon", {}, {1, 0, 0, 0});
    ASSERT_NE(beacon, nullptr);
    EXPECT_TRUE(beacon->GetComponent<NetworkView>()->isMine());
    beacon->GetComponent<NetworkView>()->RPC("RPCPing", 1, std::string("me"));
    EXPECT_EQ(beacon->GetComponent<Beacon>()->heard.size(), 1u);
    mp.RemoveCallbackTarget(&r);
    EXPECT_EQ(r.seen.front(), "joined");
}

}  // namespace
}  // namespace mimicry

namespace mimicry {
namespace {

TEST_F(GameBridgeTest, ARejoinKeepsTheObjectsThisClientAlreadyHas) {
    World& a = Add("Ann");
    World& b = Add("Ben");
    ASSERT_TRUE(StepUntil([&] { return Multiplayer::Of(a).IsConnectedAndReady() && Multiplayer::Of(b).IsConnectedAndReady(); }));
    mimicry::RoomOptions options;
    // Ben's place must outlast his absence. 5000 ms is about 300 steps of the simulated clock the
    // server is given.
    options.playerTtlMs = 5000;
    Multiplayer::Of(a).CreateRoom("room2", options);
    ASSERT_TRUE(StepUntil([&] { return Multiplayer::Of(a).InRoom(); }));
    Multiplayer::Of(b).JoinRoom("room2");
    ASSERT_TRUE(StepUntil([&] { return Multiplayer::Of(b).InRoom(); }));
    World::Scope scope(b);
    GameObject* mine = Multiplayer::Of(b).Instantiate("Beacon", {}, {1, 0, 0, 0});
    ASSERT_NE(mine, nullptr);
    const int id = mine->GetComponent<NetworkView>()->viewId;
    ASSERT_TRUE(StepUntil([&] { return Multiplayer::Of(a).FindView(id) != nullptr; }));
    // Ben's link drops; he comes back within the time-to-live.
    static_cast<net::NetMultiplayer&>(Multiplayer::Of(b)).client()->Disconnect();
    ASSERT_TRUE(StepUntil([&] { return !Multiplayer::Of(b).IsConnected(); }));
    // The result is known before any step has run; the rejoin itself completes in the wait that
    // follows.
    ASSERT_TRUE(Multiplayer::Of(b).ReconnectAndRejoin());
    ASSERT_TRUE(StepUntil([&] { return Multiplayer::Of(b).InRoom(); }));
    // The condition never holds, so this just runs about 30 more frames. An object sent again
    // after the rejoin gets time to arrive before the count.
    StepUntil([] { return false; }, 0.5);
    // A second object built from the room's state would make this 2.
    EXPECT_EQ(b.FindObjectsOfType<Beacon>().size(), 1u);
    // Comparing addresses shows that the view is the very component made before the drop, not a
    // new one with the same id.
    EXPECT_EQ(Multiplayer::Of(b).FindView(id), mine->GetComponent<NetworkView>());
}

}  // namespace
}  // namespace mimicry
