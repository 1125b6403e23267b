// Raycasts, box sweeps and overlaps: distances, struck objects, layer and trigger filtering.
#include <cmath>

#include "physics_fixture.h"

namespace mimicry::test {
namespace {

using QueriesTest = PhysicsTest;

TEST_F(QueriesTest, RaycastDistanceIsFromTheOriginAndStruckObjectIsTheBodyOwner) {
    // A prop as the game builds it: root with a body, "Model", its first child holds the collider.
    GameObject& prop = Make("Prop", {0, 0, 10});
    prop.AddComponent<Rigidbody>().SetKinematic(true);
    GameObject& model = Make("Model", {0, 0, 10}, &prop.transform());
    // Prop, Model and Mesh all share the world position z = 10. The box is 2 deep, so its near
    // face is at 10 - 1 = 9, the distance expected below. The body sits two levels above the
    // collider.
    BoxCollider& propBox = Box("Mesh", {0, 0, 10}, {2, 2, 2}, "Props", &model.transform());
    BoxCollider& wall = Box("Wall", {5, 0, 0}, {1, 4, 4}, "StaticEnvironment");

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(world, {0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::All()));
    EXPECT_NEAR(hit.distance, 9.f, 1e-3);
    EXPECT_NEAR(hit.point.z, 9.f, 1e-3);
    EXPECT_NEAR(hit.normal.z, -1.f, 1e-3);
    EXPECT_EQ(hit.collider, &propBox);
    EXPECT_EQ(hit.object, &prop);  // the body's object, not the collider's
    EXPECT_EQ(hit.rigidbody, prop.GetComponent<Rigidbody>());

    // Without a body the struck object is the collider's own.
    ASSERT_TRUE(Physics::Raycast(world, {0, 0, 0}, {2, 0, 0}, hit, 100, LayerMask::All()));
    // The direction passed has length 2, but the distance is still in world units: the wall's face
    // is at 5 - 0.5 = 4.5, not half of that.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3);
    EXPECT_EQ(hit.collider, &wall);
    EXPECT_EQ(hit.object, &wall.gameObject());
    EXPECT_EQ(hit.rigidbody, nullptr);

    // Out of reach.
    EXPECT_FALSE(Physics::Raycast(world, {0, 0, 0}, {0, 0, 1}, hit, 8.9f, LayerMask::All()));
}

TEST_F(QueriesTest, RaycastFiltersLayersAndTriggers) {
    Box("Near", {0, 0, 3}, {1, 1, 1}, "Players");
    BoxCollider& trigger = Box("Pad", {0, 0, 2}, {1, 1, 1}, "Default");
    trigger.SetTrigger(true);
    Box("Far", {0, 0, 6}, {1, 1, 1}, "StaticEnvironment");

    struct Case {
        std::vector<std::string_view> layers;
        QueryTriggers triggers;
        const char* expected;
    };
    const Case cases[] = {
        {{"Players", "StaticEnvironment"}, QueryTriggers::Ignore, "Near"},
        {{"StaticEnvironment"}, QueryTriggers::Ignore, "Far"},
        {{"Default", "StaticEnvironment"}, QueryTriggers::Ignore, "Far"},
        {{"Default", "StaticEnvironment"}, QueryTriggers::Collide, "Pad"},
        {{"Props"}, QueryTriggers::Collide, ""},
    };
    for (const Case& c : cases) {
        LayerMask mask{};
        // Built by hand because the names come from a vector, while Mask takes an initializer
        // list. The shift needs a layer index from 0 to 31.
        for (auto name : c.layers) mask.bits |= 1u << Layer(name);
        RaycastHit hit;
        const bool found = Physics::Raycast(world, {0, 0, 0}, {0, 0, 1}, hit, 50, mask, c.triggers);
        // The collider is read only after a hit, so a case that expects none does not touch it.
        EXPECT_EQ(found ? hit.collider->name() : std::string(), c.expected) << c.layers.size() << " layers";
    }
    EXPECT_FALSE(Physics::DefaultRaycastLayers(world).Contains(Layer("Ignore Raycast")));
    EXPECT_TRUE(Physics::DefaultRaycastLayers(world).Contains(Layer("Props")));
}

TEST_F(QueriesTest, RaycastAllIsSortedAndSkipsShapesTheRayStartsIn) {
    Box("Inside", {0, 0, 0}, {2, 2, 2});
    // B is created before the nearer A, so the order of creation cannot pass for sorting by
    // distance.
    Box("B", {0, 0, 8}, {1, 1, 1});
    Box("A", {0, 0, 4}, {1, 1, 1});
    GameObject& ball = Make("Ball", {0, 0, 12});
    ball.AddComponent<SphereCollider>().SetRadius(1.f);

    const auto hits = Physics::RaycastAll(world, Ray{{0, 0, 0}, {0, 0, 1}}, 100, LayerMask::All());
    // Four colliders lie on the ray, but Inside holds its origin and is left out. The near sides
    // of the others are at 4 - 0.5, 8 - 0.5 and 12 - 1.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider->name(), "A");
    EXPECT_NEAR(hits[0].distance, 3.5f, 1e-3);
    EXPECT_EQ(hits[1].collider->name(), "B");
    EXPECT_NEAR(hits[1].distance, 7.5f, 1e-3);
    EXPECT_EQ(hits[2].collider->name(), "Ball");
    EXPECT_NEAR(hits[2].distance, 11.f, 1e-3);
}

TEST_F(QueriesTest, BoxCastAllReportsEveryHitWithTravelledDistance) {
    // The ground probe: a box swept down from a capsule centre, starting inside a character model.
    Ground(0);
    Box("Crate", {3, 0.5f, 0}, {1, 1, 1}, "Props");
    // Spans y from 0.2 to 1.8, wholly within the probe, which covers 0.1 to 1.9 at its start. The
    // crate begins at x = 2.5 and stays clear of the downward sweep.
    BoxCollider& model = Box("Model", {0, 1, 0}, {0.5f, 1.6f, 0.5f}, "Props");
    const glm::vec3 half(0.25f, 0.9f, 0.245f);

    auto hits = Physics::BoxCastAll(world, {0, 1, 0}, half, {0, -1, 0}, 0.25f, Mask({"StaticEnvironment", "Props"}));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, &model);  // overlapped at the start: distance 0
    EXPECT_FLOAT_EQ(hits[0].distance, 0.f);
    // An overlap at the start has no contact face to report, so the normal is the reverse of the
    // sweep direction: down gives up.
    EXPECT_EQ(hits[0].normal, glm::vec3(0, 1, 0));
    EXPECT_EQ(hits[1].collider->name(), "Ground");
    EXPECT_NEAR(hits[1].distance, 0.1f, 2e-3);  // bottom of the box at 0.1
    EXPECT_NEAR(hits[1].point.y, 0.f, 2e-3);

