// Where the players stand on a map's podium at the end of a game.
#include <gtest/gtest.h>

#include "match/podium.h"
#include "platform/engine.h"

namespace mimicry {
namespace {

// The three best stand on their steps; everybody else stands in a row beside the steps, one
// place each, so nobody covers a winner's step from the podium camera.
TEST(Podium, TheCrowdStandsBesideTheStepsOnePlaceEach) {
    World world;
    World::Scope scope(world);
    world.LoadScene(2);
    Podium* podium = world.FindObjectOfType<Podium>(true);
    ASSERT_NE(podium, nullptr);
    for (int place = 1; place <= 3; ++place) {
        ASSERT_TRUE(podium->StandingPlace(place).has_value());
        EXPECT_EQ(*podium->StandingPlace(place), podium->SpawnFor(place)->transform().position()) << place;
    }
    // The steps' span across the camera's view, from the outer edges of second and third place.
    float left = 1e9f, right = -1e9f;
    for (int place = 1; place <= 3; ++place) {
        const float x = podium->SpawnFor(place)->transform().position().x;
        left = std::min(left, x - 1.f);
        right = std::max(right, x + 1.f);
    }
    std::vector<glm::vec3> crowd;
    for (int place : {0, 4, 5, 6, 7, 8, 9}) {
        SCOPED_TRACE(place);
        const auto at = podium->StandingPlace(place);
        ASSERT_TRUE(at.has_value());
        EXPECT_TRUE(at->x < left - 0.4f || at->x > right + 0.4f) << at->x;
        if (place != 0) {
            for (const glm::vec3& other : crowd) EXPECT_GT(glm::distance(*at, other), 1.f);
            crowd.push_back(*at);
        }
    }
}

}  // namespace
}  // namespace mimicry
