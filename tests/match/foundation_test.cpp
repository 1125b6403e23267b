// The shared rules of a match: coins, random picks, angles, user ids, the scene loader's picks.
#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "match/erase_all_data.h"
#include "match/fade_panel.h"
#include "match/game_properties.h"
#include "match/game_state.h"
#include "match/game_utilities.h"
#include "match/initialization.h"
#include "match/scene_loader.h"
#include "platform/input.h"
#include "support/child_process.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// Tests the small rules and helpers of a match. Plain functions are run over tables of cases.
// Timed work is started inside a World::Scope and then driven by Advance, so no test waits on a
// real clock. The loader and first-run tests build worlds of their own on one content folder made
// by MenuAndEmptyMaps. There the menu is real and the other scenes are empty, so a scene's index
// is what matters, not what it holds.
TEST(EndOfGameCoins, RoundsHalfToEvenOnSinglePrecisionProducts) {
    struct Case {
        int players, rounds, score, coins;
    };
    // With score 0 the expected coins fit 1.5 per player and round: 6 x 5 gives 45, 5 x 3 gives
    // 22.5 and 3 x 3 gives 13.5. Both halves go to the even neighbour, 22 and 14, so rounding
    // halves up would fail the one and rounding them down the other.
    for (const Case c : {Case{6, 5, 0, 45}, Case{5, 3, 0, 22}, Case{3, 3, 0, 14}, Case{6, 5, 31, 54}}) {
        EXPECT_EQ(GameProperties::EndOfGameCoins(c.players, c.rounds, c.score), c.coins)
            << c.players << " players, " << c.rounds << " rounds, score " << c.score;
    }
}

TEST(RandomExceptList, SkipsTheListedValuesAndReachesEveryOther) {
    Random random(3);
    struct Case {
        int n;
        std::vector<int> except;
        std::set<int> allowed;
    };
    // The limit n is exclusive: 7 allows 0 to 6. Exclusions at both ends, {0, 4} of 5, and side by
    // side, {1, 2} of 4, catch a skip that steps over just one value.
    const Case cases[] = {
        {7, {3}, {0, 1, 2, 4, 5, 6}},
        {5, {0, 4}, {1, 2, 3}},
        {4, {1, 2}, {0, 3}},
        {7, {-1}, {0, 1, 2, 3, 4, 5, 6}},  // a negative first element means no restriction
        {3, {}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        std::set<int> seen;
        for (int i = 0; i < 400; ++i) {
            const int v = GameUtilities::RandomExceptList(random, c.n, c.except);
            EXPECT_TRUE(c.allowed.count(v)) << v;
            seen.insert(v);
        }
        EXPECT_EQ(seen, c.allowed);
    }
}

TEST(ClampAngle, WorksAcrossTheWrap) {
    // The limits are signed but the result stays on the 0 to 360 scale: 350 means -10, lies within
    // -60 to 60 and comes back as 350.
    EXPECT_FLOAT_EQ(GameUtilities::ClampAngle(350, -60, 60), 350);
    EXPECT_FLOAT_EQ(GameUtilities::ClampAngle(280, -60, 60), 300);  // -80 clamps to -60
    EXPECT_FLOAT_EQ(GameUtilities::ClampAngle(75, -60, 60), 60);
    EXPECT_FLOAT_EQ(GameUtilities::ClampAngle(10, -60, 60), 10);
}

TEST(Hierarchy, SameObjectOrAncestor) {
    World world;
    GameObject& root = world.CreateObject("root");
    GameObject& child = world.CreateObject("child", &root.transform());
    GameObject& other = world.CreateObject("other");
    // The relation has a direction: the first argument is the possible ancestor, the second the
    // object to start from. A null ancestor matches nothing.
    EXPECT_TRUE(GameUtilities::CheckIfTheSameInHierarchy(&root, child));
    EXPECT_TRUE(GameUtilities::CheckIfTheSameInHierarchy(&child, child));
    EXPECT_FALSE(GameUtilities::CheckIfTheSameInHierarchy(&child, root));
    EXPECT_FALSE(GameUtilities::CheckIfTheSameInHierarchy(&other, child));
    EXPECT_FALSE(GameUtilities::CheckIfTheSameInHierarchy(nullptr, child));
    other.SetLayer(4);
    child.SetLayer(4);
    // The last argument names a layer to leave alone: root moves to 7, while child, put on 4 just
    // above, keeps it.
    GameUtilities::SetLayerRecursively(root, 7, 4);
    EXPECT_EQ(root.layer(), 7);
    EXPECT_EQ(child.layer(), 4);
}

TEST(GameStateUserId, IsAStoredGuidUnlessEphemeral) {
    World world;
    GameState& state = world.Get<GameState>();
    const std::string id = state.userID();
    // Asserted, not expected, because the indexing below needs the full length. In the 8-4-4-4-12
    // layout the outer dashes stand at 8 and 23.
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[8], '-');
    EXPECT_EQ(id[23], '-');
    EXPECT_EQ(world.prefs().GetString("UserID"), id);
    EXPECT_EQ(state.userID(), id);
    state.GenerateEphemeralUserID();
    EXPECT_NE(state.userID(), id);
    EXPECT_EQ(world.prefs().GetString("UserID"), id);
}

