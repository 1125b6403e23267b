// The dive throws its user forward and up as a free body that pitches over, whichever way it
// faces, then gives back the body's locks.
#include "platform/physics.h"
#include "skill_fixture.h"

namespace mimicry::test {
namespace {

struct DiveCase {
    const char* name;
    float yaw;  // degrees the model faces, 0 along +z
};

class DiveMove : public SkillTest, public ::testing::WithParamInterface<DiveCase> {};

TEST_P(DiveMove, ThrowsTheUserForwardAndPitchesIt) {
    SpawnPair({-8, 0, -8}, {0, 0, 0});
    ASSERT_NE(Choose(*prop, "Dive"), nullptr);
    PlayerTransformer* transformer = prop->_transformer;
    ASSERT_NE(transformer, nullptr);
    transformer->transform().SetRotation(EulerToQuat({0, GetParam().yaw, 0}));
    const glm::vec3 forward = transformer->transform().forward();
    const glm::vec3 start = transformer->transform().position();
    Rigidbody* body = transformer->_rigidBody;
    ASSERT_NE(body, nullptr);

    ASSERT_TRUE(Use(*prop));
    PlayerMovement* movement = prop->GetComponent<PlayerMovement>();
    EXPECT_TRUE(movement->_isLimp);
    EXPECT_TRUE(movement->_hasGoneLimp);
    EXPECT_EQ(body->constraints(), int(FreezeRotation));

    float highest = 0.f, tilt = 0.f;
    for (double t = 0; t < 0.7; t += kFrame) {
        Step();
        const glm::vec3 p = transformer->transform().position();
        highest = std::max(highest, p.y - start.y);
        // The model's top leans the way it dived.
        tilt = std::max(tilt, glm::dot(transformer->transform().up(), forward));
    }
    const glm::vec3 moved = transformer->transform().position() - start;
    EXPECT_GT(glm::dot(moved, forward), 2.f);
    EXPECT_LT(std::abs(glm::dot(moved, transformer->transform().right())), 1.f);
    EXPECT_GT(highest, 0.5f);
    EXPECT_GT(tilt, 0.25f);
    StepFor(0.2);  // past 0.8 s: the limp body's own locks are back
    EXPECT_EQ(body->constraints(), int(RigidbodyConstraintsNone));
    EXPECT_TRUE(movement->_isLimp);  // getting up is the player's own recovery

    // The other client sees the character go limp and fly.
    PlayerMovement* copy = CopyIn<PlayerMovement>(*hunterWorld, prop->viewId());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->_isLimp);
}

INSTANTIATE_TEST_SUITE_P(Facings, DiveMove,
                         ::testing::Values(DiveCase{"alongZ", 0.f}, DiveCase{"alongX", 90.f},
                                           DiveCase{"diagonal", 225.f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SkillTest, AGetUpDuringTheDiveKeepsTheStandingLocks) {
    SpawnPair({-8, 0, -8}, {0, 0, 0});
    ASSERT_NE(Choose(*prop, "Dive"), nullptr);
    ASSERT_TRUE(Use(*prop));
    StepFor(0.3);
    {
        World::Scope scope(*propWorld);
        prop->GetComponent<PlayerMovement>()->RecoverFromLimp();
    }
    StepFor(0.7);
    EXPECT_TRUE(prop->_transformer->_rigidBody->freezeRotation());
    EXPECT_TRUE(prop->_transformer->_rigidBody->isKinematic());
}

}  // namespace
}  // namespace mimicry::test
