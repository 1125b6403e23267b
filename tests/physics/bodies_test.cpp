// Rigid bodies: falling and resting, forces, locks, kinematic switches, limp and recover,
// collision-start calls, the layer matrix and determinism.
#include "physics_fixture.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

namespace mimicry::test {
namespace {

using BodiesTest = PhysicsTest;

// Makes a falling box whose collider is centred on the object, so at rest on ground at height 0
// its position is half its size: 0.5 for the default of 1.
GameObject& Crate(PhysicsTest& t, World& world, const std::string& name, const glm::vec3& at, float size = 1.f) {
    (void)t;
    GameObject& o = world.CreateObject(name);
    o.transform().SetPosition(at);
    o.AddComponent<Rigidbody>();
    o.AddComponent<BoxCollider>().SetSize(glm::vec3(size));
    return o;
}

TEST_F(BodiesTest, FallsLandsAndRestsWithOneCollisionStart) {
    Ground(0);
    GameObject& crate = Crate(*this, world, "Crate", {0, 3, 0});
    CallRecorder& calls = crate.AddComponent<CallRecorder>();
    CallRecorder& groundCalls = world.FindByName("Ground")->AddComponent<CallRecorder>();
    // At 0.02 s a step this is 3 s. The fall of 2.5 m takes about 0.7 s, which leaves the rest for
    // settling.
    Step(150);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);
    EXPECT_NEAR(glm::length(crate.GetComponent<Rigidbody>()->velocity()), 0.f, 0.05f);
    // The crate touches the ground during many steps, but only the first touch may be reported.
    EXPECT_EQ(calls.Count("hit:Ground"), 1);
    EXPECT_EQ(groundCalls.Count("hit:Crate"), 1);
    // The impact: about sqrt(2 g 2.5) m/s, the ground's side sees the crate coming at it.
    ASSERT_EQ(calls.collisions.size(), 1u);
    EXPECT_NEAR(glm::length(calls.collisions[0].relativeVelocity), 7.f, 0.5f);
    // The impulse is the one that acts on the crate, so it points up, away from the ground.
    EXPECT_GT(calls.collisions[0].impulse.y, 0.f);
    EXPECT_EQ(calls.collisions[0].gameObject, world.FindByName("Ground"));
    // Another 4 s of lying still, to give the body time to fall asleep.
    Step(200);
    EXPECT_TRUE(crate.GetComponent<Rigidbody>()->IsSleeping());
}

TEST_F(BodiesTest, InterpolatedBodiesMoveEveryFrame) {
    // At 60 frames a second and 50 steps, a plain body stands still in one frame of six.
    GameObject& plain = Crate(*this, world, "Plain", {0, 50, 0});
    GameObject& smooth = Crate(*this, world, "Smooth", {5, 50, 0});
    smooth.GetComponent<Rigidbody>()->SetInterpolate(true);
    // Both crates are already falling when the comparison starts, so a frame without movement can
    // only mean that no step ran in it.
    world.Advance(0.5);
    int plainStill = 0, smoothStill = 0;
    float lastPlain = plain.transform().position().y, lastSmooth = smooth.transform().position().y;
    for (int i = 0; i < 60; ++i) {
        world.RunFrame(1.f / 60.f);
        const float p = plain.transform().position().y, q = smooth.transform().position().y;
        // Exact comparison is meant: between steps a plain body's position does not change at all.
        plainStill += p == lastPlain ? 1 : 0;
        smoothStill += q == lastSmooth ? 1 : 0;
        // Blending must never carry a falling body back up.
        EXPECT_LE(q, lastSmooth);
        // At most one step behind the simulation.
        EXPECT_LT(q - p, std::abs(smooth.GetComponent<Rigidbody>()->velocity().y) * 0.021f);
        lastPlain = p;
        lastSmooth = q;
    }
    // 60 frames hold about 50 steps, so about 10 frames have none; 9 leaves room for where the
    // second happens to begin.
    EXPECT_GE(plainStill, 9);
    EXPECT_EQ(smoothStill, 0);
    // A teleport is not blended.
    smooth.transform().SetPosition({5, 100, 0});
    // Two frames, because one frame alone may pass without a physics step.
    world.RunFrame(1.f / 60.f);
    world.RunFrame(1.f / 60.f);
    // A blend between the old height, about 39, and 100 would fall well short of this. Even a fall
    // that went on at about 15 m/s would cost only some 0.5 m in two frames.
    EXPECT_GT(smooth.transform().position().y, 99.f);
}

TEST_F(BodiesTest, ForceModes) {
    // Without gravity the push is the only thing that changes the speed.
    Physics::SetGravity(world, {0, 0, 0});
    struct Case {
        ForceMode mode;
        float mass;
        float expected;  // speed after one step of a 10 N / 10 N·s / 10 m/s push
    };
    // Force divides by the mass and lasts one step: 10 / 2 * 0.02 = 0.1. Acceleration ignores the
    // mass: 10 * 0.02 = 0.2. Impulse divides by the mass but not by time: 10 / 2 = 5.
    // VelocityChange is taken as it is: 10.
    const Case cases[] = {
        {ForceMode::Force, 2.f, 10.f / 2.f * 0.02f},
        {ForceMode::Acceleration, 2.f, 10.f * 0.02f},
        {ForceMode::Impulse, 2.f, 5.f},
        {ForceMode::VelocityChange, 2.f, 10.f},
    };
    float x = 0;
    for (const Case& c : cases) {
        // The shift to 5, 10, 15 and 20 keeps the crates apart, since the earlier ones drift on
        // while the later ones are tested.
        GameObject& o = Crate(*this, world, "C", {x += 5, 0, 0});
        auto& body = *o.GetComponent<Rigidbody>();
        body.SetMass(c.mass);
        body.AddForce({10, 0, 0}, c.mode);
        Step();
        EXPECT_NEAR(body.velocity().x, c.expected, 1e-3) << int(c.mode);
    }
}

TEST_F(BodiesTest, TorqueAndOffCentreImpulsesSpinIt) {
    Physics::SetGravity(world, {0, 0, 0});
    GameObject& a = Crate(*this, world, "A", {0, 0, 0});
    GameObject& b = Crate(*this, world, "B", {5, 0, 0});
    a.GetComponent<Rigidbody>()->AddTorque({0, 100, 0});
    // The point lies 0.5 m to the +x side of the centre. The torque is (0.5, 0, 0) x (0, 0, 5) =
    // (0, -2.5, 0), which is why the spin expected below is negative.
    b.GetComponent<Rigidbody>()->AddForceAtPosition({0, 0, 5}, {5.5f, 0, 0}, ForceMode::Impulse);
    Step();
    EXPECT_GT(a.GetComponent<Rigidbody>()->angularVelocity().y, 1.f);
    EXPECT_LT(b.GetComponent<Rigidbody>()->angularVelocity().y, -1.f);
    // The full impulse also goes into straight motion, wherever it is applied. The 5 m/s relies on
    // the default mass being 1.
    EXPECT_NEAR(b.GetComponent<Rigidbody>()->velocity().z, 5.f, 1e-3);
}

TEST_F(BodiesTest, RotationLocksHoldAgainstTorque) {
    Physics::SetGravity(world, {0, 0, 0});
    GameObject& o = Crate(*this, world, "Locked", {0, 0, 0});
    auto& body = *o.GetComponent<Rigidbody>();
    body.SetFreezeRotation(true);
    body.AddTorque({50, 50, 50}, ForceMode::Impulse);
    // A straight push goes with the torque, to show that the lock stops only the turning.
    body.AddForce({0, 1, 0}, ForceMode::VelocityChange);
    Step(10);
    EXPECT_NEAR(glm::length(body.angularVelocity()), 0.f, 1e-5);
    EXPECT_NEAR(glm::angle(o.transform().rotation()), 0.f, 1e-4);
    // 1 m/s over 10 steps of 0.02 s gives 0.2 m.
    EXPECT_NEAR(o.transform().position().y, 0.2f, 1e-3);
    // The body is still rising at 1 m/s here, so the new lock has to cancel the speed it already
    // has as well as the next push.
    body.SetConstraints(FreezePositionY);
    body.AddForce({1, 1, 0}, ForceMode::VelocityChange);
    Step();
    EXPECT_NEAR(body.velocity().y, 0.f, 1e-5);
}

TEST_F(BodiesTest, KinematicFollowsItsTransformAndSwitchingBackStartsAtRest) {
    Ground(0);
    GameObject& o = Crate(*this, world, "Lift", {0, 2, 0});
    auto& body = *o.GetComponent<Rigidbody>();
    body.SetKinematic(true);
    Step(20);
    EXPECT_NEAR(o.transform().position().y, 2.f, 1e-5);  // no gravity while kinematic
    o.transform().SetPosition({1, 3, 0});
    Step();
    // One step is enough for a kinematic body to be where its transform was put.
    EXPECT_NEAR(o.transform().position().x, 1.f, 1e-5);
    // Repeated, so that anything one switch leaves behind would show in the next round.
    for (int round = 0; round < 3; ++round) {
        body.SetKinematic(false);
        // 1.2 s, while the fall from 3 to 0.5 takes about 0.7 s, so the crate has landed and
        // settled.
        Step(60);
        EXPECT_NEAR(o.transform().position().y, 0.5f, 0.03f) << round;
        body.SetKinematic(true);
        o.transform().SetPosition({1, 3, 0});
        Step(5);
        EXPECT_NEAR(o.transform().position().y, 3.f, 1e-5) << round;
        // Exactly zero: the speed of the last fall must not come back when the body is set free
        // again.
        EXPECT_EQ(body.velocity(), glm::vec3(0.f));
    }
}

TEST_F(BodiesTest, CollidersOnChildrenFormOneBody) {
    Ground(0);
    GameObject& prop = Make("Prop", {0, 2, 0});
    prop.AddComponent<Rigidbody>();
    // Make and Box take world positions even for children, so the model sits at the prop's own
    // origin and the boxes 1 m to either side of it.
    GameObject& model = Make("Model", {0, 2, 0}, &prop.transform());
    Box("Left", {-1, 2, 0}, {1, 1, 1}, "Props", &model.transform());
    Box("Right", {1, 2, 0}, {1, 1, 1}, "Props", &model.transform());
    Step(150);
    // Both boxes rest on the ground, level: one rigid shape.
    EXPECT_NEAR(world.FindByName("Left")->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(world.FindByName("Right")->transform().position().y, 0.5f, 0.03f);
    // The distance between the boxes stays at 2 m, as they cannot move against each other.
    EXPECT_NEAR(world.FindByName("Right")->transform().position().x - world.FindByName("Left")->transform().position().x,
                2.f, 1e-3);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(world, {1, 5, 0}, {0, -1, 0}, hit, 10, Mask({"Props"})));
    // The hit names the child whose collider was struck, while its object is the one that holds
    // the Rigidbody.
    EXPECT_EQ(hit.collider->name(), "Right");
    EXPECT_EQ(hit.object, &prop);
}

// The limp model: a kinematic, rotation-locked child of the character goes free, tumbles, and
// is put back under the character, kinematic and locked again.
TEST_F(BodiesTest, LimpAndRecoverRepeatedly) {
    Ground(0);
    GameObject& root = Make("Character", {0, 0, 0});
    GameObject& transformer = Make("Transformer", {0, 0, 0}, &root.transform());
    auto& body = transformer.AddComponent<Rigidbody>();
    body.SetKinematic(true);
    body.SetUseGravity(false);
    body.SetFreezeRotation(true);
    GameObject& model = Make("Model", {0, 0.5f, 0}, &transformer.transform());
    Box("Mesh", {0, 0.5f, 0}, {0.6f, 1, 0.6f}, "Props", &model.transform());
    Step(5);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Go limp: detach, free, push with a spin.
        transformer.transform().SetParent(nullptr);
        // The body is set free and unlocked before the pushes, so that they act on one that can
        // move and turn.
        body.SetKinematic(false);
        body.SetUseGravity(true);
        body.SetFreezeRotation(false);
        // The push acts 1 m up and 0.2 m to the side, off the centre of the box, so it topples the
        // model as well as throwing it.
        body.AddForceAtPosition({2, 3, 0}, transformer.transform().position() + glm::vec3(0, 1, 0.2f), ForceMode::Impulse);
        body.AddTorque({0, 0, 100});
        Step(100);
        const glm::vec3 fell = transformer.transform().position();
        // Only the horizontal distance counts; the character started at the origin or was put back
        // there by the last round.
        EXPECT_GT(glm::length(glm::vec2(fell.x, fell.z)), 0.3f);  // it went somewhere
        EXPECT_GT(fell.y, -0.1f);                                 // on the ground, not through it

        // Recover: the root jumps to the model, which goes back under it, upright.
        root.transform().SetPosition(fell);
        // There is no parent yet, so this local position is a world position. The same call after
        // SetParent is the one that puts the model at the root.
        transformer.transform().SetLocalPosition({0, 0, 0});
        // With false the local pose is kept instead of the world pose, so the object moves along
        // to the root, which already stands where the model fell.
        transformer.transform().SetParent(&root.transform(), false);
        transformer.transform().SetLocalPosition({0, 0, 0});
        // Only the turn about the vertical axis is kept. Pitch and roll from the tumble are
        // dropped, so the model stands upright.
        const float yaw = transformer.transform().localEulerAngles().y;
        transformer.transform().SetLocalEulerAngles({0, yaw, 0});
        body.SetKinematic(true);
        body.SetUseGravity(false);
        body.SetFreezeRotation(true);
        // Several steps, so that speed left over from the tumble or renewed gravity would move it
        // away from the spot.
        Step(10);
        EXPECT_LT(glm::distance(transformer.transform().position(), fell), 1e-4f);
        EXPECT_TRUE(body.freezeRotation());
        EXPECT_NEAR(transformer.transform().eulerAngles().x, 0.f, 1e-3);
        // An angle just under zero may read as almost 360. The shift folds it back: 359.9999 + 180
        // leaves 179.9999 after fmod, and minus 180 that is -0.0001.
        EXPECT_NEAR(std::fmod(transformer.transform().eulerAngles().z + 180.f, 360.f) - 180.f, 0.f, 1e-3);

        // It moves with the root again, and queries find it there.
        root.transform().SetPosition({0, 0, 0});
        Step();
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(world, {0, 5, 0}, {0, -1, 0}, hit, 10, Mask({"Props"})));
        EXPECT_EQ(hit.object, &transformer);
        // The box is 1 m high with its centre 0.5 above the transformer, so with the root at the
        // origin its top is at 1.
        EXPECT_NEAR(hit.point.y, 1.f, 1e-3);
    }
}

