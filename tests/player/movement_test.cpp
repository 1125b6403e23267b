// Walking, jumps, wall jumps, pushes and speed boosts of the character's movement.
#include "movement_fixture.h"

namespace mimicry::test {
namespace {

TEST_F(MovementTest, SettlesOnTheFloorGrounded) {
    EXPECT_TRUE(movement->_grounded);
    EXPECT_NEAR(Position().y, 0.05f, 0.1f);
    EXPECT_FLOAT_EQ(movement->_verticalVelocity, 0.f);
}

struct WalkCase {
    const char* name;
    glm::vec4 input;  // forward, backward, left, right
};

class Walking : public MovementTest, public ::testing::WithParamInterface<WalkCase> {};

// The speed is the same in every input direction, diagonals included.
TEST_P(Walking, CoversSpeedPerSecondInAnyDirection) {
    const glm::vec3 from = Position();
    movement->_moveInput = GetParam().input;
    Run(1.0);
    EXPECT_NEAR(HorizontalDistance(from), movement->_speed, 0.15f);
    EXPECT_TRUE(movement->_isMoving);
}

INSTANTIATE_TEST_SUITE_P(Directions, Walking,
                         ::testing::Values(WalkCase{"forward", {1, 0, 0, 0}}, WalkCase{"right", {0, 0, 0, 1}},
                                           WalkCase{"forwardRight", {1, 0, 0, 1}},
                                           WalkCase{"backLeft", {0, 1, 1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MovementTest, MovingFlagFallsBackWhenStandingStill) {
    movement->_moveInput = {1, 0, 0, 0};
    Run(0.3);
    EXPECT_TRUE(movement->_isMoving);
    movement->_moveInput = glm::vec4(0.f);
    Run(0.1);
    EXPECT_FALSE(movement->_isMoving);
}

TEST_F(MovementTest, WalkingFollowsTheCameraNotTheWorld) {
    const glm::vec3 from = Position();
    movement->_moveInput = {1, 0, 0, 0};
    Run(0.5);
    const glm::vec3 camera = world.FindWithTag("MainCamera")->transform().forward();
    glm::vec3 moved = Position() - from;
    moved.y = 0;
    const glm::vec3 flat = glm::normalize(glm::vec3(camera.x, 0, camera.z));
    EXPECT_GT(glm::dot(glm::normalize(moved), flat), 0.99f);
}

// The root faces where the camera looks; only the model turns toward the walking direction.
TEST_F(MovementTest, TheRootFacesTheCameraAndTheModelTheWalk) {
    movement->_moveInput = {0, 0, 0, 1};  // strafe right
    Run(0.6);
    const Transform& cam = world.FindWithTag("MainCamera")->transform();
    const glm::vec3 look = glm::normalize(glm::vec3(cam.forward().x, 0, cam.forward().z));
    const glm::vec3 right = glm::normalize(glm::vec3(cam.right().x, 0, cam.right().z));
    EXPECT_GT(glm::dot(character->transform().forward(), look), 0.99f);
    EXPECT_GT(glm::dot(transformer->transform().forward(), right), 0.99f);
    // Standing still and turning the camera leaves the model facing where it walked.
    movement->_moveInput = glm::vec4(0.f);
    Run(0.1);
    const glm::vec3 modelBefore = transformer->transform().forward();
    cameraController->_phi += 1.f;
    Run(0.2);
    EXPECT_GT(glm::dot(transformer->transform().forward(), modelBefore), 0.999f);
    EXPECT_LT(glm::dot(character->transform().forward(), look), 0.9f);
}

TEST_F(MovementTest, ThirdAirJumpDoesNothingAndLandingRestoresThem) {
    movement->OnPlayerJump();  // from the ground
    EXPECT_FLOAT_EQ(movement->_verticalVelocity, movement->_jumpForce);
    Run(0.15);
    ASSERT_FALSE(movement->_grounded);
    for (int i = 0; i < 2; ++i) {
        movement->OnPlayerJump();
        EXPECT_FLOAT_EQ(movement->_verticalVelocity, movement->_doubleJumpForce) << "air jump " << i + 1;
        EXPECT_EQ(movement->_doubleJumpCount, i + 1);
        Frame();
    }
    Run(0.2);
    const float before = movement->_verticalVelocity;
    movement->OnPlayerJump();  // the third one
    EXPECT_FLOAT_EQ(movement->_verticalVelocity, before);
    EXPECT_EQ(movement->_doubleJumpCount, 2);

    Run(3.0);
    ASSERT_TRUE(movement->_grounded);
    EXPECT_EQ(movement->_doubleJumpCount, 0);
    movement->OnPlayerJump();
    Run(0.15);
    movement->OnPlayerJump();
    EXPECT_EQ(movement->_doubleJumpCount, 1);
}

TEST_F(MovementTest, FallSpeedStopsAtTheTerminalVelocity) {
    character->transform().SetPosition({0, 60, 0});
    Run(3.0);
    EXPECT_FLOAT_EQ(movement->_verticalVelocity, movement->_terminalVelocity);
}

// Next to a static wall in the air, every jump is a wall jump: no air jump is spent and there
// is no limit.
TEST_F(MovementTest, WallJumpsRepeatWhileTouchingAStaticWall) {
    Box("Wall", {0, 5, 1.2f}, {10, 10, 0.4f});
    character->transform().SetPosition({0, 3, 0.5f});
    movement->_gravityMultiplier = 0.05f;  // hang by the wall long enough to jump again and again
    // Walk into the wall to learn its normal.
    cameraController->_phi = -glm::half_pi<float>();  // camera behind (-z), looking at the wall (+z)
    movement->_moveInput = {1, 0, 0, 0};
    Run(0.3);
    movement->_moveInput = glm::vec4(0.f);
    ASSERT_TRUE(wallJump->_canJump);
    const glm::vec3 normal = character->GetComponent<WallJumpNormal>()->_lastNormal;
    ASSERT_LT(normal.z, -0.9f);
    for (int i = 0; i < 4; ++i) {
        // Back against the wall for the next one, the last push spent.
        movement->ApplyHorizontalForce(glm::vec3(0.f), 0.f);
        character->transform().SetPosition({0, 3, 0.58f});
        Run(0.05);
        ASSERT_TRUE(wallJump->_canJump) << "jump " << i;
        movement->OnPlayerJump();
        EXPECT_FLOAT_EQ(movement->_verticalVelocity, movement->_wallJumpVerticalForce) << "jump " << i;
        EXPECT_NEAR(movement->_horizontalVelocity.z, -movement->_wallJumpHorizontalForce, 1e-4f) << "jump " << i;
        EXPECT_EQ(movement->_doubleJumpCount, 0);
    }
}

struct PushCase {
    const char* name;
    bool inAir;
    float expectedAfterHalfSecond;  // push speed left of 8 m/s
};

class Pushes : public MovementTest, public ::testing::WithParamInterface<PushCase> {};

// Ground friction is 10 m/s² and acts only on the ground; in the air the push keeps its speed.
TEST_P(Pushes, FadeOnTheGroundAndHoldInTheAir) {
    if (GetParam().inAir) {
        character->transform().SetPosition({0, 40, 0});
        Run(0.1);
        ASSERT_FALSE(movement->_grounded);
    }
    movement->ApplyHorizontalForce({1, 0, 0}, 8.f);
    Run(0.5);
    EXPECT_NEAR(movement->_horizontalVelocity.x, GetParam().expectedAfterHalfSecond, 0.2f);
}

INSTANTIATE_TEST_SUITE_P(Where, Pushes,
                         ::testing::Values(PushCase{"ground", false, 3.f}, PushCase{"air", true, 8.f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MovementTest, AGroundPushEndsAtZeroAndAPushFasterThanWalkingCarries) {
    const glm::vec3 from = Position();
    movement->ApplyHorizontalForce({0, 0, 1}, 6.f);
    Frame();
    Frame();
    EXPECT_GT(HorizontalDistance(from), 6.f * kDt * 1.5f);  // at the push's speed, not walking speed
    Run(1.0);
    EXPECT_EQ(movement->_horizontalVelocity, glm::vec3(0.f));
}

TEST_F(MovementTest, SteeringAgainstAnAirPushSlowsIt) {
    character->transform().SetPosition({0, 40, 0});
    Run(0.1);
    cameraController->_phi = glm::pi<float>();  // camera on -x looking +x: forward is +x
    Run(0.05);
    movement->ApplyHorizontalForce({1, 0, 0}, 8.f);
    movement->_moveInput = {0, 1, 0, 0};  // backward, against the push
    Run(0.5);
    EXPECT_LT(movement->_horizontalVelocity.x, 7.f);
}

struct BoostCase {
    const char* name;
    float firstTime, firstMultiplier, secondTime, secondMultiplier;
    float expectedMultiplier, expectedDuration;
};

class Boosts : public MovementTest, public ::testing::WithParamInterface<BoostCase> {};

// The longer remaining time wins, and a weaker multiplier never lowers a stronger one.
TEST_P(Boosts, LongerAndStrongerWin) {
    const BoostCase c = GetParam();
    movement->SpeedUpFor(c.firstTime, c.firstMultiplier);
    Run(1.0);
    movement->SpeedUpFor(c.secondTime, c.secondMultiplier);
    EXPECT_FLOAT_EQ(movement->_speedMultiplier, c.expectedMultiplier);
    EXPECT_NEAR(movement->_multiplierDuration - movement->_multiplierTimer, c.expectedDuration, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, Boosts,
    ::testing::Values(BoostCase{"strongLongThenWeakShort", 5, 2, 2, 1.5f, 2, 4},
                      BoostCase{"weakShortThenStrongLong", 2, 1.5f, 5, 2, 2, 5},
                      BoostCase{"strongShortThenWeakLong", 2, 2, 5, 1.5f, 2, 5},
                      BoostCase{"afterTheFirstEnded", 0.5f, 2, 3, 1.5f, 1.5f, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MovementTest, ABoostMakesWalkingFasterUntilItEnds) {
    movement->SpeedUpFor(1.f, 2.f);
    const glm::vec3 from = Position();
    movement->_moveInput = {1, 0, 0, 0};
    Run(0.5);
    EXPECT_NEAR(HorizontalDistance(from), 0.5f * 2.f * movement->_speed, 0.2f);
    Run(0.6);
    EXPECT_FLOAT_EQ(movement->_speedMultiplier, 1.f);
}

TEST_F(MovementTest, PausedMovementIgnoresJumpsAndZeroesInput) {
    movement->_moveInput = {1, 0, 0, 0};
    movement->PauseMovement(true);
    EXPECT_EQ(movement->_moveInput, glm::vec4(0.f));
    movement->OnPlayerJump();
    EXPECT_FLOAT_EQ(movement->_verticalVelocity, 0.f);
    const glm::vec3 from = Position();
    movement->_moveInput = {1, 0, 0, 0};
    Run(0.3);
    EXPECT_LT(HorizontalDistance(from), 0.01f);
}

TEST_F(MovementTest, TouchJoystickDirectionsOutsideTheFourAreAnError) {
    World::Scope scope(world);
    log.ExpectError("OnPlayerMove");
    movement->OnPlayerMove(3, 0.5f);
    EXPECT_FLOAT_EQ(movement->_moveInput.w, 0.5f);
    movement->OnPlayerMove(4, 1.f);
    EXPECT_EQ(movement->_moveInput, glm::vec4(0, 0, 0, 0.5f));
}

}  // namespace
}  // namespace mimicry::test
