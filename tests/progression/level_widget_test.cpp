// The level bar and its popups: a level is reached when the level formula says so, and every
// completed level's popup opens once, in order.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "progression/economy.h"
#include "progression/level_widget.h"

namespace mimicry {
namespace {

// Drives a LevelWidget through experience grants in a small world of its own and checks the level
// shown, the popups opened and the preferences saved. The constructor builds the labels and the
// reward panel and records each OnLevelUp value in popups. Count then pays the grant into Economy,
// hands the same amount to UpdateXP and runs frames so that the count-up can finish. Grants within
// one Widget build on each other, so a later Count must start at the total the earlier one
// reached.
struct Widget {
    World world;
    LevelWidget* widget = nullptr;
    Text* level = nullptr;
    std::vector<int> popups;

    Widget() {
        World::Scope scope(world);
        GameObject& root = world.CreateObject("LevelWidget");
        auto textChild = [&](const char* name) {
            GameObject& o = world.CreateObject(name, &root.transform());
            o.AddComponent<Text>();
            return &o;
        };
        GameObject* levelLabel = textChild("Level");
        GameObject* xp = textChild("Xp");
        GameObject* added = textChild("Added");
        GameObject& reward = world.CreateObject("RewardPanel", &root.transform());
        reward.AddComponent<RewardPanel>();
        reward.SetActive(false);
        widget = &root.AddComponent<LevelWidget>();
        widget->_levelLabel = levelLabel;
        widget->_xpLabel = xp;
        widget->_addedText = added;
        widget->_rewardPanel = &reward;
        level = levelLabel->GetComponent<Text>();
        widget->OnLevelUp.Subscribe([this](int c) { popups.push_back(c); });
        world.RunFrame(0.02f);
    }
    // Shows a grant of `toAdd` from `from` to its end.
    void Count(int from, int toAdd) {
        World::Scope scope(world);
        world.Get<Economy>().GiveXP(toAdd);
        widget->UpdateXP(from, toAdd);
        // 2400 frames of a sixtieth of a second give the widget 40 seconds of game time.
        for (int i = 0; i < 40 * 60; ++i) world.RunFrame(1.f / 60.f);
    }
};

TEST(LevelWidget, FiftySixExperienceIsStillLevelTwo) {
    Widget w;
    w.Count(0, 56);
    EXPECT_EQ(w.level->text, "2");
    EXPECT_EQ(w.popups, std::vector<int>{1});
    EXPECT_EQ(w.world.prefs().GetInt(LevelWidget::GAVE_REWARD_FOR_KEY), 1)
        << "level 2 is not completed at 56, so its reward is not marked as given";
    // One more point makes 57, the first total of level 3, so level 2 is now completed and its
    // popup follows.
    w.Count(56, 1);
    EXPECT_EQ(w.level->text, "3");
    EXPECT_EQ(w.popups, (std::vector<int>{1, 2}));
}

TEST(LevelWidget, OneGrantOpensEveryCompletedLevelsPopupOnceInOrder) {
    Widget w;
    w.Count(0, 200);
    EXPECT_EQ(w.level->text, "5");
    EXPECT_EQ(w.popups, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(w.world.prefs().GetInt(LevelWidget::PREVIOUS_XP_KEY), 200);
    // Shown a second time (the menu opened again): no popup twice.
    {
        World::Scope scope(w.world);
        // UpdateXP is called directly, not through Count, so the same 200 points are shown again
        // without being paid into Economy twice.
        w.widget->UpdateXP(0, 200);
        for (int i = 0; i < 30 * 60; ++i) w.world.RunFrame(1.f / 60.f);
    }
    EXPECT_EQ(w.popups, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(LevelWidget::FirstXpOfLevel(3), 57);
    EXPECT_EQ(LevelWidget::FirstXpOfLevel(10), 782);
}

}  // namespace
}  // namespace mimicry
