/*
 * Runs Bullet behind the game's transforms. Each fixed step sends changed transforms to Bullet,
 * simulates, writes moved bodies back, then reports new contacts and trigger changes. Between
 * steps the Input phase blends body poses for display. Colliders become standalone objects or
 * children of a body's compound, and most changes are made by detaching and attaching again. The
 * seenVersion numbers tell the game's moves from the world's own writes, so code that writes a
 * transform here must record its new version. Callbacks can remove colliders, so pair lists are
 * updated before they run.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <LinearMath/btAabbUtil2.h>
#include <nlohmann/json.hpp>

namespace mimicry {

using namespace physics_detail;

namespace {

// User pointers are stored after a cast to SceneEntry, and reading them back as the same type is
// what makes the later casts to ColliderState or BodyState right. Temporary probe objects have no
// pointer set and give null.
SceneEntry* EntryOf(const btCollisionObject* o) {
    return o != nullptr ? static_cast<SceneEntry*>(o->getUserPointer()) : nullptr;
}

// Which pairs the broadphase keeps: never triggers (their own pass handles them), never two
// objects that cannot move, and only layers the matrix lets collide.
class LayerFilter : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
        SceneEntry* e0 = EntryOf(o0);
        SceneEntry* e1 = EntryOf(o1);
        if (e0 == nullptr || e1 == nullptr) return false;
        // Trigger objects carry the no-contact-response flag, which is how they are recognised
        // here.
        if (!o0->hasContactResponse() || !o1->hasContactResponse()) return false;
        if (o0->isStaticOrKinematicObject() && o1->isStaticOrKinematicObject()) return false;
        // One direction is enough because the layer matrix is kept symmetric. For a body the bits
        // are unions over its colliders, so the pair is kept if at least one combination of their
        // layers may collide.
        return (e0->collidesWith & e1->layerBits) != 0;
    }
};

// Mixes the addresses of a transform and all its ancestors. The result stays the same while
// objects move and is meant to differ after a change of parent at any level, which lets
// SyncColliders skip the search for a body on plain movement.
std::uint64_t ChainHash(const Transform& t) {
    std::uint64_t h = 1469598103934665603ull;
    for (const Transform* p = &t; p != nullptr; p = p->parent()) {
        h ^= reinterpret_cast<std::uintptr_t>(p);
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

// ---- states ---------------------------------------------------------------------------------

namespace physics_detail {

// Does nothing after a normal OnDisabled or once the world has been destroyed, since both leave
// scene null.
ColliderState::~ColliderState() {
    if (scene != nullptr) scene->RemoveCollider(*this);
}

Rigidbody* ColliderState::attached() const { return body != nullptr ? &body->body : nullptr; }

// The object reported as hit: the one that holds the body if there is a body, otherwise the
// collider's own.
GameObject* ColliderState::struckObject() const {
    return body != nullptr ? &body->body.gameObject() : &collider.gameObject();
}

BodyState::~BodyState() {
    if (scene != nullptr) scene->RemoveBody(*this);
}

// Leaves scale out, as a Bullet transform should hold just a rotation and a translation. This is
// the pose of the object's origin; callers add the centre of mass offset to get the pose Bullet
// uses.
btTransform BodyState::ObjectPose() const {
    const Transform& t = body.transform();
    return ToBt(t.position(), t.rotation());
}

}  // namespace physics_detail

// ---- the scene ------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(World& world) : world_(world) {
    // The dynamics world keeps raw pointers to the four objects made before it, so it is created
    // last, and the destructor releases it first.
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamics_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                          config_.get());
    dynamics_->setGravity(btVector3(0, -9.81f, 0));
    filter_ = std::make_unique<LayerFilter>();
    dynamics_->getPairCache()->setOverlapFilterCallback(filter_.get());
    // Static colliders are many and still; we update the bounds of what moves ourselves.
    dynamics_->setForceUpdateAllAabbs(false);
    // The layer matrix is read before colliders can be added, because they work out their layer
    // masks from it when they are attached.
    ReadMatrix();
    physicsHook_ = world_.AddPhaseHook(FramePhase::Physics, [this] { FixedStep(world_.time().fixedDeltaTime); });
    inputHook_ = world_.AddPhaseHook(FramePhase::Input, [this] {
        Sync();
        Interpolate();
    });
}

// The hooks capture this world, so they go first. Clearing the scene pointers then lets components
// that outlive the world be destroyed without calling into it.
PhysicsWorld::~PhysicsWorld() {
    world_.RemovePhaseHook(physicsHook_);
    world_.RemovePhaseHook(inputHook_);
    // Normally empty by now (objects go before subsystems); Bullet needs every body out first.
    for (ColliderState* c : std::vector<ColliderState*>(colliders_)) {
        if (c->object) dynamics_->removeCollisionObject(c->object.get());
        c->object.reset();
        c->role = ColliderState::Role::None;
        c->body = nullptr;
        c->scene = nullptr;
    }
    for (BodyState* b : std::vector<BodyState*>(bodies_)) {
        if (b->inWorld) dynamics_->removeRigidBody(b->rb.get());
        b->inWorld = false;
        b->children.clear();
        b->scene = nullptr;
    }
    colliders_.clear();
    bodies_.clear();
    // Released by hand so that it goes before the solver, broadphase and dispatcher it points to,
    // whatever the order of the members.
    dynamics_.reset();
}

// Fills ignore_ from the "collisionMatrix" part of the "layers" content. If a level is absent or
// has the wrong type, no pairs are added; a bad entry inside the list is logged and skipped, and
// the rest still count.
void PhysicsWorld::ReadMatrix() {
    const nlohmann::json* layers = world_.content().Json("layers");
    if (layers == nullptr || !layers->is_object()) return;
    auto matrix = layers->find("collisionMatrix");
    if (matrix == layers->end() || !matrix->is_object()) return;
    auto ignore = matrix->find("ignore");
    if (ignore == matrix->end() || !ignore->is_array()) return;
    for (const auto& pair : *ignore) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
            LogLine(LogLevel::Warning, "physics", "layers.json: a collisionMatrix pair is not two layer names");
            continue;
        }
        const int a = world_.NameToLayer(pair[0].get<std::string>());
        const int b = world_.NameToLayer(pair[1].get<std::string>());
        if (a < 0 || b < 0) {
            LogLine(LogLevel::Warning, "physics",
                    "layers.json: unknown layer in collisionMatrix: " + pair[0].get<std::string>() + " / " +
                        pair[1].get<std::string>());
            continue;
        }
        // Both directions are stored. Ignoring layers 3 and 5 sets bit 5 in ignore_[3] and bit 3
        // in ignore_[5], which lets LayerFilter check one side alone.
        ignore_[a] |= 1u << b;
        ignore_[b] |= 1u << a;
    }
}

// Layers outside 0 to 31 count as not ignored. The check also protects the array index and the
// shift.
bool PhysicsWorld::Ignores(int a, int b) const {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return false;
    return (ignore_[a] >> b) & 1u;
}

void PhysicsWorld::SetIgnore(int a, int b, bool ignore) {
    if (a < 0 || a >= 32 || b < 0 || b >= 32) return;
    if (ignore) {
        ignore_[a] |= 1u << b;
        ignore_[b] |= 1u << a;
    } else {
        ignore_[a] &= ~(1u << b);
        ignore_[b] &= ~(1u << a);
    }
    // Pairs already found are not filtered again: re-add everything.
    for (ColliderState* c : colliders_) {
        UpdateEntryLayers(*c);
        if (c->object) {
            dynamics_->removeCollisionObject(c->object.get());
            AddObject(*c->object, *c);
        }
    }
    for (BodyState* b : bodies_) ReaddBody(*b);
}

// Gives the layers that at least one of the given layers may touch. If layer 0 ignores layer 1,
// and layer 2 ignores layers 1 and 2, the set {0, 2} is kept from layer 1 alone. No bits in gives
// no bits out.
std::uint32_t PhysicsWorld::CollidesWith(std::uint32_t bits) const {
    std::uint32_t out = 0;
    for (int l = 0; l < 32; ++l) {
        if ((bits >> l) & 1u) out |= ~ignore_[l];
    }
    return out;
}

void PhysicsWorld::UpdateEntryLayers(ColliderState& c) {
    const int layer = c.gameObject().layer();
    c.seenLayer = layer;
    // An object with a layer outside 0 to 31 gets no bits, so it collides with nothing.
    c.layerBits = (layer >= 0 && layer < 32) ? (1u << layer) : 0u;
    c.collidesWith = CollidesWith(c.layerBits);
}

// Reads the children's stored bits, so those must be up to date first. A body without children
// gets 0, and the filter then rejects all its pairs.
void PhysicsWorld::UpdateBodyLayers(BodyState& b) {
    std::uint32_t bits = 0;
    for (ColliderState* c : b.children) bits |= c->layerBits;
    b.layerBits = bits;
    b.collidesWith = CollidesWith(bits);
}

void PhysicsWorld::SetGravity(const glm::vec3& g) {
    dynamics_->setGravity(ToBt(g));
    // Bullet hands the world's gravity to a body when it is added, so those already in the world
    // need the new value one by one. They are woken too, or a body asleep on the floor would
    // ignore a change of direction.
    for (BodyState* b : bodies_) {
        if (b->dynamic() && b->body.useGravity()) {
            b->rb->setGravity(ToBt(g));
            b->rb->activate(true);
        }
    }
}

// The lower serial goes first, so the order of the arguments does not matter: serials 9 and 4 give
// {4, 9} either way. A collider keeps its serial when it is disabled and enabled again.
PhysicsWorld::PairKey PhysicsWorld::KeyOf(const ColliderState& a, const ColliderState& b) {
    return a.serial < b.serial ? PairKey{a.serial, b.serial} : PairKey{b.serial, a.serial};
}

// Turns a Bullet object and a child index into a collider. The index matches the body's children
// because the compound is built in that order. Without a valid index a body with one child is
// still clear, but one with several gives null, which callers must handle.
ColliderState* PhysicsWorld::Resolve(const btCollisionObject* object, int childIndex) const {
    SceneEntry* e = EntryOf(object);
    if (e == nullptr) return nullptr;
    if (e->kind == SceneEntry::Kind::Collider) return static_cast<ColliderState*>(e);
    auto* b = static_cast<BodyState*>(e);
    if (childIndex >= 0 && std::size_t(childIndex) < b->children.size()) return b->children[std::size_t(childIndex)];
    if (b->children.size() == 1) return b->children[0];
    return nullptr;
}

// The nearest body up the chain wins, starting at the collider's own object. Bodies that are
// destroyed or not in this scene are passed over, so a collider under a disabled body can belong
// to one further up.
Rigidbody* PhysicsWorld::FindBodyFor(const Collider& c) const {
    for (const Transform* t = &c.transform(); t != nullptr; t = t->parent()) {
        for (const auto& component : t->gameObject().components()) {
            auto* rb = dynamic_cast<Rigidbody*>(component.get());
            if (rb == nullptr || rb->destroyed()) continue;
            BodyState* state = BodyState::Of(*rb);
            if (state != nullptr && state->scene == this) return rb;
        }
    }
    return nullptr;
}

// ---- colliders ------------------------------------------------------------------------------

void PhysicsWorld::AddObject(btCollisionObject& object, ColliderState& c) {
    (void)c;
    // The masks let everything through so that LayerFilter alone decides which pairs to keep.
    dynamics_->addCollisionObject(&object, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
}

// Colliders carried by a character (its wall-jump volume, say) move with it: for the trigger
// rule they count as moving, like colliders of a body.
bool PhysicsWorld::UnderController(const Collider& c) {
    // The search starts at the collider's own object, so an enabled controller also counts as
    // being under itself.
    for (const Transform* up = &c.transform(); up != nullptr; up = up->parent()) {
        for (const auto& component : up->gameObject().components()) {
            auto* controller = dynamic_cast<const CharacterController*>(component.get());
            if (controller != nullptr && controller->isActiveAndEnabled() && !controller->destroyed()) return true;
        }
    }
    return false;
}

void PhysicsWorld::RefreshUnderController(const Collider& controller) {
    // The answer is worked out again for each collider instead of being set to a fixed value,
    // because another controller above or beside may still apply.
    for (Collider* collider : controller.gameObject().GetComponentsInChildren<Collider>()) {
        ColliderState* c = ColliderState::Of(*collider);
        if (c != nullptr && c->scene == this) c->underController = UnderController(*collider);
    }
}

// Puts a collider in the scene and keeps colliders_ sorted by serial, so one that is enabled again
// returns to its old place: serial 3 goes between 2 and 5. A collider already in a scene is left
// alone.
void PhysicsWorld::AddCollider(ColliderState& c) {
    if (c.scene != nullptr) return;
    if (c.serial == 0) c.serial = NextSerial();
    c.scene = this;
    auto at = std::lower_bound(colliders_.begin(), colliders_.end(), &c,
                               [](const ColliderState* x, const ColliderState* y) { return x->serial < y->serial; });
    colliders_.insert(at, &c);
    c.shapeDirty = true;
    AttachCollider(c);
    if (c.role == ColliderState::Role::Controller) RefreshUnderController(c.collider);
}

// Decides what the collider is in this scene, builds its shape and puts it into Bullet. It expects
// a collider that is not attached, so callers detach first. The version, scale and parent chain
// stored at the start are what SyncColliders compares with later.
void PhysicsWorld::AttachCollider(ColliderState& c) {
    Transform& t = c.gameObject().transform();
    c.seenVersion = t.version();
    c.builtScale = t.lossyScale();
    c.chainHash = ChainHash(t);
    c.underController = UnderController(c.collider);
    UpdateEntryLayers(c);

    Rigidbody* rb = FindBodyFor(c.collider);
    BodyState* bs = rb != nullptr ? BodyState::Of(*rb) : nullptr;
    c.body = bs;
    using Role = ColliderState::Role;
    const bool controller = dynamic_cast<CharacterController*>(&c.collider) != nullptr;
    // The order sets the priority: controller, then trigger, then part of a body, then static. A
    // trigger under a body keeps its link to that body but gets its own object, so it adds nothing
    // to the body's shape or mass.
    Role role = controller ? Role::Controller : c.collider.isTrigger() ? Role::Trigger : bs != nullptr ? Role::BodyChild : Role::Static;
    if (controller) c.body = nullptr;  // a controller is its own thing, never part of a body

    c.shapeDirty = false;
    // When no shape can be built, the collider stays in the scene list with role None and no
    // object, and takes no part until it is attached again.
    if (!c.BuildShape(role == Role::BodyChild, role == Role::Trigger)) {
        c.role = Role::None;
        return;
    }
    c.role = role;
    // A body's child has no collision object. Its shape goes into the body's compound, and the
    // rebuild works out the centre of mass and inertia with it included.
    if (role == Role::BodyChild) {
        bs->children.push_back(&c);
        RebuildBody(*bs);
        return;
    }
    c.object = std::make_unique<btCollisionObject>();
    c.object->setCollisionShape(c.shape.get());
    c.object->setUserPointer(static_cast<SceneEntry*>(&c));
    c.object->setFriction(c.collider.friction());
    c.object->setRestitution(c.collider.bounciness());
    int flags = 0;
    switch (role) {
        case Role::Static: flags = btCollisionObject::CF_STATIC_OBJECT; break;
        // No contact response makes LayerFilter drop the trigger's pairs. Under a body it is
        // marked kinematic and otherwise static, as it moves with that body.
        case Role::Trigger:
            flags = btCollisionObject::CF_NO_CONTACT_RESPONSE |
                    (bs != nullptr ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT);
            break;
        case Role::Controller: flags = btCollisionObject::CF_KINEMATIC_OBJECT; break;
        default: break;
    }
    c.object->setCollisionFlags(flags);
    c.object->setWorldTransform(c.WorldPose());
    c.object->setInterpolationWorldTransform(c.object->getWorldTransform());
    // Bullet skips a pair when both sides are inactive. Static and trigger objects sleep, so they
    // do not keep a resting body's pairs busy, while a controller stays active.
    if (role == Role::Controller) {
        c.object->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        c.object->forceActivationState(ISLAND_SLEEPING);
    }
    AddObject(*c.object, c);
}

// Takes the collider out of Bullet but leaves it in colliders_ with its scene set, ready for
// AttachCollider. RemoveCollider does the rest when the collider really leaves.
void PhysicsWorld::DetachCollider(ColliderState& c) {
    if (c.role == ColliderState::Role::BodyChild && c.body != nullptr) {
        BodyState& b = *c.body;
        // The child is unlinked before the rebuild, so the new compound and centre of mass are
        // made without it.
        std::erase(b.children, &c);
        c.role = ColliderState::Role::None;
        c.body = nullptr;
        RebuildBody(b);
    }
    if (c.object) {
        dynamics_->removeCollisionObject(c.object.get());
        c.object.reset();
    }
    c.role = ColliderState::Role::None;
    c.body = nullptr;
    c.childIndex = -1;
}

// Starts over from the current settings. For a collider that stays on a body, the body is rebuilt
// twice: once without it and once with it.
void PhysicsWorld::ColliderChanged(ColliderState& c) {
    if (c.scene != this) return;
    DetachCollider(c);
    AttachCollider(c);
}

void PhysicsWorld::RemoveCollider(ColliderState& c) {
    if (c.scene != this) return;
    // Pairs go first, so calls made by the exits below already see the collider gone.
    std::vector<TriggerPair> exits;
    std::erase_if(triggerPairs_, [&](const KeyedPair& k) {
        if (k.second.a != &c && k.second.b != &c) return false;
        exits.push_back(k.second);
        return true;
    });
    // Contacts have no end call, so these keys are simply forgotten. If the collider comes back
    // and touches the same thing, that counts as a new start.
    std::erase_if(contactPairs_, [&](const PairKey& k) { return k.first == c.serial || k.second == c.serial; });
    DetachCollider(c);
    std::erase(colliders_, &c);
    c.scene = nullptr;
    if (dynamic_cast<CharacterController*>(&c.collider) != nullptr) RefreshUnderController(c.collider);
    // Both sides hear of the exit. The list is local, so a call that removes another collider does
    // not disturb this loop.
    for (const TriggerPair& pair : exits) {
        SendTrigger(TriggerCall::Exit, *pair.a, *pair.b);
        SendTrigger(TriggerCall::Exit, *pair.b, *pair.a);
    }
}

namespace {

struct TouchCollector : btCollisionWorld::ContactResultCallback {
    bool touched = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*,
                             int, int) override {
        // Bullet also reports points where the shapes are close but apart; those have a positive
        // distance and do not count as touching.
        if (cp.getDistance() <= 0) touched = true;
        return 0;
    }
};

}  // namespace

namespace {
struct AabbObjects : btBroadphaseAabbCallback {
    std::vector<btCollisionObject*> objects;
    bool process(const btBroadphaseProxy* proxy) override {
        objects.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
        // Returning true lets the broadphase go on to the next object.
        return true;
    }
};
}  // namespace

// Finds the one deepest overlap between the shape and the accepted colliders, and returns the move
// that undoes it. Pushes are not added up: with a tolerance of 0.01 and overlaps of 0.005 and 0.2,
// just the 0.2 push is returned. If no overlap is deeper than the tolerance, the result is zero.
// The candidates come from the broadphase's stored bounds, so transforms need to be synced
// beforehand.
btVector3 PhysicsWorld::PushOut(const btConvexShape& shape, const btTransform& pose, const SweepAccept& accept,
                                btScalar tolerance) const {
    btVector3 mn, mx;
    shape.getAabb(pose, mn, mx);
    AabbObjects near;
    broadphase_->aabbTest(mn, mx, near);
    btScalar deepest = tolerance;
    btVector3 push(0, 0, 0);
    for (btCollisionObject* object : near.objects) {
        auto test = [&](const btCollisionShape* other, const btTransform& where, int child) {
            ColliderState* c = Resolve(object, child);
            if (c == nullptr || !accept(*c)) return;
            if (other->isConvex()) {
                const auto& convex = *static_cast<const btConvexShape*>(other);
                // The penetration solver further down is meant for shapes that overlap, so pairs
                // that do not touch leave here.
                if (!ConvexTouch(shape, pose, convex, where)) return;
                btGjkEpaSolver2::sResults r;
                // The solver wants a direction to start from. When both origins coincide their
                // difference has no direction, so up is used.
                btVector3 guess = where.getOrigin() - pose.getOrigin();
                if (guess.length2() < 1e-12) guess.setValue(0, 1, 0);
                if (!btGjkEpaSolver2::Penetration(&shape, pose, &convex, where, guess, r)) return;
                // The normal points from the other shape toward ours.
                const btScalar depth = -r.distance;
                if (depth > deepest) {
                    deepest = depth;
                    push = r.normal * depth;
                }
                return;
            }
            // Shapes that are not convex go through Bullet's contact algorithm, which can report
            // many points on different triangles. This keeps the deepest. As depth starts at 0,
            // points that are apart, with a positive distance, are passed over.
            struct Deepest : btCollisionWorld::ContactResultCallback {
                const btCollisionObject* probe;
                btScalar depth = 0;
                btVector3 push{0, 0, 0};
                btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                         const btCollisionObjectWrapper*, int, int) override {
                    if (-cp.getDistance() <= depth) return 0;
                    depth = -cp.getDistance();
                    // The normal lies on object 1 and points toward object 0.
                    push = (w0->getCollisionObject() == probe ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB) * depth;
                    return 0;
                }
            };
            // The probe is a throwaway object that gives our shape a pose for the contact test. It
            // is not added to the world.
            btCollisionObject probe;
            probe.setCollisionShape(const_cast<btConvexShape*>(&shape));
            probe.setWorldTransform(pose);
            Deepest cb;
            cb.probe = &probe;
            dynamics_->contactPairTest(&probe, object, cb);
            if (cb.depth > deepest) {
                deepest = cb.depth;
                push = cb.push;
            }
        };
        const btCollisionShape* other = object->getCollisionShape();
        if (other->isCompound()) {
            const auto* compound = static_cast<const btCompoundShape*>(other);
            // Each child is tested at its own world pose, and its index is passed on so that
            // Resolve can find the collider behind it.
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                test(compound->getChildShape(i), object->getWorldTransform() * compound->getChildTransform(i), i);
            }
        } else {
            test(other, object->getWorldTransform(), -1);
        }
    }
    return push;
}

// Adds the colliders of one object that truly overlap the shape to the list. It does not clear the
// list first, so the caller has to. For a body each child is tested alone, because some may touch
// while others do not.
void PhysicsWorld::TouchedBy(const btConvexShape& shape, const btTransform& pose, const btCollisionObject& object,
                             std::vector<ColliderState*>& out) const {
    const btCollisionShape* other = object.getCollisionShape();
    const btTransform& where = object.getWorldTransform();
    if (other->isCompound()) {
        const auto* compound = static_cast<const btCompoundShape*>(other);
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            const btCollisionShape* child = compound->getChildShape(i);
            if (!child->isConvex()) continue;  // body children are always convex
            if (ConvexTouch(shape, pose, *static_cast<const btConvexShape*>(child), where * compound->getChildTransform(i))) {
                if (ColliderState* c = Resolve(&object, i)) out.push_back(c);
            }
        }
        return;
    }
    bool touched = false;
    if (other->isConvex()) {
        touched = ConvexTouch(shape, pose, *static_cast<const btConvexShape*>(other), where);
    } else {
        // A triangle mesh: Bullet's contact algorithm, keeping only real contact.
        btCollisionObject probe;
        probe.setCollisionShape(const_cast<btConvexShape*>(&shape));
        probe.setWorldTransform(pose);
        TouchCollector cb;
        dynamics_->contactPairTest(&probe, const_cast<btCollisionObject*>(&object), cb);
        touched = cb.touched;
    }
    if (touched) {
        // The index is -1 because this object is not a compound and so stands for a single
        // collider.
        if (ColliderState* c = Resolve(&object, -1)) out.push_back(c);
    }
}

// ---- bodies ---------------------------------------------------------------------------------

void PhysicsWorld::AddBody(BodyState& b) {
    if (b.scene != nullptr) return;
    if (b.serial == 0) b.serial = NextSerial();
    b.scene = this;
    auto at = std::lower_bound(bodies_.begin(), bodies_.end(), &b,
                               [](const BodyState* x, const BodyState* y) { return x->serial < y->serial; });
    bodies_.insert(at, &b);
    // The Bullet body is made once and kept while the component is disabled. It gets no motion
    // state, since poses are copied by Sync and WriteBack, and an empty shape for the times when
    // it has no children.
    if (!b.rb) {
        b.empty = std::make_unique<btEmptyShape>();
        btRigidBody::btRigidBodyConstructionInfo info(b.body.mass(), nullptr, b.empty.get());
        b.rb = std::make_unique<btRigidBody>(info);
        b.rb->setUserPointer(static_cast<SceneEntry*>(&b));
    }
    // A body that is enabled again starts at rest instead of with the speed it had before.
    b.rb->setLinearVelocity(btVector3(0, 0, 0));
    b.rb->setAngularVelocity(btVector3(0, 0, 0));
    RebuildBody(b);
    // Colliders already in the scene under this object now belong to it.
    for (Collider* collider : b.body.gameObject().GetComponentsInChildren<Collider>()) {
        ColliderState* c = ColliderState::Of(*collider);
        if (c == nullptr || c->scene != this) continue;
        // A collider below this object may have a nearer body of its own and then stays with that
        // one. The others are attached again, which adds them to this body and can change them
        // from static to moving.
        if (FindBodyFor(*collider) != &b.body) continue;
        if (c->body == &b) continue;
        DetachCollider(*c);
        AttachCollider(*c);
    }
}

void PhysicsWorld::RemoveBody(BodyState& b) {
    if (b.scene != this) return;
    if (b.inWorld) dynamics_->removeRigidBody(b.rb.get());
    b.inWorld = false;
    std::erase(bodies_, &b);
    // This has to happen before the colliders are attached again: FindBodyFor skips bodies without
    // this scene, and would otherwise give them back to the body that is leaving.
    b.scene = nullptr;
    // Its colliders fall back to the next body up, or become static.
    std::vector<ColliderState*> orphans;
    for (ColliderState* c : colliders_) {
        // The link to the body is tested, not the children list, so trigger volumes on the body
        // are found as well.
        if (c->body == &b) orphans.push_back(c);
    }
    b.children.clear();
    for (ColliderState* c : orphans) {
        c->role = ColliderState::Role::None;  // the compound is gone; just drop the link
        c->body = nullptr;
        if (c->object) {
            dynamics_->removeCollisionObject(c->object.get());
            c->object.reset();
        }
        AttachCollider(*c);
    }
    // The kept Bullet body is pointed at its empty shape before the compound is freed, so it does
    // not hold a dangling pointer.
    b.rb->setCollisionShape(b.empty.get());
    b.compound.reset();
}

// Pairs are filtered when an object enters the broadphase, so new layer bits need the body to be
// taken out and put back. Its shape and mass stay the same.
void PhysicsWorld::ReaddBody(BodyState& b) {
    if (!b.inWorld) return;
    UpdateBodyLayers(b);
    dynamics_->removeRigidBody(b.rb.get());
    dynamics_->addRigidBody(b.rb.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
}

// Builds everything Bullet knows about a body from its component, its transform and its children:
// centre of mass, compound, mass, locks, damping, gravity and surface. The pose comes from the
// transform, while the velocity is kept apart from locked axes. The children's shapes must exist
// by then.
void PhysicsWorld::RebuildBody(BodyState& b) {
    if (b.scene != this) return;
    btRigidBody& rb = *b.rb;
    // The body leaves the world before its shape, mass and flags change, because Bullet sorts it
    // into lists and pairs by what they were when it was added.
    if (b.inWorld) {
        dynamics_->removeRigidBody(&rb);
        b.inWorld = false;
    }
    const btTransform pose = b.ObjectPose();
    btVector3 com(0, 0, 0);
    btScalar volume = 0;
    for (ColliderState* c : b.children) {
        c->localInBody = c->PoseInBody();
        // The centre is the average of the children's origins weighted by volume. With volume 3 at
        // x = 0 and volume 1 at x = 4, it lies at x = 1.
        com += c->localInBody.getOrigin() * c->volume;
        volume += c->volume;
    }
    if (volume > 0) {
        com /= volume;
    } else if (!b.children.empty()) {
        com.setZero();
        for (ColliderState* c : b.children) com += c->localInBody.getOrigin();
        com /= btScalar(b.children.size());
    }
    b.centerOfMass = com;

    auto compound = std::make_unique<btCompoundShape>(false, int(b.children.size()));
    for (std::size_t i = 0; i < b.children.size(); ++i) {
        ColliderState* c = b.children[i];
        btTransform child = c->localInBody;
        // Bullet puts a body's origin at its centre of mass, so the children are shifted back by
        // that offset to stay where they are in the world.
        child.setOrigin(child.getOrigin() - com);
        compound->addChildShape(child, c->shape.get());
        c->childIndex = int(i);
    }
    // The new shape is set before the old compound is freed on the next line; the other way round,
    // the body would briefly point at freed memory.
    rb.setCollisionShape(b.children.empty() ? static_cast<btCollisionShape*>(b.empty.get()) : compound.get());
    b.compound = std::move(compound);

    const Rigidbody& body = b.body;
    int flags = rb.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (body.isKinematic()) {
        // Bullet expects a kinematic body to have no mass. It is also kept awake, so that its
        // moves go on affecting what it touches.
        rb.setMassProps(0, btVector3(0, 0, 0));
        rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // The floor is repeated here because mass is also a registered field and can be set
        // without SetMass.
        const btScalar mass = std::max(body.mass(), 1e-4f);
        // A body without shapes has nothing to compute inertia from, so a tenth of its mass is
        // used on each axis: mass 10 gives 1.
        btVector3 inertia(mass * 0.1f, mass * 0.1f, mass * 0.1f);
        if (!b.children.empty()) b.compound->calculateLocalInertia(mass, inertia);
        rb.setMassProps(mass, inertia);
        rb.setCollisionFlags(flags);
        // A body that was kinematic still has sleeping disabled, and would stay awake for good if
        // this were not reset. One that was asleep is woken so that it reacts to the change.
        if (rb.getActivationState() == DISABLE_DEACTIVATION || rb.getActivationState() == ISLAND_SLEEPING) {
            rb.forceActivationState(ACTIVE_TAG);
        }
        rb.setDeactivationTime(0);
    }
    const int c = body.constraints();
    // A factor of 0 blocks motion on that axis and 1 leaves it free.
    rb.setLinearFactor(btVector3((c & FreezePositionX) ? 0 : 1, (c & FreezePositionY) ? 0 : 1, (c & FreezePositionZ) ? 0 : 1));
    rb.setAngularFactor(btVector3((c & FreezeRotationX) ? 0 : 1, (c & FreezeRotationY) ? 0 : 1, (c & FreezeRotationZ) ? 0 : 1));
    // A lock stops motion along it at once.
    rb.setLinearVelocity(rb.getLinearVelocity() * rb.getLinearFactor());
    rb.setAngularVelocity(rb.getAngularVelocity() * rb.getAngularFactor());
    // Drag is a rate per second; Bullet's damping is the share lost per second.
    rb.setDamping(btScalar(1) - std::exp(-std::max(body.drag(), 0.f)), btScalar(1) - std::exp(-std::max(body.angularDrag(), 0.f)));
    // The flag is needed as well as the gravity value, because adding a body to the world would
    // otherwise give it the world's gravity again.
    if (body.useGravity()) {
        rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(dynamics_->getGravity());
    } else {
        rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(btVector3(0, 0, 0));
    }
    if (!b.children.empty()) {
        // Bullet holds one friction and one bounciness per body, so the first child's values stand
        // for all of them.
        rb.setFriction(b.children[0]->collider.friction());
        rb.setRestitution(b.children[0]->collider.bounciness());
    }
    // Moves from the object's origin to the centre of mass: an unrotated object at x = 10 with a
    // centre offset of 1 is placed at 11. WriteBack undoes the same offset.
    rb.setCenterOfMassTransform(pose * btTransform(btQuaternion::getIdentity(), com));
    rb.updateInertiaTensor();
    // Older poses are no longer a fair start for blending. Recording the version tells SyncBodies
    // that this pose has already been taken over.
    b.wroteBackBefore = false;
    b.seenVersion = b.body.transform().version();
    // The layer bits are refreshed before the body is added, because adding it can already run the
    // filter on new pairs.
    UpdateBodyLayers(b);
    dynamics_->addRigidBody(&rb, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    b.inWorld = true;
}

void PhysicsWorld::RefreshBody(BodyState& b) { RebuildBody(b); }

// ---- sync -----------------------------------------------------------------------------------

void PhysicsWorld::Sync() {
    // Colliders come first: they can change a body's children and with them its centre of mass,
    // which SyncBodies needs to place the body. A body rebuilt on the way has its version recorded
    // and is then skipped.
    SyncColliders();
    SyncBodies();
}

// Brings Bullet up to date with colliders whose transform, shape or layer changed, using the
// cheapest update that fits. Changes to bodies are gathered and done after the loop, so a body
// with many moved children is updated once.
void PhysicsWorld::SyncColliders() {
    std::vector<BodyState*> rebuild, refit;
    std::vector<std::unique_ptr<btCollisionShape>> retired;  // alive until no pair uses them
    auto once = [](std::vector<BodyState*>& list, BodyState* b) {
        if (std::find(list.begin(), list.end(), b) == list.end()) list.push_back(b);
    };
    for (std::size_t i = 0; i < colliders_.size(); ++i) {
        ColliderState& c = *colliders_[i];
        Transform& t = c.gameObject().transform();
        const std::uint64_t version = t.version();
        const int layer = c.gameObject().layer();
        // Most colliders leave here, which keeps the cost low when little has changed.
        if (version == c.seenVersion && !c.shapeDirty && layer == c.seenLayer) continue;
        const bool moved = version != c.seenVersion;
        c.seenVersion = version;
        if (moved) {
            const std::uint64_t chain = ChainHash(t);
            // The owning body is looked up again just when the chain of parents changed. A
            // controller never has a body, so comparing it with one found above would attach it
            // again for no reason.
            if (chain != c.chainHash) {
                c.chainHash = chain;
                Rigidbody* want = FindBodyFor(c.collider);
                BodyState* wantState = want != nullptr ? BodyState::Of(*want) : nullptr;
                const bool controller = c.role == ColliderState::Role::Controller;
                if (!controller && wantState != c.body) {
                    DetachCollider(c);
                    AttachCollider(c);
                    continue;
                }
            }
            const glm::vec3 scale = t.lossyScale();
            // The scale is worked out through all the parents and carries rounding errors, so
            // differences up to 0.00001 do not cause a new shape.
            if (glm::any(glm::greaterThan(glm::abs(scale - c.builtScale), glm::vec3(1e-5f)))) c.shapeDirty = true;
        }
        const bool inKinematic = c.role == ColliderState::Role::BodyChild && c.body != nullptr &&
                                 c.body->body.isKinematic() && c.body->inWorld;
        // A layer change as well needs new filtering, so that case goes to the full path below.
        if (c.shapeDirty && inKinematic && layer == c.seenLayer) {
            // A squashing model on a kinematic body: a new shape in place, the body stays put.
            retired.push_back(std::move(c.shape));
            c.builtScale = t.lossyScale();
            c.shapeDirty = false;
            // If the new shape cannot be built, the code falls through to the check for a missing
            // shape, which detaches the collider from the body.
            if (c.BuildShape(true, false)) {
                once(refit, c.body);
                continue;
            }
        }
        if (c.shapeDirty && c.role == ColliderState::Role::Trigger && c.object && layer == c.seenLayer) {
            // A trigger volume squashing with its model (a prop's eyes): the new shape goes on its
            // object in place. Bullet keeps no pairs of triggers, so nothing else refers to it.
            retired.push_back(std::move(c.shape));
            c.builtScale = t.lossyScale();
            c.shapeDirty = false;
            if (c.BuildShape(false, true)) {
                c.object->setCollisionShape(c.shape.get());
                c.object->setWorldTransform(c.WorldPose());
                c.object->setInterpolationWorldTransform(c.object->getWorldTransform());
                // The world does not update the bounds of all objects by itself, so a changed
                // shape or pose has to be followed by this call, or searches would go on using the
                // old box.
                dynamics_->updateSingleAabb(c.object.get());
                continue;
            }
        }
        if (c.shapeDirty || !c.shape) {
            DetachCollider(c);
            AttachCollider(c);
            continue;
        }
        // Just the layer changed, or the layer and the pose: the shape is kept, and the object or
        // the body it belongs to is put back in so that its pairs are filtered again.
        if (layer != c.seenLayer) {
            UpdateEntryLayers(c);
            if (c.object) {
                dynamics_->removeCollisionObject(c.object.get());
                AddObject(*c.object, c);
            } else if (c.role == ColliderState::Role::BodyChild && c.body != nullptr) {
                ReaddBody(*c.body);
            }
        }
        if (!moved) continue;
        if (c.role == ColliderState::Role::BodyChild && c.body != nullptr) {
            // When a whole body moves, its children keep their place on it and there is nothing to
            // do here; SyncBodies moves the body. A child that moved on a dynamic body changes the
            // centre of mass and inertia and needs a rebuild, while a kinematic one needs just a
            // refit.
            if (!(c.PoseInBody() == c.localInBody)) once(inKinematic ? refit : rebuild, c.body);
        } else if (c.object) {
            // Touched but where it was (a parent set to the same place, say): nothing to update.
            const btTransform pose = c.WorldPose();
            if (pose == c.object->getWorldTransform()) continue;
            c.object->setWorldTransform(pose);
            dynamics_->updateSingleAabb(c.object.get());
        }
    }
    for (BodyState* b : rebuild) RebuildBody(*b);
    for (BodyState* b : refit) {
        // A rebuild does all that a refit does, so a body on both lists is not handled twice.
        if (std::find(rebuild.begin(), rebuild.end(), b) == rebuild.end()) RefitKinematicBody(*b);
    }
}

// A kinematic body's children move and reshape with its animation every frame. Taking the body
// out of the world and back costs a search through every object in it; a new compound in place
// and a clean of its cached pairs does the same for a handful of shapes. Its centre stays where
// it was: nothing about a kinematic body depends on it.
void PhysicsWorld::RefitKinematicBody(BodyState& b) {
    // With no children or no place in the world there is no compound or proxy to update in place.
    if (b.scene != this || !b.inWorld || b.children.empty()) {
        RebuildBody(b);
        return;
    }
    auto compound = std::make_unique<btCompoundShape>(false, int(b.children.size()));
    for (std::size_t i = 0; i < b.children.size(); ++i) {
        ColliderState* c = b.children[i];
        c->localInBody = c->PoseInBody();
        btTransform child = c->localInBody;
        // The centre from the last rebuild is used again, so the pose that Bullet holds for the
        // body stays valid.
        child.setOrigin(child.getOrigin() - b.centerOfMass);
        compound->addChildShape(child, c->shape.get());
        c->childIndex = int(i);
    }
    btRigidBody& rb = *b.rb;
    rb.setCollisionShape(compound.get());
    // Cached pairs can still refer to the old child shapes. They are cleaned after the new
    // compound is set and before the old one is freed on the last line.
    broadphase_->getOverlappingPairCache()->cleanProxyFromPairs(rb.getBroadphaseHandle(), dispatcher_.get());
    dynamics_->updateSingleAabb(&rb);
    b.compound = std::move(compound);
}

// Sends moves made by the game to Bullet. WriteBack and Interpolate record the versions of their
// own writes, so a different version here means that something else moved the transform.
void PhysicsWorld::SyncBodies() {
    for (BodyState* b : bodies_) {
        const std::uint64_t version = b->body.transform().version();
        if (version == b->seenVersion) continue;
        b->seenVersion = version;
        const btTransform pose = b->ObjectPose() * btTransform(btQuaternion::getIdentity(), b->centerOfMass);
        if (b->body.isKinematic()) {
            // Bullet turns the difference to the last step into the velocity that pushes others.
            b->rb->setWorldTransform(pose);
        } else {
            // The velocity is kept, so a falling body that is teleported goes on falling. It is
            // woken because what it rested on may no longer be there.
            b->rb->setCenterOfMassTransform(pose);
            b->rb->activate(true);
            b->wroteBackBefore = false;  // a teleport: no blending from where it was
        }
        if (b->inWorld) dynamics_->updateSingleAabb(b->rb.get());
    }
}

// Copies the simulated poses to the transforms. Sleeping bodies are skipped, so their versions
// stay the same and the next Sync has no work for them.
void PhysicsWorld::WriteBack() {
    for (BodyState* b : bodies_) {
        if (!b->dynamic() || !b->inWorld || !b->rb->isActive()) continue;
        const btTransform pose =
            b->rb->getCenterOfMassTransform() * btTransform(btQuaternion::getIdentity(), -b->centerOfMass);
        Transform& t = b->body.transform();
        t.SetPositionAndRotation(ToGlm(pose.getOrigin()), glm::normalize(ToGlm(pose.getRotation())));
        // Without this, the next Sync would take the write for a move by the game and treat it as
        // a teleport.
        b->seenVersion = t.version();
        b->wroteBack = true;
        // On the first write after a teleport or rebuild both poses are the same, so the blend
        // shows the body in place instead of sliding over from where it was.
        b->previousPose = b->wroteBackBefore ? b->currentPose : pose;
        b->currentPose = pose;
        b->wroteBackBefore = true;
        b->showingBlend = false;
        // Its colliders moved with it and stay where they were on it: nothing to sync for them.
        for (ColliderState* c : b->children) c->seenVersion = c->gameObject().transform().version();
    }
    // Trigger volumes on a moved body follow it now, before the trigger pass.
    for (ColliderState* c : colliders_) {
        if (c->role != ColliderState::Role::Trigger || c->body == nullptr || !c->body->wroteBack || !c->object) continue;
        c->object->setWorldTransform(c->WorldPose());
        dynamics_->updateSingleAabb(c->object.get());
        c->seenVersion = c->gameObject().transform().version();
    }
    for (BodyState* b : bodies_) {
        // A body that did not move this step holds still: nothing to blend from.
        if (!b->wroteBack) b->wroteBackBefore = false;
        // The mark covers this step alone; it told the loops above which bodies had moved.
        b->wroteBack = false;
    }
}

// Shows bodies between their last two simulated poses, so motion looks smooth when frames and
// fixed steps do not line up. The displayed pose is up to one step behind the simulated one.
void PhysicsWorld::Interpolate() {
    const Time& time = world_.time();
    // The share of a step that has passed since the last one. With a step of 0.02, time 1.03 and
    // fixed time 1.02 give 0.5, halfway between the poses. The clamp keeps it from going beyond
    // the current pose.
    const float alpha = std::clamp(float((time.time - time.fixedTime) / time.fixedDeltaTime), 0.f, 1.f);
    for (BodyState* b : bodies_) {
        if (!b->body.interpolate() || !b->dynamic() || !b->inWorld || !b->wroteBackBefore) continue;
        // A game move of the transform since the step wins over the blend.
        if (b->body.transform().version() != b->seenVersion) continue;
        const btVector3 p = b->previousPose.getOrigin().lerp(b->currentPose.getOrigin(), alpha);
        const btQuaternion q = b->previousPose.getRotation().slerp(b->currentPose.getRotation(), alpha);
        Transform& t = b->body.transform();
        t.SetPositionAndRotation(ToGlm(p), glm::normalize(ToGlm(q)));
        // Recorded so that Sync does not send the blended pose to Bullet, whose own pose stays the
        // simulated one. The children follow the same rule.
        b->seenVersion = t.version();
        b->showingBlend = true;
        for (ColliderState* c : b->children) c->seenVersion = c->gameObject().transform().version();
    }
}

// ---- the step -------------------------------------------------------------------------------

void PhysicsWorld::FixedStep(float dt) {
    Sync();
    for (BodyState* b : bodies_) {
        // Solving a contact changes the velocities. They are saved after Sync and before the step
        // so that CollisionEvents can report the speed of the impact and not what was left of it.
        b->preVelocity = b->rb->getLinearVelocity();
        b->preAngular = b->rb->getAngularVelocity();
    }
    // With 0 substeps Bullet advances once by exactly dt, instead of saving up time and stepping
    // at a rate of its own.
    dynamics_->stepSimulation(dt, 0, dt);
    WriteBack();
    CollisionEvents();
    TriggerEvents();
}

// Calls the components on the collider's own object and, if its body sits on another object, those
// there too. It tells one side about the other, so callers call it twice per pair.
void PhysicsWorld::SendTrigger(TriggerCall call, ColliderState& self, ColliderState& other) {
    // Both of a pair exist for the whole step: components are only deleted at the frame's end.
    GameObject* targets[2] = {&self.gameObject(), nullptr};
    if (self.body != nullptr && &self.body->body.gameObject() != &self.gameObject()) {
        targets[1] = &self.body->body.gameObject();
    }
    Collider& otherCollider = other.collider;
    for (GameObject* object : targets) {
        if (object == nullptr || object->destroyed()) continue;
        // A call may add components: only those there before it are called. Most objects have
        // a handful, kept on the stack (calls can nest, so no shared buffer).
        constexpr std::size_t kInline = 24;
        Component* inlineList[kInline];
        std::vector<Component*> heapList;
        const auto& owned = object->components();
        Component** list = inlineList;
        // Up to 24 components fit on the stack; with 25 or more the pointers go to the heap list.
        if (owned.size() > kInline) {
            heapList.resize(owned.size());
            list = heapList.data();
        }
        const std::size_t count = owned.size();
        for (std::size_t i = 0; i < count; ++i) list[i] = owned[i].get();
        for (std::size_t i = 0; i < count; ++i) {
            Component* component = list[i];
            // An earlier call in this loop may have destroyed the component.
            if (component->destroyed()) continue;
            switch (call) {
                case TriggerCall::Enter: component->OnTriggerEnter(otherCollider); break;
                case TriggerCall::Stay: component->OnTriggerStay(otherCollider); break;
                case TriggerCall::Exit: component->OnTriggerExit(otherCollider); break;
            }
        }
    }
}

namespace {

}  // namespace

// Looks for the key by halving the range, so triggerPairs_ must stay sorted by key. TriggerEvents
// sorts it, and the removals in RemoveCollider keep the order.
bool PhysicsWorld::Paired(const PairKey& key) const {
    auto it = std::lower_bound(triggerPairs_.begin(), triggerPairs_.end(), key,
                               [](const KeyedPair& p, const PairKey& k) { return p.first < k; });
    return it != triggerPairs_.end() && it->first == key;
}

// The colliders of `object` that pair with `trigger` and touch it, into nowPairs_.
void PhysicsWorld::PairTrigger(ColliderState& trigger, btCollisionObject& object) {
    using Role = ColliderState::Role;
    SceneEntry* entry = EntryOf(&object);
    // Which colliders of that object may pair with the trigger.
    candidates_.clear();
    auto consider = [&](ColliderState* c) {
        if (c->role == Role::Trigger && c->serial < trigger.serial) return;  // done from its side
        // A trigger does not report the colliders of its own body.
        if (c->body != nullptr && c->body == trigger.body) return;
        const bool moving = trigger.body != nullptr || c->body != nullptr || trigger.underController || c->underController;
        if (!moving) return;
        // Checked per collider, because the layer bits tested earlier for a body combine all its
        // children and may let one through that should be ignored.
        if (Ignores(trigger.seenLayer, c->seenLayer)) return;
        candidates_.push_back(c);
    };
    if (entry->kind == SceneEntry::Kind::Collider) {
        consider(static_cast<ColliderState*>(entry));
    } else {
        for (ColliderState* c : static_cast<BodyState*>(entry)->children) consider(c);
    }
    if (candidates_.empty()) return;
    touching_.clear();
    // The cast holds because TriggerEvents skips triggers whose shape is not convex.
    TouchedBy(*static_cast<const btConvexShape*>(trigger.shape.get()), trigger.object->getWorldTransform(), object, touching_);
    for (ColliderState* c : candidates_) {
        // Being touched is not enough for a body's child: it also has to be one of the candidates
        // that passed the rules above.
        if (std::find(touching_.begin(), touching_.end(), c) == touching_.end()) continue;
        // The lower serial is stored first in both the key and the pair, so the same two colliders
        // match from step to step, whichever one found the other.
        nowPairs_.push_back({KeyOf(trigger, *c), trigger.serial < c->serial ? TriggerPair{&trigger, c} : TriggerPair{c, &trigger}});
    }
}

// Collects the pairs that touch now, compares them with those of the last step, and sends the
// exits, enters and stays that follow from the difference.
void PhysicsWorld::TriggerEvents() {
    using Role = ColliderState::Role;
    nowPairs_.clear();
    // A trigger that does not move pairs only with colliders that do (bodies', and those a
    // character carries): their few bounds are looked at directly instead of the whole tree.
    // Either way every collider whose bounds meet the trigger's is looked at; the touch test
    // decides.
    movingObjects_.clear();
    // Keeps a copy of each moving object's bounds and layers for the quick test below. Objects
    // without a proxy or without layers could not match and are left out.
    auto keep = [this](btCollisionObject* object, std::uint32_t layers) {
        const btBroadphaseProxy* proxy = object->getBroadphaseHandle();
        if (proxy != nullptr && layers != 0) movingObjects_.push_back({proxy->m_aabbMin, proxy->m_aabbMax, layers, object});
    };
    for (BodyState* b : bodies_) {
        if (b->inWorld) keep(b->rb.get(), b->layerBits);
    }
    for (ColliderState* c : colliders_) {
        if (c->object && (c->body != nullptr || c->underController)) keep(c->object.get(), c->layerBits);
    }
    for (ColliderState* trigger : colliders_) {
        if (trigger->role != Role::Trigger || !trigger->object || !trigger->shape->isConvex()) continue;
        btVector3 mn, mx;
        trigger->shape->getAabb(trigger->object->getWorldTransform(), mn, mx);
        foundObjects_.clear();
        const bool moving = trigger->body != nullptr || trigger->underController;
        // A moving trigger can also meet things that stand still, so it has to search the whole
        // broadphase. The query does not look at layers, so its results are filtered afterwards,
        // and the trigger itself is taken out.
        if (moving) {
            BoxQuery(mn, mx, foundObjects_);
            std::erase_if(foundObjects_, [&](btCollisionObject* object) {
                const SceneEntry* entry = EntryOf(object);
                return object == trigger->object.get() || entry == nullptr || (trigger->collidesWith & entry->layerBits) == 0;
            });
        } else {
            for (const MovingBox& m : movingObjects_) {
                if ((trigger->collidesWith & m.layers) == 0 || !TestAabbAgainstAabb2(mn, mx, m.mn, m.mx)) continue;
                if (m.object != trigger->object.get()) foundObjects_.push_back(m.object);
            }
        }
        for (btCollisionObject* object : foundObjects_) PairTrigger(*trigger, *object);
    }
    auto byKey = [](const KeyedPair& x, const KeyedPair& y) { return x.first < y.first; };
    std::sort(nowPairs_.begin(), nowPairs_.end(), byKey);
    // The walk below needs keys that strictly rise, so repeated pairs are dropped after the sort
    // brings them together.
    nowPairs_.erase(std::unique(nowPairs_.begin(), nowPairs_.end(),
                                [](const KeyedPair& x, const KeyedPair& y) { return x.first == y.first; }),
                    nowPairs_.end());

    // Both lists are sorted by key: one walk splits them into exits, enters and stays.
    exits_.clear();
    enters_.clear();
    stays_.clear();
    // If the last step had {1,2} and {1,5} and this one has {1,5} and {3,4}, then {1,2} is an
    // exit, {1,5} a stay and {3,4} an enter.
    for (std::size_t i = 0, j = 0; i < triggerPairs_.size() || j < nowPairs_.size();) {
        if (j == nowPairs_.size() || (i < triggerPairs_.size() && triggerPairs_[i].first < nowPairs_[j].first)) {
            exits_.push_back(triggerPairs_[i++].second);
        } else if (i == triggerPairs_.size() || nowPairs_[j].first < triggerPairs_[i].first) {
            enters_.push_back(nowPairs_[j++].second);
        } else {
            stays_.push_back(nowPairs_[j++].second);
            ++i;
        }
    }
    // The new list is in place before the first call goes out, so a collider removed by a handler
    // is taken from the pairs that the checks below read.
    std::swap(triggerPairs_, nowPairs_);
    // The lists are held here while the calls run (they keep their room for the next step).
    std::vector<TriggerPair> exits, enters, stays;
    exits.swap(exits_);
    enters.swap(enters_);
    stays.swap(stays_);

    // Exits first: a volume touched by one wall leaving and another staying ends up "inside".
    for (const TriggerPair& p : exits) {
        // These pairs are no longer in triggerPairs_, so a handler that removes one of their
        // colliders does not cause a second exit for them.
        SendTrigger(TriggerCall::Exit, *p.a, *p.b);
        SendTrigger(TriggerCall::Exit, *p.b, *p.a);
    }
    // A handler may disable a collider while calls are still waiting; RemoveCollider then drops
    // the pair and sends its exit. The check before each call, even between the two sides of a
    // pair, keeps an enter or stay from arriving after that exit.
    auto still = [this](const TriggerPair& p) { return Paired(KeyOf(*p.a, *p.b)); };
    for (const TriggerPair& p : enters) {
        if (still(p)) SendTrigger(TriggerCall::Enter, *p.a, *p.b);
        if (still(p)) SendTrigger(TriggerCall::Enter, *p.b, *p.a);
    }
    for (const TriggerPair& p : stays) {
        if (still(p)) SendTrigger(TriggerCall::Stay, *p.a, *p.b);
        if (still(p)) SendTrigger(TriggerCall::Stay, *p.b, *p.a);
    }
    exits.swap(exits_);
    enters.swap(enters_);
    stays.swap(stays_);
}

namespace {

// Gives the speed of a collider at a world point. For a dynamic body the spin adds to it: turning
// at 2 about Z, a point 3 along X from the centre moves at 6 along Y. A controller gives its own
// velocity, and everything else counts as still.
btVector3 VelocityAt(const ColliderState& c, const btVector3& point) {
    if (c.body != nullptr && c.body->dynamic()) {
        const btVector3 com = c.body->rb->getCenterOfMassPosition();
        return c.body->preVelocity + c.body->preAngular.cross(point - com);
    }
    if (auto* controller = dynamic_cast<const CharacterController*>(&c.collider)) return ToBt(controller->velocity());
    return btVector3(0, 0, 0);
}

}  // namespace

// Reports pairs that touch in this step and did not in the last one. The keys of all touching
// pairs are gathered, points are collected just for the new pairs, and the calls go out at the
// end.
void PhysicsWorld::CollisionEvents() {
    struct Start {
        ColliderState* a;
        ColliderState* b;
        std::vector<ContactPoint> contacts;  // normals from b toward a
        btVector3 impulseOnA{0, 0, 0};
        btVector3 point{0, 0, 0};
    };
    // Most contacts persist from step to step: sorted key lists, no maps.
    std::vector<PairKey> now;
    // About as many pairs as last time are expected, with room for 16 more before the list has to
    // grow.
    now.reserve(contactPairs_.size() + 16);
    std::vector<std::pair<PairKey, Start>> starts;
    const int manifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        const btCollisionShape* shape0 = m->getBody0()->getCollisionShape();
        const btCollisionShape* shape1 = m->getBody1()->getCollisionShape();
        const bool compound0 = shape0->isCompound();
        const bool compound1 = shape1->isCompound();
        // One collider on each side (most pairs): no need to look at every point's child index.
        const bool single = (!compound0 || static_cast<const btCompoundShape*>(shape0)->getNumChildShapes() == 1) &&
                            (!compound1 || static_cast<const btCompoundShape*>(shape1)->getNumChildShapes() == 1);
        // With one collider on each side, a single touching point is enough to know the pair. If
        // it was already touching in the last step, its points need no further look.
        if (single) {
            int touching = -1;
            for (int j = 0; j < points && touching < 0; ++j) {
                // Bullet keeps points for shapes that have moved slightly apart. A gap of up to
                // 0.005 still counts, so 0.004 is touching and 0.02 is not.
                if (m->getContactPoint(j).getDistance() <= 0.005f) touching = j;
            }
            if (touching < 0) continue;
            ColliderState* a = Resolve(m->getBody0(), compound0 ? 0 : -1);
            ColliderState* b = Resolve(m->getBody1(), compound1 ? 0 : -1);
            if (a == nullptr || b == nullptr || a == b) continue;
            const PairKey key = KeyOf(*a, *b);
            now.push_back(key);
            if (std::binary_search(contactPairs_.begin(), contactPairs_.end(), key)) continue;
        }
        ColliderState* lastA = nullptr;
        ColliderState* lastB = nullptr;
        for (int j = 0; j < points; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() > 0.005f) continue;  // kept for warm starting, not touching
            ColliderState* a = Resolve(m->getBody0(), compound0 ? pt.m_index0 : -1);
            ColliderState* b = Resolve(m->getBody1(), compound1 ? pt.m_index1 : -1);
            if (a == nullptr || b == nullptr || a == b) continue;
            const PairKey key = KeyOf(*a, *b);
            // Points of one pair usually follow each other, so its key is added once per run.
            // Repeats that remain are removed after the loop.
            if (a != lastA || b != lastB) now.push_back(key);
            lastA = a;
            lastB = b;
            if (std::binary_search(contactPairs_.begin(), contactPairs_.end(), key)) continue;
            // One pair can be spread over several manifolds or mixed with other children's points,
            // so its existing entry is looked up before a new one is made.
            auto it = std::find_if(starts.begin(), starts.end(), [&](const auto& e) { return e.first == key; });
            if (it == starts.end()) {
                starts.push_back({key, Start{a, b, {}, {}, {}}});
                it = starts.end() - 1;
            }
            Start& s = it->second;
            // Bullet's normal lies on body 1 and points toward body 0.
            btVector3 normal = pt.m_normalWorldOnB;
            btVector3 point = pt.getPositionWorldOnB();
            if (s.a != a) normal = -normal;  // the pair was first seen the other way round
            s.contacts.push_back({ToGlm(point), ToGlm(normal), float(pt.getDistance())});
            // Adds up what the contacts did to side a. The last point seen is kept as the place
            // where the velocities are compared.
            s.impulseOnA += normal * pt.getAppliedImpulse();
            s.point = point;
        }
    }
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    // Stored before the calls, so that a handler which removes a collider also clears its keys
    // from the new list.
    contactPairs_ = std::move(now);
    // Sorting by key makes the order of the calls follow the serials and not the order in which
    // Bullet keeps its manifolds.
    std::sort(starts.begin(), starts.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& [key, s] : starts) {
        // An earlier handler may have taken one of the colliders out of the scene.
        if (s.a->scene != this || s.b->scene != this) continue;
        const btVector3 va = VelocityAt(*s.a, s.point);
        const btVector3 vb = VelocityAt(*s.b, s.point);
        Collision toA;
        toA.thisCollider = &s.a->collider;
        toA.collider = &s.b->collider;
        toA.rigidbody = s.b->attached();
        toA.gameObject = s.b->struckObject();
        // The velocity of the other side as seen from this one. If a moves at 5 towards a still b,
        // a is told -5 along that direction and b is told 5.
        toA.relativeVelocity = ToGlm(vb - va);
        toA.impulse = ToGlm(s.impulseOnA);
        toA.contacts = s.contacts;
        // The second report is a copy of the first with the sides exchanged and the velocity,
        // impulse and normals reversed.
        Collision toB = toA;
        toB.thisCollider = &s.b->collider;
        toB.collider = &s.a->collider;
        toB.rigidbody = s.a->attached();
        toB.gameObject = s.a->struckObject();
        toB.relativeVelocity = -toA.relativeVelocity;
        toB.impulse = -toA.impulse;
        for (ContactPoint& p : toB.contacts) p.normal = -p.normal;
        SendCollision(*s.a, toA);
        // Checked again because the call to a's side may have removed b.
        if (s.b->scene == this) SendCollision(*s.b, toB);
    }
}

// Reaches the collider's object and its body's object, as for triggers. The component pointers are
// copied first, so a handler that adds components does not upset the loop, and the new ones are
// not called this time.
void PhysicsWorld::SendCollision(ColliderState& self, const Collision& collision) {
    std::vector<GameObject*> targets{&self.gameObject()};
    if (self.body != nullptr && &self.body->body.gameObject() != &self.gameObject()) {
        targets.push_back(&self.body->body.gameObject());
    }
    for (GameObject* object : targets) {
        if (object->destroyed()) continue;
        std::vector<Component*> components;
        for (const auto& component : object->components()) components.push_back(component.get());
        for (Component* component : components) {
            if (!component->destroyed()) component->OnCollisionStart(collision);
        }
    }
}

}  // namespace mimicry