// The real menu scene, with every map as an empty scene so the test does not depend on map content.
// The menu and seven empty maps.
std::shared_ptr<Content> MenuAndEmptyMaps() {
    namespace fs = std::filesystem;
    // A folder of this run's own (a name from the process id alone can be one another run left
    // behind, with links into another checkout), gone when the program ends.
    static const test::TempDir folder("mimicry-loader");
    // The folder is static, so later calls in the same process write to the same place and the
    // steps below must cope with files already there.
    const fs::path root = folder.path();
    fs::create_directories(root / "scenes");
    // The position in this list is the build index: MainMenu is 0, TutorialScene 1, and M2 to M8
    // are 2 to 8, the map numbers the loader tests expect.
    const std::vector<std::string> names = {"MainMenu", "TutorialScene", "M2", "M3", "M4", "M5", "M6", "M7", "M8"};
    std::ofstream(root / "scenes/build.json") << nlohmann::json{{"scenes", names}}.dump();
    fs::copy_file(fs::path(Content::DefaultRoot()) / "scenes/MainMenu.json", root / "scenes/MainMenu.json",
                  fs::copy_options::overwrite_existing);
    for (std::size_t i = 1; i < names.size(); ++i) {
        std::ofstream(root / ("scenes/" + names[i] + ".json")) << R"({"objects": []})";
    }
    fs::copy_file(fs::path(Content::DefaultRoot()) / "layers.json", root / "layers.json",
                  fs::copy_options::overwrite_existing);
    // The menu's sound manager loads its music table at creation.
    std::error_code exists;
    // The target is absolute because a relative one would be resolved from the temporary folder.
    // From the second call on the link exists already, and the error_code overload reports that
    // without throwing.
    fs::create_directory_symlink(fs::absolute(fs::path(Content::DefaultRoot()) / "Music"), root / "Music", exists);
    // The menu's backdrop and widgets are templates; its texts come from the language tables.
    fs::create_directory_symlink(fs::absolute(fs::path(Content::DefaultRoot()) / "templates"), root / "templates", exists);
    fs::create_directory_symlink(fs::absolute(fs::path(Content::DefaultRoot()) / "Localization"), root / "Localization",
                                 exists);
    return std::make_shared<Content>(root.string());
}

class SceneLoaderTest : public ::testing::Test {
protected:
    // The menu is loaded here, so a test body starts with the loader in place and the menu's own
    // fade-in still to come.
    SceneLoaderTest() : world(WorldOptions{.content = MenuAndEmptyMaps()}) { world.LoadScene(SceneLoader::MAIN_MENU); }
    World world;
};

TEST_F(SceneLoaderTest, NewRandomLevelNeverRepeatsTheCurrentMap) {
    SceneLoader* loader = SceneLoader::InstanceIn(world);
    ASSERT_NE(loader, nullptr);
    std::set<int> fromMenu;
    for (int i = 0; i < 300; ++i) fromMenu.insert(loader->GetNewRandomLevel());
    EXPECT_EQ(fromMenu, (std::set<int>{2, 3, 4, 5, 6, 7, 8}));
    world.LoadScene(5);
    loader = SceneLoader::InstanceIn(world);
    ASSERT_NE(loader, nullptr) << "the loader lives under the persistent object";
    std::set<int> fromMap5;
    for (int i = 0; i < 300; ++i) fromMap5.insert(loader->GetNewRandomLevel());
    EXPECT_EQ(fromMap5, (std::set<int>{2, 3, 4, 6, 7, 8}));
    EXPECT_EQ(loader->GetIndexFromName("NoSuchMap"), -1);
    EXPECT_GE(loader->GetIndexFromName(""), 2);
}

