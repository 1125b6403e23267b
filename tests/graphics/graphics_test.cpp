// Rendering components as plain state: projection, lights by quality, lines, shadows, bounds,
// and scene files that set them.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "platform/engine.h"
#include "platform/graphics.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// Builds components in a new world for each test and checks the numbers they report, with nothing
// drawn to a screen. Display size, quality level, lighting and the ground probe belong to the
// world and are reached through Graphics::Of(world), so a test sets them first and reads the
// components afterwards. Camera, light, line points and bounds answer directly when asked.
// WaveLine and BlobShadow do their work during a frame, so those tests call RunFrame between a
// change and its check.
class GraphicsTest : public ::testing::Test {
protected:
    World world;
    // The capture and the scope are built from world, so world has to stay declared above them;
    // members are destroyed in reverse order, so both are gone before it.
    test::LogCapture log{&world};
    World::Scope scope{world};

    // The world owns the object, so the returned reference lasts as long as the object does.
    // Angles are in degrees, x being pitch.
    Camera& MakeCamera(const glm::vec3& at, const glm::vec3& euler) {
        GameObject& o = world.CreateObject("MainCamera");
        o.SetTag("MainCamera");
        o.transform().SetPosition(at);
        o.transform().SetEulerAngles(euler);
        return o.AddComponent<Camera>();
    }
};

TEST_F(GraphicsTest, CameraProjectsWithRightOnTheRightAndUpOnTop) {
    Graphics::Of(world).display().width = 1280;
    Graphics::Of(world).display().height = 720;
    Camera& cam = MakeCamera({0, 0, -10}, {0, 0, 0});
    EXPECT_EQ(Camera::main(world), &cam);
    // The point lies 10 units ahead of the camera on its axis, so it lands at half of 1280 x 720.
    // The returned z is the distance ahead in world units, not a depth between 0 and 1, which is
    // why a point behind the camera can come back negative.
    const glm::vec3 centre = cam.WorldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(centre.x, 640.f, 0.01f);
    EXPECT_NEAR(centre.y, 360.f, 0.01f);
    EXPECT_NEAR(centre.z, 10.f, 1e-4f);
    const glm::vec3 right = cam.WorldToScreenPoint({1, 0, 0});
    const glm::vec3 up = cam.WorldToScreenPoint({0, 1, 0});
    EXPECT_GT(right.x, 640.f);  // +x is right on screen
    EXPECT_LT(up.y, 360.f);     // +y is up, pixels grow down
    EXPECT_LT(cam.WorldToScreenPoint({0, 0, -20}).z, 0.f);  // behind the camera
    // A ray through a pixel hits what projects to it.
    const Camera::ScreenRay ray = cam.ScreenPointToRay({right.x, right.y});
    // The direction may have any length: dividing by its z makes the step cover exactly 10 units
    // of z, from the camera at z = -10 to the plane z = 0 where the point (1, 0, 0) lies.
    const glm::vec3 hit = ray.origin + ray.direction * (10.f / ray.direction.z);
    EXPECT_NEAR(hit.x, 1.f, 1e-3f);
    EXPECT_NEAR(hit.y, 0.f, 1e-3f);
}

TEST_F(GraphicsTest, TurnedCameraLooksAlongItsForward) {
    Camera& cam = MakeCamera({0, 5, 0}, {90, 0, 0});  // pitch 90: straight down
    const glm::vec3 below = cam.WorldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(below.z, 5.f, 1e-3f);
    // This test sets no display size, so the expected centre comes from the world's own; dividing
    // by 2.f keeps the half pixel of an odd size.
    const glm::ivec2 s = Graphics::Of(world).screenSize();
    EXPECT_NEAR(below.x, s.x / 2.f, 0.01f);
    EXPECT_NEAR(below.y, s.y / 2.f, 0.01f);
}

