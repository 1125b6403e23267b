// The stun freezes for 0.6 s every character within 8 m that is moving, and nobody else; the
// frozen player can still look round; a freeze that no burst of its sender explains is ignored.
#include "platform/graphics.h"
#include "player/player_camera_controller.h"
#include "player/player_effects.h"
#include "skill_fixture.h"

namespace mimicry::test {
namespace {

struct FreezeCase {
    const char* name;
    float distance;  // hunter from the stunning prop, metres
    bool moving;
    bool frozen;
};

class Stun : public SkillTest, public ::testing::WithParamInterface<FreezeCase> {};

TEST_P(Stun, FreezesOnlyAMovingCharacterInRange) {
    const FreezeCase c = GetParam();
    SpawnPair({c.distance, 0, 0}, {0, 0, 0});
    ASSERT_NE(Choose(*prop, "Stun"), nullptr);
    PlayerMovement* movement = hunter->GetComponent<PlayerMovement>();
    if (c.moving) {
        // Walking along z keeps the distance from the prop about the same.
        AimLevel(*hunter, {0, 0, 1});
        movement->_moveInput = {1, 0, 0, 0};
        ASSERT_TRUE(StepUntil([&] { return movement->_isMoving; }, 1.0));
        StepFor(0.2);  // the prop's copy of the hunter has caught up
    }
    ASSERT_TRUE(Use(*prop));
    if (!c.frozen) {
        StepFor(0.4);
        EXPECT_FALSE(hunter->IsPaused());
        EXPECT_FALSE(movement->IsMovementPaused());
        return;
    }
    ASSERT_TRUE(StepUntil([&] { return hunter->IsPaused(); }, 0.5));
    const double frozenAt = hunterWorld->time().time;
    const glm::vec3 at = hunter->transform().position();
    EXPECT_FALSE(hunter->GetComponent<PlayerCameraController>()->_pauseMovement);  // can still turn
    movement->_moveInput = {1, 0, 0, 0};  // the player keeps pushing forward
    StepFor(0.4);
    EXPECT_LT(glm::distance(hunter->transform().position(), at), 0.05f);
    ASSERT_TRUE(StepUntil([&] { return !hunter->IsPaused(); }, 0.5));
    EXPECT_NEAR(hunterWorld->time().time - frozenAt, 0.6, 3 * kFrame);
    EXPECT_FALSE(prop->IsPaused());  // never the user itself
}

INSTANTIATE_TEST_SUITE_P(Cases, Stun,
                         ::testing::Values(FreezeCase{"movingNear", 3.f, true, true},
                                           FreezeCase{"movingAtTheEdge", 7.5f, true, true},
                                           FreezeCase{"standingNear", 3.f, false, false},
                                           FreezeCase{"movingOutOfRange", 9.f, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A modified client sends freezes of its own making: without a burst, and a second one after a
// real stun's. The frozen character's owner lets one freeze through per burst of the sender.
TEST_F(SkillTest, AFreezeThatNoBurstOfItsSenderExplainsStopsNobody) {
    SpawnPair({3, 0, -3}, {0, 0, 0});
    ASSERT_NE(Choose(*prop, "Stun"), nullptr);
    PlayerMovement* movement = hunter->GetComponent<PlayerMovement>();
    AimLevel(*hunter, {0, 0, 1});
    movement->_moveInput = {1, 0, 0, 0};
    ASSERT_TRUE(StepUntil([&] { return movement->_isMoving; }, 1.0));
    StepFor(0.2);
    auto forge = [&] {
        World::Scope scope(*propWorld);
        CopyIn(*propWorld, hunter->viewId())->view()->RPC("RPCFreezeIfMoving", 0.6f);
    };
    forge();
    StepFor(0.4);
    EXPECT_FALSE(hunter->IsPaused()) << "a freeze without a burst";
    ASSERT_TRUE(Use(*prop));
    ASSERT_TRUE(StepUntil([&] { return hunter->IsPaused(); }, 0.5));
    ASSERT_TRUE(StepUntil([&] { return !hunter->IsPaused(); }, 1.0));
    movement->_moveInput = {1, 0, 0, 0};  // the player pushes on
    ASSERT_TRUE(StepUntil([&] { return movement->_isMoving; }, 0.3));
    forge();
    StepFor(0.4);
    EXPECT_FALSE(hunter->IsPaused()) << "a second freeze of one burst";
}

TEST_F(SkillTest, TheStunPlaysItsBurstOnBothClients) {
    SpawnPair({3, 0, 0}, {0, 0, 0});
    ASSERT_NE(Choose(*prop, "Stun"), nullptr);
    auto burst = [](PlayerController& pc) {
        PlayerEffects* effects = pc._playerEffects;
        return effects != nullptr && effects->_swirlStunEffect != nullptr && effects->_swirlStunEffect->isEmitting();
    };
    PlayerController* copy = CopyIn(*hunterWorld, prop->viewId());
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(Use(*prop));
    EXPECT_TRUE(burst(*prop));
    EXPECT_TRUE(StepUntil([&] { return burst(*copy); }, 0.5));
}

}  // namespace
}  // namespace mimicry::test
