// The character's start on its owner and on a remote copy, a start without a team, pausing,
// chat and taunt.
#include <algorithm>

#include "controller_fixture.h"
#include "platform/input.h"
#include "player/player_effects.h"

namespace mimicry::test {
namespace {

// Follows a character from spawn to shutdown on two connected clients and compares what the owner
// holds with what the other client's copy holds. The tests create the character in one world, step
// both worlds until the network has delivered it, then look the copy up by view id and read its
// fields directly. Calls made on a character run inside a scope for its own world, while stepping
// happens outside that scope. Logging is made verbose before the clients join and put back
// afterwards. The fixture at the end repeats the spawn over a slow link, where stale player
// properties can compete with the spawn data.
class ControllerLifecycle : public TwoClients {
protected:
    // The old setting has to be read before it is overwritten, or TearDown would restore true
    // whatever it was before.
    void SetUp() override {
        wasVerbose = VerboseLogging();
        SetVerboseLogging(true);
        TwoClients::SetUp();
    }
    // GoogleTest calls this even when an assertion in SetUp or the test body failed, so the
    // verbose setting does not leak into later tests.
    void TearDown() override { SetVerboseLogging(wasVerbose); }

    bool wasVerbose = false;
};

// What starting a character achieves: the owner reads input, drives the camera and owns its
// score; a remote copy is a puppet with neither.
TEST_F(ControllerLifecycle, TheOwnerTakesInputCameraAndScoreAndACopyNone) {
    // One capture per world, opened before the spawn, so the start-up lines of owner and copy can
    // be checked apart.
    LogCapture ownerLog(propWorld);
    LogCapture copyLog(hunterWorld);
    // The room property is set and given time to reach the prop's client before the spawn, because
    // the character takes its copy count when it starts.
    Net(*hunterWorld).SetRoomProperties({{GameProperties::PROP_COPIES, Value(std::int32_t{3})}});
    StepFor(0.1);
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 0});
    ASSERT_NE(prop, nullptr);
    PlayerController* copy = nullptr;
    // The copy appears some frames after the owner's object, so it is looked up again on each
    // poll. The last value found stays in the outer pointer for the checks below.
    ASSERT_TRUE(StepUntil([&] {
        copy = CopyIn(*hunterWorld, prop->viewId());
        return prop->_initialized && copy != nullptr && copy->_initialized;
    }));
    StepFor(0.1);  // the owner's input comes back on at the end of its first frame

    EXPECT_TRUE(prop->_isMine);
    ASSERT_NE(prop->GetComponent<PlayerInput>(), nullptr);
    EXPECT_TRUE(prop->GetComponent<PlayerInput>()->enabled());
    EXPECT_NE(prop->GetComponent<PlayerCameraController>(), nullptr);
    EXPECT_EQ(prop->_copiesLeft, 3);
    EXPECT_EQ(Net(*propWorld).localPlayer()->customProperties.at(GameProperties::PLAYER_SCORE), Value(std::int32_t{0}));
    // The owner's match controller must resolve the local network player to this very object, not
    // merely to some character of the same team.
    EXPECT_EQ(GameController::InstanceIn(*propWorld)->FindPlayerController(*Net(*propWorld).localPlayer()),
              prop);

    EXPECT_FALSE(copy->_isMine);
    EXPECT_EQ(copy->GetComponent<PlayerInput>(), nullptr);
    EXPECT_EQ(copy->GetComponent<PlayerCameraController>(), nullptr);
    EXPECT_EQ(copy->_team, GameProperties::PROPS);
    // The two lines that tell the sides apart in a log.
    EXPECT_TRUE(ownerLog.Contains("Player is mine."));
    EXPECT_FALSE(ownerLog.Contains("Player is not mine."));
    EXPECT_TRUE(copyLog.Contains("Player is not mine."));
}

