// The Bullet scene of one World, and the per-component state behind platform/physics.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "platform/physics.h"

namespace mimicry {

class PhysicsWorld;

namespace physics_detail {

inline btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline glm::vec3 ToGlm(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
inline btQuaternion ToBt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat ToGlm(const btQuaternion& q) { return {float(q.w()), float(q.x()), float(q.y()), float(q.z())}; }
inline btTransform ToBt(const glm::vec3& p, const glm::quat& q) { return btTransform(ToBt(q), ToBt(p)); }

// Triangles of a mesh in object space, shared by every collider that uses it.
struct MeshData {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;  // triples
};

// What a Bullet collision object's user pointer points at.
struct SceneEntry {
    enum class Kind { Collider, Body };
    Kind kind;
    std::uint32_t layerBits = 0;     // layers of the collider(s) it carries
    std::uint32_t collidesWith = 0;  // layers those collide with, from the matrix
    explicit SceneEntry(Kind k) : kind(k) {}
};

struct ColliderState : SceneEntry {
    enum class Role { None, Static, Trigger, Controller, BodyChild };

    explicit ColliderState(Collider& c) : SceneEntry(Kind::Collider), collider(c) {}
    ~ColliderState();

    Collider& collider;
    std::uint64_t serial = 0;      // order of first enable: every list and event is in this order
    PhysicsWorld* scene = nullptr;  // set while in the scene
    Role role = Role::None;
    BodyState* body = nullptr;     // the body it belongs to (children and triggers under a body)
    int childIndex = -1;           // in the body's compound

    std::unique_ptr<btCollisionShape> shape;  // sized to the world scale
    std::shared_ptr<const MeshData> mesh;     // keeps a triangle mesh's data alive
    std::vector<btScalar> meshVertices;       // scaled copy the triangle interface points at
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
    std::unique_ptr<btCollisionObject> object;  // standalone roles

    bool shapeDirty = true;
    std::uint64_t seenVersion = 0;
    std::uint64_t chainHash = 0;  // of the parent chain: a change means re-parented
    glm::vec3 builtScale{0.f};
    int seenLayer = -1;
    btTransform localInBody = btTransform::getIdentity();  // BodyChild: pose relative to the body object
    float volume = 0.f;
    bool warnedHull = false;
    bool underController = false;  // on a CharacterController's object or below it

    static ColliderState* Of(const Collider& c) { return c.state_.get(); }
    bool inScene() const { return scene != nullptr; }
    GameObject& gameObject() const { return collider.gameObject(); }
    Rigidbody* attached() const;
    // The struck object of queries: the body's object, or the collider's own.
    GameObject* struckObject() const;
    // World pose of the shape (object pose with the collider's centre offset).
    btTransform WorldPose() const;
    // Pose relative to its body's object, from the local values in between: the same bits as
    // long as nothing between them changed, so a moving body never looks re-shaped.
    btTransform PoseInBody() const;
    // Builds `shape` for the current scale; false when there is no usable shape.
    bool BuildShape(bool forBody, bool asTrigger);
};

struct BodyState : SceneEntry {
    explicit BodyState(Rigidbody& b) : SceneEntry(Kind::Body), body(b) {}
    ~BodyState();

    Rigidbody& body;
    std::uint64_t serial = 0;
    PhysicsWorld* scene = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::unique_ptr<btRigidBody> rb;
    std::vector<ColliderState*> children;  // compound children, in the compound's order
    btVector3 centerOfMass{0, 0, 0};       // in the body object's frame (no scale)
    std::uint64_t seenVersion = 0;
    bool inWorld = false;
    bool wroteBack = false;  // during WriteBack: moved by this step
    // Object poses after the last two steps, for interpolation.
    btTransform previousPose = btTransform::getIdentity();
    btTransform currentPose = btTransform::getIdentity();
    bool showingBlend = false;     // the transform holds a blended pose, not the step's
    bool wroteBackBefore = false;  // the last step moved it too
    // Velocities before the step, for collision-start relative velocity.
    btVector3 preVelocity{0, 0, 0};
    btVector3 preAngular{0, 0, 0};

    static BodyState* Of(const Rigidbody& b) { return b.state_.get(); }
    bool inScene() const { return scene != nullptr; }
    bool dynamic() const { return !body.isKinematic(); }
    btTransform ObjectPose() const;  // the object's world pose (no scale)
};

// Field tables of the components (friends of the component classes).
struct Registration;

// Visits broadphase entries along a ray (or a box swept along it), nearest boxes first.
struct BroadphaseVisitor {
    btScalar lambdaMax = 0;  // distance along the normalised direction still worth visiting
    virtual ~BroadphaseVisitor() = default;
    virtual void Visit(btCollisionObject& object) = 0;
};

// A few hits per query: a flat list keyed by collider beats a tree.
template <class Hit>
struct HitList {
    std::vector<std::pair<ColliderState*, Hit>> items;
    Hit* Find(ColliderState* c) {
        for (auto& [k, v] : items) {
            if (k == c) return &v;
        }
        return nullptr;
    }
    // Keeps the hit when it is the collider's first or nearer than the one kept.
    void Keep(ColliderState* c, const Hit& hit) {
        if (Hit* old = Find(c)) {
            if (hit.fraction < old->fraction) *old = hit;
        } else {
            items.push_back({c, hit});
        }
    }
};

// One collider touched by a swept convex shape.
struct SweepHit {
    btScalar fraction = 1;  // of the sweep's length
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 0, 0};  // of the surface, toward the swept shape
};

// Whether two convex shapes touch (touching counts): closed form for spheres, capsules and
// boxes, GJK for the rest.
bool ConvexTouch(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb);
// The same question asked of GJK alone.
bool GjkTouch(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb);

}  // namespace physics_detail

// The physics scene of one World: World::Subsystem<PhysicsWorld>().
class PhysicsWorld {
public:
    using ColliderState = physics_detail::ColliderState;
    using BodyState = physics_detail::BodyState;

