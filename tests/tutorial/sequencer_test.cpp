// The tutorial's chain of stages on its own: the half-second gap, the stages a desktop or a
// touch screen passes over, and the text pages that turn by themselves or with a tap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/touch.h"
#include "tutorial/tutorial.h"

namespace mimicry::test {
namespace {

// At this frame length the half-second gap between stages is 15 frames.
constexpr float kDt = 1.f / 30.f;

// A world holding a hand-built chain of stages, with a record of the order in which they start.
// The subscription made in the constructor captures this, so a Chain must stay where it was built.
struct Chain {
    World world;
    Tutorial* tutorial = nullptr;
    std::vector<TutorialStage*> stages;
    std::vector<std::string> started;

    // Stages named A, B, C... with the skips given per stage ("" none, "pc", "mobile").
    Chain(const std::vector<std::string>& skips, bool touch) {
        World::Scope scope(world);
        if (touch) TouchScreen::Of(world).SetPresent(true);
        GameObject& root = world.CreateObject("Tutorial");
        tutorial = &root.AddComponent<Tutorial>();
        for (std::size_t i = 0; i < skips.size(); ++i) {
            GameObject& go = world.CreateObject(std::string(1, char('A' + i)));
            // Deactivated before the stage component is added, so that no stage is active ahead of
            // its turn.
            go.SetActive(false);
            TutorialStage& stage = go.AddComponent<TutorialStage>();
            stage.skipOnPC = skips[i] == "pc";
            stage.skipOnMobile = skips[i] == "mobile";
            // Links the previous stage to this one, skipped or not; passing over a stage is left
            // to the tutorial.
            if (!stages.empty()) stages.back()->nextStage = &stage;
            stages.push_back(&stage);
        }
        // Needs at least one entry in skips, since front() on an empty vector is undefined.
        tutorial->firstStage = stages.front();
        tutorial->OnStageStarted.Subscribe([this](TutorialStage& s) { started.push_back(s.gameObject().name()); });
    }
    void Step(double seconds) {
        // The small margin stops rounding from adding a frame: 0.6 seconds gives 18 frames, 0.1
        // gives 3.
        for (double t = 0; t < seconds - 1e-9; t += kDt) world.RunFrame(kDt);
    }
    void FinishCurrent() {
        World::Scope scope(world);
        // Only permits the finish; the stage itself completes in a later frame, so Step must
        // follow. There must be a current stage.
        tutorial->currentStage()->_canFinish = true;
    }
};

struct SkipCase {
    const char* name;
    std::vector<std::string> skips;
    bool touch;
    std::vector<std::string> expected;
};

class Skips : public ::testing::TestWithParam<SkipCase> {};

TEST_P(Skips, FinishingAStagePassesOverTheOnesSkippedHere) {
    const SkipCase& c = GetParam();
    Chain chain(c.skips, c.touch);
    {
        World::Scope scope(chain.world);
        chain.tutorial->StartTutorial();
    }
    // Covers the half-second gap before the first stage, with three frames to spare.
    chain.Step(0.6);
    // Allows one pass more than the expected stages, three for {"A", "C"}. A stage that wrongly
    // starts after them is therefore recorded, while a chain that never ends cannot hang the test.
    for (std::size_t i = 1; i < c.expected.size() + 2; ++i) {
        if (chain.tutorial->currentStage() == nullptr) break;
        chain.FinishCurrent();
        // Long enough for the current stage to finish, yet well inside the gap, so the next stage
        // is already current but still inactive.
        chain.Step(0.1);
        // The next stage waits half a second before it starts.
        if (chain.tutorial->currentStage() != nullptr) {
            EXPECT_FALSE(chain.tutorial->currentStage()->gameObject().activeSelf());
        }
        // Together with the 0.1 above this makes 0.6 seconds, which takes the chain past the gap.
        chain.Step(0.5);
    }
    // Comparing the whole list catches a wrong order or a stage started twice, as well as a wrong
    // choice.
    EXPECT_EQ(chain.started, c.expected);
    // Each ran once and is done; those passed over never became active.
    for (TutorialStage* stage : chain.stages) {
        const bool ran = std::find(c.expected.begin(), c.expected.end(), stage->gameObject().name()) != c.expected.end();
        EXPECT_EQ(stage->_finished, ran) << stage->gameObject().name();
        EXPECT_FALSE(stage->gameObject().activeSelf()) << stage->gameObject().name();
    }
}

// The flag after the skips is touch. In BothPagesKeepOneEach it is false, so B, skipped on mobile,
// runs and C, skipped on PC, does not: A, B, D. In the last case nothing follows the skipped
// stage, so the chain ends after A.
INSTANTIATE_TEST_SUITE_P(
    Tutorial, Skips,
    ::testing::Values(SkipCase{"DesktopPassesOverAPcOnlySkip", {"", "pc", ""}, false, {"A", "C"}},
                      SkipCase{"PhoneRunsIt", {"", "pc", ""}, true, {"A", "B", "C"}},
                      SkipCase{"PhonePassesOverAMobileSkip", {"", "mobile", ""}, true, {"A", "C"}},
                      SkipCase{"DesktopRunsIt", {"", "mobile", ""}, false, {"A", "B", "C"}},
                      SkipCase{"TwoInARowOnTheDesktop", {"", "pc", "pc", ""}, false, {"A", "D"}},
                      SkipCase{"TwoInARowOnAPhone", {"", "mobile", "mobile", ""}, true, {"A", "D"}},
                      SkipCase{"BothPagesKeepOneEach", {"", "mobile", "pc", ""}, false, {"A", "B", "D"}},
                      SkipCase{"ASkippedLastStageEndsTheChain", {"", "pc"}, false, {"A"}}),
    [](const ::testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.name); });

// A page of text turns after its wait, or at once on a tap.
TEST(WaitOrClick, TurnsAfterItsWaitOrOnATap) {
    for (const bool tap : {false, true}) {
        SCOPED_TRACE(tap ? "tap" : "wait");
        World world;
        World::Scope scope(world);
        // A touch screen is present in both rounds, so the tap is the only difference between
        // them.
        TouchScreen::Of(world).SetPresent(true);
        GameObject& root = world.CreateObject("Tutorial");
        Tutorial& tutorial = root.AddComponent<Tutorial>();
        GameObject& pageObject = world.CreateObject("Page");
        pageObject.SetActive(false);
        WaitOrClickStage& page = pageObject.AddComponent<WaitOrClickStage>();
        tutorial.firstStage = &page;
        tutorial.StartTutorial();
        for (int i = 0; i < 30; ++i) world.RunFrame(kDt);  // the half-second gap and the stage's delay
        ASSERT_TRUE(pageObject.activeSelf());
        if (tap) {
            TouchScreen::Of(world).Down(1, {600.f, 300.f});
            world.RunFrame(kDt);
            world.RunFrame(kDt);
            EXPECT_TRUE(page._finished);
            continue;
        }
        // Time is counted from after the 30 lead-in frames, not from the moment the page appeared;
        // the 0.2 second tolerance below, about six frames, absorbs the difference.
        double t = 0;
        // The ten-second cap makes a page that never turns fail the check below instead of looping
        // forever.
        while (!page._finished && t < 10.0) {
            world.RunFrame(kDt);
            t += kDt;
        }
        EXPECT_TRUE(page._finished);
        EXPECT_NEAR(t, page.waitTime, 0.2);
    }
}

}  // namespace
}  // namespace mimicry::test
