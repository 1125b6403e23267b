// Whether the main menu sends the player into the tutorial: a person's first start does, a
// second start, quick play, bots and headless runs do not; --tutorial always does.
#include <gtest/gtest.h>

#include "lobby/main_menu.h"
#include "lobby/menu_host.h"
#include "match/scene_loader.h"
#include "support/multi_client.h"
#include "tutorial/tutorial.h"

namespace mimicry::test {
namespace {

struct StartCase {
    const char* name;
    bool personAtWindow;  // the app's menu player (MenuHost::tutorialOnFirstStart)
    bool quickPlay;
    bool scripted;        // a bot or the headless runner drives the way in
    bool tutorialNow;     // --tutorial
    int complete;         // "tutorial_complete" stored before
    bool expectTutorial;
};

class FirstStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(FirstStart, GoesToTheTutorialOnlyWhenItShould) {
    const StartCase& c = GetParam();
    MultiClient mc;
    World& w = mc.AddClient("Player");
    {
        World::Scope scope(w);
        MenuHost& host = MenuHost::Of(w);
        host.tutorialOnFirstStart = c.personAtWindow;
        host.quickPlayOnConnect = c.quickPlay;
        host.scripted = c.scripted;
        host.tutorialNow = c.tutorialNow;
        if (c.complete >= 0) w.prefs().SetInt(TUTORIAL_COMPLETE, c.complete);
        w.LoadScene(SceneLoader::MAIN_MENU);
    }
    mc.StepFor(0.5);
    EXPECT_EQ(w.sceneIndex(), c.expectTutorial ? SceneLoader::TUTORIAL_SCENE : SceneLoader::MAIN_MENU);
    if (c.expectTutorial) {
        // Straight in: no screen of the menu was opened on the way.
        EXPECT_EQ(MainMenu::InstanceIn(w), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tutorial, FirstStart,
    ::testing::Values(StartCase{"FirstStartAtAWindow", true, false, false, false, -1, true},
                      StartCase{"NeverFinishedBefore", true, false, false, false, 0, true},
                      StartCase{"SecondStart", true, false, false, false, 1, false},
                      StartCase{"QuickPlay", true, true, false, false, -1, false},
                      StartCase{"ScriptedClient", true, false, true, false, -1, false},
                      StartCase{"NotAPersonsWindow", false, false, false, false, -1, false},
                      StartCase{"AskedForAfterItWasSeen", true, false, false, true, 1, true}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mimicry::test