// The object is instantiated directly instead of through Spawn, which would pass the team as
// creation data and call PreInitialize. Neither source of a team exists here.
TEST_F(ControllerLifecycle, ACharacterWithoutATeamSwitchesItselfOff) {
    LogCapture ownerLog(propWorld);
    LogCapture copyLog(hunterWorld);
    GameObject* go = nullptr;
    {
        World::Scope scope(*propWorld);
        go = Net(*propWorld).Instantiate("Player", {0, 0, 0}, glm::quat(1, 0, 0, 0));
    }
    ASSERT_NE(go, nullptr);
    // The id is the only handle that works across both worlds, since each client has its own
    // object for the view.
    const int id = go->GetComponent<NetworkView>()->viewId;
    ASSERT_TRUE(StepUntil([&] { return Net(*hunterWorld).FindView(id) != nullptr; }));
    StepFor(0.2);
    EXPECT_FALSE(go->activeSelf());
    // A copy waits a while for its owner's team to arrive before it gives up.
    GameObject& copy = Net(*hunterWorld).FindView(id)->gameObject();
    // About 0.2 s after the copy arrived the owner is already off, but the copy is still active
    // and uninitialised. It must be off after 3 s more, so its waiting time has to end between
    // these two checks.
    EXPECT_TRUE(copy.activeSelf());
    EXPECT_FALSE(copy.GetComponent<PlayerController>()->_initialized);
    StepFor(3.0);
    EXPECT_FALSE(copy.activeSelf());
    EXPECT_TRUE(ownerLog.Contains("Player Start, but no Teams."));
    EXPECT_TRUE(copyLog.Contains("WARNING: Player Spawned that doesn't have a team."));
    EXPECT_TRUE(copyLog.Contains("Player Start, but no Teams."));
}

TEST_F(ControllerLifecycle, PauseForLiftsItselfAndKeepsTheCameraWhenAsked) {
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 0});
    ASSERT_TRUE(StepUntil([&] { return prop->IsInitComplete(); }));
    PlayerMovement* movement = prop->GetComponent<PlayerMovement>();
    PlayerCameraController* camera = prop->GetComponent<PlayerCameraController>();
    // The second pass reuses the same character, so it also relies on the first pause having been
    // lifted completely.
    for (bool keepCamera : {true, false}) {
        SCOPED_TRACE(keepCamera ? "keep camera" : "camera paused too");
        {
            World::Scope scope(*propWorld);
            prop->PauseFor(1.f, keepCamera);
        }
        EXPECT_TRUE(prop->IsPaused());
        EXPECT_TRUE(movement->IsMovementPaused());
        // The camera flag is the inverse of the argument: keeping the camera means its own pause
        // stays false, while movement is paused in both passes.
        EXPECT_EQ(camera->_pauseMovement, !keepCamera);
        // The two steps bracket the 1 s pause: still paused at 0.9 s, lifted by 1.1 s without any
        // call to end it.
        StepFor(0.9);
        EXPECT_TRUE(prop->IsPaused());
        StepFor(0.2);
        EXPECT_FALSE(prop->IsPaused());
        EXPECT_FALSE(movement->IsMovementPaused());
        EXPECT_FALSE(camera->_pauseMovement);
    }
}

