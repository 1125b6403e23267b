// Trigger volumes: enter, stay, exit with exact contact, on both objects; leaving by disabling.
#include "physics_fixture.h"

namespace mimicry::test {
namespace {

class TriggersTest : public PhysicsTest {
protected:
    void SetUp() override {
        BoxCollider& pad = Box("Pad", {0, 0, 0}, {2, 2, 2}, "Default");
        pad.SetTrigger(true);
        padCalls = &pad.gameObject().AddComponent<CallRecorder>();
    }
    // A walker: a kinematic body with a sphere, moved by its transform.
    GameObject& Walker(const glm::vec3& at) {
        GameObject& w = Make("Walker", at);
        w.AddComponent<Rigidbody>().SetKinematic(true);
        w.AddComponent<SphereCollider>().SetRadius(0.5f);
        walkerCalls = &w.AddComponent<CallRecorder>();
        return w;
    }
    CallRecorder* padCalls = nullptr;
    CallRecorder* walkerCalls = nullptr;
};

TEST_F(TriggersTest, WalkingThroughCallsEnterStayExitOnBothSides) {
    GameObject& walker = Walker({-3.1f, 0, 0});
    // 0.25 m per step from x = -3.1 to +2.9: touching while |x| < 1.5.
    for (int i = 0; i < 24; ++i) {
        walker.transform().Translate({0.25f, 0, 0});
        Step();
    }
    EXPECT_EQ(padCalls->Count("enter:Walker"), 1);
    EXPECT_EQ(padCalls->Count("exit:Walker"), 1);
    EXPECT_EQ(walkerCalls->Count("enter:Pad"), 1);
    EXPECT_EQ(walkerCalls->Count("exit:Pad"), 1);
    // Inside at x = -1.35 .. 1.4 (12 steps), the first of them is the enter.
    EXPECT_EQ(padCalls->Count("stay:Walker"), 11);
    ASSERT_FALSE(padCalls->calls.empty());
    EXPECT_EQ(padCalls->calls.front(), "enter:Walker");
    EXPECT_EQ(padCalls->calls.back(), "exit:Walker");
}

TEST_F(TriggersTest, ContactIsExactNotBoundingBoxes) {
    // A sphere whose bounding box overlaps the pad's corner while the sphere itself does not.
    GameObject& walker = Walker({1.4f, 1.4f, 1.4f});
    Step(3);
    EXPECT_TRUE(padCalls->calls.empty());
    walker.transform().SetPosition({1.2f, 1.2f, 0});
    Step();
    EXPECT_EQ(padCalls->calls, std::vector<std::string>{"enter:Walker"});
}

TEST_F(TriggersTest, DisablingOrDestroyingInsideCallsExitAtOnce) {
    struct Case {
        const char* name;
        void (*leave)(World&, GameObject&);
    };
    const Case cases[] = {
        {"collider disabled", [](World&, GameObject& w) { w.GetComponent<SphereCollider>()->SetEnabled(false); }},
        {"object deactivated", [](World&, GameObject& w) { w.SetActive(false); }},
        {"collider destroyed", [](World& world, GameObject& w) { world.Destroy(*w.GetComponent<SphereCollider>()); }},
        // Destroyed objects go at the frame's end: this frame's step still sees them.
        {"object destroyed", [](World& world, GameObject& w) { world.Destroy(w); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        padCalls->calls.clear();
        GameObject& walker = Walker({0, 0, 0});
        Step();
        ASSERT_EQ(padCalls->Count("enter:Walker"), 1);
        CallRecorder* mine = walkerCalls;
        c.leave(world, walker);
        // Exits come before the end of the frame (before a destroyed collider is gone).
        Step();
        EXPECT_EQ(padCalls->Count("exit:Walker"), 1);
        if (c.leave != cases[3].leave) {
            EXPECT_EQ(padCalls->Count("stay:Walker"), 0);
            EXPECT_EQ(mine->Count("exit:Pad"), 1);
            world.Destroy(walker);
        }
        Step();
        EXPECT_EQ(padCalls->Count("exit:Walker"), 1);
    }
}

TEST_F(TriggersTest, StaticCollidersDoNotTriggerButBodiesAndControllersDo) {
    Box("Rock", {0.5f, 0, 0}, {1, 1, 1});  // static, inside the pad: no calls
    GameObject& player = Make("Player", {0, 0, 5});
    player.AddComponent<CharacterController>();
    Step(2);
    EXPECT_TRUE(padCalls->calls.empty());
    player.transform().SetPosition({0, 0, 0.5f});
    Step();
    EXPECT_EQ(padCalls->calls, std::vector<std::string>{"enter:Player"});
}

TEST_F(TriggersTest, ChildTriggerOfABodyCallsTheBodyObjectToo) {
    // The wall-jump trigger sits on a child of the character; the static wall enters it.
    Box("Wall", {3, 0, 0}, {1, 4, 4}, "StaticEnvironment");
    GameObject& character = Make("Character", {0, 0, 10});
    character.AddComponent<Rigidbody>().SetKinematic(true);
    CallRecorder& root = character.AddComponent<CallRecorder>();
    GameObject& feeler = Make("Feeler", {0, 0, 10}, &character.transform());
    auto& sphere = feeler.AddComponent<SphereCollider>();
    sphere.SetRadius(0.6f);
    sphere.SetTrigger(true);
    CallRecorder& own = feeler.AddComponent<CallRecorder>();
    Step();
    character.transform().SetPosition({2, 0, 0});
    Step();
    EXPECT_EQ(own.Count("enter:Wall"), 1);
    EXPECT_EQ(root.Count("enter:Wall"), 1);
    character.transform().SetPosition({0, 0, 0.f});
    Step();
    // Now inside the pad as well: the pad is entered by the feeler.
    EXPECT_EQ(own.Count("exit:Wall"), 1);
    EXPECT_EQ(padCalls->Count("enter:Feeler"), 1);
}

TEST_F(TriggersTest, AVolumeCarriedByACharacterMeetsStaticWalls) {
    // No body anywhere: the character's controller carries the volume.
    Box("Wall", {3, 0, 20}, {1, 4, 4}, "StaticEnvironment");
    GameObject& character = Make("Character", {0, 0, 20});
    character.AddComponent<CharacterController>();
    GameObject& feeler = Make("WallJump", {0, 0, 20}, &character.transform());
    auto& sphere = feeler.AddComponent<SphereCollider>();
    sphere.SetRadius(0.8f);
    sphere.SetTrigger(true);
    CallRecorder& calls = feeler.AddComponent<CallRecorder>();
    Step();
    EXPECT_EQ(calls.Count("enter:Wall"), 0);
    character.transform().SetPosition({1.9f, 0, 20});
    Step(2);
    EXPECT_EQ(calls.Count("enter:Wall"), 1);
    EXPECT_EQ(calls.Count("stay:Wall"), 1);
}

TEST_F(TriggersTest, AStillVolumeMeetsEveryKindOfMovingCollider) {
    // The pad holds still: it pairs with whatever moves, and keeps pairing while that rests.
    const char* cases[] = {"trigger on a kinematic body", "dynamic body falling asleep", "box carried by a character"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(cases[k]);
        padCalls->calls.clear();
        const glm::vec3 away(0, 0, 8);
        GameObject& root = Make(k == 2 ? "Character" : "Mover", away);
        Rigidbody* body = nullptr;
        if (k == 0) {
            root.AddComponent<Rigidbody>().SetKinematic(true);
            auto& sphere = root.AddComponent<SphereCollider>();
            sphere.SetRadius(0.4f);
            sphere.SetTrigger(true);
        } else if (k == 1) {
            body = &root.AddComponent<Rigidbody>();
            body->SetUseGravity(false);
            root.AddComponent<SphereCollider>().SetRadius(0.4f);
        } else {
            root.AddComponent<CharacterController>();
            GameObject& carried = Make("Mover", away + glm::vec3(0, 0, 1.5f), &root.transform());
            carried.AddComponent<BoxCollider>().SetSize({0.3f, 0.3f, 0.3f});
        }
        Step(2);
        EXPECT_TRUE(padCalls->calls.empty());
        // Into the pad (the carried box 1.5 ahead of its character, which stays outside).
        root.transform().SetPosition(k == 2 ? glm::vec3(0.5f, 0, -2.f) : glm::vec3(0.5f, 0, 0));
        Step(200);  // long enough for a body to fall asleep
        if (body != nullptr) {
            EXPECT_TRUE(body->IsSleeping());
        }
        EXPECT_EQ(padCalls->Count("enter:Mover"), 1);
        EXPECT_EQ(padCalls->Count("stay:Mover"), 199);
        root.transform().SetPosition({0, 0, -8});
        Step();
        EXPECT_EQ(padCalls->Count("exit:Mover"), 1);
        world.Destroy(root);
        Step();
    }
}

TEST_F(TriggersTest, AVolumeGrowingAndShrinkingWithItsModelEntersAndLeaves) {
    // A prop's eyes: a sphere volume under a kinematic body, scaled with its model every step.
    GameObject& prop = Make("Prop", {6, 0, 0});
    prop.AddComponent<Rigidbody>().SetKinematic(true);
    GameObject& eyes = Make("Eyes", {6, 0, 0}, &prop.transform());
    auto& sphere = eyes.AddComponent<SphereCollider>();
    sphere.SetRadius(1.f);
    sphere.SetTrigger(true);
    CallRecorder& calls = eyes.AddComponent<CallRecorder>();
    Walker({9.05f, 0, 0});  // touched while the radius is past 2.55
    for (int i = 1; i <= 40; ++i) {
        eyes.transform().SetLocalScale(glm::vec3(1.f + 0.1f * float(i)));  // radius 1.1 .. 5
        Step();
        EXPECT_EQ(calls.Count("enter:Walker"), i >= 16 ? 1 : 0) << "step " << i;
    }
    for (int i = 1; i <= 40; ++i) {
        eyes.transform().SetLocalScale(glm::vec3(5.f - 0.1f * float(i)));
        Step();
        EXPECT_EQ(calls.Count("exit:Walker"), i >= 25 ? 1 : 0) << "step " << i;
    }
    EXPECT_EQ(calls.Count("stay:Walker"), 24 + 24);
    // Touched through Physics queries too: the volume's shape is the grown one.
    eyes.transform().SetLocalScale(glm::vec3(3.f));
    Step();
    EXPECT_EQ(Physics::OverlapSphere(world, {7.5f, 0, 0}, 0.1f, Mask({"Default"}), QueryTriggers::Collide).size(), 1u);
    EXPECT_TRUE(Physics::OverlapSphere(world, {9.5f, 2.5f, 0}, 0.1f, Mask({"Default"}), QueryTriggers::Collide).empty());
}

TEST_F(TriggersTest, LayerMatrixAppliesToTriggers) {
    const int players = Layer("Players");
    Physics::IgnoreLayerCollision(world, players, Layer("Default"));
    GameObject& walker = Walker({0, 0, 0});
    walker.SetLayer(players);
    Step(2);
    EXPECT_TRUE(padCalls->calls.empty());
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(world, Layer("Default"), players));
    Physics::IgnoreLayerCollision(world, players, Layer("Default"), false);
    Step();
    EXPECT_EQ(padCalls->Count("enter:Walker"), 1);
}

}  // namespace
}  // namespace mimicry::test
