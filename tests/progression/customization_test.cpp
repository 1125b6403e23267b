// The item catalogue: what it lists, what a fresh install wears, and how stored names are checked.
#include <gtest/gtest.h>

#include <set>

#include "match/game_properties.h"
#include "match/initialization.h"
#include "progression/customization.h"
#include "progression/level_rewards.h"
#include "progression/unlockables.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// Walks the catalogue kind by kind, then follows the level rewards into it. A reward names its
// item by type and string, so a renamed item would otherwise be noticed only when a player reaches
// that level.
TEST(Catalogue, EveryKindHasItsItemsAndEveryRewardItemIsInIt) {
    World world;
    World::Scope scope(world);
    const Customization& c = world.Get<Customization>();
    struct Kind {
        int type;
        std::size_t atLeast;  // besides the empty item
        const char* first;
    };
    for (const Kind k : {Kind{HUNTER, 8, "Default"}, Kind{HAT, 12, "None"}, Kind{FACE, 10, "None"},
                         Kind{TAUNT, 12, "hahaha"}, Kind{PROP, 10, "None"}}) {
        const auto& items = c.GetTypeDictionary(k.type);
        // Hats, faces and props also list the empty item "None", which doesn't count towards the
        // minimum, so 12 hats means at least 13 entries. Hunters and taunts have no such entry.
        EXPECT_GE(items.size(), k.atLeast + (k.type == HUNTER || k.type == TAUNT ? 0 : 1)) << ItemTypeName(k.type);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.front().name, k.first) << ItemTypeName(k.type);
        EXPECT_EQ(items.front().price, 0) << "the default item is free";
    }
    // Taunts are distinct sounds.
    std::set<std::string> clips;
    // A set drops duplicates, so equal sizes at the end mean that no two taunts share a clip. The
    // clip is stored without its extension, which is added for the lookup.
    for (const CatalogueItem& t : c.GetTypeDictionary(TAUNT)) {
        clips.insert(t.clip);
        EXPECT_TRUE(world.content().Exists(t.clip + ".wav")) << t.clip;
    }
    EXPECT_EQ(clips.size(), c.GetTypeDictionary(TAUNT).size());
    // What the levels grant exists, and is hidden until owned.
    const LevelRewards& rewards = world.Get<LevelRewards>();
    for (const auto& [level, reward] : rewards._rewards) {
        // Rewards of coins or a skill have no item type and so nothing to look up here.
        if (!reward.itemType) continue;
        const CatalogueItem* item = c.GetItem(*reward.itemType, reward.itemName);
        ASSERT_NE(item, nullptr) << reward.itemName;
        EXPECT_TRUE(c.IsItemHidden(*reward.itemType, reward.itemName)) << reward.itemName;
        // Unlocking is the only thing that changes between the two checks, so ownership alone has
        // to bring the item into view.
        world.Get<Unlockables>().Unlock(*reward.itemType, reward.itemName);
        EXPECT_FALSE(c.IsItemHidden(*reward.itemType, reward.itemName)) << reward.itemName << " once owned";
    }
}

TEST(Catalogue, StoredNamesAreCheckedAndAVanishedTauntIsReplacedAtStart) {
    World world;
    World::Scope scope(world);
    world.prefs().SetString(GameProperties::SELECTED_TAUNT, "kazoo");
    world.prefs().SetString(GameProperties::SELECTED_HAT, "../../secrets");
    // Builds the catalogue anew, so that its start-up check meets the two bad names just stored.
    world.Reset<Customization>();
    const Customization& c = world.Get<Customization>();
    // A taunt is repaired in the preferences themselves, whereas the hat below is checked when it
    // is read: the caller gets "None" and a warning is logged.
    EXPECT_EQ(world.prefs().GetString(GameProperties::SELECTED_TAUNT), "hahaha");
    // Opened after the reset, so the warning it finds comes from reading the hat and not from
    // start-up.
    test::LogCapture log;
    EXPECT_EQ(c.GetSelectedHatName(), "None");
    EXPECT_TRUE(log.Contains("WARNING: Unknown HAT item"));
    EXPECT_EQ(c.GetSelectedPropPath(), "Items/Props/None");
    EXPECT_EQ(c.PathOf(HAT, "Cowboy"), "Items/Hats/Cowboy");
}

// Dresses twelve times over and checks each kind after every round, because a random choice could
// break the rule in one round and keep it in the next.
TEST(Catalogue, ABotWearsOnlyWhatItOwns) {
    World world;
    World::Scope scope(world);
    Initialization::RunFirstRunSetup(world);
    Customization& c = world.Get<Customization>();
    std::set<std::string> hats;
    for (int i = 0; i < 12; ++i) {
        c.DressAtRandom(world.random());
        for (int type : {HUNTER, HAT, FACE, TAUNT, PROP}) {
            const std::string worn = c.GetSelectedName(type);
            EXPECT_TRUE(world.Get<Unlockables>().IsUnlocked(type, worn)) << worn;
        }
        hats.insert(c.GetSelectedHatName());
    }
    // At least three different hats in twelve rounds; always falling back to the default would
    // give just one.
    EXPECT_GT(hats.size(), 2u) << "bots look varied";
}

}  // namespace
}  // namespace mimicry
