// Going limp and getting up: the free model, the stamina rule for props, the hop.
#include "movement_template_fixture.h"

namespace mimicry::test {
namespace {

// Takes the character through going limp and getting up, and checks that the model, the capsule
// and the movement flags change together. Each test picks a team first, since the team decides
// whether empty stamina ends the limp state, and places a stamina meter. Helpers go limp at once,
// frames let physics act on the freed model, and getting up must undo it all.
class Limp : public TemplateTest {
protected:
    // Hooks a meter up to the controller and returns it, so a test can drain it later by writing
    // the fill: 1 is full, 0 is empty.
    StaminaSlider& Stamina(float fill) {
        World::Scope scope(world);
        GameObject& meter = world.CreateObject("StaminaMeter");
        auto& slider = meter.AddComponent<StaminaSlider>();
        slider._cooldownImagePropFill = fill;
        controller->_staminaPlayer = &slider;
        return slider;
    }
    // Goes straight to the movement's GoLimp and not through OnPlayerGoLimp, which refuses in the
    // air, so tests can start the state anywhere.
    void GoLimp() {
        World::Scope scope(world);
        movement->GoLimp();
    }
};

TEST_F(Limp, TheModelDropsFreeAndTheCapsuleFollowsIt) {
    controller->_team = GameProperties::PROPS;
    Stamina(1.f);
    character->transform().SetPosition({0, 2.f, 0});  // in the air, so the model visibly falls
    Frame();
    GoLimp();
    EXPECT_TRUE(movement->_isLimp);
    EXPECT_FALSE(character->GetComponent<CharacterController>()->enabled());
    EXPECT_FALSE(transformer->_rigidBody->isKinematic());
    const float startY = transformer->transform().position().y;
    Run(1.0);
    EXPECT_LT(transformer->transform().position().y, startY - 0.5f);
    // The capsule is off while limp, so the character's position is taken from the model and not
    // the other way round.
    EXPECT_NEAR(glm::distance(character->transform().position(), transformer->transform().position()), 0.f, 1e-3f);
    EXPECT_TRUE(movement->_isStartled);  // set every frame spent limp
}

struct StaminaCase {
    const char* name;
    GameProperties::TEAM team;
    bool getsUp;
};

// Limp is already a test fixture, so only the parameter interface is added to it.
class StaminaRule : public Limp, public ::testing::WithParamInterface<StaminaCase> {};

// A prop is forced up when its stamina runs out; a limp hunter stays down.
TEST_P(StaminaRule, EmptyStaminaForcesOnlyPropsUp) {
    controller->_team = GetParam().team;
    StaminaSlider& stamina = Stamina(1.f);
    GoLimp();
    Run(0.5);
    ASSERT_TRUE(movement->_isLimp);
    // Emptied only after the character was seen to stay limp with a full meter, so getting up can
    // be put down to the stamina.
    stamina._cooldownImagePropFill = 0.f;
    Run(1.0);
    EXPECT_EQ(movement->_isLimp, !GetParam().getsUp);
}

INSTANTIATE_TEST_SUITE_P(Teams, StaminaRule,
                         ::testing::Values(StaminaCase{"prop", GameProperties::PROPS, true},
                                           StaminaCase{"hunter", GameProperties::HUNTERS, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Limp, JumpingGetsUpWithAHopOnTheGroundAndReattachesTheModel) {
    controller->_team = GameProperties::HUNTERS;
    Stamina(0.f);
    GoLimp();
    Run(1.0);
    ASSERT_TRUE(movement->_grounded);
    int upEvents = 0;
    movement->OnLimp.Subscribe([&](bool limp) { upEvents += limp ? 0 : 1; });
    {
        World::Scope scope(world);
        movement->OnPlayerJump();
    }
    EXPECT_FALSE(movement->_isLimp);
    // Read before any frame runs, as gravity would change it. The hop uses its own force, not that
    // of a normal jump.
    EXPECT_FLOAT_EQ(movement->_verticalVelocity, movement->_recoverFromLimpForce);
    EXPECT_GE(upEvents, 1);
    EXPECT_TRUE(transformer->_rigidBody->isKinematic());
    EXPECT_EQ(transformer->transform().localPosition(), glm::vec3(0.f));
    const glm::vec3 e = transformer->transform().eulerAngles();
    // Brings the angle into the range around zero first: 359.99 becomes 539.99, then 179.99, then
    // -0.01, which counts as upright. Yaw is left out because the model may face any way.
    EXPECT_NEAR(std::fmod(e.x + 180.f, 360.f) - 180.f, 0.f, 0.01f);
    EXPECT_NEAR(std::fmod(e.z + 180.f, 360.f) - 180.f, 0.f, 0.01f);
    EXPECT_TRUE(character->GetComponent<CharacterController>()->enabled());
}

// The impulse acts around the model wherever it is, not around the world's origin.
TEST_F(Limp, TheLimpImpulseThrowsTheModelUpWhereverItIs) {
    controller->_team = GameProperties::HUNTERS;
    Stamina(1.f);
    // The second place is about 212 m from the origin. An impulse acting around the origin would
    // have that distance as its lever and spin the model wildly, which the limit of 40 catches. It
    // also lies beyond the floor's edge at 100 m, so the model is falling there.
    for (const glm::vec3& at : {glm::vec3(0.f), glm::vec3(150.f, 0.f, -150.f)}) {
        character->transform().SetPosition(at);
        Run(0.2);
        GoLimp();
        Frame();
        {
            World::Scope scope(world);
            movement->GiveLimpImpulse();
        }
        Frame();
        EXPECT_GT(transformer->_rigidBody->velocity().y, 0.1f) << at.x;
        const float spin = glm::length(transformer->_rigidBody->angularVelocity());
        EXPECT_LT(spin, 40.f) << at.x;
        World::Scope scope(world);
        // Attaches the model again, so the next round starts from a standing character.
        movement->RecoverFromLimp();
    }
}

TEST_F(Limp, AHideInTheAirIsSpentUntilLanding) {
    controller->_team = GameProperties::PROPS;
    Stamina(1.f);
    character->transform().SetPosition({0, 30, 0});
    Run(0.1);
    ASSERT_FALSE(movement->_grounded);
    {
        World::Scope scope(world);
        // The request is refused but still marked as used, which is why the second call changes
        // nothing either.
        movement->OnPlayerGoLimp();
        EXPECT_FALSE(movement->_isLimp);
        EXPECT_TRUE(movement->_hasGoneLimp);
        movement->OnPlayerGoLimp();  // spent: nothing more
        EXPECT_FALSE(movement->_isLimp);
    }
}

}  // namespace
}  // namespace mimicry::test
