// A bot plays in a small walled yard against a real room. As a prop: what it does with an exit
// that opens, and with an object at hand while a hunter stands near. As a hunter: it waits in
// the cage, walks the yard when nothing is in sight, puts its beam on a map object that moves
// and chases a disguised prop that walks about. On either team: it opens a door by its button.
#include <gtest/gtest.h>

#include "bots/bot_brain.h"
#include "match/level_goal.h"
#include "player/player_movement.h"
#include "player/prop_capture.h"
#include "player/controller_fixture.h"
#include "mechanisms/mechanism_fixture.h"

namespace mimicry::test {
namespace {

class BotProp : public TwoClients {
protected:
    void SetUp() override {
        TwoClients::SetUp();
        for (World* w : {hunterWorld, propWorld}) {
            World::Scope scope(*w);
            // An exit ahead of the prop, and a wall across the straight way to it.
            BuildObjects(*w, nlohmann::json::parse(R"([
              {"name": "Exit", "layer": "Triggers", "position": [0, 0, 16],
               "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 3, 3], "center": [0, 1.5, 0]},
                              {"type": "LevelGoal"}]},
              {"name": "Wall", "layer": "StaticEnvironment", "position": [0, 1.5, 8],
               "components": [{"type": "BoxCollider", "size": [8, 3, 0.5]}]},
              {"name": "Pot", "tag": "Prop", "position": [12, 0, 4]}
            ])"), nullptr, "arena");
        }
    }

    // The prop's client plays it with a bot, as a headless player does.
    void PlayPropWithBot(PlayerController& prop) {
        World::Scope scope(*propWorld);
        GameController::InstanceIn(*propWorld)->_localPlayer = &prop;
        propWorld->CreateObject("Bot").AddComponent<BotBrain>();
    }

    LevelGoal* ExitIn(World& w) {
        for (LevelGoal* goal : w.FindObjectsOfType<LevelGoal>()) return goal;
        return nullptr;
    }
};

TEST_F(BotProp, HeadsForAnOpenExitRoundTheWallAndEscapes) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {-30, 0, -30});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 0});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    SetRoundState(GAMESTATE::GOALACTIVE);
    PlayPropWithBot(*prop);
    {
        World::Scope scope(*propWorld);
        ExitIn(*propWorld)->Activate();
    }
    float widest = 0;  // how far it stepped aside of the straight line
    EXPECT_TRUE(StepUntil([&] {
        widest = std::max(widest, std::abs(prop->transform().position().x));
        return prop->_escaped;
    }, 20.0)) << "the prop stands at " << prop->transform().position().x << " " << prop->transform().position().z;
    EXPECT_GT(widest, 4.f);  // round the wall's end, not against it
}

TEST_F(BotProp, LetsAFarExitGoThatShutsBeforeItCouldGetThere) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {-30, 0, -30});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, -20});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    SetRoundState(GAMESTATE::GOALACTIVE);
    BotBrain* brain = nullptr;
    {
        World::Scope scope(*propWorld);
        // 36 m off and open for 8 s: a walk of nearly 10 s with nothing in the way.
        Level::Find(*propWorld)->_goalCycleTime = 8;
        PlayPropWithBot(*prop);
        brain = propWorld->FindObjectsOfType<BotBrain>().front();
        ExitIn(*propWorld)->Activate();
    }
    bool ran = false;
    StepUntil([&] {
        ran = ran || brain->goal() == BotBrain::Goal::Escape;
        return false;
    }, 8.0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(prop->_escaped);
}

// A prop takes the look of what stands next to it and stays there, frozen, while a hunter is near.
TEST_F(BotProp, TakesTheLookOfTheObjectAtHandAndKeepsStillWithAHunterNear) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {4, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {12, 0, 1});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    GameObject* pot = SpawnMapProp("FlowerPot", {12, 0, 4});
    ASSERT_NE(pot, nullptr);
    const int potView = pot->GetComponent<NetworkView>()->viewId;
    ASSERT_TRUE(StepUntil([&] { return Net(*propWorld).FindView(potView) != nullptr; }));
    PlayPropWithBot(*prop);
    ASSERT_TRUE(StepUntil([&] { return prop->_transformer->_hasTransformed; }, 10.0));
    StepFor(1.0);  // the new shape settles where it stands
    const glm::vec3 disguisedAt = prop->transform().position();
    EXPECT_LT(glm::distance(disguisedAt, glm::vec3(12, 0, 4)), 4.f);  // by the pot, not across the yard
    float wandered = 0;
    StepUntil([&] {
        wandered = std::max(wandered, glm::distance(prop->transform().position(), disguisedAt));
        return false;
    }, 12.0);
    EXPECT_LT(wandered, 0.5f) << "a disguised prop walked off under a hunter's nose";
}