// Twenty games in a row, each next map chosen as the master chooses it after the podium: never
// the map just played, always one of the seven, and the same run again on the same seed.
TEST(SceneLoaderRotation, TwentyGameEndsOnASeedNeverPlayAMapTwiceInARow) {
    auto rotation = [](std::uint64_t seed) {
        World world(WorldOptions{.seed = seed, .content = MenuAndEmptyMaps()});
        world.LoadScene(SceneLoader::MAIN_MENU);
        std::vector<int> maps;
        int current = SceneLoader::InstanceIn(world)->GetNewRandomLevel();
        maps.push_back(current);
        for (int game = 0; game < 20; ++game) {
            world.LoadScene(current);
            SceneLoader* loader = SceneLoader::InstanceIn(world);
            EXPECT_NE(loader, nullptr);
            // ASSERT_NE cannot be used here: it returns without a value, and this lambda returns a
            // vector.
            if (loader == nullptr) break;
            const int next = loader->GetNewRandomLevel();
            EXPECT_NE(next, current) << "game " << game;
            EXPECT_GE(next, SceneLoader::FIRST_MAP);
            EXPECT_LT(next, SceneLoader::FIRST_MAP + GameProperties::NUMBER_OF_MAPS);
            maps.push_back(next);
            current = next;
        }
        return maps;
    };
    const std::vector<int> first = rotation(7);
    EXPECT_EQ(first.size(), 21u);
    EXPECT_EQ(rotation(7), first);
    // Flipping between two maps would pass the no-repeat check above, so a spread over at least
    // five of the seven is required too.
    EXPECT_GE(std::set<int>(first.begin(), first.end()).size(), 5u) << "the rotation goes round the maps";
}

TEST_F(SceneLoaderTest, LoadFadesOutWaitsASecondAndFadesBackIn) {
    SceneLoader* loader = SceneLoader::InstanceIn(world);
    FadePanel* fade = FadePanel::InstanceIn(world);
    ASSERT_NE(fade, nullptr);
    // The fixture loaded the menu at time 0: the panel is still opaque at 1.4 s and clear at 1.9
    // s, so the whole fade-in falls between the two readings.
    world.Advance(1.4);
    EXPECT_FLOAT_EQ(fade->opacity(), 1.f);  // the menu's own load fades in 1.5 s later too
    world.Advance(0.5);
    EXPECT_FLOAT_EQ(fade->opacity(), 0.f);
    {
        World::Scope scope(world);
        loader->LoadScene(2);
    }
    // After half a second the screen is covered but the menu is still loaded; by 1.1 s the map is
    // in. The change has to happen behind the opaque panel. The pointer from the menu is read
    // again afterwards, so the panel must outlive the scene.
    world.Advance(0.5);
    EXPECT_FLOAT_EQ(fade->opacity(), 1.f);
    EXPECT_EQ(world.sceneIndex(), 0);
    world.Advance(0.6);
    EXPECT_EQ(world.sceneIndex(), 2);
    world.Advance(1.4);
    EXPECT_FLOAT_EQ(fade->opacity(), 1.f);  // the fade-in waits 1.5 s after the load
    world.Advance(0.5);
    EXPECT_FLOAT_EQ(fade->opacity(), 0.f);
}

TEST(FirstRun, QualityFromPlatformAndMemory) {
    struct Case {
        SystemInfo::Platform platform;
        int memory, quality;
    };
    using P = SystemInfo::Platform;
    // Neighbouring values fix which side a limit belongs to: 4096 on Linux and 2048 on Android
    // still give the lower quality, while 8192 on iPhone already gives the higher.
    for (const Case c : {Case{P::Linux, 4097, 2}, Case{P::Linux, 4096, 0}, Case{P::Android, 2048, 0},
                         Case{P::Android, 2049, 1}, Case{P::IPhone, 8191, 1}, Case{P::IPhone, 8192, 2}}) {
        SystemInfo info;
        info.platform = c.platform;
        info.systemMemoryMB = c.memory;
        EXPECT_EQ(Initialization::InitialQuality(info), c.quality) << c.memory;
    }
}

