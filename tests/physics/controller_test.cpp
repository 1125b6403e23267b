// The capsule character controller: sliding along walls, steps, landing, hit normals, teleport.
#include "physics_fixture.h"

namespace mimicry::test {
namespace {

// Keeps the last normal of hits on "StaticEnvironment", as the wall-jump normal does.
class NormalKeeper : public Component, public ControllerHitReceiver {
public:
    int staticLayer = -1;
    glm::vec3 lastNormal{0.f};
    glm::vec3 lastWallNormal{0.f};  // the last one that was not ground
    void OnControllerColliderHit(const ControllerColliderHit& hit) override {
        if (hit.gameObject->layer() != staticLayer) return;
        lastNormal = hit.normal;
        if (hit.normal.y < 0.5f) lastWallNormal = hit.normal;
    }
};

class ControllerTest : public PhysicsTest {
protected:
    void SetUp() override {
        Ground(0);
        player = &Make("Player", {0, 0.1f, 0});
        player->SetLayer(Layer("Players"));
        controller = &player->AddComponent<CharacterController>();
        controller->SetCenter({0, 1, 0});
        controller->SetSkinWidth(0.02f);
        keeper = &player->AddComponent<NormalKeeper>();
        keeper->staticLayer = Layer("StaticEnvironment");
    }
    // Walks like the player movement does: every frame a horizontal step and gravity.
    void Walk(const glm::vec3& velocity, int frames, float dt = 1.f / 60.f) {
        for (int i = 0; i < frames; ++i) {
            world.RunFrame(dt);
            fall = controller->isGrounded() ? -1.f : fall - 9.81f * dt;
            controller->Move(glm::vec3(velocity.x, fall, velocity.z) * dt);
        }
    }
    glm::vec3 Position() const { return player->transform().position(); }

    GameObject* player = nullptr;
    CharacterController* controller = nullptr;
    NormalKeeper* keeper = nullptr;
    float fall = 0;
};

TEST_F(ControllerTest, LandsAndReportsGrounded) {
    EXPECT_FALSE(controller->isGrounded());
    player->transform().SetPosition({0, 3, 0});
    Walk({0, 0, 0}, 90);
    EXPECT_TRUE(controller->isGrounded());
    EXPECT_NE(controller->collisionFlags() & CollidedBelow, 0);
    // It rests the skin width above the ground.
    EXPECT_NEAR(Position().y, 0.02f, 3e-3);
    EXPECT_EQ(keeper->lastNormal, glm::vec3(0, 1, 0));
}

TEST_F(ControllerTest, SlidesAlongAWallWithoutSticking) {
    // A wall along z at x = 2; walk diagonally into it.
    Box("Wall", {2.5f, 2, 0}, {1, 4, 40}, "StaticEnvironment");
    Walk({0, 0, 0}, 10);
    Walk({3, 0, 3}, 120);
    const glm::vec3 p = Position();
    EXPECT_NEAR(p.x, 2.f - 0.5f - 0.02f, 0.01f);  // against the wall, the skin kept
    EXPECT_GT(p.z, 5.5f);                            // and still going along it
    EXPECT_NE(controller->collisionFlags() & CollidedSides, 0);
    EXPECT_NEAR(keeper->lastWallNormal.x, -1.f, 1e-3);
    EXPECT_NEAR(keeper->lastWallNormal.y, 0.f, 1e-3);
    EXPECT_NEAR(keeper->lastNormal.y, 1.f, 1e-4);  // the ground came last, after the wall

    // Walking away again is not held back.
    const float before = Position().x;
    Walk({-3, 0, 0}, 30);
    EXPECT_NEAR(Position().x, before - 1.5f, 0.02f);
}

TEST_F(ControllerTest, ClimbsASmallStepButNotAWall) {
    Box("Step", {0, 0.1f, 3}, {4, 0.2f, 2}, "StaticEnvironment");      // 0.2 high, under stepOffset 0.3
    Box("Ledge", {5, 0.25f, 3}, {4, 0.5f, 2}, "StaticEnvironment");    // 0.5 high
    Walk({0, 0, 0}, 10);
    Walk({0, 0, 3}, 60);
    EXPECT_GT(Position().z, 2.6f);
    EXPECT_NEAR(Position().y, 0.22f, 0.01f);
    EXPECT_TRUE(controller->isGrounded());

    player->transform().SetPosition({5, 0.1f, 0});
    Walk({0, 0, 0}, 10);
    Walk({0, 0, 3}, 60);
    EXPECT_LT(Position().z, 1.6f);
    EXPECT_NEAR(Position().y, 0.02f, 0.01f);
}

TEST_F(ControllerTest, WalksUpAGentleSlopeNotASteepOne) {
    GameObject& ramp = Make("Ramp", {0, 0, 6});
    ramp.SetLayer(Layer("StaticEnvironment"));
    ramp.transform().SetEulerAngles({-20, 0, 0});  // rises toward +z
    ramp.AddComponent<BoxCollider>().SetSize({4, 0.2f, 8});
    Walk({0, 0, 0}, 10);
    Walk({0, 0, 3}, 180);
    EXPECT_GT(Position().y, 0.8f);

    ramp.transform().SetEulerAngles({-60, 0, 0});
    player->transform().SetPosition({0, 0.1f, 0});
    Walk({0, 0, 0}, 10);
    Walk({0, 0, 3}, 180);
    EXPECT_LT(Position().y, 0.4f);
}

TEST_F(ControllerTest, StandsAndWalksOnATriangleMesh) {
    GameObject& floor = Make("Floor", {30, 1, 0});
    floor.SetLayer(Layer("StaticEnvironment"));
    floor.AddComponent<MeshCollider>().SetMesh("plane");
    player->transform().SetPosition({30, 3, 0});
    Walk({0, 0, 0}, 90);
    EXPECT_TRUE(controller->isGrounded());
    EXPECT_NEAR(Position().y, 1.02f, 3e-3);
    Walk({2, 0, 0}, 60);
    EXPECT_NEAR(Position().x, 32.f, 0.02f);
    EXPECT_NEAR(Position().y, 1.02f, 3e-3);
    // The probes of the movement code see it too.
    const auto hits = Physics::BoxCastAll(world, Position() + glm::vec3(0, 1, 0), {0.25f, 0.9f, 0.245f}, {0, -1, 0},
                                          0.3f, Mask({"StaticEnvironment"}));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider->name(), "Floor");
    EXPECT_NEAR(hits[0].distance, 0.12f, 3e-3);
}

TEST_F(ControllerTest, DisabledForATeleportThenMovesFromThere) {
    Walk({0, 0, 0}, 10);
    controller->SetEnabled(false);
    EXPECT_EQ(controller->Move({1, 0, 0}), CollisionFlagsNone);
    EXPECT_NEAR(Position().x, 0.f, 1e-5);
    player->transform().SetPosition({10, 0.5f, 10});
    controller->SetEnabled(true);
    Walk({0, 0, 0}, 30);
    EXPECT_NEAR(Position().x, 10.f, 1e-4);
    EXPECT_NEAR(Position().y, 0.02f, 3e-3);

    // Raycasts see the capsule where it went.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(world, {10, 1, 0}, {0, 0, 1}, hit, 20, Mask({"Players"})));
    EXPECT_EQ(hit.object, player);
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3);
}

