// Two clients: the other client sees a prop go limp, tumble and get up where its owner does.
#include "controller_fixture.h"

namespace mimicry::test {
namespace {

// Runs two worlds side by side and compares a prop in its owner's world with its copy in the
// hunter's. Actions are given only to the owner's movement; the worlds are then stepped and the
// copy has to arrive at the same state and nearly the same place. Checks wait for a condition or
// allow a tolerance, because the copy follows with a delay.
class LimpSync : public TwoClients {};

TEST_F(LimpSync, TheOtherClientSeesTheFreeModelWhereTheOwnerHasIt) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {3, 0, 3});
    ASSERT_TRUE(BothReady(hunter, prop));
    PlayerController* copy = CopyIn(*hunterWorld, prop->viewId());
    PlayerMovement* movement = prop->_movement.get();
    // A crate settles where it lands (the round default prop would keep rolling).
    GameObject* crate = SpawnMapProp("Crate", {12, 0, 12});
    ASSERT_NE(crate, nullptr);
    const int crateView = crate->GetComponent<NetworkView>()->viewId;
    // The transformation call carries only the crate's view id, so the crate must exist in the
    // prop's world before the call is made there.
    ASSERT_TRUE(StepUntil([&] { return Net(*propWorld).FindView(crateView) != nullptr; }));
    {
        World::Scope scope(*propWorld);
        prop->view()->RPC("RPCDoTransformation", crateView);
    }
    // Waits for the ground too, because a hide in the air would be spent without going limp.
    ASSERT_TRUE(StepUntil([&] { return copy->_transformer->_hasTransformed && movement->_grounded; }));
    {
        World::Scope scope(*propWorld);
        movement->OnPlayerGoLimp();
        movement->GiveLimpImpulse();  // a tumble, so the model really moves and turns
    }
    ASSERT_TRUE(movement->_isLimp);
    ASSERT_TRUE(StepUntil([&] { return copy->_movement->_isLimp; }, 1.0));
    StepFor(2.5);  // settled on the floor
    const glm::vec3 own = prop->_transformer->transform().position();
    const glm::vec3 seen = copy->_transformer->transform().position();
    EXPECT_LT(glm::distance(own, seen), 0.15f);
    // The rotation that leads from the copy to the owner; its angle is the difference between the
    // two.
    const float angle = glm::degrees(glm::angle(prop->_transformer->transform().rotation() *
                                                glm::inverse(copy->_transformer->transform().rotation())));
    // A quaternion and its negative are the same turn, so a difference of 5 degrees can be
    // reported as 355. The smaller of the angle and its complement is the real one.
    EXPECT_LT(std::min(angle, 360.f - angle), 10.f);

    {
        World::Scope scope(*propWorld);
        movement->OnPlayerJump();  // gets up
    }
    EXPECT_FALSE(movement->_isLimp);
    ASSERT_TRUE(StepUntil([&] { return !copy->_movement->_isLimp; }, 1.0));
    StepFor(0.5);
    // A local position of zero means the copy's model is back on its character, not just near it.
    EXPECT_LT(glm::length(copy->_transformer->transform().localPosition()), 1e-3f);
    EXPECT_LT(glm::distance(prop->transform().position(), copy->transform().position()), 0.3f);
}

TEST_F(LimpSync, TheOtherClientSeesTheCharacterWalkAndJump) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {3, 0, 3});
    ASSERT_TRUE(BothReady(hunter, prop));
    PlayerController* copy = CopyIn(*hunterWorld, prop->viewId());
    PlayerMovement* movement = prop->_movement.get();
    ASSERT_TRUE(StepUntil([&] { return movement->_grounded; }));

    const glm::vec3 from = prop->transform().position();
    movement->_moveInput = {1, 0, 0, 0};
    float lagMax = 0.f;
    for (int i = 0; i < 60; ++i) {
        Step();
        // Both are sampled after the same step, so this is the greatest distance the copy fell
        // behind during the walk.
        lagMax = std::max(lagMax, glm::distance(prop->transform().position(), copy->transform().position()));
    }
    movement->_moveInput = glm::vec4(0.f);
    // While walking the copy trails by about its interpolation delay, never by much more.
    EXPECT_LT(lagMax, movement->_speed * 0.3f);
    // Time for the copy to catch up after the input ends; the limit then drops from 0.3 s of
    // walking to 5 cm.
    StepFor(0.4);
    EXPECT_GT(glm::distance(prop->transform().position(), from), 3.f);
    EXPECT_LT(glm::distance(prop->transform().position(), copy->transform().position()), 0.05f);

    {
        World::Scope scope(*propWorld);
        movement->OnPlayerJump();
    }
    float ownPeak = 0.f, seenPeak = 0.f;
    // The owner's resting height serves both, as the copy was just found within 5 cm of it.
    const float ground = prop->transform().position().y;
    // Peaks are compared over the whole loop, not step by step, since the copy reaches its top
    // later. The loop has to outlast the flight, about 2 × 6 / 9.81 = 1.2 s, because the copy must
    // be grounded at the end.
    for (int i = 0; i < 90; ++i) {
        Step();
        ownPeak = std::max(ownPeak, prop->transform().position().y - ground);
        seenPeak = std::max(seenPeak, copy->transform().position().y - ground);
    }
    EXPECT_GT(ownPeak, 1.5f);  // 6 m/s up against 9.81 m/s²: about 1.8 m
    EXPECT_NEAR(seenPeak, ownPeak, 0.15f);
    EXPECT_TRUE(copy->_movement->_grounded);
}

}  // namespace
}  // namespace mimicry::test