TEST_F(BodiesTest, LayerMatrixLetsBodiesPassThrough) {
    Ground(0);
    Physics::IgnoreLayerCollision(world, Layer("StaticEnvironment"), Layer("Props"));
    GameObject& ghost = Crate(*this, world, "Ghost", {0, 2, 0});
    // The layer is set after the collider was added, so the physics has to follow a later change
    // too.
    ghost.SetLayer(Layer("Props"));
    // The control: it keeps the layer it was created with, which is not in the ignored pair, so
    // the same ground stops it.
    GameObject& solid = Crate(*this, world, "Solid", {3, 2, 0});
    Step(60);
    // Nothing stops the ghost: 1.2 s of free fall is about 7 m, which takes it from 2 to about -5.
    EXPECT_LT(ghost.transform().position().y, -1.f);
    EXPECT_NEAR(solid.transform().position().y, 0.5f, 0.03f);
}

TEST_F(BodiesTest, SceneFilesSetTheFields) {
    const auto objects = nlohmann::json::parse(R"([
      {"name": "Crate", "position": [0, 4, 0], "layer": "Props",
       "components": [{"type": "Rigidbody", "mass": 3, "drag": 0.5, "freezeRotation": true},
                      {"type": "BoxCollider", "size": [1, 2, 1], "center": [0, 1, 0]}]},
      {"name": "Pad", "components": [{"type": "SphereCollider", "radius": 2, "isTrigger": true}]},
      {"name": "Hero", "components": [{"type": "CharacterController", "height": 1.6, "radius": 0.3,
                                        "center": [0, 0.8, 0], "stepOffset": 0.2, "skinWidth": 0.01}]},
      {"name": "Rock", "components": [{"type": "MeshCollider", "mesh": "cube", "convex": true},
                                      {"type": "CapsuleCollider", "direction": 2, "height": 3}]}
    ])");
    // Builds the objects from JSON as a scene file would, so the checks below compare component
    // fields with the values written above.
    BuildObjects(world, objects, nullptr, "test");
    auto* body = world.FindByName("Crate")->GetComponent<Rigidbody>();
    EXPECT_FLOAT_EQ(body->mass(), 3.f);
    EXPECT_FLOAT_EQ(body->drag(), 0.5f);
    EXPECT_TRUE(body->freezeRotation());
    auto* box = world.FindByName("Crate")->GetComponent<BoxCollider>();
    EXPECT_EQ(box->size(), glm::vec3(1, 2, 1));
    // The object's height of 4 plus the collider's centre offset of 1.
    EXPECT_NEAR(box->bounds().center.y, 5.f, 1e-4);
    EXPECT_EQ(box->attachedRigidbody(), body);
    EXPECT_TRUE(world.FindByName("Pad")->GetComponent<SphereCollider>()->isTrigger());
    auto* hero = world.FindByName("Hero")->GetComponent<CharacterController>();
    EXPECT_FLOAT_EQ(hero->height(), 1.6f);
    EXPECT_FLOAT_EQ(hero->stepOffset(), 0.2f);
    EXPECT_EQ(hero->center(), glm::vec3(0, 0.8f, 0));
    // Half the height of 1.6, as extents are measured from the centre.
    EXPECT_NEAR(hero->bounds().extents.y, 0.8f, 1e-4);
    EXPECT_TRUE(world.FindByName("Rock")->GetComponent<MeshCollider>()->convex());
    // Direction 2 lays the capsule along z, so half of its height of 3 shows up in the z extent.
    EXPECT_NEAR(world.FindByName("Rock")->GetComponent<CapsuleCollider>()->bounds().extents.z, 1.5f, 1e-4);
}

