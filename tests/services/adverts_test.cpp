// Rewarded adverts: a viewing watched to its end pays, a skipped one or another placement's
// does not, every viewing is followed by a new load, and after the set count each reward
// pauses the button for five seconds.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "progression/economy.h"
#include "services/adverts.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// Builds a menu with one advert button and the panel that plays the advert, then checks coins,
// button visibility and reloading. A press on the button starts a viewing on the panel, the
// world's clock carries it to its end, and the coins land in Economy, where coins() reads them.
// The count of rewarded viewings lives on in the same Menu, so the order of Watch calls within a
// test decides when the pause begins.
struct Menu {
    World world;
    RewardedAdvert* reward = nullptr;
    AdvertPanel* panel = nullptr;

    explicit Menu(const std::string& gameId = "5120001") {
        World::Scope scope(world);
        GameObject& p = world.CreateObject("AdvertPanel");
        p.SetActive(false);
        GameObject& skip = world.CreateObject("Skip", &p.transform());
        skip.AddComponent<Button>();
        panel = &p.AddComponent<AdvertPanel>();
        panel->_skipButton = &skip;
        GameObject& b = world.CreateObject("AdvertButton");
        b.AddComponent<Button>();
        // The button stays inactive while its ids and reward settings are filled in, so they are
        // all in place when it is switched on.
        b.SetActive(false);
        reward = &b.AddComponent<RewardedAdvert>();
        reward->myGameIdAndroid = gameId;
        reward->adUnitIdAndroid = "Rewarded_Android";
        reward->_testMode = true;
        reward->_coinsToReward = 50;
        // With 3 here the first two rewards leave the button up, and the third, at 150 coins,
        // hides it.
        reward->_counterToTriggerInterval = 3;
        b.SetActive(true);
        world.RunFrame(0.02f);
    }
    int coins() { return world.Get<Economy>().GetCurrency(); }
    // Presses the button and lets the advert run to its end.
    void Watch() {
        World::Scope scope(world);
        // A failed assertion leaves Watch but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(reward->gameObject().GetComponent<Button>()->Press());
        ASSERT_TRUE(panel->playing());
        // Half a second more than the advert lasts, so that rounding in the frame steps cannot
        // leave it unfinished.
        world.Advance(AdvertService::TEST_ADVERT_SECONDS + 0.5, 0.05f);
        ASSERT_FALSE(panel->playing());
    }
    bool shown() const { return reward->gameObject().activeSelf(); }
};

TEST(RewardedAdvert, EachCompletedAdvertPaysAndFromTheThirdOnTheButtonPausesFiveSeconds) {
    Menu m;
    test::LogCapture log;
    m.Watch();
    EXPECT_EQ(m.coins(), 50);
    EXPECT_TRUE(m.shown());
    m.Watch();
    EXPECT_EQ(m.coins(), 100);
    EXPECT_TRUE(m.shown());
    m.Watch();
    EXPECT_EQ(m.coins(), 150);
    EXPECT_FALSE(m.shown()) << "the third pauses the button";
    World::Scope scope(m.world);
    // Looks half a second before the pause ends, and the next advance goes half a second past it,
    // so the length is checked from both sides.
    m.world.Advance(RewardedAdvert::PAUSE_SECONDS - 0.5, 0.05f);
    EXPECT_FALSE(m.shown());
    m.world.Advance(1.0, 0.05f);
    EXPECT_TRUE(m.shown());
    EXPECT_TRUE(log.Contains("ENABLED AGAIN"));
    m.Watch();
    EXPECT_EQ(m.coins(), 200);
    EXPECT_FALSE(m.shown()) << "and so does every one after it";
}

TEST(RewardedAdvert, ASkippedAdvertOrAnotherPlacementsPaysNothingAndTheNextViewingIsLoaded) {
    Menu m;
    World::Scope scope(m.world);
    ASSERT_TRUE(m.reward->gameObject().GetComponent<Button>()->Press());
    m.world.Advance(AdvertService::TEST_ADVERT_SECONDS * 0.25, 0.05f);
    EXPECT_FALSE(m.panel->_skipButton->activeSelf()) << "no skipping at first";
    // Now three quarters of the advert have run: skipping is possible, but the viewing is not
    // complete.
    m.world.Advance(AdvertService::TEST_ADVERT_SECONDS * 0.5, 0.05f);
    ASSERT_TRUE(m.panel->_skipButton->GetComponent<Button>()->Press());
    EXPECT_FALSE(m.panel->playing());
    EXPECT_EQ(m.coins(), 0);
    EXPECT_TRUE(AdvertService::Of(m.world).ready("Rewarded_Android")) << "loaded again after the viewing";

    // Calls the handler directly with a completed viewing, so the foreign placement name is the
    // one reason left not to pay.
    m.reward->OnShowComplete("Interstitial", AdvertCompletion::COMPLETED);
    EXPECT_EQ(m.coins(), 0);
    m.Watch();
    EXPECT_EQ(m.coins(), 50) << "the new load is watched like the first";
}

TEST(RewardedAdvert, AGameIdThatIsNoNumberLeavesTheServiceOffAndTheButtonHarmless) {
    // Capture begins before the menu is built, so messages logged during its setup are caught too.
    test::LogCapture log;
    Menu m("not-a-number");
    World::Scope scope(m.world);
    EXPECT_FALSE(AdvertService::Of(m.world).isInitialized());
    EXPECT_TRUE(m.reward->gameObject().GetComponent<Button>()->Press());
    EXPECT_FALSE(m.panel->playing());
    EXPECT_EQ(m.coins(), 0);
    EXPECT_TRUE(log.Contains("Error loading Ad Unit Rewarded_Android: NOT_INITIALIZED"));
}

}  // namespace
}  // namespace mimicry