    // Too short to reach the ground.
    hits = Physics::BoxCastAll(world, {0, 1, 0}, half, {0, -1, 0}, 0.05f, Mask({"StaticEnvironment"}));
    EXPECT_TRUE(hits.empty());

    // Sideways: the crate at x 2.5..3.5 is reached after 2.25 by a box of half width 0.25.
    hits = Physics::BoxCastAll(world, {0, 0.5f, 0}, {0.25f, 0.25f, 0.25f}, {1, 0, 0}, 10, Mask({"Props"}));
    // The first hit is Model again, since this smaller box also starts inside it. That is why the
    // crate is looked up at index 1.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1].collider->name(), "Crate");
    EXPECT_NEAR(hits[1].distance, 2.25f, 2e-3);

    // The single sweep ignores what it starts in.
    RaycastHit first;
    ASSERT_TRUE(Physics::BoxCast(world, {0, 0.5f, 0}, {0.25f, 0.25f, 0.25f}, {1, 0, 0}, first, 10, Mask({"Props"})));
    EXPECT_EQ(first.collider->name(), "Crate");
}

TEST_F(QueriesTest, CaptureSweepFindsThePlayerBehindTheFirstHit) {
    // The hunter's capture sweep: a ray reaches a near obstacle; the box sweep goes on past it.
    GameObject& player = Make("PropPlayer", {0, 1, 5});
    player.SetLayer(Layer("Players"));
    player.AddComponent<CharacterController>();
    // Covers x from 0.35 to 0.85: a ray along x = 0 passes it, but the sweep, 0.5 wide to each
    // side, catches it.
    Box("Crate", {0.6f, 1, 3}, {0.5f, 0.5f, 0.5f}, "Props");
    const LayerMask mask = Mask({"StaticEnvironment", "DynamicEnvironment", "Props", "Players", "Buttons"});

    const auto hits = Physics::BoxCastAll(world, {0, 1, 0}, {0.5f, 0.5f, 0.1f}, {0, 0, 1}, 7, mask);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider->name(), "Crate");
    // The front of the swept box starts at z = 0.1 and the crate's near face is at 3 - 0.25 =
    // 2.75, which leaves 2.65.
    EXPECT_NEAR(hits[0].distance, 2.65f, 2e-3);
    EXPECT_EQ(hits[1].object, &player);
    // The controller keeps its default radius of 0.5, so its near side is at z = 4.5, or 4.4 from
    // the front of the box.
    EXPECT_NEAR(hits[1].distance, 4.4f, 2e-3);
}

