// The animator: parameters drive states, triggers fire once, and the pose offset never drifts.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "platform/animation.h"
#include "platform/engine.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// Drives one Animator on one model by hand, in steps of a sixtieth of a second, and reads back its
// state name, its pose and the model's transform. The world's own frames are never run, so only
// these steps move the animation. Members are built in order: world, log capture and scope first,
// then the model and the animator that live in that world. Tests set parameters or play a state,
// step long enough for the change to settle, then check.
class AnimationTest : public ::testing::Test {
protected:
    World world;
    test::LogCapture log{&world};
    World::Scope scope{world};
    GameObject& model = world.CreateObject("Model");
    Animator& anim = model.AddComponent<Animator>();
    void Step(float seconds) {
        // Whole steps only, so the time is rounded up: 0.37 s is 22.2 steps and runs 23.
        for (float t = 0; t < seconds; t += 1.f / 60.f) anim.Step(1.f / 60.f);
    }
};

TEST_F(AnimationTest, BoolsPickTheCharacterStates) {
    EXPECT_EQ(anim.currentStateName(), "Idle");
    struct Case {
        const char* walk;
        bool jump, limp;
        const char* state;
    };
    // The cases share one animator, so each starts from the state the last one left. With two
    // flags set, Jump wins over Walk, and so does Limp.
    const Case cases[] = {{"walk", false, false, "Walk"}, {"", true, false, "Jump"}, {"walk", true, false, "Jump"},
                          {"walk", false, true, "Limp"}, {"", false, false, "Idle"}};
    for (const Case& c : cases) {
        anim.SetBool("Walk", c.walk[0] != 0);
        anim.SetBool("Jump", c.jump);
        anim.SetBool("Limp", c.limp);
        Step(0.6f);
        EXPECT_EQ(anim.currentStateName(), c.state) << c.walk << c.jump << c.limp;
    }
}

TEST_F(AnimationTest, TriggerPlaysItsClipOnceThenReturns) {
    anim.SetTrigger("Shoot");
    anim.Step(1.f / 60.f);
    EXPECT_EQ(anim.currentStateName(), "Shoot");
    EXPECT_FALSE(anim.IsTriggerSet("Shoot"));  // consumed
    // Runs past the clip's end by a margin. The trigger was used up on entry, so nothing starts
    // the clip again.
    Step(ClipLength(ClipKind::Shoot) + 0.1f);
    EXPECT_EQ(anim.currentStateName(), "Idle");
}

TEST_F(AnimationTest, OffsetComesOffAgainAndGameMovesAddUp) {
    model.transform().SetLocalPosition({1, 0, 0});
    anim.SetBool("Walk", true);
    Step(0.37f);
    // Makes sure the pose really has an offset at this moment; otherwise its removal below would
    // prove nothing.
    EXPECT_NE(anim.pose().position, glm::vec3(0));
    // The position read here includes the pose offset, and the game's move is added on top.
    // Stopping must take off just the offset: (1,0,0) plus (0,0,2) leaves (1,0,2).
    model.transform().SetLocalPosition(model.transform().localPosition() + glm::vec3(0, 0, 2));  // game moves it
    anim.StopPlayback();
    EXPECT_TRUE(glm::all(glm::epsilonEqual(model.transform().localPosition(), glm::vec3(1, 0, 2), 1e-5f)));
    EXPECT_TRUE(glm::all(glm::epsilonEqual(model.transform().localScale(), glm::vec3(1), 1e-5f)));
}

TEST_F(AnimationTest, SpeedZeroFreezesThePose) {
    anim.SetBool("Walk", true);
    Step(0.2f);
    anim.speed = 0.f;
    const glm::vec3 frozen = anim.pose().position;
    Step(0.3f);
    EXPECT_EQ(anim.pose().position, frozen);
}

TEST_F(AnimationTest, ButtonControllerPlaysNamedStates) {
    anim.SetController(BuiltinController("Button"));
    EXPECT_TRUE(anim.Play("Hover"));
    Step(0.3f);
    EXPECT_TRUE(anim.IsInState("Hover"));
    EXPECT_GT(model.transform().localScale().x, 1.01f);
    // This state moves on to Normal by itself, with no second Play, and the scale returns to 1.
    EXPECT_TRUE(anim.Play("Hover to Normal"));
    Step(0.3f);
    EXPECT_TRUE(anim.IsInState("Normal"));
    EXPECT_NEAR(model.transform().localScale().x, 1.f, 1e-4f);
    EXPECT_FALSE(anim.Play("Dance"));
    EXPECT_EQ(BuiltinController("Nothing"), nullptr);
}

}  // namespace
}  // namespace mimicry
