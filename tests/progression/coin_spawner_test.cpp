// The podium's coin shower: real coins, thrown for 25 s, each gone 20 s later.
#include <gtest/gtest.h>

#include "progression/coin_spawner.h"

namespace mimicry {
namespace {

TEST(CoinSpawner, ThrowsCoinsForTwentyFiveSecondsAndEachGoesTwentySecondsLater) {
    World world;
    World::Scope scope(world);
    GameObject& spawner = world.CreateObject("CoinSpawner");
    spawner.SetActive(false);
    CoinSpawner& coins = spawner.AddComponent<CoinSpawner>();
    world.RunFrame(0.02f);
    EXPECT_EQ(coins.spawnedCount(), 0) << "nothing until the award switches it on";
    spawner.SetActive(true);
    auto live = [&] {
        int n = 0;
        for (GameObject* o : world.RootObjects()) n += o->name() == "Coin" && !o->destroyed() ? 1 : 0;
        return n;
    };
    for (int i = 0; i < 30 * 50; ++i) world.RunFrame(0.02f);
    // One every 0.15 to 0.25 s for 25 s.
    EXPECT_GE(coins.spawnedCount(), 100);
    EXPECT_LE(coins.spawnedCount(), 167);
    const int spawned = coins.spawnedCount();
    EXPECT_GT(live(), 0);
    for (int i = 0; i < 20 * 50; ++i) world.RunFrame(0.02f);
    EXPECT_EQ(coins.spawnedCount(), spawned) << "the shower stopped";
    EXPECT_EQ(live(), 0) << "every coin is gone";
}

}  // namespace
}  // namespace mimicry