TEST_F(QueriesTest, SweepDistancesAgainstTurnedAndRoundShapes) {
    // A cube turned 45 degrees: its corner sticks out 0.707 toward the sweep.
    BoxCollider& turned = Box("Turned", {5, 0, 0}, {1, 1, 1});
    turned.transform().SetEulerAngles({0, 45, 0});
    GameObject& ball = Make("Ball", {0, 0, 5});
    ball.AddComponent<SphereCollider>().SetRadius(0.5f);
    // The cube was turned after its collider had been added and no frame runs in this test, so
    // this call brings the physics world up to date before the sweeps.
    Physics::SyncTransforms(world);

    RaycastHit hit;
    ASSERT_TRUE(Physics::BoxCast(world, {0, 0, 0}, glm::vec3(0.5f), {1, 0, 0}, hit, 10, LayerMask::All()));
    EXPECT_EQ(hit.collider, &turned);
    // Distance is what the box travels, not how far its centre is from the hit: the edge is at 5 -
    // 0.707 = 4.293, and the box's own half width takes off another 0.5, giving 3.793.
    EXPECT_NEAR(hit.distance, 5.f - std::sqrt(0.5f) - 0.5f, 2e-3);
    EXPECT_NEAR(hit.normal.x, -1.f, 1e-3);
    // The point lies on the struck edge, so the half width of the box is not subtracted here.
    EXPECT_NEAR(hit.point.x, 5.f - std::sqrt(0.5f), 2e-3);

    ASSERT_TRUE(Physics::BoxCast(world, {0, 0, 0}, glm::vec3(0.5f), {0, 0, 1}, hit, 10, LayerMask::All()));
    EXPECT_EQ(hit.collider->name(), "Ball");
    // Both radius and half width count: 5 - 0.5 - 0.5 = 4. The sphere sweep below has radius 0.25
    // and so travels 4.25.
    EXPECT_NEAR(hit.distance, 4.f, 2e-3);
    ASSERT_TRUE(Physics::SphereCast(world, {0, 0, 0}, 0.25f, {0, 0, 1}, hit, 10, LayerMask::All()));
    EXPECT_NEAR(hit.distance, 4.25f, 2e-3);
    EXPECT_NEAR(hit.normal.z, -1.f, 1e-3);
    // A sweep that passes beside it finds nothing.
    EXPECT_FALSE(Physics::BoxCast(world, {0, 2, 0}, glm::vec3(0.5f), {1, 0, 0}, hit, 10, LayerMask::All()));
}