    explicit PhysicsWorld(World& world);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    World& world() const { return world_; }
    btDiscreteDynamicsWorld& dynamics() { return *dynamics_; }

    void AddCollider(ColliderState& c);
    void RemoveCollider(ColliderState& c);
    void AddBody(BodyState& b);
    void RemoveBody(BodyState& b);
    // A body's settings changed (kinematic, mass, gravity, constraints): re-add with them.
    void RefreshBody(BodyState& b);
    // A collider's size, trigger flag or material changed.
    void ColliderChanged(ColliderState& c);

    // Transforms to the scene.
    void Sync();
    // One fixed step: sync, step, write back, collision and trigger calls.
    void FixedStep(float dt);

    glm::vec3 gravity() const { return physics_detail::ToGlm(dynamics_->getGravity()); }
    void SetGravity(const glm::vec3& g);
    bool Ignores(int layerA, int layerB) const;
    void SetIgnore(int layerA, int layerB, bool ignore);
    std::uint32_t CollidesWith(std::uint32_t layerBits) const;

    // Resolves a Bullet collision object (and child index for compounds) to our collider.
    ColliderState* Resolve(const btCollisionObject* object, int childIndex) const;
    const std::vector<ColliderState*>& colliders() const { return colliders_; }
    std::shared_ptr<const physics_detail::MeshData> Mesh(const std::string& name);

