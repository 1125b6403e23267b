// Pressable mechanisms with three clients against the real room server: the master alone takes
// a press, so every client ends in the same state whatever the delays, and a client that comes
// late sees the mechanisms where the others do.
#include <gtest/gtest.h>

#include "mechanism_fixture.h"

namespace mimicry::test {
namespace {

glm::quat DoorIn(World& w) { return w.FindByName("Door")->transform().localRotation(); }

float Angle(const glm::quat& a, const glm::quat& b) { return glm::degrees(2.f * std::acos(std::min(1.f, std::abs(glm::dot(a, b))))); }

class JitteryBench : public MechanismBench {
protected:
    // 40 to 160 ms one way: the clients hear of each press at quite different moments.
    JitteryBench() : MechanismBench(net::LinkConditions{0.04, 0.12, 0, 0}) {}
};

TEST_F(JitteryBench, TwoPressesWithDifferentDelaysLeaveEveryClientAlike) {
    // The second press lands around the end of the first swing (2 s): taken or dropped, it is
    // the same on every client.
    const double secondPressAfter[] = {1.85, 1.95, 2.0, 2.05, 2.2};
    for (double gap : secondPressAfter) {
        SCOPED_TRACE("second press after " + std::to_string(gap) + " s");
        Press(*propWorld, "DoorButton");
        StepFor(gap);
        Press(*extra[0], "DoorButton");
        StepFor(4.5);  // both swings and the delays are over
        const DoorControl* reference = Find<DoorControl>(*hunterWorld, "Door");
        for (World* w : Everyone()) {
            const DoorControl* door = Find<DoorControl>(*w, "Door");
            EXPECT_EQ(door->state(), reference->state()) << w->name();
            EXPECT_EQ(door->isOpen, reference->isOpen) << w->name();
            EXPECT_LT(Angle(DoorIn(*w), DoorIn(*hunterWorld)), 0.5f) << w->name();
        }
    }
}

TEST_F(MechanismBench, TheFirstPressOpensByMinusThreeTenthsOfATurnAndASecondWithinTheSwingIsDropped) {
    const glm::quat shut = DoorIn(*propWorld);
    Press(*propWorld, "DoorButton");
    StepFor(1.0);
    Press(*extra[0], "DoorButton");
    StepFor(3.0);
    for (World* w : Everyone()) {
        DoorControl* door = Find<DoorControl>(*w, "Door");
        EXPECT_TRUE(door->isOpen) << w->name();
        const glm::quat expected = glm::angleAxis(glm::radians(-108.f), glm::vec3(0, 1, 0)) * shut;
        EXPECT_LT(Angle(door->transform().localRotation(), expected), 0.5f) << w->name();
    }
    Press(*propWorld, "DoorButton");
    StepFor(3.0);
    for (World* w : Everyone()) {
        EXPECT_FALSE(Find<DoorControl>(*w, "Door")->isOpen) << w->name();
        EXPECT_LT(Angle(DoorIn(*w), shut), 0.5f) << w->name();
    }
}

TEST_F(MechanismBench, ALateJoinerSeesTheDoorOpenAndTheLiftUpstairs) {
    Press(*propWorld, "DoorButton");
    Press(*extra[0], "LiftButton");
    StepFor(6.0);
    ASSERT_FALSE(Find<ElevatorControl>(*hunterWorld, "Lift")->downstairs());

    World& late = LateJoiner("Late");
    StepFor(1.0);
    EXPECT_TRUE(Find<DoorControl>(late, "Door")->isOpen);
    EXPECT_LT(Angle(DoorIn(late), DoorIn(*hunterWorld)), 0.5f);
    ElevatorControl* lift = Find<ElevatorControl>(late, "Lift");
    EXPECT_FALSE(lift->downstairs());
    EXPECT_NEAR(lift->transform().position().y, 4.f, 1e-3f);
    // The doors of the top floor stand open, those below are shut.
    EXPECT_NEAR(late.FindByName("LiftDown1")->transform().position().x, -9.5f + 3.f, 1e-3f);
    EXPECT_NEAR(late.FindByName("LiftTop1")->transform().position().x, -6.5f - 3.f, 1e-3f);
}

TEST_F(MechanismBench, AJoinerInTheMiddleOfARideSeesTheCabinWhereEveryoneDoes) {
    Press(*propWorld, "LiftButton");
    StepFor(1.5);  // the doors have shut, the cabin is on its way
    World& late = LateJoiner("Late");
    StepFor(0.3);
    for (int frame = 0; frame < 60; ++frame) {
        Step();
        const float here = Find<ElevatorControl>(late, "Lift")->transform().position().y;
        const float there = Find<ElevatorControl>(*propWorld, "Lift")->transform().position().y;
        EXPECT_NEAR(here, there, 0.25f) << "frame " << frame;
    }
    StepFor(3.0);
    EXPECT_FALSE(Find<ElevatorControl>(late, "Lift")->downstairs());
}

TEST(MechanismAlone, ALiftWithoutDoorsRidesAndIsFreeAgain) {
    World world;
    World::Scope scope(world);
    GameObject& cabin = world.CreateObject("Cabin");
    ElevatorControl& lift = cabin.AddComponent<ElevatorControl>();
    lift._doorsEquipped = false;
    lift._elevatorMoveAmount = 5.f;
    ButtonPress& button = world.CreateObject("Button").AddComponent<ButtonPress>();
    lift.buttonList = {&button};
    world.RunFrame(0.02f);
    button.Press();
    world.Advance(3.0, 0.02f);
    EXPECT_FALSE(lift.downstairs());
    EXPECT_FALSE(lift.isMoving());
    EXPECT_NEAR(cabin.transform().position().y, 5.f, 1e-4f);
    button.Press();
    world.Advance(3.0, 0.02f);
    EXPECT_TRUE(lift.downstairs());
    EXPECT_NEAR(cabin.transform().position().y, 0.f, 1e-4f);
}

}  // namespace
}  // namespace mimicry::test