// Two worlds fed the same steps end in exactly the same state.
TEST(BodiesDeterminism, SameInputsSameResult) {
    // Builds a fresh world for each call and returns the final positions in the order the crates
    // were made, so two runs can be compared index by index.
    auto run = [](std::vector<glm::vec3>& out) {
        World world;
        GameObject& ground = world.CreateObject("Ground");
        // The slab is 1 m thick, so its top is at 0.
        ground.transform().SetPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().SetSize({40, 1, 40});
        std::vector<GameObject*> crates;
        for (int i = 0; i < 20; ++i) {
            GameObject& o = world.CreateObject("C");
            // Each crate starts 0.8 above the one before, and at 0.5 in size none overlap. The
            // small sideways shifts make the pile topple, which gives many contacts whose order
            // could change the result.
            o.transform().SetPosition({float(i % 4) * 0.3f, 1.f + float(i) * 0.8f, float(i % 3) * 0.25f});
            o.AddComponent<Rigidbody>();
            o.AddComponent<BoxCollider>().SetSize(glm::vec3(0.5f));
            crates.push_back(&o);
        }
        crates[3]->GetComponent<Rigidbody>()->AddTorque({0, 0, 40}, ForceMode::Impulse);
        for (int i = 0; i < 200; ++i) world.RunFrame(1.f / 60.f);
        for (GameObject* o : crates) out.push_back(o->transform().position());
    };
    std::vector<glm::vec3> a, b;
    run(a);
    run(b);
    ASSERT_EQ(a.size(), b.size());
    // Compared exactly, without a tolerance: the smallest difference in rounding or contact order
    // counts as a failure.
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << i;
}

}  // namespace
}  // namespace mimicry::test

