// Several clients and the real server over the in-memory network: rooms, properties, master
// client, time-to-live and rejoin, RPC order, lobby lists.
#include <algorithm>

#include "harness.h"

namespace mimicry::net::test {
namespace {

using K = ClientEvent::Kind;

// What a client saw of property changes, as comparable lines.
std::vector<std::string> PropertyLog(const TestClient& c) {
    // Keeps arrival order, so comparing two logs compares order as well as content. Player lines
    // carry the actor number, as in "player 2 PlayerScore=...", which keeps the same key on two
    // players apart.
    std::vector<std::string> out;
    for (const auto& e : c.events) {
        if (e.kind != K::RoomProps && e.kind != K::PlayerProps) continue;
        for (const auto& [k, v] : e.changes) {
            out.push_back((e.kind == K::RoomProps ? "room " : "player " + std::to_string(e.player.actor) + " ") + k +
                          "=" + v.ToString());
        }
    }
    return out;
}

TEST(Rooms, PropertyChangesReachEveryoneInOneOrderWithTheWritersEcho) {
    NetHarness h;
    h.network.SetConditions({0.02, 0.03, 0.1, 0.1});
    auto& a = h.Add("a");
    auto& b = h.Add("b");
    auto& c = h.Add("c");
    h.Room("r", {&a, &b, &c});
    // Three writers make one change each in ten rounds, hence the 30 log lines below. In even
    // rounds c writes an empty value, and those count as changes too.
    for (int i = 0; i < 10; ++i) {
        a->SetRoomProperties({{"GameState", Value(std::int32_t{i})}});
        b->SetPlayerProperties(b.actor(), {{"PlayerScore", Value(std::int32_t{i * 10})}});
        c->SetPlayerProperties(c.actor(), {{"PlayerTeam", i % 2 ? Value(std::int32_t{1}) : Value()}});
        h.Step();
    }
    // Until the echo arrives the writer still reads the old value.
    h.Run(1.0);
    // The log of a serves as the reference. All three clients also write, so equal logs mean a
    // writer sees its own change in the same place as the others do.
    const auto log = PropertyLog(a);
    ASSERT_EQ(log.size(), 30u);
    EXPECT_EQ(PropertyLog(b), log);
    EXPECT_EQ(PropertyLog(c), log);
    EXPECT_EQ(a->room()->properties.at("GameState"), Value(std::int32_t{9}));
    EXPECT_EQ(c->room()->players.at(b.actor()).properties.at("PlayerScore"), Value(std::int32_t{90}));
    // The key is present because the last round, i = 9, is odd and wrote 1 rather than the empty
    // value.
    EXPECT_EQ(b->room()->players.at(c.actor()).properties.count("PlayerTeam"), 1u);
}

TEST(Rooms, WriterReadsTheOldValueUntilTheEcho) {
    NetHarness h;
    h.network.SetConditions({0.05, 0, 0, 0});
    auto& a = h.Add("a");
    h.Room("r", {&a});
    a->SetRoomProperties({{"GameState", Value(std::int32_t{3})}});
    // A single step is too short for the change to reach the server and come back, so the key must
    // still be absent.
    h.Step();
    EXPECT_EQ(a->room()->properties.count("GameState"), 0u);
    ASSERT_TRUE(h.RunUntil([&] { return a->room()->properties.count("GameState") == 1; }));
    // The echo names its writer, so a client can tell its own change from someone else's.
    EXPECT_EQ(a.Of(K::RoomProps).back().actor, a.actor());
}

TEST(Rooms, MasterLeavesAndTheNextActorBecomesMasterOnEveryClient) {
    NetHarness h;
    auto& a = h.Add("a");
    auto& b = h.Add("b");
    auto& c = h.Add("c");
    h.Room("r", {&a, &b, &c});
    EXPECT_TRUE(a->IsMaster());
    const auto bActor = b.actor();
    a->LeaveRoom();
    // Waits for both remaining clients, since each learns of the switch from its own copy of the
    // event.
    ASSERT_TRUE(h.RunUntil([&] { return b.Has(K::MasterSwitched) && c.Has(K::MasterSwitched); }));
    EXPECT_EQ(b.Of(K::MasterSwitched).back().player.actor, bActor);
    EXPECT_EQ(c.Of(K::MasterSwitched).back().player.actor, bActor);
    EXPECT_TRUE(b->IsMaster());
    // Only one of the two may take over: b, who joined before c, and not c as well.
    EXPECT_FALSE(c->IsMaster());
    EXPECT_TRUE(a.Has(K::LeftRoom));
    // Left for good: not inactive, gone from the list.
    ASSERT_FALSE(c.Of(K::PlayerLeft).empty());
    EXPECT_EQ(c->room()->players.count(1), 0u);
}

// The drop must leave the player's number, properties and object in place on the server. The room
// is made with a time-to-live of 5000 ms, and the player is back after about 3 s.
TEST(Rooms, PlayerDroppedForThreeSecondsRejoinsWithinItsTimeToLive) {
    NetHarness h;
    auto& a = h.Add("a");
    auto& b = h.Add("b");
    h.Room("r", {&a, &b}, 5000);
    // Kept from before the drop, because the rejoin has to return the same number and not hand out
    // a new one.
    const auto actor = b.actor();
    b->SetPlayerProperties(actor, {{"PlayerTeam", Value(std::int32_t{1})}, {"PlayerScore", Value(std::int32_t{12})}});
    const auto view = b->AllocateViewId();
    b->Instantiate(ObjectInfo{view, 0, 0, "Player", {1, 0, 2}, {1, 0, 0, 0}, {}, false});
    // Lets the properties and the object reach the server before the line is cut; anything still
    // on its way would be lost and the checks after the rejoin would fail.
    h.Run(0.2);

    // Cuts the connection without a LeaveRoom, which is what makes the player inactive instead of
    // gone.
    h.network.Sever(b.peer);
    ASSERT_TRUE(h.RunUntil([&] { return a.Has(K::PlayerLeft); }));
    EXPECT_FALSE(a.Of(K::PlayerLeft).back().player.active);  // only inactive: its time-to-live runs
    EXPECT_TRUE(b.Has(K::Disconnected));
    h.Run(3.0);
    // Without this the JoinedRoom of the first join would end the wait below at once.
    b.events.clear();
    ASSERT_TRUE(b->ReconnectAndRejoin());
    ASSERT_TRUE(h.RunUntil([&] { return b.Has(K::JoinedRoom); }));
    EXPECT_EQ(b.actor(), actor);
    const auto& me = b->room()->players.at(actor);
    EXPECT_EQ(me.properties.at("PlayerTeam"), Value(std::int32_t{1}));
    EXPECT_EQ(me.properties.at("PlayerScore"), Value(std::int32_t{12}));
    EXPECT_EQ(b->room()->objects.count(view), 1u);
    // The object was created with zeros in place of an owner, yet it belongs to b's actor and
    // still does after the rejoin.
    EXPECT_EQ(b->room()->objects.at(view).owner, actor);
    ASSERT_TRUE(h.RunUntil([&] { return a.Has(K::PlayerEntered); }));
    EXPECT_TRUE(a->room()->players.at(actor).active);
    // Still one place: the expiry of the old drop never fires.
    h.Run(3.0);
    EXPECT_EQ(a->room()->players.count(actor), 1u);
    // About 6 s have passed since the drop, more than the 5 s time-to-live. The one PlayerLeft is
    // the drop itself; a second would mean that the old expiry still ran.
    EXPECT_EQ(a.Of(K::PlayerLeft).size(), 1u);
}

TEST(Rooms, PlayerDroppedLongerThanItsTimeToLiveIsRemoved) {
    NetHarness h;
    auto& a = h.Add("a");
    auto& b = h.Add("b");
    h.Room("r", {&a, &b}, 5000);
    const auto actor = b.actor();
    // Taken before the cut, since the time-to-live is measured from the drop.
    const double severedAt = h.now;
    h.network.Sever(b.peer);
    ASSERT_TRUE(h.RunUntil([&] { return a.Has(K::PlayerLeft); }));
    // A plain join while the inactive player holds the place is refused with 32749.
    h.Run(1.0);
    b.events.clear();
    // The same user comes back with a plain join instead of a rejoin, while its old place is still
    // held.
    b->Connect();
    ASSERT_TRUE(h.RunUntil([&] { return b->state() == ClientState::Connected; }));
    b->JoinRoom("r");
    ASSERT_TRUE(h.RunUntil([&] { return b.Has(K::JoinFailed); }));
    EXPECT_EQ(b.Of(K::JoinFailed)[0].code, kInactiveUserHoldsSlot);

    // The second PlayerLeft is the removal. The wait gets 6 s because most of the 5 s time-to-live
    // is still to run.
    ASSERT_TRUE(h.RunUntil([&] { return a.Of(K::PlayerLeft).size() == 2; }, 6.0));
    const auto left = a.Of(K::PlayerLeft).back();
    EXPECT_EQ(left.player.actor, actor);
    EXPECT_FALSE(left.player.active);
    EXPECT_EQ(a->room()->players.count(actor), 0u);
    // Also shows that the refused join did not restart the clock: counted from that attempt, the
    // removal would come at about 6 s or later.
    EXPECT_NEAR(h.now - severedAt, 5.0, 0.1);  // when the time-to-live ran out
    // Once the place is gone a rejoin has nothing to return to and fails with a code of its own.
    b->JoinRoom("r", JoinMode::Rejoin);
    ASSERT_TRUE(h.RunUntil([&] { return b.Of(K::JoinFailed).size() == 2; }));
    EXPECT_EQ(b.Of(K::JoinFailed)[1].code, kNoRejoinSlot);
}

// The steps build on each other: a creates the room for two and b fills it, so c can be refused
// first for a full room and then for a name already taken. The refusals leave c connected and able
// to join elsewhere.
TEST(Rooms, JoinErrorsCarryTheServiceCodes) {
    NetHarness h;
    auto& a = h.Add("a");
    auto& b = h.Add("b");
    auto& c = h.Add("c");
    a->JoinRoom("nowhere");
    ASSERT_TRUE(h.RunUntil([&] { return a.Has(K::JoinFailed); }));
    EXPECT_EQ(a.Of(K::JoinFailed)[0].code, kRoomDoesNotExist);
    RoomOptions two = h.Options();
    two.maxPlayers = 2;
    a->CreateRoom("small", two);
    ASSERT_TRUE(h.RunUntil([&] { return a->InRoom(); }));
    b->JoinRoom("small");
    ASSERT_TRUE(h.RunUntil([&] { return b->InRoom(); }));
    c->JoinRoom("small");
    ASSERT_TRUE(h.RunUntil([&] { return c.Has(K::JoinFailed); }));
    EXPECT_EQ(c.Of(K::JoinFailed)[0].code, kRoomFull);
    c->CreateRoom("small", two);
    ASSERT_TRUE(h.RunUntil([&] { return c.Of(K::JoinFailed).size() == 2; }));
    EXPECT_EQ(c.Of(K::JoinFailed)[1].code, kRoomExists);
    c->JoinRoom("other", JoinMode::JoinOrCreate, h.Options());
    ASSERT_TRUE(h.RunUntil([&] { return c->InRoom(); }));
    // Index 0 is this join, as the failed attempts before it produced no JoinedRoom. The created
    // flag tells that JoinOrCreate took its second branch.
    EXPECT_TRUE(c.Of(K::JoinedRoom)[0].created);
    EXPECT_TRUE(c->IsMaster());
}

TEST(Rooms, AllViaServerCallsArriveInOneOrderEverywhereUnderDelayAndJitter) {
    NetHarness h(99);
    h.network.SetConditions({0.03, 0.06, 0.2, 0.1});
    std::vector<TestClient*> members;
    for (const char* u : {"a", "b", "c", "d"}) members.push_back(&h.Add(u));
    h.Room("r", members);
    const std::int32_t view = 1;  // a scene object
    // Each call carries the sender's index and the round, so every pair is unique and names one
    // call: {2, 5} is client c in round 5.
    for (int round = 0; round < 15; ++round) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            ASSERT_NE(members[i]->client->SendRpc(view, "RPCOrder", {Value(static_cast<std::int32_t>(i)), Value(std::int32_t{round})}), nullptr);
        }
        h.Step(0.013);
    }
    h.Run(2.0);
    auto order = [](const TestClient& c) {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (const auto& e : c.Of(K::Rpc)) out.emplace_back(e.args[0].AsInt(), e.args[1].AsInt());
        return out;
    };
    // Four members times 15 rounds make 60 calls. The first client's order is the reference, and
    // no particular order is expected, only the same one everywhere.
    const auto first = order(*members[0]);
    EXPECT_EQ(first.size(), 60u);  // the sender's own calls come back through the server too
    for (auto* m : members) EXPECT_EQ(order(*m), first);
    // The pairs leave out the actor number, so this checks on one call that two receivers agree on
    // its sender.
    EXPECT_EQ(members[1]->Of(K::Rpc)[0].actor, members[0]->Of(K::Rpc)[0].actor);
}

