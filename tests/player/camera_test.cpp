// The orbit camera: start pose, pitch limits and the limp restriction, zoom, inversion,
// pull-in behind walls, and following the capturer for a while.
#include <cmath>

#include "match/fade_panel.h"
#include "platform/graphics.h"
#include "movement_fixture.h"

namespace mimicry::test {
namespace {

class CameraTest : public MovementTest {
protected:
    GameObject& MainCamera() { return *world.FindWithTag("MainCamera"); }
    glm::vec3 Target() const { return character->transform().position(); }
    void SetPref(const std::string& key, int value) { world.prefs().SetInt(key, value); }
};

TEST_F(CameraTest, StartsBehindAtTheDefaultDistanceAndAngles) {
    EXPECT_FLOAT_EQ(cameraController->_phi, -1.f);
    EXPECT_FLOAT_EQ(cameraController->_theta, 1.5f);
    const glm::vec3 expected =
        Target() + 2.5f * glm::vec3(std::sin(1.5f) * std::cos(-1.f), std::cos(1.5f), std::sin(1.5f) * std::sin(-1.f));
    EXPECT_NEAR(glm::distance(MainCamera().transform().position(), expected), 0.f, 0.02f);
}

struct PitchCase {
    const char* name;
    float lookY;
    float expectedDegrees;
};

class Pitch : public CameraTest, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(Pitch, StaysWithinItsLimits) {
    SetPref("InverseYAxis", 0);
    cameraController->OnPlayerLook(0.f, GetParam().lookY);
    EXPECT_NEAR(glm::degrees(cameraController->_theta), GetParam().expectedDegrees, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Limits, Pitch,
                         ::testing::Values(PitchCase{"farUp", -1e6f, 20.f}, PitchCase{"farDown", 1e6f, 160.f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraTest, GoingLimpRestrictsThePitchAndGettingUpLiftsIt) {
    SetPref("InverseYAxis", 0);
    cameraController->_maxAngle = cameraController->_originalMaxAngle = 175.f;
    cameraController->OnPlayerLook(0.f, 1e6f);
    ASSERT_NEAR(glm::degrees(cameraController->_theta), 175.f, 1e-3f);
    cameraController->RestrictCamera();
    EXPECT_NEAR(glm::degrees(cameraController->_theta), 160.f, 1e-3f);
    cameraController->OnPlayerLook(0.f, 1e6f);
    EXPECT_NEAR(glm::degrees(cameraController->_theta), 160.f, 1e-3f);
    cameraController->UnrestrictCamera();
    cameraController->OnPlayerLook(0.f, 1e6f);
    EXPECT_NEAR(glm::degrees(cameraController->_theta), 175.f, 1e-3f);
}

struct InverseCase {
    const char* name;
    int inverseX, inverseY;
    float phiSign, thetaSign;  // of the change for positive pointer x and y
};

class Inversion : public CameraTest, public ::testing::WithParamInterface<InverseCase> {};

// Inverting X affects only pointer look; inverting Y affects pointer and stick.
TEST_P(Inversion, FlipsPointerAndStickAsSet) {
    const InverseCase c = GetParam();
    SetPref("InverseXAxis", c.inverseX);
    SetPref("InverseYAxis", c.inverseY);
    float phi = cameraController->_phi, theta = cameraController->_theta;
    cameraController->OnPlayerLook(100.f, 100.f);
    EXPECT_GT((cameraController->_phi - phi) * c.phiSign, 0.f);
    EXPECT_GT((cameraController->_theta - theta) * c.thetaSign, 0.f);
    EXPECT_LT(cameraController->_deltaPhi, 0.f);  // the yaw step keeps its uninverted sign

    phi = cameraController->_phi;
    theta = cameraController->_theta;
    cameraController->OnPlayerLookGamepad({1.f, 1.f});
    Frame();
    cameraController->OnPlayerLookGamepad({0.f, 0.f});
    EXPECT_LT(cameraController->_phi - phi, 0.f);  // sticks never invert horizontally
    EXPECT_GT((cameraController->_theta - theta) * c.thetaSign, 0.f);
}

INSTANTIATE_TEST_SUITE_P(Settings, Inversion,
                         ::testing::Values(InverseCase{"none", 0, 0, -1.f, 1.f}, InverseCase{"both", 1, 1, 1.f, -1.f},
                                           InverseCase{"onlyX", 1, 0, 1.f, 1.f}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a player sees: with nothing set, a mouse moved right turns the view right and a mouse
// moved up (a positive pointer delta, as the input layer reports it) looks up; each invert
// setting flips its own axis from there.
struct DirectionCase {
    const char* name;
    int inverseX, inverseY;  // -1: not stored (a fresh install)
    float turnRight, lookUp; // +1 or -1 for a pointer delta of (+x, +y)
};

class LookDirection : public CameraTest, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(LookDirection, FollowsTheMouseAsSet) {
    const DirectionCase c = GetParam();
    if (c.inverseX >= 0) SetPref("InverseXAxis", c.inverseX);
    if (c.inverseY >= 0) SetPref("InverseYAxis", c.inverseY);
    Frame();
    const glm::vec3 right = MainCamera().transform().right();
    cameraController->OnPlayerLook(100.f, 0.f);
    Frame();
    EXPECT_GT(glm::dot(MainCamera().transform().forward(), right) * c.turnRight, 0.01f);
    const float before = MainCamera().transform().forward().y;
    cameraController->OnPlayerLook(0.f, 100.f);
    Frame();
    EXPECT_GT((MainCamera().transform().forward().y - before) * c.lookUp, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Settings, LookDirection,
                         ::testing::Values(DirectionCase{"freshInstall", -1, -1, 1.f, 1.f},
                                           DirectionCase{"noneInverted", 0, 0, 1.f, 1.f},
                                           DirectionCase{"invertX", 1, 0, -1.f, 1.f},
                                           DirectionCase{"invertY", 0, 1, 1.f, -1.f},
                                           DirectionCase{"invertBoth", 1, 1, -1.f, -1.f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ZoomCase {
    const char* name;
    float wheel;
    float expectedRadius;
};

class Zoom : public CameraTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(Zoom, MovesByTheWheelWithinItsLimits) {
    world.prefs().SetFloat("Sensitivity", 0.5f);
    Message m;
    m.vector = {0.f, GetParam().wheel};
    character->SendMessage("OnZoom", m);
    EXPECT_NEAR(cameraController->_cameraRadius, GetParam().expectedRadius, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Wheel, Zoom,
                         ::testing::Values(ZoomCase{"in", 1000.f, 2.0f}, ZoomCase{"out", -1000.f, 3.0f},
                                           ZoomCase{"farIn", 1e6f, 1.f}, ZoomCase{"farOut", -1e6f, 3.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraTest, PausedLookAndZoomAreDroppedButAHeldStickKeepsTurning) {
    cameraController->OnPlayerLookGamepad({1.f, 0.f});
    cameraController->PauseMovement(true);
    const float phi = cameraController->_phi;
    const float radius = cameraController->_cameraRadius;
    cameraController->OnPlayerLook(500.f, 0.f);
    cameraController->OnZoom({0.f, 1000.f});
    EXPECT_FLOAT_EQ(cameraController->_cameraRadius, radius);
    Frame();
    EXPECT_LT(cameraController->_phi, phi);  // the stick held before the pause
    cameraController->OnPlayerLookGamepad({1.f, 0.f});
    EXPECT_EQ(cameraController->_gamepadLook, glm::vec2(0.f));
}

// An overhang behind the character at the height the camera sits (the look height lifts it):
// the camera stops in front of it instead of ending up inside it.
TEST_F(CameraTest, AnOverhangAtCameraHeightKeepsTheCameraOutside) {
    cameraController->_cameraOffset = {0.55f, 1.45f, 0.f};
    cameraController->_theta = glm::half_pi<float>();
    cameraController->_phi = glm::pi<float>();  // camera on -x
    Box("Balcony", {-2.6f, 2.5f, 0}, {2.6f, 3.f, 6.f});  // x -3.9..-1.3, y 1..4
    Frame();
    Frame();
    const glm::vec3 at = MainCamera().transform().position();
    EXPECT_GT(at.x, -1.3f + 0.2f);
    EXPECT_TRUE(Physics::OverlapSphere(world, at, 0.2f, world.GetMask({"StaticEnvironment"})).empty());
}

// A wall between character and camera pulls the camera in; the wanted distance stays, so the
// camera goes back out once the view is clear.
TEST_F(CameraTest, AWallPullsTheCameraInAndItComesBackOut) {
    cameraController->_theta = glm::half_pi<float>();
    cameraController->_phi = glm::pi<float>();  // camera on -x
    Frame();
    EXPECT_NEAR(glm::distance(MainCamera().transform().position(), Target()), 2.5f, 0.05f);
    BoxCollider& wall = Box("Wall", {-1.2f, 1, 0}, {0.2f, 4, 4});
    Frame();
    Frame();
    EXPECT_LT(cameraController->_targetRadius, 1.2f);
    EXPECT_FLOAT_EQ(cameraController->_cameraRadius, 2.5f);
    EXPECT_LT(std::abs(MainCamera().transform().position().x - Target().x), 1.2f);
    world.Destroy(wall.gameObject());
    Frame();
    Frame();
    EXPECT_NEAR(cameraController->_targetRadius, 2.5f, 1e-4f);
}

// Pulled in close by a wall, the own character turns see-through so it does not hide the aim
// point; once the camera is back out, every part has its own alpha again.
TEST_F(CameraTest, PulledInCloseTheOwnCharacterTurnsSeeThrough) {
    World::Scope scope(world);
    Transform* model = character->transform().Find("Transformer");
    ASSERT_NE(model, nullptr);
    MeshRenderer& body = world.CreateObject("Body", model).AddComponent<MeshRenderer>();
    MeshRenderer& hat = world.CreateObject("Hat", &body.transform()).AddComponent<MeshRenderer>();
    hat.material.color.a = 0.8f;
    cameraController->_theta = glm::half_pi<float>();
    cameraController->_phi = glm::pi<float>();  // camera on -x
    Frame();
    EXPECT_FLOAT_EQ(body.material.color.a, 1.f);
    BoxCollider& wall = Box("Wall", {-0.9f, 1, 0}, {0.2f, 4, 4});
    Frame();
    Frame();
    ASSERT_LT(cameraController->_targetRadius, 0.8f);
    EXPECT_LT(body.material.color.a, 0.5f);
    EXPECT_LT(hat.material.color.a, 0.8f * 0.5f);
    EXPECT_TRUE(body.material.transparent());
    world.Destroy(wall.gameObject());
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(body.material.color.a, 1.f);
    EXPECT_FLOAT_EQ(hat.material.color.a, 0.8f);
}

TEST_F(CameraTest, ACapturedPropWatchesItsCapturerForThreeSeconds) {
    World::Scope scope(world);
    GameObject& fadeObject = world.CreateObject("Fade");
    FadePanel& fade = fadeObject.AddComponent<FadePanel>();
    GameObject& hunter = world.CreateObject("Hunter");
    hunter.transform().SetPosition({10, 0, 10});
    Frame();

    const float t = FadePanel::kFadeSeconds;
    cameraController->DoFollowHunterSequence(&hunter, 3.f);
    Run(t / 2);
    EXPECT_EQ(cameraController->_cameraTarget.get(), character);  // still fading out
    EXPECT_GT(fade.opacity(), 0.f);
    Run(t / 2 + 0.1);
    EXPECT_EQ(cameraController->_cameraTarget.get(), &hunter);
    EXPECT_NEAR(glm::distance(cameraController->lookAtPoint(), hunter.transform().position()), 0.f, 2.f);
    Run(2.7);
    EXPECT_EQ(cameraController->_cameraTarget.get(), &hunter);  // 3 s after the switch
    Run(0.3 + t);
    EXPECT_EQ(cameraController->_cameraTarget.get(), character);
    EXPECT_FALSE(cameraController->followingOther());
}

}  // namespace
}  // namespace mimicry::test
