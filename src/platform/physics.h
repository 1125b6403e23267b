// Physics as the game sees it: colliders, bodies, the capsule character controller, queries and
// trigger volumes. The engine runs it on Bullet; no Bullet type appears here.
//
// Each World has its own physics scene, made on first use. Everything runs on the world's
// thread (the main thread). Units are metres, seconds, kilograms; angles in degrees.
//
// When things happen:
//   - A collider joins the scene when it becomes active and enabled, and leaves when it is
//     disabled or destroyed. It takes its object's current pose when it joins.
//   - Poses are copied from transforms to the scene at every fixed step (before the step), at
//     the start of each frame's updates (the input phase), and when Physics::SyncTransforms is
//     called. A transform moved in the middle of an update is seen by queries after the next
//     of these; a CharacterController's own capsule moves at once with Move.
//   - Each fixed step (50 Hz, right after every component's OnFixedStep): sync, one Bullet step,
//     non-kinematic bodies write their pose back to their transforms, then OnCollisionStart
//     calls, then OnTriggerEnter / OnTriggerStay / OnTriggerExit calls.
//   - Trigger and collision calls go to every component of the collider's object and, when the
//     collider sits under a Rigidbody on another object, of the body's object too.
//   - Trigger rule: a pair reports when one of them is a trigger, at least one of them belongs to
//     a Rigidbody (kinematic or not) or is, or sits on or under, a CharacterController's object
//     (so a character's own trigger volumes meet static walls), both are enabled, their layers
//     collide in the matrix and their shapes really touch (not their bounding boxes). Two
//     colliders of one body never report each other. Stay comes every fixed step while they
//     touch. Exit comes at the step they part, and at once when either collider is disabled,
//     destroyed or its object deactivated while touching (a destroyed object leaves at the end
//     of the frame). Within a step: exits, then enters, then stays, each in the order the
//     colliders first joined. Components of objects marked for destruction get no calls.
//
// Layers: 32 named layers from content/layers.json ("layers"); which layer pairs collide comes
// from its "collisionMatrix": {"ignore": [["LayerA", "LayerB"], ...]} (every pair collides by
// default). The matrix applies to contacts, triggers and the character controller; queries
// filter by the LayerMask they are given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"

