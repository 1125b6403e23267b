// The map check over the real content: all seven maps pass, and a map
// missing its pieces gets one line per missing piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "match/level.h"
#include "match/map_check.h"
#include "player/prop.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

bool AnyContains(const std::vector<std::string>& lines, std::string_view fragment) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

TEST(MapCheck, CourtyardIsComplete) {
    World world;
    const std::vector<std::string> problems = CheckMap(world, 2);
    for (const auto& p : problems) ADD_FAILURE() << p;
    EXPECT_TRUE(problems.empty());
}

TEST(MapCheck, AllSevenMapsPass) {
    World world;
    test::LogCapture log(&world);
    EXPECT_EQ(CheckAllMaps(world), 0);
    const char* names[] = {"Courtyard", "Warehouse", "Farm", "Castle", "Harbour", "Museum", "Island"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(log.Contains("map " + std::to_string(i + 2) + " \"" + names[i] + "\": ok")) << names[i];
    }
    EXPECT_FALSE(log.Contains("placeholder"));
}

// A built map is worth a game: enough props of enough kinds and of every size to hide as, on
// more than one floor, and exits for the goal cycle.
TEST(MapCheck, EveryNewMapIsWorthHidingIn) {
    for (int index : {3, 4, 5, 6, 7, 8}) {
        World world;
        SCOPED_TRACE("map " + std::to_string(index));
        ASSERT_TRUE(CheckMap(world, index).empty());
        std::set<std::string> templates;
        std::set<int> sizes;
        int props = 0, upstairs = 0;
        for (Prop* prop : world.FindObjectsOfType<Prop>()) {
            ++props;
            templates.insert(prop->resourcePath);
            sizes.insert(int(prop->_propSize));
            if (prop->transform().position().y > 1.f) ++upstairs;
        }
        EXPECT_GE(props, 45);
        EXPECT_GE(templates.size(), 12u);
        EXPECT_EQ(sizes.size(), 3u);
        EXPECT_GE(upstairs, 10) << "hiding places above the ground";
        Level* level = Level::Find(world);
        ASSERT_NE(level, nullptr);
        EXPECT_GE(level->_levelGoals.size(), 4u);
    }
}

TEST(MapCheck, CourtyardIsWorthHidingIn) {
    World world;
    ASSERT_TRUE(CheckMap(world, 2).empty());
    const std::vector<GameObject*> props = world.FindAllWithTag("Prop");
    EXPECT_GE(props.size(), 40u);
    ASSERT_NE(world.FindWithTag("Level"), nullptr);
}

TEST(MapCheck, MissingPiecesAreNamed) {
    // The main menu is no map: every required piece is reported by name.
    World world;
    test::LogCapture log(&world);
    const std::vector<std::string> problems = CheckMap(world, 0);
    EXPECT_TRUE(AnyContains(problems, "level root"));
    EXPECT_TRUE(AnyContains(problems, "\"StaticLevel\": missing"));
    EXPECT_TRUE(AnyContains(problems, "\"InGameUI\": missing"));
    EXPECT_TRUE(AnyContains(problems, "\"Props\""));
}

TEST(MapCheck, SceneOutsideTheBuildListFails) {
    World world;
    EXPECT_FALSE(CheckMap(world, 42).empty());
}

}  // namespace
}  // namespace mimicry