TEST(Rooms, RpcDeliveriesReachTheRightMembers) {
    NetHarness h;
    auto& a = h.Add("a");
    auto& b = h.Add("b");
    auto& c = h.Add("c");
    h.Room("r", {&a, &b, &c});
    const auto view = b->AllocateViewId();
    b->Instantiate(ObjectInfo{view, 0, 0, "Player", {}, {1, 0, 0, 0}, {}, false});
    // Gives the object time to reach the server and the other clients before calls are addressed
    // to it.
    h.Run(0.1);
    EXPECT_TRUE(c.Has(K::ObjectCreated));
    b->SendRpc(view, "RPCOwnerOnly", {Value(std::int32_t{4})});  // delivery All: not back to the sender
    a->SendRpc(view, "RPCToOwner", {Value(1.5f)});               // only to b
    h.Run(0.1);
    // Exactly one call each: a gets b's call but not its own, b gets only the one meant for the
    // owner, and c gets only b's.
    EXPECT_EQ(a.Of(K::Rpc).size(), 1u);
    EXPECT_EQ(b.Of(K::Rpc).size(), 1u);
    EXPECT_EQ(b.Of(K::Rpc)[0].rpc->name, "RPCToOwner");
    EXPECT_EQ(c.Of(K::Rpc).size(), 1u);
    EXPECT_EQ(c.Of(K::Rpc)[0].rpc->name, "RPCOwnerOnly");
}

