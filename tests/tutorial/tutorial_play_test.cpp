// A bot plays the whole tutorial through the virtual input device, from the first lesson to
// the main menu: the tutorial's end-to-end test.
#include <cstdio>
#include <map>

#include "bots/tutorial_bot.h"
#include "support/log_capture.h"
#include "tutorial_fixture.h"

namespace mimicry::test {
namespace {

TEST_F(TutorialTest, ABotPlaysItToTheEndAndIsBackInTheMenu) {
    World& w = EnterTutorial();
    const double start = w.time().time;
    GameObject& botObject = w.CreateObject("TutorialBot");
    w.KeepAcrossLoads(botObject);
    TutorialBot& bot = botObject.AddComponent<TutorialBot>();

    // Every lesson in the chain starts once, in order, and the player is a prop until it
    // escapes and a hunter for the capture.
    std::vector<std::string> started;
    std::map<std::string, std::optional<TEAM>> teamAtStart;
    bool completeWhenEndStarted = false;
    bool dummyStopped = false;
    TutorialOf(w)->OnStageStarted.Subscribe([&](TutorialStage& stage) {
        started.push_back(stage.gameObject().name());
        PlayerController* me = Local(w);
        teamAtStart[stage.gameObject().name()] = me != nullptr ? me->_team : std::nullopt;
        if (dynamic_cast<EndTutorialStage*>(&stage) != nullptr) {
            completeWhenEndStarted = w.prefs().GetInt(TUTORIAL_COMPLETE, 0) == 1;
            // The capture stopped the dummy's hopping.
            PlayerController* dummy = StageOf<CapturePropStage>(w)->dummy();
            auto* jumper = dummy != nullptr ? dummy->GetComponent<MakePropJumpPeriodically>() : nullptr;
            dummyStopped = jumper != nullptr && jumper->_disabled;
        }
    });
    // The first stage ran with the character there (it started on the spawn, not on a timer).
    ASSERT_NE(Local(w), nullptr);
    started.push_back(TutorialOf(w)->currentStage()->gameObject().name());

    // The bot startles near the pots, as the capture lesson asks, and is told a prop is near.
    bool toldPropNear = false;
    Transform* seenText = StageOf<CapturePropStage>(w)->transform().FindDeep("PropSeenText");
    ASSERT_NE(seenText, nullptr);
    const bool done = StepUntil(
        [&] {
            if (w.sceneIndex() == SceneLoader::MAIN_MENU) return true;
            toldPropNear = toldPropNear || seenText->gameObject().activeInHierarchy();
            return false;
        },
        240.0);
    ASSERT_TRUE(done) << "stuck in stage \"" << bot.stageName() << "\"";
    const double seconds = w.time().time - start;
    std::printf("tutorial played by the bot in %.0f s of game time\n", seconds);

    const std::vector<std::string> chain = {"Intro", "Welcome", "Keys", "Movement", "Transform", "Copy", "Hide", "Taunt",
                                            "Skill", "Escape", "EndRound", "Hunter", "End"};
    EXPECT_EQ(started, chain);
    EXPECT_EQ(teamAtStart["Transform"], GameProperties::PROPS);
    EXPECT_EQ(teamAtStart["Escape"], GameProperties::PROPS);
    EXPECT_EQ(teamAtStart["Hunter"], GameProperties::HUNTERS);
    EXPECT_TRUE(completeWhenEndStarted);
    EXPECT_TRUE(dummyStopped);
    EXPECT_TRUE(toldPropNear);
    EXPECT_EQ(w.prefs().GetInt(TUTORIAL_COMPLETE, 0), 1);
    EXPECT_FALSE(mc.Net(w).offlineMode());
    // A person should be through in about two minutes; the bot wastes no time reading.
    EXPECT_LT(seconds, 150.0);
}

}  // namespace
}  // namespace mimicry::test