namespace mimicry {

class Collider;
class Rigidbody;
class CharacterController;
namespace physics_detail {
struct ColliderState;
struct BodyState;
struct Registration;
}  // namespace physics_detail

// An axis-aligned box in world space.
struct Bounds {
    glm::vec3 center{0.f};
    glm::vec3 extents{0.f};  // half the size
    glm::vec3 size() const { return extents * 2.f; }
    glm::vec3 min() const { return center - extents; }
    glm::vec3 max() const { return center + extents; }
    bool Contains(const glm::vec3& p) const;
    bool Intersects(const Bounds& other) const;
    // Grows to include the point or box.
    void Encapsulate(const glm::vec3& p);
    void Encapsulate(const Bounds& other);
};

struct Ray {
    glm::vec3 origin{0.f};
    glm::vec3 direction{0.f, 0.f, 1.f};  // normalised by the queries
    glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// One hit of a raycast or sweep.
struct RaycastHit {
    // Along the (normalised) direction from the query's origin: for rays the distance to the
    // point, for sweeps how far the shape travelled before touching. 0 for a collider that the
    // swept shape already overlaps at the start (the *All sweeps report those).
    float distance = 0.f;
    glm::vec3 point{0.f};   // contact point; for a start overlap, the shape's start centre
    glm::vec3 normal{0.f};  // surface normal at the point; for a start overlap, -direction
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the body the collider belongs to, or null
    // The struck object: the object that owns the collider's body, or the collider's own object
    // when it has no body. For a map prop this is the prop's root.
    GameObject* object = nullptr;
    Transform* transform() const { return object != nullptr ? &object->transform() : nullptr; }
};

// Whether a query reports trigger colliders.
enum class QueryTriggers { Ignore, Collide };

// A contact of a collision-start call.
struct ContactPoint {
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};  // points from the other collider toward this one
    float separation = 0.f;  // negative when penetrating
};

// Argument of Component::OnCollisionStart, as seen by the receiving side.
struct Collision {
    Collider* thisCollider = nullptr;
    Collider* collider = nullptr;     // the other collider
    Rigidbody* rigidbody = nullptr;   // the other collider's body, or null
    GameObject* gameObject = nullptr; // the other struck object (its body's object, or its own)
    // Velocity of the other side relative to this one at the first contact, before the step
    // resolved it (impact sounds scale with its length).
    glm::vec3 relativeVelocity{0.f};
    glm::vec3 impulse{0.f};  // total impulse the step applied on this side, N·s
    std::vector<ContactPoint> contacts;
};

// ---- colliders -----------------------------------------------------------------------------

// Base of every collider. A collider follows its object's world pose (and scale). Colliders on
// an object with a Rigidbody, or on its descendants up to the next Rigidbody, belong to that
// body and move with it; others are static (moving their transform still moves them).
class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);
    // Local offset of the shape from the object's origin (box, sphere, capsule, controller).
    const glm::vec3& center() const { return center_; }
    void SetCenter(const glm::vec3& center);
    float friction() const { return friction_; }      // 0..1, default 0.6
    float bounciness() const { return bounciness_; }  // 0..1, default 0
    void SetFriction(float friction);
    void SetBounciness(float bounciness);

    // World-space bounding box of the shape (zero box at the object's position when disabled).
    Bounds bounds() const;
    // The body this collider belongs to (its object's, or the nearest ancestor's), or null.
    Rigidbody* attachedRigidbody() const;
    // Nearest point of the shape to `point` (the point itself when inside). Disabled: the point.
    glm::vec3 ClosestPoint(const glm::vec3& point) const;

    void OnEnabled() override;
    void OnDisabled() override;

protected:
    friend struct physics_detail::Registration;
    friend struct physics_detail::ColliderState;
    // Shapes read their size from here; a subclass calls this when its size fields change.
    void ShapeChanged();

    bool isTrigger_ = false;
    glm::vec3 center_{0.f};
    float friction_ = 0.6f;
    float bounciness_ = 0.f;

private:
    friend class CharacterController;
    friend class Rigidbody;
    std::unique_ptr<physics_detail::ColliderState> state_;
};

class BoxCollider : public Collider {
    MIMICRY_COMPONENT(BoxCollider)
public:
    const glm::vec3& size() const { return size_; }  // local size, default 1×1×1
    void SetSize(const glm::vec3& size);

private:
    friend struct physics_detail::Registration;
    friend struct physics_detail::ColliderState;
    glm::vec3 size_{1.f};
};

class SphereCollider : public Collider {
    MIMICRY_COMPONENT(SphereCollider)
public:
    float radius() const { return radius_; }  // default 0.5; scaled by the largest axis of the scale
    void SetRadius(float radius);

private:
    friend struct physics_detail::Registration;
    friend struct physics_detail::ColliderState;
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
    MIMICRY_COMPONENT(CapsuleCollider)
public:
    float radius() const { return radius_; }   // default 0.5
    float height() const { return height_; }   // end to end, caps included; default 2
    int direction() const { return direction_; }  // axis: 0 x, 1 y (default), 2 z
    void SetRadius(float radius);
    void SetHeight(float height);
    void SetDirection(int axis);

private:
    friend struct physics_detail::Registration;
    friend struct physics_detail::ColliderState;
    float radius_ = 0.5f;
    float height_ = 2.f;
    int direction_ = 1;
};