// A prop still in its own default look, standing in the open in front of a hunter bot, is the
// first thing the hunter goes for: caught within the round, moving or not.
TEST_F(BotProp, AHunterBotCapturesAnUndisguisedPropStandingStillInTheOpen) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {12, 0, -8});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {12, 0, 2});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    SetRoundState(GAMESTATE::INGAME);
    {
        World::Scope scope(*hunterWorld);
        GameController::InstanceIn(*hunterWorld)->_localPlayer = hunter;
        hunterWorld->CreateObject("Bot").AddComponent<BotBrain>();
    }
    EXPECT_FALSE(prop->_transformer->_hasTransformed);
    EXPECT_TRUE(StepUntil([&] { return prop->_team == GameProperties::HUNTERS; }, 60.0))
        << "the prop stood at 10 m for a minute and was not taken";
}

class BotHunter : public BotProp {
protected:
    BotBrain* PlayHunterWithBot(PlayerController& hunter) {
        World::Scope scope(*hunterWorld);
        GameController::InstanceIn(*hunterWorld)->_localPlayer = &hunter;
        return &hunterWorld->CreateObject("Bot").AddComponent<BotBrain>();
    }
    // Counts the hunter's beam shots from now on.
    std::shared_ptr<int> CountShots(PlayerController& hunter) {
        auto shots = std::make_shared<int>(0);
        hunter.OnActionUsed.Subscribe([shots](float) { ++*shots; });
        return shots;
    }
};

// Caged, it keeps still; let go with nothing in sight, it walks the yard.
TEST_F(BotHunter, WaitsInTheCageAndSearchesTheYardOnceLetGo) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {12, 0, -8});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {-30, 0, -30});  // far out of sight
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    SetRoundState(GAMESTATE::PREGAME);
    BotBrain* brain = PlayHunterWithBot(*hunter);
    const glm::vec3 start = hunter->transform().position();
    StepFor(3.0);
    EXPECT_LT(glm::distance(hunter->transform().position(), start), 0.3f) << "walked out of the cage";
    SetRoundState(GAMESTATE::INGAME);
    float walked = 0;
    EXPECT_TRUE(StepUntil([&] {
        walked = glm::distance(hunter->transform().position(), start);
        return brain->goal() == BotBrain::Goal::Search && walked > 4.f;
    }, 15.0)) << "walked " << walked << " m";
}

// A map object that shifts about in front of a hunter gives a hidden prop away: the bot turns
// its beam on it.
TEST_F(BotHunter, PutsItsBeamOnAMapObjectThatMovesInView) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {12, 0, -8});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {-30, 0, -30});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    GameObject* crate = SpawnMapProp("Crate", {12, 0, -3});
    ASSERT_NE(crate, nullptr);
    SetRoundState(GAMESTATE::INGAME);
    BotBrain* brain = PlayHunterWithBot(*hunter);
    const auto shots = CountShots(*hunter);
    bool suspicious = false;
    double nextShift = 0;
    int side = 1;
    EXPECT_TRUE(StepUntil([&] {
        if (hunterWorld->time().time >= nextShift) {
            nextShift = hunterWorld->time().time + 1.0;
            side = -side;
            crate->transform().SetPosition({12.f + 1.5f * float(side), 0.f, -3.f});
        }
        suspicious = suspicious || brain->goal() == BotBrain::Goal::Inspect || brain->goal() == BotBrain::Goal::Chase;
        return *shots > 0;
    }, 30.0)) << "the crate moved in front of the hunter for half a minute and drew no shot";
    EXPECT_TRUE(suspicious);
}

// A prop dressed as a pot that keeps walking about in front of a hunter is chased and held in
// the beam.
TEST_F(BotHunter, ChasesADisguisedPropThatWalksAboutInFrontOfItAndHoldsItInTheBeam) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {12, 0, -8});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {12, 0, -3});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    GameObject* pot = SpawnMapProp("FlowerPot", {-20, 0, 20});
    ASSERT_NE(pot, nullptr);
    const int potView = pot->GetComponent<NetworkView>()->viewId;
    ASSERT_TRUE(StepUntil([&] { return Net(*propWorld).FindView(potView) != nullptr; }));
    {
        World::Scope scope(*propWorld);
        prop->view()->RPC("RPCDoTransformation", potView);
    }
    ASSERT_TRUE(StepUntil([&] {
        PlayerController* seen = CopyIn(*hunterWorld, prop->viewId());
        return prop->_transformer->_hasTransformed && seen != nullptr && seen->_transformer->_hasTransformed;
    }, 2.0));
    SetRoundState(GAMESTATE::INGAME);
    BotBrain* brain = PlayHunterWithBot(*hunter);
    PlayerController* hunterSeen = CopyIn(*propWorld, hunter->viewId());
    ASSERT_NE(hunterSeen, nullptr);
    PlayerMovement* legs = prop->GetComponent<PlayerMovement>();
    bool chased = false;
    double nextStep = 0;
    int stepCount = 0;
    EXPECT_TRUE(StepUntil([&] {
        // A few metres ahead of the hunter, now to its left, now to its right.
        if (propWorld->time().time >= nextStep) {
            nextStep = propWorld->time().time + 0.5;
            const float side = (++stepCount / 3) % 2 == 0 ? 2.f : -2.f;
            glm::vec3 ahead = hunterSeen->transform().forward();
            ahead.y = 0;
            ahead = glm::length(ahead) > 1e-3f ? glm::normalize(ahead) : glm::vec3(0, 0, 1);
            const glm::vec3 spot = hunterSeen->transform().position() + 4.f * ahead + side * glm::vec3(ahead.z, 0, -ahead.x);
            glm::vec3 way = spot - prop->transform().position();
            way.y = 0;
            if (glm::length(way) > 0.5f) {
                AimLevel(*prop, glm::normalize(way));
                legs->_moveInput = {1, 0, 0, 0};
            } else {
                legs->_moveInput = {0, 0, 0, 0};
            }
        }
        chased = chased || brain->goal() == BotBrain::Goal::Chase;
        return prop->propCapture().IsBeingCaptured();
    }, 40.0)) << "a pot walking in front of the hunter was never put in the beam";
    EXPECT_TRUE(chased);
}

