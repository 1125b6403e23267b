// Coins, experience, the level curve and what each level grants.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "match/game_properties.h"
#include "progression/customization.h"
#include "progression/economy.h"
#include "progression/level_rewards.h"
#include "progression/unlockables.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

namespace fs = std::filesystem;

// Pins two separate calculations, level from experience and experience from level, that are not
// exact inverses. For level 3 the threshold is 56, but 56 still counts as level 2 and only 57
// gives level 3, while for levels 2, 10 and 100 the threshold itself is enough. Code that grants
// or shows levels must not assume that one function undoes the other.
TEST(LevelCurve, LevelsAndThresholdsInSinglePrecision) {
    struct Case {
        int xp, level;
    };
    // 56 is level 3's threshold, yet the level formula still says 2; 782 reaches level 10.
    for (const Case c : {Case{0, 1}, Case{16, 1}, Case{17, 2}, Case{55, 2}, Case{56, 2}, Case{57, 3}, Case{781, 9},
                         Case{782, 10}, Case{51947, 100}}) {
        EXPECT_EQ(Economy::GetLevelFromXP(c.xp), c.level) << c.xp << " experience";
    }
    struct Need {
        int level, xp;
    };
    for (const Need n : {Need{1, 0}, Need{2, 17}, Need{3, 56}, Need{4, 114}, Need{5, 189}, Need{6, 280}, Need{7, 385},
                         Need{8, 504}, Need{9, 636}, Need{10, 782}, Need{15, 1694}, Need{20, 2891}, Need{30, 6059},
                         Need{50, 15172}, Need{100, 51947}}) {
        EXPECT_EQ(Economy::GetXPToReachLevel(n.level), n.xp) << "level " << n.level;
    }
}

TEST(LevelRewardTable, EachRowGivesOneKindAndMissingRowsGiveTheDefault) {
    LevelRewards table;
    struct Case {
        int completed;
        int coins;
        const char* skill;
        int type;  // -1: none
        const char* item;
    };
    // Each case sets just one of coins, skill and item. A coin value of -1 means that the level
    // gives no coins.
    const Case cases[] = {
        {1, 100, "", -1, ""},          {2, -1, "Dive", -1, ""},        {3, -1, "", PROP, "PirateTomato"},
        {10, -1, "Grapple", -1, ""},   {11, 50, "", -1, ""},           {39, 1000, "", -1, ""},
        {49, -1, "", HUNTER, "GlueGunBlackYellow"}, {104, 500, "", -1, ""}, {109, 1000, "", -1, ""},
        {110, 50, "", -1, ""},
    };
    for (const Case& c : cases) {
        const LevelReward r = table.GetLevelReward(c.completed);
        EXPECT_EQ(r.coinReward, c.coins) << "level " << c.completed;
        EXPECT_EQ(r.skillReward, c.skill) << "level " << c.completed;
        // The item type is optional, so an absent one is turned into -1 to be compared with the
        // table above.
        EXPECT_EQ(r.itemType.has_value() ? int(*r.itemType) : -1, c.type) << "level " << c.completed;
        EXPECT_EQ(r.itemName, c.item) << "level " << c.completed;
    }
    // Compares the whole map, so a skill that is added, dropped or moved to another level fails
    // here. Speed isn't in it, and RequiredLevel answers 0 for such a skill.
    const std::map<std::string, int> skills = {{"Dive", 2}, {"Smoke", 4}, {"Decoy", 6}, {"Stun", 8}, {"Grapple", 10}};
    EXPECT_EQ(table._skillLevels, skills);
    EXPECT_EQ(table.RequiredLevel("Speed"), 0);
}