TEST_F(QueriesTest, OverlapUsesExactShapesNotBoundingBoxes) {
    GameObject& ball = Make("Ball", {0, 0, 0});
    ball.AddComponent<SphereCollider>().SetRadius(1.f);
    Box("Crate", {3, 0, 0}, {1, 1, 1});
    // Inside the ball's bounding box near its corner, but outside the ball.
    EXPECT_TRUE(Physics::OverlapSphere(world, {0.9f, 0.9f, 0.9f}, 0.2f, LayerMask::All()).empty());
    // This centre is about 0.85 from the ball's, inside its radius of 1. The one above is about
    // 1.56 away, which a query radius of 0.2 cannot bridge.
    auto found = Physics::OverlapSphere(world, {0.6f, 0.6f, 0}, 0.2f, LayerMask::All());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->name(), "Ball");
    found = Physics::OverlapBox(world, {1.5f, 0, 0}, {1.2f, 0.1f, 0.1f}, LayerMask::All());
    // The query box covers x from 0.3 to 2.7, so it reaches the ball, which ends at 1, as well as
    // the crate, which begins at 2.5.
    EXPECT_EQ(found.size(), 2u);
    EXPECT_TRUE(Physics::CheckSphere(world, {2.6f, 0, 0}, 0.2f, LayerMask::All()));
}