TEST_F(GraphicsTest, ShadowsFollowTheQualityTableExceptForIgnoreSettings) {
    GameObject& a = world.CreateObject("Sun");
    Light& sun = a.AddComponent<Light>();
    sun.shadows = ShadowQuality::Soft;
    GameObject& b = world.CreateObject("Lamp");
    b.SetTag("IgnoreSettings");
    Light& lamp = b.AddComponent<Light>();
    lamp.shadows = ShadowQuality::Soft;
    struct Case {
        int quality;
        ShadowQuality shadows;
        bool fog;
        AntiAliasing aa;
    };
    // Levels outside the table take the nearest end: 7 behaves like 3 and -1 like 0. Level 2
    // lowers the sun's soft shadows to hard ones, and levels 0 and 1 remove them.
    const Case cases[] = {{0, ShadowQuality::None, false, AntiAliasing::None},
                          {1, ShadowQuality::None, false, AntiAliasing::None},
                          {2, ShadowQuality::Hard, true, AntiAliasing::None},
                          {3, ShadowQuality::Soft, true, AntiAliasing::Smaa},
                          {7, ShadowQuality::Soft, true, AntiAliasing::Smaa},
                          {-1, ShadowQuality::None, false, AntiAliasing::None}};
    for (const Case& c : cases) {
        // No frame runs after the change, so the getters must work from the current level and not
        // from a value stored earlier.
        Graphics::Of(world).display().qualityLevel = c.quality;
        EXPECT_EQ(sun.effectiveShadows(), c.shadows) << c.quality;
        EXPECT_EQ(lamp.effectiveShadows(), ShadowQuality::Soft) << c.quality;
        EXPECT_EQ(Graphics::Of(world).fogEnabled(), c.fog) << c.quality;
        EXPECT_EQ(Graphics::Of(world).antiAliasing(), c.aa) << c.quality;
    }
}

TEST_F(GraphicsTest, LinePointsInLocalSpaceFollowTheObject) {
    GameObject& o = world.CreateObject("Line");
    o.transform().SetPosition({1, 2, 3});
    LineRenderer& line = o.AddComponent<LineRenderer>();
    line.useWorldSpace = false;
    // Point 0 is never set; the checks below rely on it starting at the local origin, which puts
    // it at the object's own position (1, 2, 3).
    line.SetPositionCount(2);
    line.SetPosition(1, {0, 0, 1});
    line.SetPosition(5, {9, 9, 9});  // outside: ignored
    const auto w = line.WorldPositions();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], glm::vec3(1, 2, 3));
    EXPECT_EQ(w[1], glm::vec3(1, 2, 4));
    // Reading past the end gives a zero vector, also in local space, where the object's offset is
    // not added.
    EXPECT_EQ(line.GetPosition(7), glm::vec3(0));
}

TEST_F(GraphicsTest, WaveLineRunsFromItsObjectToTheTargetAndEmptiesWithoutOne) {
    GameObject& from = world.CreateObject("Link");
    GameObject& to = world.CreateObject("Target");
    to.transform().SetPosition({0, 0, 6});
    WaveLine& wave = from.AddComponent<WaveLine>();
    wave.waveFrequency = 3.f;
    wave.traceWidth = 0.2f;
    wave.SetTarget(&to);
    world.RunFrame(1.f / 60.f);
    // The test adds no LineRenderer itself, so finding one shows that WaveLine supplies it.
    LineRenderer* line = from.GetComponent<LineRenderer>();
    ASSERT_NE(line, nullptr);
    ASSERT_GE(line->positionCount(), 3);
    // The wave may bend the points between, but both ends have to stay on the two objects.
    EXPECT_TRUE(glm::all(glm::epsilonEqual(line->positions.front(), glm::vec3(0), 1e-4f)));
    EXPECT_TRUE(glm::all(glm::epsilonEqual(line->positions.back(), glm::vec3(0, 0, 6), 1e-4f)));
    EXPECT_FLOAT_EQ(line->startWidth, 0.2f);
    world.Destroy(to);
    // The second frame gives the wave one more update after the target has gone. The line pointer
    // stays usable because its own object is not destroyed.
    world.RunFrame(1.f / 60.f);
    world.RunFrame(1.f / 60.f);
    EXPECT_EQ(line->positionCount(), 0);
}

TEST_F(GraphicsTest, BlobShadowLandsOnTheGroundOrOnWhatTheProbeFinds) {
    GameObject& o = world.CreateObject("Character");
    o.transform().SetPosition({2, 3, 1});
    BlobShadow& shadow = o.AddComponent<BlobShadow>();
    Graphics::Of(world).lighting().groundHeight = 0.f;
    world.RunFrame(1.f / 60.f);
    ASSERT_TRUE(shadow.groundPoint().has_value());
    // The blob floats 0.02 above the surface it lands on, so ground at 0 gives 0.02 and a top at 1
    // gives 1.02.
    EXPECT_NEAR(shadow.groundPoint()->y, 0.02f, 1e-4f);
    EXPECT_FLOAT_EQ(shadow.groundPoint()->x, 2.f);
    // A crate under it (its top at 1 m); the character's own model never counts.
    GameObject& crate = world.CreateObject("Crate");
    // A mesh one unit high centred at 0.5 has its top at 1.
    crate.transform().SetPosition({2, 0.5f, 1});
    crate.AddComponent<MeshRenderer>();
    GameObject& model = world.CreateObject("Model", &o.transform());
    model.transform().SetLocalPosition({0, -0.5f, 0});
    model.AddComponent<MeshRenderer>();
    // The model's centre is at 3 - 0.5 = 2.5, above the crate, so counting it as ground would lift
    // the shadow past 1.02.
    world.RunFrame(1.f / 60.f);
    EXPECT_NEAR(shadow.groundPoint()->y, 1.02f, 1e-4f);
    // With the crate gone, the next 1.02 can come only from the probe.
    world.Destroy(crate);
    world.RunFrame(1.f / 60.f);
    // A table 1 m high under the character, as a physics probe sees it.
    Graphics::Of(world).SetGroundProbe([](const glm::vec3& from, float) { return std::optional<float>(from.y - 1.f); });
    // The probe answers with a distance downwards, not a height: from y = 3 it returns 2, which
    // puts the surface at 3 - 2 = 1.
    world.RunFrame(1.f / 60.f);
    EXPECT_NEAR(shadow.groundPoint()->y, 1.02f, 1e-4f);
    // A probe that finds nothing leaves no shadow at all; the ground height of 0 set earlier does
    // not step in.
    Graphics::Of(world).SetGroundProbe([](const glm::vec3&, float) { return std::optional<float>(); });
    world.RunFrame(1.f / 60.f);
    EXPECT_FALSE(shadow.groundPoint().has_value());
}

