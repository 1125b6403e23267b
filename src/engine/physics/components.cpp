// Colliders and bodies as components: their settings, and their joining and leaving the scene.
#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "engine/physics/physics_world.h"

namespace mimicry {

using namespace physics_detail;

// ---- Bounds ---------------------------------------------------------------------------------

bool Bounds::Contains(const glm::vec3& p) const {
    // The test is per axis and includes the faces: with centre 0 and extents 1, a point at x = 1
    // is inside and one at 1.01 is not.
    return glm::all(glm::lessThanEqual(glm::abs(p - center), extents));
}

// Two boxes meet when, on all three axes, their centres are no further apart than the sum of their
// half sizes. Touching faces count: centres 3 apart with extents 1 and 2 still intersect.
bool Bounds::Intersects(const Bounds& o) const {
    return glm::all(glm::lessThanEqual(glm::abs(center - o.center), extents + o.extents));
}

// The old corners are both read before center and extents change, since the second read would
// otherwise see a half-updated box. On an axis running from -1 to 1, adding 3 gives lo -1 and hi
// 3, so center 1 and extents 2.
void Bounds::Encapsulate(const glm::vec3& p) {
    const glm::vec3 lo = glm::min(min(), p);
    const glm::vec3 hi = glm::max(max(), p);
    center = (lo + hi) * 0.5f;
    extents = (hi - lo) * 0.5f;
}

void Bounds::Encapsulate(const Bounds& o) {
    Encapsulate(o.min());
    Encapsulate(o.max());
}

// ---- Collider -------------------------------------------------------------------------------

Collider::Collider() : state_(std::make_unique<ColliderState>(*this)) {}
Collider::~Collider() = default;

void Collider::OnEnabled() { world().Subsystem<PhysicsWorld>().AddCollider(*state_); }

void Collider::OnDisabled() {
    if (state_->scene != nullptr) state_->scene->RemoveCollider(*state_);
}

// Goes through ColliderChanged, which detaches and attaches the collider again, so a new setting
// can also change its role. Outside a scene the stored value is enough, because AddCollider builds
// from the current settings.
void Collider::ShapeChanged() {
    if (state_->scene != nullptr) state_->scene->ColliderChanged(*state_);
}

// The early return matters for cost: re-attaching a body's collider rebuilds the whole body.
void Collider::SetTrigger(bool trigger) {
    if (isTrigger_ == trigger) return;
    isTrigger_ = trigger;
    ShapeChanged();
}

void Collider::SetCenter(const glm::vec3& center) {
    center_ = center;
    if (state_->scene != nullptr) state_->shapeDirty = true, ShapeChanged();
}

// Friction and bounciness are read when a collider is attached or its body is rebuilt, so even
// these changes take the full ShapeChanged route. Values outside 0 to 1 are pulled in; 1.7 is
// stored as 1.
void Collider::SetFriction(float friction) {
    friction_ = std::clamp(friction, 0.f, 1.f);
    ShapeChanged();
}

void Collider::SetBounciness(float bounciness) {
    bounciness_ = std::clamp(bounciness, 0.f, 1.f);
    ShapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const { return state_->attached(); }

// Gives the world box Bullet computes for the shape. Without a scene or a shape, the result is
// centred on the transform's position and keeps the default extents of Bounds.
Bounds Collider::bounds() const {
    Bounds out;
    out.center = transform().position();
    if (state_->scene == nullptr || !state_->shape) return out;
    btVector3 mn, mx;
    state_->shape->getAabb(state_->WorldPose(), mn, mx);
    out.center = ToGlm((mn + mx) * 0.5f);
    out.extents = ToGlm((mx - mn) * 0.5f);
    return out;
}

// Picks a method by shape: a clamp in local space for boxes, the bounding box for non-convex
// shapes, and Bullet's distance search for the other convex ones. A point inside a box or convex
// shape comes back as itself, as does every point while there is no scene or shape.
glm::vec3 Collider::ClosestPoint(const glm::vec3& point) const {
    if (state_->scene == nullptr || !state_->shape) return point;
    const btTransform pose = state_->WorldPose();
    if (state_->shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        // Exact for boxes (Bullet's own box has rounded corners the size of its margin).
        const btVector3 half = static_cast<const btBoxShape*>(state_->shape.get())->getHalfExtentsWithMargin();
        // In the box's own frame the nearest point is a clamp per axis. With half sizes of 1,
        // local (3, 0.5, 0) becomes (1, 0.5, 0), and the pose then takes it back to world space.
        btVector3 local = pose.invXform(ToBt(point));
        local.setMax(-half);
        local.setMin(half);
        return ToGlm(pose(local));
    }
    // A mesh that is not convex has no single closest feature for the search below, so the answer
    // here is the nearest point of its world bounds, which can lie off the surface. This exit is
    // also what makes the cast to btConvexShape below valid.
    if (!state_->shape->isConvex()) {
        const Bounds b = bounds();
        return glm::clamp(point, b.min(), b.max());
    }
    // The query point is given to the detector as a sphere of zero radius and zero margin; a
    // margin would shorten the measured distance by that amount.
    btSphereShape dot(0);
    dot.setMargin(0);
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector gjk(static_cast<const btConvexShape*>(state_->shape.get()), &dot, &simplex, &epa);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = pose;
    input.m_transformB = btTransform(btQuaternion::getIdentity(), ToBt(point));
    btPointCollector result;
    gjk.getClosestPoints(input, result, nullptr);
    // No result, or a distance of zero or less, means the point touches the shape or lies within
    // it, so it is its own answer.
    if (!result.m_hasResult || result.m_distance <= 0) return point;
    // The point on the dot, moved along the normal by the distance, lies on the shape.
    return ToGlm(result.m_pointInWorld + result.m_normalOnBInWorld * result.m_distance);
}

void BoxCollider::SetSize(const glm::vec3& size) {
    size_ = size;
    ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
    radius_ = radius;
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
    radius_ = radius;
    ShapeChanged();
}
void CapsuleCollider::SetHeight(float height) {
    height_ = height;
    ShapeChanged();
}
// The axis is an index from 0 to 2; out-of-range values go to the nearest end, so 5 is stored as
// 2.
void CapsuleCollider::SetDirection(int axis) {
    direction_ = std::clamp(axis, 0, 2);
    ShapeChanged();
}

void MeshCollider::SetConvex(bool convex) {
    convex_ = convex;
    ShapeChanged();
}
// A mesh comes either from a name or from given arrays. Setting one clears the other, so the two
// sources can't both be set after a call.
void MeshCollider::SetMesh(std::string mesh) {
    mesh_ = std::move(mesh);
    customVertices_.reset();
    customIndices_.reset();
    ShapeChanged();
}
void MeshCollider::SetMesh(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices) {
    mesh_.clear();
    // The indices are checked before the vertices are moved away, since the check needs their
    // count. With 4 vertices, an index of 7 becomes 0.
    for (std::uint32_t& i : indices) {
        if (i >= vertices.size()) i = 0;  // a bad index makes a degenerate triangle, not a crash
    }
    customVertices_ = std::make_shared<const std::vector<glm::vec3>>(std::move(vertices));
    customIndices_ = std::make_shared<const std::vector<std::uint32_t>>(std::move(indices));
    ShapeChanged();
}

// ---- Rigidbody ------------------------------------------------------------------------------

Rigidbody::Rigidbody() : state_(std::make_unique<BodyState>(*this)) {}
Rigidbody::~Rigidbody() = default;

// freezeRotation_ is a registered field of its own, so it can be set without SetConstraints having
// run. It is folded into constraints_ before AddBody, because building the body reads the
// constraints and not this flag.
void Rigidbody::OnEnabled() {
    if (freezeRotation_) constraints_ |= FreezeRotation;
    world().Subsystem<PhysicsWorld>().AddBody(*state_);
}

void Rigidbody::OnDisabled() {
    if (state_->scene != nullptr) state_->scene->RemoveBody(*state_);
}

namespace {
// For settings that the rebuild reads from the component. With no scene there is nothing to do, as
// AddBody builds from the stored values.
void Refresh(BodyState& b) {
    if (b.scene != nullptr) b.scene->RefreshBody(b);
}
// Both tests are needed: the Bullet body is kept after RemoveBody, so a non-null rb alone does not
// mean that it is being simulated.
bool Live(const BodyState& b) { return b.scene != nullptr && b.rb != nullptr; }
}  // namespace

// Bullet treats a mass of 0 as an object that cannot move, so the mass is kept at 0.0001 or more.
void Rigidbody::SetMass(float mass) {
    mass_ = std::max(mass, 1e-4f);
    Refresh(*state_);
}
// Negative drag would turn into negative damping and add speed, hence the floor at 0. RebuildBody
// converts the value: drag 1 gives a damping of 1 - e^-1, about 0.632, which leaves about 0.368 of
// the speed after one second.
void Rigidbody::SetDrag(float drag) {
    drag_ = std::max(drag, 0.f);
    Refresh(*state_);
}
void Rigidbody::SetAngularDrag(float drag) {
    angularDrag_ = std::max(drag, 0.f);
    Refresh(*state_);
}
void Rigidbody::SetUseGravity(bool use) {
    if (useGravity_ == use) return;
    useGravity_ = use;
    Refresh(*state_);
    if (Live(*state_)) state_->rb->activate(true);
}

// Velocities and forces are cleared before the rebuild, which itself keeps the velocity. Otherwise
// a body made dynamic again could set off with motion left from earlier.
void Rigidbody::SetKinematic(bool kinematic) {
    if (isKinematic_ == kinematic) return;
    isKinematic_ = kinematic;
    if (!Live(*state_)) return;
    state_->rb->setLinearVelocity(btVector3(0, 0, 0));
    state_->rb->setAngularVelocity(btVector3(0, 0, 0));
    state_->rb->clearForces();
    // Rebuild takes the pose from the transform, so a body re-parented before this starts there.
    state_->scene->RefreshBody(*state_);
}

void Rigidbody::SetConstraints(int constraints) {
    // Bits outside FreezeAll are dropped. freezeRotation_ becomes true when all the rotation bits
    // are set and false otherwise; if it stayed true after they were cleared, OnEnabled would
    // freeze the rotation again.
    constraints_ = constraints & FreezeAll;
    freezeRotation_ = (constraints_ & FreezeRotation) == FreezeRotation;
    Refresh(*state_);
}

// Changes the rotation bits and leaves the position bits as they are.
void Rigidbody::SetFreezeRotation(bool freeze) {
    SetConstraints(freeze ? (constraints_ | FreezeRotation) : (constraints_ & ~FreezeRotation));
}

glm::vec3 Rigidbody::velocity() const { return Live(*state_) ? ToGlm(state_->rb->getLinearVelocity()) : glm::vec3(0.f); }
glm::vec3 Rigidbody::angularVelocity() const {
    return Live(*state_) ? ToGlm(state_->rb->getAngularVelocity()) : glm::vec3(0.f);
}

// The linear factor is 0 on frozen axes and 1 on the others, so setting (2, 5, 0) with Y frozen
// gives (2, 0, 0). Kinematic bodies ignore the call, since their motion comes from the transform.
void Rigidbody::SetVelocity(const glm::vec3& v) {
    if (!Live(*state_) || isKinematic_) return;
    state_->rb->setLinearVelocity(ToBt(v) * state_->rb->getLinearFactor());
    state_->rb->activate(true);
}

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
    if (!Live(*state_) || isKinematic_) return;
    state_->rb->setAngularVelocity(ToBt(w) * state_->rb->getAngularFactor());
    state_->rb->activate(true);
}

// centerOfMass is an offset in the body's unscaled frame, with scale already part of its length,
// while TransformPoint applies the scale itself. Dividing first avoids scaling twice: at scale 2,
// an offset of 2 becomes 1 and is then stretched back to 2. The floor of 1e-6 prevents a division
// by zero on a flattened axis.
glm::vec3 Rigidbody::worldCenterOfMass() const {
    return transform().TransformPoint(ToGlm(state_->centerOfMass) / glm::max(glm::abs(transform().lossyScale()), glm::vec3(1e-6f)));
}

// Force and Impulse are divided by the mass inside Bullet. Acceleration multiplies by the mass
// first to cancel that: 2 on a body of mass 5 is applied as a force of 10. VelocityChange writes
// the velocity itself and so has to apply the linear factor here.
void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
    if (!Live(*state_) || isKinematic_) return;
    btRigidBody& rb = *state_->rb;
    const btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force: rb.applyCentralForce(f); break;
        case ForceMode::Acceleration: rb.applyCentralForce(f * mass_); break;
        case ForceMode::Impulse: rb.applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: rb.setLinearVelocity(rb.getLinearVelocity() + f * rb.getLinearFactor()); break;
    }
    // A sleeping body is not integrated, so without this the push would have no visible effect.
    rb.activate(true);
}

