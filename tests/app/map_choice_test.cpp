// Choosing a map on the command line: a map that is not built yet is refused with a message
// that names it and the maps there are to play, instead of opening an empty plane.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "match/map_check.h"
#include "match/scene_loader.h"
#include "platform/engine.h"
#include "support/child_process.h"

namespace mimicry::test {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(MapChoice, AMapNotBuiltYetIsRefusedOnTheCommandLine) {
    World world(WorldOptions{.name = "maps"});
    World::Scope scope(world);
    // Whichever maps are still placeholders when this runs: the refusal follows the scene files.
    int placeholder = -1;
    std::string built;
    const auto& scenes = world.content().buildScenes();
    for (int i = SceneLoader::FIRST_MAP; i < int(scenes.size()); ++i) {
        if (IsPlaceholderMap(world, i)) {
            if (placeholder < 0) placeholder = i;
        } else if (built.empty()) {
            built = scenes[std::size_t(i)];
        }
    }
    if (placeholder < 0) GTEST_SKIP() << "every map is built";

    char pattern[] = "/tmp/mimicry-map-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    const std::string out = (dir / "out.txt").string();
    {
        ChildProcess game("mimicry", {"--headless", "--fast", "--seconds", "1", "--profile", (dir / "profile").string(),
                                      "--map", std::to_string(placeholder)},
                          out);
        ASSERT_TRUE(game.running());
        EXPECT_EQ(game.Wait(120), 2);
    }
    const std::string text = ReadAll(out);
    EXPECT_NE(text.find("\"" + scenes[std::size_t(placeholder)] + "\" is not built yet"), std::string::npos) << text;
    if (!built.empty()) EXPECT_NE(text.find("(" + built + ")"), std::string::npos) << text;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace mimicry::test