TEST_F(ControllerTest, PopsOutOfWhatItWasPutInto) {
    Box("Crate", {3, 0.5f, 0}, {1, 1, 1}, "StaticEnvironment");
    struct Case {
        glm::vec3 at;
        float x, y;  // where it ends
    };
    const Case cases[] = {
        {{0, -0.4f, 0}, 0.f, 0.02f},        // half a metre into the ground: up onto it
        {{2.7f, 0.02f, 0}, 2.f, 0.02f},  // into the crate's side: out the nearest way
    };
    for (const Case& c : cases) {
        player->transform().SetPosition(c.at);
        Walk({0, 0, 0}, 20);
        EXPECT_NEAR(Position().x, c.x, 0.03f) << c.at.x;
        EXPECT_NEAR(Position().y, c.y, 0.03f) << c.at.x;
    }
}

TEST_F(ControllerTest, IgnoresItsOwnChildrenAndTriggers) {
    GameObject& model = Make("Model", {0, 1, 0}, &player->transform());
    model.SetLayer(Layer("Props"));
    model.AddComponent<Rigidbody>().SetKinematic(true);
    model.AddComponent<BoxCollider>().SetSize({1.2f, 1.8f, 1.2f});
    BoxCollider& pad = Box("Pad", {0, 0.5f, 2}, {2, 1, 1}, "Default");
    pad.SetTrigger(true);
    Walk({0, 0, 0}, 10);
    Walk({0, 0, 3}, 60);
    EXPECT_GT(Position().z, 2.9f);
    EXPECT_NEAR(model.transform().position().z, Position().z, 1e-4);
}

TEST_F(ControllerTest, BodiesBounceOffTheCapsule) {
    Walk({0, 0, 0}, 10);
    GameObject& crate = Make("Crate", {0.2f, 3, 0});
    crate.AddComponent<Rigidbody>();
    crate.AddComponent<BoxCollider>().SetSize({0.4f, 0.4f, 0.4f});
    CallRecorder& calls = crate.AddComponent<CallRecorder>();
    Walk({0, 0, 0}, 120);
    EXPECT_GE(calls.Count("hit:Player"), 1);
    // It did not fall through the capsule: it slid off to one side.
    EXPECT_GT(std::abs(crate.transform().position().x), 0.5f);
    EXPECT_NEAR(Position().x, 0.f, 1e-4);  // and never pushed the controller
}

}  // namespace
}  // namespace mimicry::test