TEST(FirstRun, RunsOncePerStoreAndAgainAfterAnErase) {
    World world(WorldOptions{.content = MenuAndEmptyMaps()});
    world.LoadScene(SceneLoader::MAIN_MENU);
    world.RunFrame(0.02f);
    EXPECT_EQ(world.prefs().GetInt("FirstRun"), 1);
    // Linux gives 0 or 2 in the table above, so there a surviving 1 cannot come from a repeated
    // first run.
    world.prefs().SetInt("Quality", 1);  // the player's later choice survives another start
    world.LoadScene(SceneLoader::MAIN_MENU);
    world.RunFrame(0.02f);
    EXPECT_EQ(world.prefs().GetInt("Quality"), 1);
    world.prefs().DeleteAll();
    world.LoadScene(SceneLoader::MAIN_MENU);
    world.RunFrame(0.02f);
    EXPECT_EQ(world.prefs().GetInt("FirstRun"), 1);
}

}  // namespace
}  // namespace mimicry

namespace mimicry {
namespace {

TEST(EraseAllData, TheTenthPressOfF8ErasesEverything) {
    World world;
    VirtualInput& keys = VirtualInput::Of(world);
    EraseAllData& erase = world.CreateObject("menu").AddComponent<EraseAllData>();
    world.prefs().SetInt("FirstRun", 1);
    world.prefs().SetInt("currency_EarlyAccess", 45);
    // The data is checked before the press, so the tenth pass still finds it after nine presses.
    // Down and up get a frame each, so that the next pass counts as a new press.
    for (int press = 1; press <= 10; ++press) {
        EXPECT_TRUE(world.prefs().HasKey("FirstRun")) << "before press " << press;
        keys.Press("<Keyboard>/f8");
        world.RunFrame(1.f / 60);
        keys.Release("<Keyboard>/f8");
        world.RunFrame(1.f / 60);
    }
    EXPECT_FALSE(world.prefs().HasKey("FirstRun"));
    EXPECT_FALSE(world.prefs().HasKey("currency_EarlyAccess"));
    EXPECT_EQ(erase.presses(), 0);  // counting starts again
}

}  // namespace
}  // namespace mimicry

#include "match/routine_utils.h"
#include "match/ui_utilities.h"
#include "platform/graphics.h"
#include "platform/ui.h"

namespace mimicry {
namespace {

TEST(UIUtilities, CountsFromToOverTheTimeAndEndsOnTheTarget) {
    World world;
    GameObject& label = world.CreateObject("coins");
    Text& text = label.AddComponent<Text>();
    World::Scope scope(world);
    UIUtilities::TextFromTo(text, text, 10, 20, 1.f);
    EXPECT_EQ(text.text, "10");
    world.Advance(0.5, 0.05f);
    // Halfway from 10 to 20 is 15; one either way allows for the 0.05 s steps and whole numbers.
    const int halfway = std::stoi(text.text);
    EXPECT_GE(halfway, 14);
    EXPECT_LE(halfway, 16);
    world.Advance(0.7, 0.05f);
    EXPECT_EQ(text.text, "20");
}

TEST(RoutineUtils, DimLineFadesBothEndsFromTheStartColour) {
    World world;
    GameObject& beam = world.CreateObject("beam");
    LineRenderer& line = beam.AddComponent<LineRenderer>();
    // The ends start in different colours so the check can tell them apart: endColor.r is 0 here
    // and must be 1 right after the call.
    line.SetColors({1, 0.5f, 0.2f, 1}, {0, 0, 0, 1});
    World::Scope scope(world);
    RoutineUtils::DimLine(line, line, 1.f);
    EXPECT_FLOAT_EQ(line.endColor.r, 1.f);  // both ends take the start colour
    world.Advance(0.5, 0.05f);
    EXPECT_NEAR(line.startColor.a, 0.5f, 0.06f);
    world.Advance(0.6, 0.05f);
    EXPECT_FLOAT_EQ(line.startColor.a, 0.f);
    EXPECT_FLOAT_EQ(line.endColor.a, 0.f);
    bool ran = false;
    RoutineUtils::Delay(line, 0.3f, [&] { ran = true; });
    world.Advance(0.25, 0.05f);
    EXPECT_FALSE(ran);
    world.Advance(0.1, 0.05f);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace mimicry
