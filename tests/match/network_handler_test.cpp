// The in-game network callbacks: leaving for good, failing to join, and a reconnect that never
// gets through.
#include <gtest/gtest.h>

#include "match/game_network_handler.h"
#include "match/game_state.h"
#include "match_fixture.h"
#include "player/player_controller.h"
#include "support/log_capture.h"

namespace mimicry::test {
namespace {

// Each test brings one or two clients to a known state with StepUntil, triggers a single network
// event, then checks what remains: score tables, controllers, scene index or log lines. The waits
// before an event matter as much as those after it, because a check that something is gone also
// passes if it never arrived. Calls made directly on a client's scene or its objects run inside a
// World::Scope for that client.
class NetworkHandler : public MatchFixture {};

TEST_F(NetworkHandler, APlayerLeavingWithTheButtonIsGoneFromEveryTableAtOnce) {
    World& a = AddPlayer("Alice");
    World& b = AddPlayer("Bob");
    EnterMap(a);
    ASSERT_TRUE(StepUntil([&] { return RoomState(a) == WAITINGFORPLAYERS; }, 5));
    EnterMap(b);
    ASSERT_TRUE(StepUntil([&] { return ControllerOf(b)->localPlayer() != nullptr; }, 5));
    // Bob's number is read while he is still in the room, since every later check on Alice's side
    // looks him up by it.
    const int bob = Multiplayer::Of(b).localPlayer()->actorNumber;
    // Alice must know Bob in both tables first; otherwise the wait for a null score below would
    // succeed at once and prove nothing.
    ASSERT_TRUE(StepUntil([&] {
        return ControllerOf(a)->_scores.Find(bob) != nullptr &&
               ControllerOf(a)->FindPlayerController(*Multiplayer::Of(a).FindPlayer(bob)) != nullptr;
    }, 5));

    {
        World::Scope scope(b);
        ControllerOf(b)->LocalPlayerWillLeaveGame();
        Multiplayer::Of(b).LeaveRoom();
    }
    ASSERT_TRUE(StepUntil([&] { return ControllerOf(a)->_scores.Find(bob) == nullptr; }, 3));
    mc.StepFor(0.5, kDt);
    for (GameObject* o : a.FindAllWithTag("Player")) {
        NetworkView* v = o->GetComponent<NetworkView>();
        // An object passes if it is destroyed, has no network view or belongs to someone else, so
        // Alice's own character does not fail the loop.
        EXPECT_TRUE(o->destroyed() || v == nullptr || v->ownerActorNumber != bob) << "Bob's character is gone";
    }
    // The leaver goes back to the menu.
    ASSERT_TRUE(StepUntil([&] { return b.sceneIndex() == 0; }, 3));
}

TEST_F(NetworkHandler, FailingToJoinGoesBackToTheMenuWithTheMessage) {
    World& a = AddPlayer("Alice");
    {
        World::Scope scope(a);
        // Starting from a map makes the later wait for scene 0 a real change of scene.
        a.LoadScene(kCourtyard);
    }
    LogCapture log(&a);
    log.ExpectError("Failed to join game: ");
    Multiplayer::Of(a).JoinRoom("no-such-room");
    ASSERT_TRUE(StepUntil([&] { return a.sceneIndex() == 0; }, 5));
    EXPECT_TRUE(a.Get<GameState>().failedJoinGame);
    EXPECT_FALSE(a.Get<GameState>().errorMessage.empty());
    EXPECT_TRUE(log.Contains("ERROR: Failed to join game: "));
}

TEST_F(NetworkHandler, FiveRefusedRejoinsEndInTheMenu) {
    World& a = AddPlayer("Alice");
    EnterMap(a);
    ASSERT_TRUE(StepUntil([&] { return ControllerOf(a)->_initialized; }, 5));
    auto* handler = a.FindObjectOfType<GameNetworkHandler>();
    ASSERT_NE(handler, nullptr);
    LogCapture log(&a);
    // Still connected: every rejoin request is refused.
    {
        World::Scope scope(a);
        handler->OnDisconnected(DisconnectCause::ClientTimeout);
    }
    // The two waits bracket the give-up time: still on the map 4 s after the disconnect, in the
    // menu no later than about 8 s after it.
    mc.StepFor(4, kDt);
    EXPECT_EQ(a.sceneIndex(), kCourtyard) << "still trying";
    ASSERT_TRUE(StepUntil([&] { return a.sceneIndex() == 0; }, 4));
    EXPECT_TRUE(log.Contains("Disconnect, trying to reconnect."));
    EXPECT_FALSE(log.Contains("Reconnected"));
}

}  // namespace
}  // namespace mimicry::test
