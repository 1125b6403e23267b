// A bot plays a prop in a small walled yard against a real room: what it does with an exit that
// opens, and with an object at hand while a hunter stands near.
#include <gtest/gtest.h>

#include "bots/bot_brain.h"
#include "match/level_goal.h"
#include "player/controller_fixture.h"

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

}  // namespace
}  // namespace mimicry::test