TEST(Rooms, OwnershipOfSceneObjectsIsTakenAndPlayersObjectsAskTheirOwner) {
    NetHarness h;
    auto& a = h.Add("a");
    auto& b = h.Add("b");
    h.Room("r", {&a, &b});
    b->RequestOwnership(42);  // a scene object: taken over at once
    ASSERT_TRUE(h.RunUntil([&] { return a.Has(K::OwnerChanged) && b.Has(K::OwnerChanged); }));
    EXPECT_EQ(a.Of(K::OwnerChanged)[0].owner, b.actor());
    EXPECT_EQ(a->room()->objects.at(42).owner, b.actor());
    const auto view = a->AllocateViewId();
    a->Instantiate(ObjectInfo{view, 0, 0, "Decoy", {}, {1, 0, 0, 0}, {}, false});
    h.Run(0.1);
    // Asking changes nothing by itself here: the owner receives the request, and the object moves
    // only when a calls TransferOwnership.
    b->RequestOwnership(view);
    ASSERT_TRUE(h.RunUntil([&] { return a.Has(K::OwnershipRequested); }));
    EXPECT_EQ(a.Of(K::OwnershipRequested)[0].actor, b.actor());
    a->TransferOwnership(view, b.actor());
    // For b the first OwnerChanged was object 42, so the second is the object handed over by a.
    ASSERT_TRUE(h.RunUntil([&] { return b.Of(K::OwnerChanged).size() == 2; }));
    EXPECT_EQ(b->room()->objects.at(view).owner, b.actor());
    // Scene objects a departing player held go back to the room.
    b->LeaveRoom();
    ASSERT_TRUE(h.RunUntil([&] { return a.Of(K::OwnerChanged).size() == 3; }));
    // Owner 0 stands for the room itself: no player holds the object.
    EXPECT_EQ(a->room()->objects.at(42).owner, 0);
}

