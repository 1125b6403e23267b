// Two clients: the other client sees a prop go limp, tumble and get up where its owner does.
#include "controller_fixture.h"

namespace mimicry::test {
namespace {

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
    ASSERT_TRUE(StepUntil([&] { return Net(*propWorld).FindView(crateView) != nullptr; }));
    {
        World::Scope scope(*propWorld);
        prop->view()->RPC("RPCDoTransformation", crateView);
    }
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
    const float angle = glm::degrees(glm::angle(prop->_transformer->transform().rotation() *
                                                glm::inverse(copy->_transformer->transform().rotation())));
    EXPECT_LT(std::min(angle, 360.f - angle), 10.f);

    {
        World::Scope scope(*propWorld);
        movement->OnPlayerJump();  // gets up
    }
    EXPECT_FALSE(movement->_isLimp);
    ASSERT_TRUE(StepUntil([&] { return !copy->_movement->_isLimp; }, 1.0));
    StepFor(0.5);
    EXPECT_LT(glm::length(copy->_transformer->transform().localPosition()), 1e-3f);
    EXPECT_LT(glm::distance(prop->transform().position(), copy->transform().position()), 0.3f);
}

}  // namespace
}  // namespace mimicry::test