// A door with its button on a post, as the maps place them, in a small pen beside the
// mechanism bench.
class BotAtADoor : public MechanismBench, public ::testing::WithParamInterface<TEAM> {
protected:
    nlohmann::json MoreObjects() override {
        return nlohmann::json::parse(R"([
          {"name": "PenNorth", "layer": "StaticEnvironment", "position": [21, 1.5, -8.5],
           "components": [{"type": "BoxCollider", "size": [9, 3, 0.5]}]},
          {"name": "PenSouth", "layer": "StaticEnvironment", "position": [21, 1.5, -17.5],
           "components": [{"type": "BoxCollider", "size": [9, 3, 0.5]}]},
          {"name": "PenWest", "layer": "StaticEnvironment", "position": [16.5, 1.5, -13],
           "components": [{"type": "BoxCollider", "size": [0.5, 3, 9]}]},
          {"name": "PenEast", "layer": "StaticEnvironment", "position": [25.5, 1.5, -13],
           "components": [{"type": "BoxCollider", "size": [0.5, 3, 9]}]},
          {"id": "YardButton", "name": "YardButton", "layer": "Buttons", "position": [21, 0, -11],
           "components": [{"type": "NetworkView", "viewId": 90}, {"type": "ButtonPress"},
                          {"type": "BoxCollider", "size": [0.7, 1.3, 0.7], "center": [0, 0.65, 0]}]},
          {"id": "YardDoor", "name": "YardDoor", "position": [24, 0, -11],
           "components": [{"type": "NetworkView", "viewId": 91},
                          {"type": "DoorControl", "buttonList": ["@YardButton"]}]}
        ])");
    }
};

// With nobody about, a bot of either team that stands by a door's button presses it before long,
// through the action key as a player does, and every client sees the door move.
TEST_P(BotAtADoor, PressesTheButtonOfADoorAtHand) {
    const TEAM team = GetParam();
    World& botWorld = team == GameProperties::HUNTERS ? *hunterWorld : *propWorld;
    World& otherWorld = team == GameProperties::HUNTERS ? *propWorld : *hunterWorld;
    PlayerController* bot = Spawn(botWorld, team, {19, 0, -15});
    PlayerController* other = Spawn(otherWorld, team == GameProperties::HUNTERS ? GameProperties::PROPS : GameProperties::HUNTERS,
                                    {-30, 0, -30});  // far out of sight
    ASSERT_NE(bot, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(StepUntil([&] {
        PlayerController* a = CopyIn(otherWorld, bot->viewId());
        PlayerController* b = CopyIn(botWorld, other->viewId());
        return bot->IsInitComplete() && other->IsInitComplete() && a != nullptr && b != nullptr && a->IsInitComplete() &&
               b->IsInitComplete();
    }));
    BotBrain* brain = nullptr;
    {
        World::Scope scope(botWorld);
        GameController::InstanceIn(botWorld)->_localPlayer = bot;
        brain = &botWorld.CreateObject("Bot").AddComponent<BotBrain>();
    }
    DoorControl* door = Find<DoorControl>(botWorld, "YardDoor");
    DoorControl* doorThere = Find<DoorControl>(otherWorld, "YardDoor");
    ASSERT_NE(door, nullptr);
    ASSERT_NE(doorThere, nullptr);
    EXPECT_TRUE(StepUntil([&] { return door->state() != 0 && doorThere->state() != 0; }, 60.0))
        << "the bot stood by the door's button for a minute and never pressed it";
    EXPECT_GE(brain->buttonsPressed(), 1);
}

INSTANTIATE_TEST_SUITE_P(Teams, BotAtADoor, ::testing::Values(GameProperties::HUNTERS, GameProperties::PROPS),
                         [](const auto& info) { return info.param == GameProperties::HUNTERS ? "Hunter" : "Prop"; });

}  // namespace
}  // namespace mimicry::test