// A mesh: a primitive by name or a mesh file, convex hull or triangle mesh.
//   "mesh": "box" | "cube" (1 m cube), "sphere" (diameter 1), "cylinder" (diameter 1, height 2),
//           "capsule" (diameter 1, height 2), "cone" (base diameter 1, height 1, base at y=0),
//           "plane" (10×10 m in x-z, facing +y), "quad" (1×1 m in x-y, facing -z),
//           or a content path of a Wavefront OBJ file ("Meshes/Rock.obj": v and f lines only).
// Centred on the object's origin (center() is not used); scaled by the object's scale.
// The triangle mesh itself is used only by a static collider; under a Rigidbody (kinematic or
// not) and as a trigger the mesh's convex hull is used (a non-convex mesh on a body says so once
// in a "WARNING: " line).
class MeshCollider : public Collider {
    MIMICRY_COMPONENT(MeshCollider)
public:
    bool convex() const { return convex_; }
    void SetConvex(bool convex);
    const std::string& mesh() const { return mesh_; }
    // A primitive name or a content path; an unknown mesh is an "ERROR: " line and no shape.
    void SetMesh(std::string mesh);
    // A mesh given directly (triangles as index triples into `vertices`, object space).
    void SetMesh(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices);

private:
    friend struct physics_detail::Registration;
    friend struct physics_detail::ColliderState;
    bool convex_ = false;
    std::string mesh_;
    std::shared_ptr<const std::vector<glm::vec3>> customVertices_;
    std::shared_ptr<const std::vector<std::uint32_t>> customIndices_;
};

// ---- bodies --------------------------------------------------------------------------------

enum class ForceMode {
    Force,           // N, spread over one fixed step
    Acceleration,    // m/s², spread over one fixed step, mass ignored
    Impulse,         // N·s, at once
    VelocityChange,  // m/s, at once, mass ignored
};

// Locks of a body's motion (world axes); combine with |.
enum RigidbodyConstraints : int {
    RigidbodyConstraintsNone = 0,
    FreezePositionX = 1 << 1,
    FreezePositionY = 1 << 2,
    FreezePositionZ = 1 << 3,
    FreezeRotationX = 1 << 4,
    FreezeRotationY = 1 << 5,
    FreezeRotationZ = 1 << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};

// A rigid body on its object. Its shape is every collider on the object and on descendants
// that have no Rigidbody of their own nearer. Non-kinematic: the physics moves the object (a
// game move of its transform teleports the body, velocity kept). Kinematic: follows its
// transform and pushes others. The centre of mass is the volume-weighted centre of its colliders.
// All setters act at once and may be called at any time, in or out of the fixed step; forces
// before the body joined the scene (object inactive) are dropped.
class Rigidbody : public Component {
    MIMICRY_COMPONENT(Rigidbody)
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return mass_; }  // kg, default 1
    void SetMass(float mass);
    float drag() const { return drag_; }  // linear damping per second, default 0
    void SetDrag(float drag);
    float angularDrag() const { return angularDrag_; }  // default 0.05
    void SetAngularDrag(float drag);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool use);
    bool isKinematic() const { return isKinematic_; }
    // Switching to kinematic stops the body; switching back starts it at rest where it is.
    void SetKinematic(bool kinematic);
    int constraints() const { return constraints_; }
    void SetConstraints(int constraints);
    // Non-kinematic bodies only: between fixed steps the transform shows the pose blended from
    // the last two steps (up to one step behind), so a body the camera follows moves smoothly
    // at any frame rate. Off by default: the transform then changes only at fixed steps.
    bool interpolate() const { return interpolate_; }
    void SetInterpolate(bool interpolate) { interpolate_ = interpolate; }
    bool freezeRotation() const { return (constraints_ & FreezeRotation) == FreezeRotation; }
    void SetFreezeRotation(bool freeze);  // sets or clears the three rotation locks

    glm::vec3 velocity() const;
    void SetVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;  // radians per second, world axes
    void SetAngularVelocity(const glm::vec3& w);
    glm::vec3 position() const { return transform().position(); }
    glm::quat rotation() const { return transform().rotation(); }
    glm::vec3 worldCenterOfMass() const;

    // Forces act on the centre of mass; ignored on a kinematic or inactive body.
    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    // Force at a world point: also turns the body about its centre of mass.
    void AddForceAtPosition(const glm::vec3& force, const glm::vec3& position, ForceMode mode = ForceMode::Force);
    // Torque in N·m (Impulse: N·m·s; the *Change/Acceleration modes ignore inertia).
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    // Kinematic bodies: moves to the pose by the next step, pushing what is in the way.
    void MovePosition(const glm::vec3& position);
    void MoveRotation(const glm::quat& rotation);
    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    void OnEnabled() override;
    void OnDisabled() override;