TEST(Rooms, TransformsOfOwnersArriveAsOneBatchPerTick) {
    NetHarness h;
    auto& a = h.Add("a");
    auto& b = h.Add("b");
    auto& c = h.Add("c");
    h.Room("r", {&a, &b, &c});
    const auto va = a->AllocateViewId();
    const auto vb = b->AllocateViewId();
    a->Instantiate(ObjectInfo{va, 0, 0, "Player", {}, {1, 0, 0, 0}, {}, false});
    b->Instantiate(ObjectInfo{vb, 0, 0, "Player", {}, {1, 0, 0, 0}, {}, false});
    h.Run(0.2);
    // Drops what the joins and creations produced, so the counts below cover only the streaming.
    c.events.clear();
    // Twenty rounds of 0.05 s make one second, and each round sends one valid sample from each of
    // two owners.
    for (int i = 0; i < 20; ++i) {
        a->SendTransforms({TransformEntry{va, 0, {float(i), 0, 0}, {1, 0, 0, 0}, {}, {1, 0, 0, 0}}});
        b->SendTransforms({TransformEntry{vb, 0, {0, float(i), 0}, {1, 0, 0, 0}, {}, {1, 0, 0, 0}}});
        // Not b's object: the server drops it.
        b->SendTransforms({TransformEntry{va, 0, {-100, 0, 0}, {1, 0, 0, 0}, {}, {1, 0, 0, 0}}});
        h.Run(0.05);
    }
    const auto batches = c.Of(K::Transforms);
    // About one batch per round is expected; the margin allows for where the rounds fall against
    // the server's ticks. Without batching, the two owners' samples would arrive as about 40
    // messages.
    EXPECT_GE(batches.size(), 18u);
    EXPECT_LE(batches.size(), 21u);
    std::size_t entries = 0;
    for (const auto& e : batches) {
        for (const auto& t : e.transforms) {
            EXPECT_NE(t.position.x, -100.f);
            ++entries;
        }
    }
    // 20 rounds times 2 owners. The samples b sent for a's object would raise this to 60.
    EXPECT_EQ(entries, 40u);
    // The room's own copy of the object follows the stream: the last round sent x = 19.
    EXPECT_EQ(c->room()->objects.at(va).position.x, 19.f);
    // The room's scene objects are streamed by the master only.
    c.events.clear();
    // Here a is the master, so only its sample for scene object 7 may pass; the x values 7 and -7
    // tell the two apart.
    a->SendTransforms({TransformEntry{7, 0, {7, 7, 7}, {1, 0, 0, 0}, {}, {1, 0, 0, 0}}});
    b->SendTransforms({TransformEntry{7, 0, {-7, 0, 0}, {1, 0, 0, 0}, {}, {1, 0, 0, 0}}});
    h.Run(0.1);
    ASSERT_EQ(c.Of(K::Transforms).size(), 1u);
    ASSERT_EQ(c.Of(K::Transforms)[0].transforms.size(), 1u);
    EXPECT_EQ(c.Of(K::Transforms)[0].transforms[0].position.x, 7.f);
    // The sender never gets its own samples back.
    for (const auto& e : a.Of(K::Transforms)) {
        for (const auto& t : e.transforms) EXPECT_NE(t.viewId, va);
    }
}