TEST_F(GraphicsTest, WorldBoundsCoverTheScaledTurnedShape) {
    GameObject& o = world.CreateObject("Crate");
    o.transform().SetPosition({0, 1, 0});
    o.transform().SetLocalScale({2, 1, 1});
    o.transform().SetEulerAngles({0, 90, 0});
    MeshRenderer& m = o.AddComponent<MeshRenderer>();
    glm::vec3 c, e;
    m.worldBounds(&c, &e);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(c, glm::vec3(0, 1, 0), 1e-5f)));
    // Extents are half sizes. Scaling comes before turning: (1, 0.5, 0.5) turned 90 degrees about
    // y becomes (0.5, 0.5, 1).
    EXPECT_TRUE(glm::all(glm::epsilonEqual(e, glm::vec3(0.5f, 0.5f, 1.f), 1e-5f)));  // the long side now on z
}

TEST_F(GraphicsTest, SceneFilesSetMeshLightAndParticleFieldsByWord) {
    const auto file = nlohmann::json::parse(R"([
      {"name": "Ball", "components": [{"type": "MeshRenderer", "primitive": "sphere", "color": [1, 0, 0, 0.5],
                                       "shader": "fresnel", "castShadows": false}]},
      {"name": "Sun", "components": [{"type": "Light", "lightType": "point", "shadows": "soft"}]},
      {"name": "Dust", "components": [{"type": "ParticleSystem", "preset": "smoke", "rateOverTime": 3}]}
    ])");
    BuildObjects(world, file, nullptr, "test");
    auto* ball = world.FindByName("Ball")->GetComponent<MeshRenderer>();
    EXPECT_EQ(ball->primitive, PrimitiveType::Sphere);
    EXPECT_EQ(ball->material.color, Color(1, 0, 0, 0.5f));
    EXPECT_EQ(ball->material.shader, ShaderKind::Fresnel);
    // The file has no field for transparency, so the material must work it out from what was set.
    EXPECT_TRUE(ball->material.transparent());
    EXPECT_FALSE(ball->castShadows);
    auto* sun = world.FindByName("Sun")->GetComponent<Light>();
    EXPECT_EQ(sun->type, LightType::Point);
    EXPECT_EQ(sun->shadows, ShadowQuality::Soft);
    auto* dust = world.FindByName("Dust")->GetComponent<ParticleSystem>();
    EXPECT_EQ(dust->preset, ParticlePreset::Smoke);
    EXPECT_TRUE(dust->settings.looping);        // from the preset
    // The preset has to be applied before the single fields, or it would overwrite the rate of 3.
    EXPECT_FLOAT_EQ(dust->settings.rateOverTime, 3.f);  // tuned after it
}

TEST_F(GraphicsTest, MaterialFloatsKeepWhatTheGameSets) {
    Material m;
    EXPECT_FLOAT_EQ(m.GetFloat("_Offset"), 0.f);
    // Reading a missing float gives 0 without creating an entry.
    EXPECT_FALSE(m.HasFloat("_Offset"));
    m.SetFloat("_Offset", 0.5f);
    m.SetFloat("_Fresnel_Power", 3.f);
    // Setting a name again replaces its value, even with another name set in between.
    m.SetFloat("_Offset", 0.75f);
    EXPECT_FLOAT_EQ(m.GetFloat("_Offset"), 0.75f);
    EXPECT_FLOAT_EQ(m.GetFloat("_Fresnel_Power"), 3.f);
}

}  // namespace
}  // namespace mimicry