void Rigidbody::AddForceAtPosition(const glm::vec3& force, const glm::vec3& position, ForceMode mode) {
    if (!Live(*state_) || isKinematic_) return;
    btRigidBody& rb = *state_->rb;
    // The lever arm starts at the centre of mass, not at the object's origin. A force of (0, 10,
    // 0) applied 2 along X from the centre also gives a torque of 20 about Z.
    const btVector3 rel = ToBt(position) - rb.getCenterOfMassPosition();
    btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force: rb.applyForce(f, rel); break;
        case ForceMode::Acceleration: rb.applyForce(f * mass_, rel); break;
        case ForceMode::Impulse: rb.applyImpulse(f, rel); break;
        // The mass cancels for the linear part, but the spin that results still depends on the
        // body's inertia.
        case ForceMode::VelocityChange: rb.applyImpulse(f * mass_, rel); break;
    }
    rb.activate(true);
}

void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
    if (!Live(*state_) || isKinematic_) return;
    btRigidBody& rb = *state_->rb;
    const btVector3 t = ToBt(torque);
    switch (mode) {
        case ForceMode::Force: rb.applyTorque(t); break;
        case ForceMode::Impulse: rb.applyTorqueImpulse(t); break;
        case ForceMode::Acceleration: {
            // Angular acceleration whatever the inertia: as a velocity change spread over a step.
            const float dt = world().time().fixedDeltaTime;
            // With a torque of 10 and a step of 0.02 s, this adds 0.2 radians per second, less on
            // axes where rotation is frozen.
            rb.setAngularVelocity(rb.getAngularVelocity() + t * dt * rb.getAngularFactor());
            break;
        }
        case ForceMode::VelocityChange: rb.setAngularVelocity(rb.getAngularVelocity() + t * rb.getAngularFactor()); break;
    }
    rb.activate(true);
}