// Ten rooms' batches leave in turns spread over the interval, not in one burst each tick, and
// whatever the server's update rate, every room still gets one batch per interval with every sample.
TEST(Rooms, RoomsTakeTurnsSendingTransformBatches) {
    // Each case is a server update rate with the limits it must keep. Ten rooms of two give 20
    // batches per 50 ms interval, so evenly spread turns come 5 ms apart and send 2 batches each.
    struct Case {
        double step;            // seconds between server updates
        std::uint64_t maxBurst;  // most batches one update may send
        std::size_t minBatches, maxBatches;  // per receiving client over one second
    };
    const Case cases[] = {
        {0.002, 2, 19, 21},   // faster than the turns: one room's two members at a time
        {0.005, 4, 19, 21},   // about one turn an update
        {0.05, 20, 19, 21},   // one update an interval: every turn in it
        {0.12, 20, 8, 9},     // late updates catch up: one batch an update, nothing lost
    };
    for (const Case& c : cases) {
        // A new harness for each case, so no turn, counter or object carries over from the
        // previous update rate.
        NetHarness h;
        std::vector<TestClient*> players;
        std::vector<std::int32_t> views;
        for (int room = 0; room < 10; ++room) {
            auto& a = h.Add("a" + std::to_string(room));
            auto& b = h.Add("b" + std::to_string(room));
            h.Room("r" + std::to_string(room), {&a, &b});
            players.push_back(&a);
            players.push_back(&b);
        }
        // Rooms were filled in pairs, so neighbours in players share a room and views has the same
        // order. The check at the end relies on both.
        for (auto* p : players) {
            views.push_back(p->client->AllocateViewId());
            p->client->Instantiate(ObjectInfo{views.back(), 0, 0, "Player", {}, {1, 0, 0, 0}, {}, false});
        }
        h.Run(0.2);
        for (auto* p : players) p->events.clear();
        std::uint64_t burst = 0;
        int samples = 0;
        // A sample every 20 ms at most, as players stream them (the server's rate limit is 60 a second).
        const int every = std::max(1, int(0.02 / c.step + 0.5));
        int steps = 0;
        // The small margin keeps rounding in the repeated addition from adding one more step at
        // the end of the second.
        for (double t = 0; t < 1.0 - 1e-9; t += c.step) {
            // At 2 ms a sample goes out every 10th step and at 5 ms every 4th, so both send 50 in
            // the second. The two slow rates round down to 0, are raised to 1, and send on every
            // step.
            if (steps++ % every == 0) {
                for (std::size_t i = 0; i < players.size(); ++i) {
                    players[i]->client->SendTransforms(
                        {TransformEntry{views[i], 0, {float(samples), 0, 0}, {1, 0, 0, 0}, {}, {1, 0, 0, 0}}});
                }
                ++samples;
            }
            // The server's counter only grows, so the difference across one step is what that
            // single update sent, and the largest difference is the burst.
            const std::uint64_t before = h.server->stats().transformBatches;
            h.Step(c.step);
            burst = std::max(burst, h.server->stats().transformBatches - before);
        }
        // Lets the samples still waiting for their room's turn go out, or the exact count below
        // would come up short.
        h.Run(0.1);
        EXPECT_LE(burst, c.maxBurst) << "step " << c.step;
        for (std::size_t i = 0; i < players.size(); ++i) {
            const TestClient& receiver = *players[i];
            // Flipping the lowest bit gives the roommate: 0 and 1 swap, 2 and 3 swap, and so on.
            const std::int32_t other = views[i ^ 1];
            std::size_t batches = 0, entries = 0;
            for (const auto& e : receiver.Of(K::Transforms)) {
                ++batches;
                entries += e.transforms.size();
            }
            EXPECT_GE(batches, c.minBatches) << "step " << c.step << " client " << i;
            EXPECT_LE(batches, c.maxBatches) << "step " << c.step << " client " << i;
            // Exact, unlike the number of batches: slow updates may merge samples into fewer
            // batches but may not drop one, and none of the receiver's own may be among them.
            EXPECT_EQ(entries, std::size_t(samples)) << "step " << c.step << " client " << i;
            EXPECT_EQ(receiver.client->room()->objects.at(other).position.x, float(samples - 1)) << "step " << c.step;
        }
    }
}