private:
    friend struct physics_detail::Registration;
    friend struct physics_detail::BodyState;
    friend class Collider;
    float mass_ = 1.f;
    float drag_ = 0.f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    bool freezeRotation_ = false;  // file field "freezeRotation"; merged into constraints_
    bool interpolate_ = false;
    int constraints_ = RigidbodyConstraintsNone;
    std::unique_ptr<physics_detail::BodyState> state_;
};

// ---- character controller ------------------------------------------------------------------

// Which sides touched something during the last Move; combine with &.
enum CollisionFlags : int {
    CollisionFlagsNone = 0,
    CollidedSides = 1,
    CollidedAbove = 2,
    CollidedBelow = 4,
};

// One contact of a CharacterController's Move.
struct ControllerColliderHit {
    CharacterController* controller = nullptr;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    GameObject* gameObject = nullptr;  // the collider's own object
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};          // of the surface, pointing toward the capsule
    glm::vec3 moveDirection{0.f};   // direction of the part of the move that hit
    float moveLength = 0.f;         // length of that part
};

// Components on a CharacterController's object that derive from this receive every contact of
// every Move (after the move finished, in contact order).
class ControllerHitReceiver {
public:
    virtual ~ControllerHitReceiver() = default;
    virtual void OnControllerColliderHit(const ControllerColliderHit& hit) = 0;
};

// An upright capsule moved by game code with collision: slides along walls, climbs steps up to
// stepOffset, walks slopes up to slopeLimit. It is a collider too (raycasts and triggers see
// it; bodies bounce off it; it never pushes bodies by itself). It ignores colliders on its own
// object and descendants, triggers, and layers the matrix says its layer ignores.
class CharacterController : public Collider {
    MIMICRY_COMPONENT(CharacterController)
public:
    CharacterController();
    ~CharacterController() override;

    float height() const { return height_; }  // end to end, default 2
    float radius() const { return radius_; }  // default 0.5
    float stepOffset() const { return stepOffset_; }  // default 0.3
    float slopeLimit() const { return slopeLimit_; }  // degrees, default 45
    float skinWidth() const { return skinWidth_; }    // kept between capsule and surfaces, default 0.08
    float minMoveDistance() const { return minMoveDistance_; }  // default 0.001
    void SetHeight(float height);
    void SetRadius(float radius);
    void SetStepOffset(float offset);
    void SetSlopeLimit(float degrees);
    void SetSkinWidth(float width);
    void SetMinMoveDistance(float distance);

    // Moves the capsule from the object's current position by `delta` (world), with collision,
    // and sets the object's position to where it ended. Hits go to ControllerHitReceiver
    // components and to OnControllerColliderHit. Does nothing (returns None) while disabled.
    // A move shorter than minMoveDistance is skipped (grounded state kept).
    int Move(const glm::vec3& delta);
    // Walks at `speed` (m/s; y ignored) for this frame's deltaTime, with gravity of its own.
    int SimpleMove(const glm::vec3& speed);

    // Below flag of the last Move.
    bool isGrounded() const { return (collisionFlags_ & CollidedBelow) != 0; }
    int collisionFlags() const { return collisionFlags_; }
    // Displacement of the last Move divided by the frame time.
    glm::vec3 velocity() const { return velocity_; }