TEST(Economy, OneGrantThroughSeveralLevelsGivesEachRewardOnceInOrder) {
    World world;
    World::Scope scope(world);
    Economy& economy = world.Get<Economy>();
    std::vector<std::pair<int, int>> coins;
    // Both listeners are in place before the grant, so they record every change it raises and in
    // what order.
    economy.OnCurrencyChange.Subscribe([&](int from, int to) { coins.emplace_back(from, to); });
    std::vector<std::pair<int, int>> xp;
    economy.OnExperienceChange.Subscribe([&](int from, int to) {
        xp.emplace_back(from, to);
        // Raised after the rewards: the level-1 coins are already there.
        EXPECT_EQ(economy.GetCurrency(), 100);
    });
    // From 0 to 200 experience in one call. Level 5 begins around 189 and level 6 around 280, so
    // the player ends in level 5 with levels 1 to 4 completed, and each of those four rewards has
    // to be given on the way.
    economy.GiveXP(200);
    EXPECT_EQ(economy.GetXP(), 200);
    EXPECT_EQ(economy.GetLevel(), 5);
    // Levels 1 to 4 completed: 100 coins, Dive, PirateTomato, Smoke.
    EXPECT_EQ(coins, (std::vector<std::pair<int, int>>{{0, 100}}));
    Unlockables& unlocks = world.Get<Unlockables>();
    EXPECT_TRUE(unlocks.IsSkillUnlocked("Dive"));
    EXPECT_TRUE(unlocks.IsPropItemUnlocked("PirateTomato"));
    EXPECT_TRUE(unlocks.IsSkillUnlocked("Smoke"));
    EXPECT_FALSE(unlocks.IsHatUnlocked("Antennas")) << "level 5 is not completed yet";
    // One grant raises one experience event, from the old total to the new, and not one for each
    // level passed.
    EXPECT_EQ(xp, (std::vector<std::pair<int, int>>{{0, 200}}));

    // 56 is still level 2: nothing more until 57.
    World second;
    // A fresh world becomes the current one for the rest of the test, so nothing earned above
    // counts here.
    World::Scope inner(second);
    Economy& e2 = second.Get<Economy>();
    // Dive is the reward for completing level 2, so it depends on reaching level 3. By the
    // threshold function 56 would be enough, but the rewards go by the level formula, which wants
    // 57.
    e2.GiveXP(56);
    EXPECT_FALSE(second.Get<Unlockables>().IsSkillUnlocked("Dive"));
    e2.GiveXP(1);
    EXPECT_TRUE(second.Get<Unlockables>().IsSkillUnlocked("Dive"));
}

TEST(Economy, SpendingNeedsTheWholePrice) {
    World world;
    World::Scope scope(world);
    Economy& economy = world.Get<Economy>();
    economy.GiveCurrency(300);
    EXPECT_FALSE(economy.SpendCurrency(301)) << "one coin short";
    EXPECT_EQ(economy.GetCurrency(), 300);
    EXPECT_TRUE(economy.SpendCurrency(300)) << "exactly the balance";
    EXPECT_EQ(economy.GetCurrency(), 0);
}

// Gives each test a preferences file in a temporary folder of its own. The process id and the
// test's name are both part of the folder's name, so test runs going on side by side don't write
// to the same file.
class SavedProgress : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("mimicry-progress-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left, so that the test
        // starts without saved progress.
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = (dir / "preferences.json").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string file;
};

TEST_F(SavedProgress, EveryGrantSpendAndUnlockIsOnDiskBeforeTheFrameEnds) {
    World world(WorldOptions{.preferencesFile = file});
    World::Scope scope(world);
    // No frame runs: only the calls themselves may have written the file.
    world.Get<Economy>().GiveCurrency(120);
    // A temporary Preferences reads the file afresh each time, so it sees what is on disk and not
    // what the running world holds in memory.
    EXPECT_EQ(Preferences(file).GetInt(Economy::CURRENCY_KEY), 120);
    world.Get<Economy>().SpendCurrency(20);
    EXPECT_EQ(Preferences(file).GetInt(Economy::CURRENCY_KEY), 100);
    world.Get<Economy>().GiveXP(17);
    EXPECT_EQ(Preferences(file).GetInt(Economy::EXPERIENCE_KEY), 17);
    // 120 coins less 20 leaves 100. The 17 experience reach level 2, which completes level 1 and
    // adds its 100 coins, and that reward must be saved by the same call.
    EXPECT_EQ(Preferences(file).GetInt(Economy::CURRENCY_KEY), 200) << "the level-1 reward";
    world.Get<Unlockables>().UnlockHat("Crown");
    world.Get<Customization>().SelectHat("Crown");
    Preferences after(file);
    EXPECT_EQ(after.GetInt(Unlockables::ItemKey(HAT, "Crown")), 1);
    EXPECT_EQ(after.GetString(GameProperties::SELECTED_HAT), "Crown");
}

