// The coin counter: it counts from what it showed last to the balance once, follows every
// change while shown, and outside the main menu leaves after counting.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "progression/coin_widget.h"
#include "progression/economy.h"

namespace mimicry {
namespace {

struct Counter {
    World world;
    GameObject* root = nullptr;
    CoinWidget* widget = nullptr;
    Text* coins = nullptr;
    Text* delta = nullptr;
    GameObject* deltaBox = nullptr;

    explicit Counter(bool inMenu, int shownBefore, int balance) {
        World::Scope scope(world);
        world.prefs().SetInt(CoinWidget::PREVIOUS_CURRENCY_KEY, shownBefore);
        world.Get<Economy>().GiveCurrency(balance);
        root = &world.CreateObject("CoinWidget");
        root->SetActive(false);
        GameObject& value = world.CreateObject("Value", &root->transform());
        coins = &value.AddComponent<Text>();
        deltaBox = &world.CreateObject("DeltaBox", &root->transform());
        GameObject& d = world.CreateObject("Delta", &deltaBox->transform());
        delta = &d.AddComponent<Text>();
        widget = &root->AddComponent<CoinWidget>();
        widget->_autoUpdate = inMenu;
        widget->_isInMainMenu = inMenu;
        widget->_coinText = &value;
        widget->_toAdd = &d;
    }
    // What shows the moment it opens (the counting starts with the next frame).
    void Show() {
        World::Scope scope(world);
        root->SetActive(true);
    }
    int Previous() { return world.prefs().GetInt(CoinWidget::PREVIOUS_CURRENCY_KEY); }
};

TEST(CoinWidget, TheMenuCountsFromTheBalanceLastShownOnceAndRemembersItAtOnce) {
    Counter c(/*inMenu=*/true, 150, 250);
    c.Show();
    EXPECT_EQ(c.coins->text, "150");
    EXPECT_EQ(c.delta->text, "+100");
    EXPECT_TRUE(c.deltaBox->activeSelf());
    EXPECT_EQ(c.Previous(), 250) << "remembered before the counting ends";
    World::Scope scope(c.world);
    c.world.Advance(c.widget->_updateTime * 0.5);
    const int halfway = std::stoi(c.coins->text);
    EXPECT_GT(halfway, 150);
    EXPECT_LT(halfway, 250);
    c.world.Advance(c.widget->_updateTime * 2 + 1.0);
    EXPECT_EQ(c.coins->text, "250");
    EXPECT_FALSE(c.deltaBox->activeSelf()) << "the delta leaves when done";
    EXPECT_TRUE(c.root->activeSelf()) << "the menu's counter stays";

    // Shown again (the menu opened a second time): nothing new to count.
    c.root->SetActive(false);
    c.Show();
    EXPECT_EQ(c.coins->text, "250");
    EXPECT_FALSE(c.deltaBox->activeSelf());
}

TEST(CoinWidget, WhileShownItFollowsEveryChangeOfTheBalance) {
    Counter c(/*inMenu=*/true, 400, 400);
    c.Show();
    World::Scope scope(c.world);
    ASSERT_TRUE(c.world.Get<Economy>().SpendCurrency(300));
    EXPECT_EQ(c.coins->text, "400");
    EXPECT_EQ(c.delta->text, "-300");
    EXPECT_EQ(c.Previous(), 100);
    c.world.Advance(3.0);
    EXPECT_EQ(c.coins->text, "100");
    // Hidden, it no longer listens; the next showing counts what it missed.
    c.root->SetActive(false);
    c.world.RunFrame(0.02f);
    c.world.Get<Economy>().GiveCurrency(50);
    EXPECT_EQ(c.Previous(), 100);
    c.Show();
    EXPECT_EQ(c.delta->text, "+50");
}

TEST(CoinWidget, OnThePodiumItWaitsCountsAndLeaves) {
    Counter c(/*inMenu=*/false, 0, 1000);
    c.Show();
    World::Scope scope(c.world);
    c.widget->_updateDelay = 1.f;
    c.widget->UpdateCoins(900, 100, /*delay=*/true);
    c.world.Advance(0.9);
    EXPECT_EQ(c.coins->text, "900") << "still waiting";
    c.world.Advance(0.2 + c.widget->_updateTime);
    EXPECT_EQ(c.coins->text, "1000");
    c.world.Advance(c.widget->_updateTime + CoinWidget::LEAVE_AFTER + 1.0);
    EXPECT_FALSE(c.root->activeSelf());
}

}  // namespace
}  // namespace mimicry