    Event<const ControllerColliderHit&> OnControllerColliderHit;

private:
    friend struct physics_detail::Registration;
    friend struct physics_detail::ColliderState;
    float height_ = 2.f;
    float radius_ = 0.5f;
    float stepOffset_ = 0.3f;
    float slopeLimit_ = 45.f;
    float skinWidth_ = 0.08f;
    float minMoveDistance_ = 0.001f;
    int collisionFlags_ = CollisionFlagsNone;
    glm::vec3 velocity_{0.f};
    float simpleMoveFall_ = 0.f;
};

// ---- queries and settings ------------------------------------------------------------------

// Queries see the scene as of the last sync (see the top). Directions need not be normalised;
// a zero direction finds nothing. maxDistance < 0 counts as 0. Results of the *All queries are
// sorted by distance (ties by creation order), one hit per collider.
namespace Physics {

// "Default" and every other layer except "Ignore Raycast".
LayerMask DefaultRaycastLayers(const World& world);

// The nearest hit of the ray within maxDistance. Colliders the ray starts inside are not hit.
bool Raycast(World& world, const Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask,
             QueryTriggers triggers = QueryTriggers::Ignore);
bool Raycast(World& world, const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
             float maxDistance, LayerMask mask, QueryTriggers triggers = QueryTriggers::Ignore);
std::vector<RaycastHit> RaycastAll(World& world, const Ray& ray, float maxDistance, LayerMask mask,
                                   QueryTriggers triggers = QueryTriggers::Ignore);

// An unrotated box of `halfExtents` swept from `center` along `direction` for maxDistance.
// BoxCast: the nearest hit, ignoring colliders the box overlaps at the start.
bool BoxCast(World& world, const glm::vec3& center, const glm::vec3& halfExtents, const glm::vec3& direction,
             RaycastHit& hit, float maxDistance, LayerMask mask, QueryTriggers triggers = QueryTriggers::Ignore);
// BoxCastAll: every collider touched on the way, start overlaps included at distance 0.
std::vector<RaycastHit> BoxCastAll(World& world, const glm::vec3& center, const glm::vec3& halfExtents,
                                   const glm::vec3& direction, float maxDistance, LayerMask mask,
                                   QueryTriggers triggers = QueryTriggers::Ignore);
// The same with a sphere.
bool SphereCast(World& world, const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit& hit,
                float maxDistance, LayerMask mask, QueryTriggers triggers = QueryTriggers::Ignore);
std::vector<RaycastHit> SphereCastAll(World& world, const glm::vec3& origin, float radius,
                                      const glm::vec3& direction, float maxDistance, LayerMask mask,
                                      QueryTriggers triggers = QueryTriggers::Ignore);

// Colliders whose shape touches the sphere or the unrotated box, in creation order.
std::vector<Collider*> OverlapSphere(World& world, const glm::vec3& center, float radius, LayerMask mask,
                                     QueryTriggers triggers = QueryTriggers::Ignore);
std::vector<Collider*> OverlapBox(World& world, const glm::vec3& center, const glm::vec3& halfExtents,
                                  LayerMask mask, QueryTriggers triggers = QueryTriggers::Ignore);
bool CheckSphere(World& world, const glm::vec3& center, float radius, LayerMask mask,
                 QueryTriggers triggers = QueryTriggers::Ignore);

// Copies every moved transform to the scene now (see the top for when it happens by itself).
void SyncTransforms(World& world);

// Gravity of the world's scene, default (0, -9.81, 0).
glm::vec3 gravity(const World& world);
void SetGravity(World& world, const glm::vec3& gravity);

// The layer matrix (from content at first use; changes here are for this world only).
void IgnoreLayerCollision(World& world, int layerA, int layerB, bool ignore = true);
bool GetIgnoreLayerCollision(const World& world, int layerA, int layerB);

}  // namespace Physics

}  // namespace mimicry