TEST_F(ControllerLifecycle, ChatPausesAllButTheCameraAndOnlyAnAutomaticTauntGetsThrough) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 5});
    ASSERT_TRUE(BothReady(hunter, prop));
    std::vector<bool> chats;
    prop->OnChatPressed.Subscribe([&](bool c) { chats.push_back(c); });
    int taunts = 0;
    prop->OnTaunt.Subscribe([&] { ++taunts; });
    auto onProp = [&](auto f) {
        World::Scope scope(*propWorld);
        f();
    };
    // The chat call is a toggle. This one opens the chat and reports true; the same call near the
    // end closes it, reports false and lifts the pause.
    onProp([&] { prop->OnPlayerChat(); });
    EXPECT_EQ(chats, std::vector<bool>{true});
    EXPECT_TRUE(prop->IsPaused());
    EXPECT_TRUE(prop->GetComponent<PlayerMovement>()->IsMovementPaused());
    EXPECT_FALSE(prop->GetComponent<PlayerCameraController>()->_pauseMovement);

    onProp([&] { prop->OnPlayerTaunt(false); });
    EXPECT_EQ(taunts, 0);
    onProp([&] { prop->OnPlayerTaunt(true); });
    EXPECT_EQ(taunts, 1);
    StepFor(4.8);
    onProp([&] { prop->OnPlayerTaunt(true); });  // still in its 5 s lock
    EXPECT_EQ(taunts, 1);
    // The accepted taunt was at 0 s, the refused one at 4.8 s, and this brings the clock to about
    // 5.1 s. The next taunt passes only if the refused attempt did not restart the 5 s lock.
    StepFor(0.3);
    onProp([&] { prop->OnPlayerTaunt(true); });
    EXPECT_EQ(taunts, 2);

    onProp([&] { prop->OnPlayerChat(); });
    EXPECT_EQ(chats, (std::vector<bool>{true, false}));
    EXPECT_FALSE(prop->IsPaused());

    // A hunter's taunt shows its bubble on the other client; a prop's does not.
    PlayerController* hunterOnProp = CopyIn(*propWorld, hunter->viewId());
    PlayerController* propOnHunter = CopyIn(*hunterWorld, prop->viewId());
    ASSERT_NE(hunterOnProp->_playerEffects->_tauntBubble, nullptr);
    EXPECT_FALSE(propOnHunter->_playerEffects->_tauntBubble->activeSelf());
    {
        World::Scope scope(*hunterWorld);
        // The argument is false, as in the call refused above, but this hunter is not chatting, so
        // the taunt goes through.
        hunter->OnPlayerTaunt(false);
    }
    ASSERT_TRUE(StepUntil([&] { return hunterOnProp->_playerEffects->_tauntBubble->activeSelf(); }, 1.0));
    StepFor(0.5);
    EXPECT_NEAR(hunterOnProp->_playerEffects->_tauntBubble->transform().localScale().x, 1.f, 1e-3f);
    // The bubble is at full size about 0.5 s after it appeared and must have shrunk to nothing 4 s
    // later. The check reads the scale, not whether the object is active.
    StepFor(4.0);
    EXPECT_NEAR(hunterOnProp->_playerEffects->_tauntBubble->transform().localScale().x, 0.f, 1e-3f);
}

// Next round under lag: "PlayerTeam" still says hunter when the new prop character arrives.
class LaggyRespawn : public TwoClients {
protected:
    LaggyRespawn() : TwoClients(net::LinkConditions{0.06, 0.05, 0.0, 0.0}) {}
};

// The player property is set to hunters before each spawn, while the spawn itself carries props.
// The copy can therefore receive the two in conflict, and the team sent with the object has to
// win.
TEST_F(LaggyRespawn, ACopyTakesTheTeamItWasCreatedWithNotLastRoundsProperty) {
    Net(*propWorld).SetLocalPlayerProperties({{GameProperties::PLAYER_TEAM, Value(int(GameProperties::HUNTERS))}});
    StepFor(0.5);
    for (int round = 0; round < 5; ++round) {
        PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, float(round)});
        ASSERT_NE(prop, nullptr);
        // Copied out by value because the character is destroyed at the end of the round, and the
        // copy is looked up by this id.
        const int id = prop->viewId();
        ASSERT_TRUE(StepUntil([&] {
            PlayerController* copy = CopyIn(*hunterWorld, id);
            return copy != nullptr && copy->_initialized;
        }));
        EXPECT_EQ(CopyIn(*hunterWorld, id)->_team, GameProperties::PROPS) << "round " << round;
        {
            World::Scope scope(*propWorld);
            Net(*propWorld).Destroy(prop->gameObject());
            // Starting a prop writes its team to this property, so it is set back to hunters to
            // make the next round begin with the stale value again.
            Net(*propWorld).SetLocalPlayerProperties({{GameProperties::PLAYER_TEAM, Value(int(GameProperties::HUNTERS))}});
        }
        // Lets the destruction and the restored property reach the other client before the next
        // character is created.
        StepFor(0.5);
    }
}

}  // namespace
}  // namespace mimicry::test