TEST(Rooms, RoomListChangesReachTheLobbyThrottledAndOnlyWhatChanged) {
    NetHarness h;
    auto& lobby = h.Add("l");
    auto& a = h.Add("a");
    lobby->JoinLobby();
    ASSERT_TRUE(h.RunUntil([&] { return lobby->InLobby(); }));
    // An empty server still answers the join with a list: nothing is open.
    ASSERT_TRUE(h.RunUntil([&] { return lobby.Has(K::RoomList); }));
    EXPECT_TRUE(lobby.Of(K::RoomList)[0].rooms.empty());
    // Clears the empty first list, so the next wait is for the list that the new room causes.
    lobby.events.clear();
    RoomOptions o = h.Options();
    o.initialProperties = {{"Quickplay", Value(true)}};
    a->CreateRoom("room1", o);
    ASSERT_TRUE(h.RunUntil([&] { return lobby.Has(K::RoomList); }));
    auto first = lobby.Of(K::RoomList)[0].rooms;
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].name, "room1");
    EXPECT_EQ(first[0].playerCount, 1);
    EXPECT_TRUE(first[0].properties.empty());  // "Quickplay" is not listed in the lobby
    lobby.events.clear();
    a->SetRoomProperties({{"Quickplay", Value(false)}});
    // Long enough for a throttled list to go out, as the same wait further down shows, so its
    // absence means that none was due.
    h.Run(1.5);
    EXPECT_FALSE(lobby.Has(K::RoomList));  // nothing the lobby sees changed
    a->SetRoomProperties({{"GameStarted", Value(true)}});
    a->SetRoomProperties({{"CurrentMapIndex", Value(std::int32_t{4})}});
    a->SetRoomOption(RoomOption::Open, 0);
    h.Run(1.5);
    ASSERT_EQ(lobby.Of(K::RoomList).size(), 1u);  // three changes, one list
    const auto room = lobby.Of(K::RoomList)[0].rooms.at(0);
    EXPECT_FALSE(room.isOpen);
    EXPECT_EQ(room.properties.at("GameStarted"), Value(true));
    EXPECT_EQ(room.properties.at("CurrentMapIndex"), Value(std::int32_t{4}));
    lobby.events.clear();
    a->LeaveRoom();
    ASSERT_TRUE(h.RunUntil([&] { return lobby.Has(K::RoomList); }));
    // The lobby gets only changes, so a room that is gone has to be sent as an entry marked
    // removed; merely leaving it out would look like no change.
    EXPECT_TRUE(lobby.Of(K::RoomList)[0].rooms.at(0).removed);
    EXPECT_EQ(h.server->RoomCount(), 0u);
}

