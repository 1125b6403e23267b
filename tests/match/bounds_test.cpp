// The three components that bring a character back into the playable area, on the Courtyard
// with a real character.
#include <gtest/gtest.h>

#include "match/bounds.h"
#include "match_fixture.h"
#include "player/player_controller.h"
#include "player/player_movement.h"
#include "player/player_transformer.h"

namespace mimicry::test {
namespace {

class Bounds : public MatchFixture {
protected:
    void SetUp() override {
        a = &AddPlayer("Alice");
        EnterMap(*a);
        ASSERT_TRUE(StepUntil([&] { return character() != nullptr && character()->IsInitComplete(); }, 5));
        mc.StepFor(0.5, kDt);
    }
    PlayerController* character() { return ControllerOf(*a)->localPlayer(); }
    PlayerMovement* movement() { return character()->GetComponent<PlayerMovement>(); }
    glm::vec3 respawn() {
        return LevelOf(*a)->transform().Find("OutOfBoundRespawn")->position();
    }
    LowerBoundsPlane* plane() { return a->FindObjectOfType<LowerBoundsPlane>(); }
    // Where the character really is: its free model while limp.
    glm::vec3 where() {
        if (movement()->IsLimp() && character()->_transformer != nullptr) return character()->_transformer->transform().position();
        return character()->transform().position();
    }
    World* a = nullptr;
};

// A character a few metres from a trigger of the map (here under the house's roof island) is
// not taken by it: only the character itself entering counts, not its startle sphere.
TEST_F(Bounds, ACharacterNearAnIslandTriggerStaysWhereItIs) {
    const glm::vec3 near{6.f, 0.1f, 13.f};
    character()->Teleport(near);
    mc.StepFor(1.0, kDt);
    EXPECT_LT(glm::length(glm::vec2(where().x - near.x, where().z - near.z)), 0.5f)
        << where().x << " " << where().y << " " << where().z;
}

TEST_F(Bounds, FallingOntoTheLowerPlaneThrowsThePropBackUpTowardsTheMiddle) {
    ASSERT_NE(plane(), nullptr);
    ASSERT_FALSE(plane()->_teleport);
    character()->Teleport({12.f, -17.f, 6.f});
    ASSERT_TRUE(StepUntil([&] { return movement()->IsLimp(); }, 5)) << "landing on the plane makes it go limp";
    const glm::vec3 landed = where();
    mc.StepFor(0.1, kDt);
    const glm::vec3 later = where();
    // The push's size in metres depends on the character's body; its direction does not.
    EXPECT_GT(later.y, landed.y) << "thrown up";
    EXPECT_LT(later.x, landed.x) << "towards the middle";
    EXPECT_LT(later.z, landed.z) << "towards the middle";
}

TEST_F(Bounds, WithTeleportOnTheLowerPlanePlacesThePropAtTheRespawnPoint) {
    plane()->_teleport = true;
    character()->Teleport({12.f, -17.f, 6.f});
    ASSERT_TRUE(StepUntil([&] { return glm::length(where() - respawn()) < 1.5f; }, 5));
    EXPECT_FALSE(movement()->IsLimp());
}

TEST_F(Bounds, ALimpCharacterEnteringTheBoundaryWallStandsUpAtTheDestination) {
    {
        World::Scope scope(*a);
        movement()->GoLimp();
    }
    ASSERT_TRUE(StepUntil([&] { return movement()->IsLimp(); }, 2));
    // Over the top of the east wall.
    character()->Teleport({30.f, 6.f, -10.f});
    ASSERT_TRUE(StepUntil([&] { return !movement()->IsLimp() && glm::length(where() - respawn()) < 1.5f; }, 3));
}

TEST_F(Bounds, TheRooftopIslandSendsACharacterToItsTeleportPoint) {
    character()->Teleport({0.f, 4.6f, 22.f});
    ASSERT_TRUE(StepUntil([&] { return glm::length(where() - respawn()) < 1.5f; }, 3));
}

}  // namespace
}  // namespace mimicry::test