TEST_F(QueriesTest, CollidersFollowMovedAndReparentedObjects) {
    BoxCollider& box = Box("Crate", {0, 0, 5}, {1, 1, 1});
    RaycastHit hit;
    box.transform().SetPosition({0, 0, 8});
    Physics::SyncTransforms(world);
    ASSERT_TRUE(Physics::Raycast(world, {0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::All()));
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3);

    // Re-parented under a moved and scaled parent, keeping its local values.
    GameObject& carrier = Make("Carrier", {0, 0, 20});
    carrier.transform().SetLocalScale(glm::vec3(2.f));
    box.transform().SetParent(&carrier.transform(), false);
    // With false above, the old local position of z = 8 is kept and now counts from the carrier.
    // Zeroing it puts the box on the carrier at z = 20.
    box.transform().SetLocalPosition({0, 0, 0});
    world.RunFrame(0.001f);  // the frame's sync, no fixed step
    ASSERT_TRUE(Physics::Raycast(world, {0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::All()));
    EXPECT_NEAR(hit.distance, 19.f, 1e-3);  // scaled: 2 m deep

    // Bounds follow too.
    const Bounds b = box.bounds();
    EXPECT_NEAR(b.center.z, 20.f, 1e-3);
    // Extents are half sizes: an edge of 1 scaled by 2 is 2 long, so 1 to each side.
    EXPECT_NEAR(b.extents.x, 1.f, 1e-3);
}

TEST_F(QueriesTest, DisabledCollidersAreNotHit) {
    BoxCollider& box = Box("Crate", {0, 0, 5}, {1, 1, 1});
    RaycastHit hit;
    // No frame or sync runs between these switches and the raycasts, so each change has to show in
    // the very next query.
    box.SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast(world, {0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::All()));
    box.SetEnabled(true);
    EXPECT_TRUE(Physics::Raycast(world, {0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::All()));
    // The collider itself is enabled again by now, so this miss comes from its inactive object
    // alone.
    box.gameObject().SetActive(false);
    EXPECT_FALSE(Physics::Raycast(world, {0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::All()));
}

TEST_F(QueriesTest, ClosestPointsAndSwitchingToTrigger) {
    BoxCollider& box = Box("Crate", {0, 0, 0}, {2, 2, 2});
    struct Case {
        glm::vec3 from, expected;
    };
    // One point off a face, one off an edge, and one inside the box, which comes back unchanged.
    const Case cases[] = {{{3, 0, 0}, {1, 0, 0}}, {{3, 3, 0}, {1, 1, 0}}, {{0.5f, 0.2f, 0}, {0.5f, 0.2f, 0}}};
    for (const Case& c : cases) {
        const glm::vec3 p = box.ClosestPoint(c.from);
        EXPECT_NEAR(glm::distance(p, c.expected), 0.f, 2e-3) << c.from.x << "," << c.from.y;
    }
    RaycastHit hit;
    box.SetTrigger(true);
    // The trigger option is left out here, and the default skips triggers; the next line asks for
    // them.
    EXPECT_FALSE(Physics::Raycast(world, {0, 5, 0}, {0, -1, 0}, hit, 10, LayerMask::All()));
    EXPECT_TRUE(Physics::Raycast(world, {0, 5, 0}, {0, -1, 0}, hit, 10, LayerMask::All(), QueryTriggers::Collide));
    box.SetTrigger(false);
    EXPECT_TRUE(Physics::Raycast(world, {0, 5, 0}, {0, -1, 0}, hit, 10, LayerMask::All()));
    EXPECT_NEAR(hit.distance, 4.f, 1e-3);
}

TEST_F(QueriesTest, MeshCollidersFromPrimitivesAndFiles) {
    GameObject& floor = Make("Floor", {0, 0, 0});
    floor.AddComponent<MeshCollider>().SetMesh("plane");
    GameObject& rock = Make("Rock", {0, 0, 10});
    auto& rockMesh = rock.AddComponent<MeshCollider>();
    rockMesh.SetConvex(true);
    rockMesh.SetMesh("sphere");

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(world, {1, 5, 1}, {0, -1, 0}, hit, 100, LayerMask::All()));
    EXPECT_EQ(hit.collider->name(), "Floor");
    EXPECT_NEAR(hit.distance, 5.f, 1e-3);
    // From below, the plane's back face is not hit.
    EXPECT_FALSE(Physics::Raycast(world, {1, -5, 1}, {0, 1, 0}, hit, 4.9f, LayerMask::All()));
    // The ray runs 0.01 above the floor, so it skims over the plane and reaches the rock's near
    // side at about 10 - 0.5 = 9.5.
    ASSERT_TRUE(Physics::Raycast(world, {0, 0.01f, 5}, {0, 0, 1}, hit, 100, LayerMask::All()));
    EXPECT_EQ(hit.collider->name(), "Rock");
    EXPECT_NEAR(hit.distance, 4.5f, 0.05f);  // a faceted sphere of radius 0.5 plus the hull's margin

    // A mesh given directly: one big triangle in the x-z plane at y = 2.
    GameObject& shelf = Make("Shelf", {0, 2, 0});
    // The index order 0, 2, 1 makes the triangle's normal point up, toward the ray that comes from
    // above. With 0, 1, 2 it would face down.
    shelf.AddComponent<MeshCollider>().SetMesh({{-3, 0, -3}, {3, 0, -3}, {0, 0, 3}}, {0, 2, 1});
    ASSERT_TRUE(Physics::Raycast(world, {0, 5, 0}, {0, -1, 0}, hit, 100, LayerMask::All()));
    EXPECT_EQ(hit.collider->name(), "Shelf");
    EXPECT_NEAR(hit.distance, 3.f, 1e-3);

    // Announced before SetMesh runs, because the error is expected during that call.
    log.ExpectError("Meshes/Missing");
    GameObject& missing = Make("Missing", {0, 0, 0});
    missing.AddComponent<MeshCollider>().SetMesh("Meshes/Missing.obj");
    // The component survives the failed load and can still be asked for its body, which is null as
    // the object has none.
    EXPECT_EQ(missing.GetComponent<MeshCollider>()->attachedRigidbody(), nullptr);
}

}  // namespace
}  // namespace mimicry::test