TEST(Rooms, HandshakeRefusesOtherVersionsBadTokensAndOtherTables) {
    // The clients below call Connect themselves, because the version and the credentials have to
    // be set before the handshake goes out.
    NetHarness h;
    auto& v = h.Add("v", false);
    v->SetAppVersion("0.5");
    v->Connect();
    auto& t = h.Add("t", false);
    t->SetCredentials("t", "forged");
    t->Connect();
    h.Run(0.5);
    ASSERT_TRUE(v.Has(K::Disconnected));
    EXPECT_EQ(v.Of(K::Disconnected)[0].code, kVersionRefused);
    EXPECT_EQ(v.Of(K::Disconnected)[0].reason, DisconnectReason::Refused);
    ASSERT_TRUE(t.Has(K::Disconnected));
    EXPECT_EQ(t.Of(K::Disconnected)[0].code, kAuthFailed);

    // The server's own table plus one procedure, which is enough to change the hash. The client
    // keeps a pointer to it, so it is declared first and outlives the client.
    RpcRegistry other = MakeTestRpcs();
    other.Declare("RPCNew", {}, RpcDelivery::All, RpcSender::Member);
    ClientConfig c;
    c.rpcs = &other;
    // Version and token are valid here, which leaves the table as the only ground for refusal.
    c.appVersion = "test-1";
    c.userId = "x";
    c.token = "good-x";
    c.connect = [&] { return h.network.Connect(); };
    Client mismatched(c);
    mismatched.Connect();
    std::vector<ClientEvent> seen;
    for (int i = 0; i < 100; ++i) {
        // This client is not part of the harness, so the loop drives it by hand: the step moves
        // the clock and the server, then the client updates at the same time and hands over its
        // events.
        h.Step();
        mismatched.Update(h.now);
        mismatched.Dispatch([&](const ClientEvent& e) { seen.push_back(e); });
    }
    ASSERT_FALSE(seen.empty());
    // Checks the last event, so others may come before it, but the refusal must be the end.
    EXPECT_EQ(seen.back().kind, K::Disconnected);
    EXPECT_EQ(seen.back().code, kProtocolMismatch);
    EXPECT_NE(seen.back().message.find("remote procedure table mismatch"), std::string::npos);
}

}  // namespace
}  // namespace mimicry::net::test