namespace mimicry::test {
namespace {

// The matrix comes from the content's layers.json.
TEST(LayerMatrixContent, IgnorePairsAreReadByName) {
    const std::string root = ::testing::TempDir() + "/physics_layers";
    std::filesystem::create_directories(root);
    {
        std::ofstream out(root + "/layers.json");
        // One pair names a layer that is not in the list. It must not spoil the valid pair beside
        // it.
        out << R"({"layers": ["Default", "Props", "Players"],
                   "collisionMatrix": {"ignore": [["Props", "Players"], ["Props", "Nowhere"]]}})";
    }
    WorldOptions options;
    options.name = "matrix";
    options.content = std::make_shared<Content>(root);
    World world(options);
    LogCapture log(&world);
    // A layer's number is its place in the list: Default 0, Props 1, Players 2.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(world, 1, 2));
    // A pair works both ways, whichever name comes first in the file.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(world, 2, 1));
    // Other pairs still collide, so the unknown name has not turned into a rule for Props with
    // Default or, below, with itself.
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(world, 0, 1));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(world, 1, 1));
}

}  // namespace
}  // namespace mimicry::test

namespace mimicry::test {
namespace {

// Bot hosts run worlds on several threads: each world's physics is its own.
TEST(BodiesThreads, WorldsOnTwoThreadsMatchOneThread) {
    // Shares nothing with other calls except through the physics code itself: the world, its
    // objects and the hit are local, and each call writes to its own output vector.
    auto run = [](std::vector<glm::vec3>* out) {
        World world;
        GameObject& ground = world.CreateObject("Ground");
        ground.transform().SetPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().SetSize({40, 1, 40});
        std::vector<GameObject*> crates;
        for (int i = 0; i < 10; ++i) {
            GameObject& o = world.CreateObject("C");
            // Starts the spheres 0.7 apart in height, more than their diameter of 0.6, so none
            // overlap at first.
            o.transform().SetPosition({float(i % 3) * 0.3f, 1.f + float(i) * 0.7f, 0});
            o.AddComponent<Rigidbody>();
            o.AddComponent<SphereCollider>().SetRadius(0.3f);
            crates.push_back(&o);
        }
        RaycastHit hit;
        for (int i = 0; i < 150; ++i) {
            world.RunFrame(1.f / 60.f);
            // The query runs between steps on purpose, so that both stepping and querying happen
            // on two threads at once.
            Physics::Raycast(world, {0, 10, 0}, {0, -1, 0}, hit, 20, LayerMask::All());
        }
        for (GameObject* o : crates) out->push_back(o->transform().position());
    };
    std::vector<glm::vec3> alone, a, b;
    // Run first and on its own, as the reference for the two threaded runs.
    run(&alone);
    std::thread ta(run, &a);
    std::thread tb(run, &b);
    // The results may be read only after both threads have ended.
    ta.join();
    tb.join();
    // Exact equality again: any state shared between the worlds could show up as a differing
    // position.
    EXPECT_EQ(a, alone);
    EXPECT_EQ(b, alone);
}

}  // namespace
}  // namespace mimicry::test