// Moves the transform, and the next Sync carries that to Bullet: a kinematic body gets a pushing
// velocity from the change, while a dynamic one is teleported.
void Rigidbody::MovePosition(const glm::vec3& position) { transform().SetPosition(position); }
void Rigidbody::MoveRotation(const glm::quat& rotation) { transform().SetRotation(rotation); }

bool Rigidbody::IsSleeping() const {
    if (!Live(*state_) || isKinematic_) return false;
    return state_->rb->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
    if (Live(*state_) && !isKinematic_) state_->rb->activate(true);
}

// The velocities are cleared so that the body does not resume its old motion on waking. A later
// rebuild, such as a change of mass, makes a sleeping dynamic body active again.
void Rigidbody::Sleep() {
    if (!Live(*state_) || isKinematic_) return;
    state_->rb->setLinearVelocity(btVector3(0, 0, 0));
    state_->rb->setAngularVelocity(btVector3(0, 0, 0));
    state_->rb->setActivationState(ISLAND_SLEEPING);
}

// ---- registration ---------------------------------------------------------------------------

namespace physics_detail {

// Lists of field names for the component registrars below. The fields are bound to the data
// members themselves and not to the setters, so the limits applied in the setters are not part of
// the binding.
struct Registration {
    static std::vector<FieldDescriptor> Common() {
        return {Field("center", &Collider::center_), Field("isTrigger", &Collider::isTrigger_),
                Field("friction", &Collider::friction_), Field("bounciness", &Collider::bounciness_)};
    }
    template <class T>
    static std::vector<FieldDescriptor> With(std::vector<FieldDescriptor> own) {
        // The type's own fields come first and the shared collider fields follow.
        for (auto& f : Common()) own.push_back(std::move(f));
        return own;
    }
    static std::vector<FieldDescriptor> Box() { return With<BoxCollider>({Field("size", &BoxCollider::size_)}); }
    static std::vector<FieldDescriptor> Sphere() { return With<SphereCollider>({Field("radius", &SphereCollider::radius_)}); }
    static std::vector<FieldDescriptor> Capsule() {
        return With<CapsuleCollider>({Field("radius", &CapsuleCollider::radius_), Field("height", &CapsuleCollider::height_),
                                      Field("direction", &CapsuleCollider::direction_)});
    }
    static std::vector<FieldDescriptor> Mesh() {
        return {Field("convex", &MeshCollider::convex_), Field("mesh", &MeshCollider::mesh_),
                Field("isTrigger", &Collider::isTrigger_), Field("friction", &Collider::friction_),
                Field("bounciness", &Collider::bounciness_)};
    }
    static std::vector<FieldDescriptor> Body() {
        return {Field("mass", &Rigidbody::mass_),           Field("drag", &Rigidbody::drag_),
                Field("angularDrag", &Rigidbody::angularDrag_), Field("useGravity", &Rigidbody::useGravity_),
                Field("isKinematic", &Rigidbody::isKinematic_), Field("freezeRotation", &Rigidbody::freezeRotation_),
                Field("constraints", &Rigidbody::constraints_), Field("interpolate", &Rigidbody::interpolate_)};
    }
    // There is no isTrigger here, and AttachCollider gives a controller its role before it looks
    // at that flag.
    static std::vector<FieldDescriptor> Controller() {
        return {Field("height", &CharacterController::height_),
                Field("radius", &CharacterController::radius_),
                Field("center", &Collider::center_),
                Field("stepOffset", &CharacterController::stepOffset_),
                Field("slopeLimit", &CharacterController::slopeLimit_),
                Field("skinWidth", &CharacterController::skinWidth_),
                Field("minMoveDistance", &CharacterController::minMoveDistance_)};
    }
};

}  // namespace physics_detail