TEST_F(SavedProgress, AKillDuringSavesLeavesTheOldOrTheNewBalance) {
    // A child grants coin after coin, each saved at once; it is killed at an arbitrary moment.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves this block. Its loop has no end, so it can't go on into the checks or
    // the fixture's clean-up, and only the signal stops it.
    if (child == 0) {
        World world(WorldOptions{.preferencesFile = file});
        World::Scope scope(world);
        for (;;) {
            // The coin is granted before the experience, and the last checks rely on that order. A
            // kill between the two calls leaves the coins ahead, say 10 coins and 9 experience. At
            // 17 experience the level reward lifts 17 coins to 117, which is how the balance first
            // gets past the 50 the parent waits for.
            world.Get<Economy>().GiveCurrency(1);
            world.Get<Economy>().GiveXP(1);
        }
    }
    // Let it save a good number of times, then kill it without warning.
    for (int i = 0; i < 2000 && Preferences(file).GetInt(Economy::CURRENCY_KEY) < 50; ++i) ::usleep(5000);
    ::kill(child, SIGKILL);
    // The parent waits until the child is really gone, so nothing can still be writing to the file
    // when it is read.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Opened before the file is loaded, because a damaged file would show itself as a warning
    // during loading.
    test::LogCapture log;
    Preferences prefs(file);
    EXPECT_FALSE(log.Contains("WARNING")) << "the file is readable";
    const int coins = prefs.GetInt(Economy::CURRENCY_KEY);
    const int xp = prefs.GetInt(Economy::EXPERIENCE_KEY);
    // The parent normally stops waiting once it has read 50 or more from disk, so the kill must
    // not bring the file back to an older balance.
    EXPECT_GE(coins, 50);
    // Each save holds a whole state: coins come first and the level rewards add more.
    EXPECT_GE(coins, xp);
    EXPECT_GT(xp, 0);
}

TEST(Unlockables, FirstRunOwnsAndWearsTheDefaultSet) {
    World world;
    World::Scope scope(world);
    Unlockables::UnlockFirstRun(world);
    Unlockables& u = world.Get<Unlockables>();
    EXPECT_TRUE(u.IsUnlocked(HUNTER, "Default"));
    EXPECT_TRUE(u.IsUnlocked(HAT, "None"));
    EXPECT_TRUE(u.IsUnlocked(FACE, "None"));
    EXPECT_TRUE(u.IsUnlocked(TAUNT, "hahaha"));
    EXPECT_TRUE(u.IsUnlocked(PROP, "None"));
    EXPECT_TRUE(u.IsSkillUnlocked("Speed"));
    EXPECT_FALSE(u.IsUnlocked(HAT, "Antennas"));
    EXPECT_EQ(world.prefs().GetString(GameProperties::SELECTED_HUNTER), "Default");
    EXPECT_EQ(world.prefs().GetString(GameProperties::SELECTED_TAUNT), "hahaha");
    // Speed is owned from the start but not selected: a skill gets no stored choice until the
    // player makes one.
    EXPECT_FALSE(world.prefs().HasKey(GameProperties::SELECTED_SKILL));
    // The keys are written out in full because they are what saved progress is stored under; with
    // a changed spelling, items a player already owns would no longer be found. The part for the
    // kind isn't uniform either: "Hunter" has a capital, while props use "propitem".
    EXPECT_EQ(Unlockables::ItemKey(HUNTER, "Default"), "unlockable_EarlyAccess_Hunter_Default");
    EXPECT_EQ(Unlockables::ItemKey(PROP, "PirateTomato"), "unlockable_EarlyAccess_propitem_PirateTomato");
}

TEST(Unlockables, KindsWithoutKeysAndOtherValuesOwnNothing) {
    World world;
    World::Scope scope(world);
    Unlockables& u = world.Get<Unlockables>();
    {
        test::LogCapture log;
        // The error is announced to the capture before the call that causes it, and then looked
        // for in the log.
        log.ExpectError("Cannot unlock item. Type doesnt exist: SKIN");
        u.Unlock(SKIN, "x");
        EXPECT_TRUE(log.Contains("ERROR: Cannot unlock item. Type doesnt exist: SKIN"));
    }
    // Ownership is a comparison with exactly 1, not a test for a value other than zero.
    world.prefs().SetInt(Unlockables::ItemKey(HAT, "Crown"), 2);
    EXPECT_FALSE(u.IsHatUnlocked("Crown")) << "only 1 means owned";
}

}  // namespace
}  // namespace mimicry