    // Walks the broadphase from `from` to `to`; entries' boxes are grown by the swept shape's
    // local box (aabbMin, aabbMax; zero for a ray). The visitor may shorten lambdaMax as it goes.
    void Walk(const btVector3& from, const btVector3& to, const btVector3& aabbMin, const btVector3& aabbMax,
              physics_detail::BroadphaseVisitor& visitor) const;
    // Appends to `out` every broadphase entry whose box meets mn..mx (touching counts), as
    // Bullet's aabbTest finds them, without its allocation and calls per entry.
    void BoxQuery(const btVector3& mn, const btVector3& mx, std::vector<btCollisionObject*>& out) const;
    // Sweeps an unrotated convex shape from `from` to `to`: the first hit of every collider that
    // `accept` takes (or only the nearest one). Hits on surfaces the shape moves away from or
    // along are left out when `ignoreReceding`.
    using SweepAccept = std::function<bool(const ColliderState&)>;
    physics_detail::HitList<physics_detail::SweepHit> SweepShape(const btConvexShape& shape, const btVector3& from,
                                                                  const btVector3& to, const SweepAccept& accept,
                                                                  bool nearestOnly, bool ignoreReceding) const;
    // The same for every hit (none dropped for being farther than another), among `near`: a
    // superset of the objects whose bounds the swept shape meets, found by the caller.
    physics_detail::HitList<physics_detail::SweepHit> SweepShapeAmong(const btConvexShape& shape, const btVector3& from,
                                                                       const btVector3& to, const SweepAccept& accept,
                                                                       const std::vector<btCollisionObject*>& near) const;
    // The push that moves the convex `shape` at `pose` out of the collider it goes deepest into
    // (deeper than `tolerance`), among those `accept` takes; zero when there is none.
    btVector3 PushOut(const btConvexShape& shape, const btTransform& pose, const SweepAccept& accept,
                      btScalar tolerance) const;
    // Adds to `out` the colliders of `object` that the convex `shape` at `pose` really touches
    // (shapes, not bounds; touching counts). Cheap: no penetration depth is computed.
    void TouchedBy(const btConvexShape& shape, const btTransform& pose, const btCollisionObject& object,
                   std::vector<ColliderState*>& out) const;

    std::uint64_t NextSerial() { return ++serial_; }

private:
    struct TriggerPair {
        ColliderState* a;
        ColliderState* b;
    };
    using PairKey = std::pair<std::uint64_t, std::uint64_t>;
    static PairKey KeyOf(const ColliderState& a, const ColliderState& b);

    void AttachCollider(ColliderState& c);
    void DetachCollider(ColliderState& c);
    void RebuildBody(BodyState& b);
    void RefitKinematicBody(BodyState& b);
    void AddObject(btCollisionObject& object, ColliderState& c);
    void ReaddBody(BodyState& b);
    Rigidbody* FindBodyFor(const Collider& c) const;
    static bool UnderController(const Collider& c);
    void RefreshUnderController(const Collider& controller);
    void SyncColliders();
    void SyncBodies();
    enum class TriggerCall { Enter, Stay, Exit };
    void SendTrigger(TriggerCall call, ColliderState& self, ColliderState& other);
    void SendCollision(ColliderState& self, const Collision& collision);
    void WriteBack();
    void Interpolate();
    void CollisionEvents();
    void TriggerEvents();
    void PairTrigger(ColliderState& trigger, btCollisionObject& object);
    bool Paired(const PairKey& key) const;
    void UpdateEntryLayers(ColliderState& c);
    void UpdateBodyLayers(BodyState& b);
    void ReadMatrix();

    World& world_;
    World::HookId physicsHook_ = 0;
    World::HookId inputHook_ = 0;
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btOverlapFilterCallback> filter_;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics_;

    std::vector<ColliderState*> colliders_;  // in the scene, by serial
    std::vector<BodyState*> bodies_;         // in the scene, by serial
    std::uint32_t ignore_[32] = {};          // bit b of ignore_[a]: layers a and b do not collide
    std::uint64_t serial_ = 0;
    using KeyedPair = std::pair<PairKey, TriggerPair>;
    std::vector<KeyedPair> triggerPairs_;  // sorted by key: touching after the last step
    // Scratch of the trigger pass, kept between steps so a step allocates nothing.
    std::vector<KeyedPair> nowPairs_;
    struct MovingBox {
        btVector3 mn, mx;  // the broadphase box
        std::uint32_t layers;
        btCollisionObject* object;
    };
    std::vector<MovingBox> movingObjects_;  // side by side: every still trigger scans them
    std::vector<btCollisionObject*> foundObjects_;
    std::vector<ColliderState*> candidates_, touching_;
    std::vector<TriggerPair> exits_, enters_, stays_;
    std::vector<PairKey> contactPairs_;  // sorted: collider pairs touching after the last step
    std::map<std::string, std::shared_ptr<const physics_detail::MeshData>, std::less<>> meshes_;
};

}  // namespace mimicry