namespace {
// These objects register their types while being constructed during static initialisation. The
// field lists come from functions, so they do not depend on another static object having been set
// up first.
const ComponentRegistrar<BoxCollider> kBox("BoxCollider", Registration::Box());
const ComponentRegistrar<SphereCollider> kSphere("SphereCollider", Registration::Sphere());
const ComponentRegistrar<CapsuleCollider> kCapsule("CapsuleCollider", Registration::Capsule());
const ComponentRegistrar<MeshCollider> kMesh("MeshCollider", Registration::Mesh());
const ComponentRegistrar<Rigidbody> kBody("Rigidbody", Registration::Body());
const ComponentRegistrar<CharacterController> kController("CharacterController", Registration::Controller());
}  // namespace

// ---- settings -------------------------------------------------------------------------------

namespace Physics {

// A negative index means that the layer name is unknown, and then the mask stays full. The range
// check also keeps the shift within 32 bits. If the layer were number 2, the bit of value 4 would
// be cleared.
LayerMask DefaultRaycastLayers(const World& world) {
    LayerMask mask = LayerMask::All();
    const int ignore = world.NameToLayer("Ignore Raycast");
    if (ignore >= 0 && ignore < 32) mask.bits &= ~(1u << ignore);
    return mask;
}

// Carries transform changes to Bullet at once, so that queries made before the next step see the
// moved colliders.
void SyncTransforms(World& world) { world.Subsystem<PhysicsWorld>().Sync(); }

glm::vec3 gravity(const World& world) {
    const PhysicsWorld* scene = world.TryGetSubsystem<PhysicsWorld>();
    // Reading the gravity does not need the subsystem to exist; the fallback is the value its
    // constructor sets.
    return scene != nullptr ? scene->gravity() : glm::vec3(0, -9.81f, 0);
}

void SetGravity(World& world, const glm::vec3& g) { world.Subsystem<PhysicsWorld>().SetGravity(g); }

void IgnoreLayerCollision(World& world, int a, int b, bool ignore) {
    world.Subsystem<PhysicsWorld>().SetIgnore(a, b, ignore);
}

bool GetIgnoreLayerCollision(const World& world, int a, int b) {
    const PhysicsWorld* scene = world.TryGetSubsystem<PhysicsWorld>();
    if (scene != nullptr) return scene->Ignores(a, b);
    // Not made yet: the content's matrix is what it will read.
    return const_cast<World&>(world).Subsystem<PhysicsWorld>().Ignores(a, b);
}

}  // namespace Physics

}  // namespace mimicry
