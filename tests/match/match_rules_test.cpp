// Rules of the match that need no network: hunter counts, the score table's order, the throw
// back from below the map, and the coin and experience store.
#include <gtest/gtest.h>

#include "match/bounds.h"
#include "match/game_controller.h"
#include "progression/economy.h"

namespace mimicry {
namespace {

TEST(HunterCount, FollowsTheRatioWithAtLeastOneHunterAndOneProp) {
    struct Case {
        int players, ratio, hunters;
    };
    const Case cases[] = {{1, 3, 1}, {2, 3, 1}, {7, 3, 1}, {8, 3, 2}, {11, 3, 2}, {12, 3, 3},
                          {12, 1, 6}, {2, 1, 1},  {3, 1, 1}, {12, 7, 1}, {4, 3, 1},
                          // Ratios outside 1..7 count as the nearest offered one.
                          {4, -1, 2}, {4, 0, 2}, {12, 0, 6}, {12, -1, 6}, {2, 0, 1}, {3, -1, 1},
                          {12, 8, 1}, {12, 1000, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(MoppleUtilities::HunterCountFor(c.players, c.ratio), c.hunters)
            << c.players << " players, ratio " << c.ratio;
    }
}

NetPlayer Named(int actor, std::string nick) {
    NetPlayer p;
    p.actorNumber = actor;
    p.nickName = std::move(nick);
    return p;
}

TEST(ScoreTable, KeepsPlayersInNicknameOrderAndOneEntryEach) {
    ScoreTable table;
    table.Set(Named(1, "zoe"), 3);
    table.Set(Named(2, "Adam"), 5);
    table.Set(Named(3, "bea"), 1);
    table.Set(Named(1, "zoe"), 8);  // an update replaces, never duplicates
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.entries()[0].nickName, "Adam");
    EXPECT_EQ(table.entries()[1].nickName, "bea");
    EXPECT_EQ(table.entries()[2].nickName, "zoe");
    EXPECT_EQ(table.Find(1)->score, 8);
    table.Remove(2);
    EXPECT_EQ(table.Find(2), nullptr);
    EXPECT_EQ(table.size(), 2u);
}

TEST(LowerBoundsPlane, ThrowsBackUpAndTowardsTheMiddle) {
    EXPECT_EQ(LowerBoundsPlane::ThrowBackForce({0, 0, 0}), glm::vec3(0, 500, 0));
    EXPECT_EQ(LowerBoundsPlane::ThrowBackForce({10, -20, -5}), glm::vec3(-200, 900, 100));
}

TEST(Economy, CoinsAndExperienceLiveInThePreferenceStore) {
    World world;
    Economy& economy = world.Get<Economy>();
    std::vector<std::pair<int, int>> changes;
    economy.OnCurrencyChange.Subscribe([&](int from, int to) { changes.emplace_back(from, to); });
    economy.GiveCurrency(45);
    economy.GiveXP(16);  // short of level 2 (17), so no level reward joins the coins
    EXPECT_EQ(world.prefs().GetInt("currency_EarlyAccess"), 45);
    EXPECT_EQ(world.prefs().GetInt("experience_EarlyAccess"), 16);
    EXPECT_FALSE(economy.SpendCurrency(46));
    EXPECT_TRUE(economy.SpendCurrency(45));
    EXPECT_EQ(economy.GetCurrency(), 0);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 45}, {45, 0}}));
}

}  // namespace
}  // namespace mimicry
