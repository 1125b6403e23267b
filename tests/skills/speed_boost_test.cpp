// The boost makes its user faster for 1.75 s, as its own client and the other one see it.
#include "skill_fixture.h"

namespace mimicry::test {
namespace {

TEST_F(SkillTest, ABoostSpeedsItsOwnerUpForItsTime) {
    SpawnPair({-6, 0, 0}, {0, 0, 0});
    ASSERT_NE(Choose(*prop, "Speed"), nullptr);
    AimLevel(*prop, {0, 0, 1});
    PlayerMovement* movement = prop->GetComponent<PlayerMovement>();
    movement->_moveInput = {1, 0, 0, 0};
    StepFor(0.5);  // up to walking speed

    auto walked = [&](double seconds) {
        const glm::vec3 from = prop->transform().position();
        StepFor(seconds);
        const glm::vec3 d = prop->transform().position() - from;
        return glm::length(glm::vec2(d.x, d.z));
    };
    const float normal = walked(0.5);
    ASSERT_GT(normal, 1.f);

    ASSERT_TRUE(Use(*prop));
    StepFor(0.25);  // the walk speeds up over a few frames
    const float boosted = walked(0.5);
    EXPECT_NEAR(boosted / normal, 1.7f, 0.15f);
    // The other client sees the copy run as fast.
    PlayerController* copy = CopyIn(*hunterWorld, prop->viewId());
    ASSERT_NE(copy, nullptr);
    const glm::vec3 copyFrom = copy->transform().position();
    StepFor(0.5);
    const glm::vec3 copyMoved = copy->transform().position() - copyFrom;
    EXPECT_GT(glm::length(glm::vec2(copyMoved.x, copyMoved.z)), 1.4f * normal);

    StepFor(0.8);  // past 1.75 s
    EXPECT_NEAR(walked(0.5) / normal, 1.f, 0.1f);
    EXPECT_FLOAT_EQ(movement->_speedMultiplier, 1.f);
}

}  // namespace
}  // namespace mimicry::test
