// Raycasts, sweeps and overlap queries.
#include <algorithm>
#include <map>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btAabbUtil2.h>

#include "engine/physics/physics_world.h"

namespace mimicry {

using namespace physics_detail;

namespace {

// Upper limit on how far a query reaches. A caller may pass infinity: the clamp turns it into this
// value, so the end point and the boxes built from it stay finite.
constexpr float kMaxQueryDistance = 1e5f;

// Tests at two levels: AcceptObject discards whole Bullet objects before any shape work, then
// Accept decides for each collider. It holds the scene by reference and is built on the stack for
// one query.
struct Filter {
    const PhysicsWorld& scene;
    LayerMask mask;
    bool triggers;

    bool Accept(const ColliderState& c) const {
        if (c.role == ColliderState::Role::None) return false;
        if (!mask.Contains(c.gameObject().layer())) return false;
        return triggers || c.role != ColliderState::Role::Trigger;
    }
    // True for a body as soon as one child passes, so callers must still run Accept on the
    // collider they end up with. With children on layers 3 and 5 and a mask of only 5, the body
    // passes here and the child on layer 3 is dropped later.
    bool AcceptObject(const btCollisionObject* o) const {
        auto* e = static_cast<SceneEntry*>(o->getUserPointer());
        if (e == nullptr) return false;
        // The user pointer is read as the SceneEntry base first, because only `kind` tells which
        // derived type the downcast may go to.
        if (e->kind == SceneEntry::Kind::Collider) return Accept(*static_cast<ColliderState*>(e));
        for (ColliderState* c : static_cast<BodyState*>(e)->children) {
            if (Accept(*c)) return true;
        }
        return false;
    }
};

RaycastHit MakeHit(const ColliderState& c, float distance, const btVector3& point, const btVector3& normal) {
    RaycastHit hit;
    hit.distance = distance;
    hit.point = ToGlm(point);
    // A zero normal is passed through as it is, since normalising it would divide by zero.
    hit.normal = ToGlm(normal.length2() > 0 ? normal.normalized() : normal);
    hit.collider = &c.collider;
    hit.rigidbody = c.attached();
    hit.object = c.struckObject();
    return hit;
}

struct Nearest {
    btScalar fraction;
    btVector3 point;
    btVector3 normal;
};

// Turns fractions of the path into distances: a fraction of 0.25 on a length of 40 gives 10. Start
// overlaps have no contact point to report, so they get distance 0, the start position and a
// normal facing back along the direction.
std::vector<RaycastHit> Sorted(const HitList<Nearest>& found, float length,
                               const std::vector<ColliderState*>& startOverlaps, const glm::vec3& start,
                               const glm::vec3& dir) {
    std::vector<std::pair<const ColliderState*, RaycastHit>> hits;
    hits.reserve(found.items.size() + startOverlaps.size());
    for (ColliderState* c : startOverlaps) hits.emplace_back(c, MakeHit(*c, 0.f, ToBt(start), ToBt(-dir)));
    for (const auto& [c, n] : found.items) hits.emplace_back(c, MakeHit(*c, float(n.fraction) * length, n.point, n.normal));
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
        if (a.second.distance != b.second.distance) return a.second.distance < b.second.distance;
        // Equal distances are common, as all start overlaps have 0. The serial decides between
        // them, so the result does not depend on the order of the broadphase walk.
        return a.first->serial < b.first->serial;
    });
    std::vector<RaycastHit> out;
    out.reserve(hits.size());
    for (auto& h : hits) out.push_back(h.second);
    return out;
}

// Walks the broadphase along the ray itself: boxes and spheres (most of a map) are tested
// exactly in closed form, other shapes through Bullet. A nearest-hit query shortens the ray as
// it finds hits, so the walk skips everything behind the nearest one.
struct RayCaster : BroadphaseVisitor {
    const PhysicsWorld& scene;
    const Filter& filter;
    btVector3 from, to, delta;
    btScalar length;
    bool nearestOnly;
    btScalar best = 1;
    HitList<Nearest> found;

    RayCaster(const PhysicsWorld& s, const Filter& f, const btVector3& a, const btVector3& b, bool nearest)
        : scene(s), filter(f), from(a), to(b), delta(b - a), length(delta.length()), nearestOnly(nearest) {
        lambdaMax = length;
    }

    // The gate every hit goes through, whether from the closed forms or from Bullet. In nearest
    // mode `found` holds at most one hit, and each accepted one shortens the walk: on a ray of
    // length 50, a hit at 0.4 sets lambdaMax to 20, and a later one at 0.6 is refused. `best` is a
    // fraction, while lambdaMax is a distance.
    void Offer(ColliderState* c, btScalar fraction, const btVector3& normal) {
        // A ray that starts inside a shape, or leaves one, does not hit it.
        if (c == nullptr || !filter.Accept(*c) || fraction <= 0 || fraction > 1 || normal.dot(delta) > 0) return;
        if (nearestOnly) {
            if (fraction >= best) return;
            found.items.clear();
            best = fraction;
            lambdaMax = fraction * length;
        }
        btVector3 point;
        point.setInterpolate3(from, to, fraction);
        // One collider can be offered several times, for example by different triangles of its
        // mesh. Keep leaves only the nearest for each collider.
        found.Keep(c, {fraction, point, normal});
    }

    void Visit(btCollisionObject& visited) override {
        btCollisionObject* object = &visited;
        if (!filter.AcceptObject(object)) return;
        const btCollisionShape* shape = object->getCollisionShape();
        const btTransform& pose = object->getWorldTransform();
        if (shape->isCompound()) {
            const auto* compound = static_cast<const btCompoundShape*>(shape);
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                // Child transforms are relative to the compound, so they are combined with the
                // object's pose to get the child's world pose. The index lets Resolve find the
                // collider behind the child; a shape that is no compound passes -1.
                Test(object, compound->getChildShape(i), pose * compound->getChildTransform(i), i);
            }
        } else {
            Test(object, shape, pose, -1);
        }
    }

    void Test(btCollisionObject* object, const btCollisionShape* shape, const btTransform& pose, int child) {
        ColliderState* c = scene.Resolve(object, child);
        if (c == nullptr || !filter.Accept(*c)) return;
        switch (shape->getShapeType()) {
            // Slab test in the box's own frame. `d` is not normalised, so the t values are already
            // fractions of the ray. With half 1, o.x -5 and d.x 10, the ray enters at 0.4 and
            // leaves at 0.6. The hit face is on the axis entered last. From inside the box `enter`
            // is negative, and Offer refuses it.
            case BOX_SHAPE_PROXYTYPE: {
                const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
                const btVector3 o = pose.invXform(from);
                const btVector3 d = pose.getBasis().transpose() * delta;
                btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
                int axis = -1;
                btScalar side = 0;
                for (int i = 0; i < 3; ++i) {
                    // The ray runs parallel to this pair of faces, so dividing by d[i] would be
                    // meaningless. It either misses the box altogether or this axis sets no limit.
                    if (std::abs(d[i]) < btScalar(1e-12)) {
                        if (std::abs(o[i]) > half[i]) return;
                        continue;
                    }
                    btScalar t1 = (-half[i] - o[i]) / d[i];
                    btScalar t2 = (half[i] - o[i]) / d[i];
                    if (t1 > t2) std::swap(t1, t2);
                    if (t1 > enter) {
                        enter = t1;
                        axis = i;
                        // The face that is entered looks against the ray's motion on this axis, so
                        // moving toward +x gives the normal -x.
                        side = d[i] > 0 ? -1 : 1;
                    }
                    leave = std::min(leave, t2);
                    if (enter > leave) return;
                }
                if (axis < 0) return;
                btVector3 n(0, 0, 0);
                n[axis] = side;
                Offer(c, enter, pose.getBasis() * n);
                return;
            }
            case SPHERE_SHAPE_PROXYTYPE: {
                const btScalar r = static_cast<const btSphereShape*>(shape)->getRadius();
                const btVector3 m = from - pose.getOrigin();
                const btScalar cc = m.dot(m) - r * r;
                if (cc <= 0) return;  // starts inside
                const btScalar a = delta.dot(delta);
                const btScalar b = m.dot(delta);
                // Quadratic with the factor 2 cancelled out. For m (-5,0,0), delta (10,0,0) and r
                // 1: cc is 24, a 100, b -50 and disc 100, so t is (50 - 10) / 100 = 0.4. The
                // smaller root is the entry point. A sphere behind the start gives a negative t,
                // which Offer refuses.
                const btScalar disc = b * b - a * cc;
                if (disc < 0) return;
                const btScalar t = (-b - std::sqrt(disc)) / a;
                Offer(c, t, (from + delta * t - pose.getOrigin()) / r);
                return;
            }
            default: break;
        }
        // Carries Bullet's hits on all other shapes into Offer, so they obey the same filter and
        // nearest rules as the closed forms.
        struct Adapter : btCollisionWorld::RayResultCallback {
            RayCaster& caster;
            btCollisionObject* object;
            int child;
            Adapter(RayCaster& rc, btCollisionObject* o, int i) : caster(rc), object(o), child(i) {
                // One-sided triangles: a ray from inside a closed mesh does not hit its far wall.
                m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
                m_closestHitFraction = rc.nearestOnly ? rc.best : 1;
            }
            btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
                const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal : object->getWorldTransform().getBasis() * r.m_hitNormalLocal;
                caster.Offer(caster.scene.Resolve(object, child), r.m_hitFraction, n.length2() > 0 ? n.normalized() : n);
                // Bullet skips whatever lies beyond this fraction. When all hits are wanted it is
                // put back to 1, otherwise a near triangle would hide the ones behind it before
                // Offer saw them.
                m_closestHitFraction = caster.nearestOnly ? caster.best : 1;
                return m_closestHitFraction;
            }
        } adapter(*this, object, child);
        btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                        btTransform(btQuaternion::getIdentity(), to), object, shape, pose, adapter);
    }
};


// The colliders that the convex `shape` at `pose` touches, among `near` (a superset of the
// objects whose bounds meet the shape's box `mn`..`mx`), by serial.
std::vector<ColliderState*> OverlapsAmong(PhysicsWorld& scene, const btConvexShape& shape, const btTransform& pose,
                                          const Filter& filter, const std::vector<btCollisionObject*>& near,
                                          const btVector3& mn, const btVector3& mx) {
    std::vector<ColliderState*> found;
    std::vector<ColliderState*> touching;
    for (const btCollisionObject* object : near) {
        const btBroadphaseProxy* proxy = object->getBroadphaseHandle();
        // `near` may have been gathered for a larger box, such as the whole path of a sweep, so
        // the bounds are checked again here against the shape's own box.
        if (proxy == nullptr || !TestAabbAgainstAabb2(mn, mx, proxy->m_aabbMin, proxy->m_aabbMax)) continue;
        if (!filter.AcceptObject(object)) continue;
        // TouchedBy appends, so results of the previous object must be cleared first.
        touching.clear();
        scene.TouchedBy(shape, pose, *object, touching);
        for (ColliderState* c : touching) {
            if (filter.Accept(*c)) found.push_back(c);
        }
    }
    // Besides fixing the order of the result, sorting puts repeated colliders side by side, which
    // std::unique needs in order to remove them.
    std::sort(found.begin(), found.end(), [](const ColliderState* a, const ColliderState* b) { return a->serial < b->serial; });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<ColliderState*> Overlaps(PhysicsWorld& scene, const btConvexShape& shape, const btTransform& pose,
                                     const Filter& filter) {
    btVector3 mn, mx;
    shape.getAabb(pose, mn, mx);
    std::vector<btCollisionObject*> near;
    scene.BoxQuery(mn, mx, near);
    return OverlapsAmong(scene, shape, pose, filter, near, mn, mx);
}

// Every hit of `shape` swept from `start`; start overlaps first at distance 0 when `withStart`,
// left out otherwise.
std::vector<RaycastHit> Sweep(World& world, btConvexShape& shape, const glm::vec3& start, const glm::vec3& direction,
                              float maxDistance, LayerMask mask, QueryTriggers triggers, bool withStart) {
    const float len = glm::length(direction);
    // Written as a negated comparison so that a NaN length is turned away along with a zero one,
    // before the division below.
    if (!(len > 1e-8f)) return {};
    const glm::vec3 dir = direction / len;
    const float dist = std::clamp(maxDistance, 0.f, kMaxQueryDistance);
    PhysicsWorld& scene = world.Subsystem<PhysicsWorld>();
    Filter filter{scene, mask, triggers == QueryTriggers::Collide};
    const btTransform from(btQuaternion::getIdentity(), ToBt(start));
    const btVector3 end = ToBt(start + dir * dist);
    std::vector<ColliderState*> startOverlaps;
    HitList<Nearest> found;
    // Reads `startOverlaps` by reference, so that list must be filled before the sweep runs. A
    // collider touched at the start is then not reported a second time as a swept hit.
    auto accept = [&](const ColliderState& c) {
        return filter.Accept(c) && std::find(startOverlaps.begin(), startOverlaps.end(), &c) == startOverlaps.end();
    };
    if (withStart && dist > 0) {
        // Every hit is wanted, so nothing is gained by walking the path nearest first: one look
        // at the broadphase over the whole swept box serves the start overlaps and the sweep.
        btVector3 mn, mx, mn1, mx1;
        shape.getAabb(from, mn, mx);
        shape.getAabb(btTransform(btQuaternion::getIdentity(), end), mn1, mx1);
        btVector3 allMin = mn, allMax = mx;
        // The shape keeps its orientation and moves in a straight line, so the union of its start
        // and end boxes covers every position in between.
        allMin.setMin(mn1);
        allMax.setMax(mx1);
        std::vector<btCollisionObject*> near;
        scene.BoxQuery(allMin, allMax, near);
        startOverlaps = OverlapsAmong(scene, shape, from, filter, near, mn, mx);
        const auto hits = scene.SweepShapeAmong(shape, ToBt(start), end, accept, near);
        for (const auto& [c, h] : hits.items) found.items.push_back({c, {h.fraction, h.point, h.normal}});
    } else {
        startOverlaps = Overlaps(scene, shape, from, filter);
        if (dist > 0) {
            const auto hits = scene.SweepShape(shape, ToBt(start), end, accept, !withStart, false);
            for (const auto& [c, h] : hits.items) found.items.push_back({c, {h.fraction, h.point, h.normal}});
        }
    }
    // Cleared only now because the sweep needed the list to skip these colliders. A single cast
    // that starts inside a wall thus ignores that wall and reports the next thing in its path.
    if (!withStart) startOverlaps.clear();
    return Sorted(found, dist, startOverlaps, start, dir);
}

std::vector<RaycastHit> CastRay(World& world, const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                LayerMask mask, QueryTriggers triggers, bool nearestOnly) {
    const float len = glm::length(direction);
    const float dist = std::clamp(maxDistance, 0.f, kMaxQueryDistance);
    // Unlike a sweep, a ray has no start overlaps to report, so a zero or negative distance gives
    // an empty result at once.
    if (!(len > 1e-8f) || dist <= 0) return {};
    const glm::vec3 dir = direction / len;
    PhysicsWorld& scene = world.Subsystem<PhysicsWorld>();
    Filter filter{scene, mask, triggers == QueryTriggers::Collide};
    const btVector3 from = ToBt(origin);
    const btVector3 to = ToBt(origin + dir * dist);
    RayCaster cb(scene, filter, from, to, nearestOnly);
    scene.Walk(from, to, btVector3(0, 0, 0), btVector3(0, 0, 0), cb);
    return Sorted(cb.found, dist, {}, origin, dir);
}

// Relies on the list being sorted by distance. `out` keeps its old value when there is no hit.
bool First(const std::vector<RaycastHit>& hits, RaycastHit& out) {
    if (hits.empty()) return false;
    out = hits.front();
    return true;
}

btBoxShape Box(const glm::vec3& halfExtents) {
    // Negative extents are mirrored and zero ones raised to a small minimum, so the box always has
    // some volume.
    const glm::vec3 h = glm::max(glm::abs(halfExtents), glm::vec3(1e-4f));
    btBoxShape box(ToBt(h));
    // The margin is at most a fifth of the smallest half extent, so it cannot swallow a thin box:
    // a smallest half extent of 0.05 gives 0.01, while 0.5 stays at the 0.04 limit. Setting it
    // does not change the box's outer size.
    box.setMargin(std::min(0.04f, std::min({h.x, h.y, h.z}) * 0.2f));
    return box;
}

}  // namespace

namespace Physics {

// The direction need not be of unit length; hit.distance is in world units either way.
bool Raycast(World& world, const mimicry::Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask,
             QueryTriggers triggers) {
    return First(CastRay(world, ray.origin, ray.direction, maxDistance, mask, triggers, true), hit);
}

bool Raycast(World& world, const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
             LayerMask mask, QueryTriggers triggers) {
    return First(CastRay(world, origin, direction, maxDistance, mask, triggers, true), hit);
}

std::vector<RaycastHit> RaycastAll(World& world, const mimicry::Ray& ray, float maxDistance, LayerMask mask,
                                   QueryTriggers triggers) {
    return CastRay(world, ray.origin, ray.direction, maxDistance, mask, triggers, false);
}

bool BoxCast(World& world, const glm::vec3& center, const glm::vec3& halfExtents, const glm::vec3& direction,
             RaycastHit& hit, float maxDistance, LayerMask mask, QueryTriggers triggers) {
    btBoxShape box = Box(halfExtents);
    return First(Sweep(world, box, center, direction, maxDistance, mask, triggers, false), hit);
}

// Colliders touching the box at its start come back too, at distance 0, whereas BoxCast leaves
// them out.
std::vector<RaycastHit> BoxCastAll(World& world, const glm::vec3& center, const glm::vec3& halfExtents,
                                   const glm::vec3& direction, float maxDistance, LayerMask mask,
                                   QueryTriggers triggers) {
    btBoxShape box = Box(halfExtents);
    return Sweep(world, box, center, direction, maxDistance, mask, triggers, true);
}

bool SphereCast(World& world, const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit& hit,
                float maxDistance, LayerMask mask, QueryTriggers triggers) {
    // A zero or negative radius becomes a tiny sphere, so the cast then behaves almost like a ray.
    btSphereShape sphere(std::max(radius, 1e-4f));
    return First(Sweep(world, sphere, origin, direction, maxDistance, mask, triggers, false), hit);
}

std::vector<RaycastHit> SphereCastAll(World& world, const glm::vec3& origin, float radius, const glm::vec3& direction,
                                      float maxDistance, LayerMask mask, QueryTriggers triggers) {
    btSphereShape sphere(std::max(radius, 1e-4f));
    return Sweep(world, sphere, origin, direction, maxDistance, mask, triggers, true);
}

// The colliders come in serial order, not by distance from the centre. The pointers refer to the
// components themselves and give the caller no ownership.
std::vector<Collider*> OverlapSphere(World& world, const glm::vec3& center, float radius, LayerMask mask,
                                     QueryTriggers triggers) {
    PhysicsWorld& scene = world.Subsystem<PhysicsWorld>();
    btSphereShape sphere(std::max(radius, 1e-4f));
    std::vector<Collider*> out;
    for (ColliderState* c : Overlaps(scene, sphere, btTransform(btQuaternion::getIdentity(), ToBt(center)),
                                     Filter{scene, mask, triggers == QueryTriggers::Collide})) {
        out.push_back(&c->collider);
    }
    return out;
}

std::vector<Collider*> OverlapBox(World& world, const glm::vec3& center, const glm::vec3& halfExtents, LayerMask mask,
                                  QueryTriggers triggers) {
    PhysicsWorld& scene = world.Subsystem<PhysicsWorld>();
    btBoxShape box = Box(halfExtents);
    std::vector<Collider*> out;
    for (ColliderState* c : Overlaps(scene, box, btTransform(btQuaternion::getIdentity(), ToBt(center)),
                                     Filter{scene, mask, triggers == QueryTriggers::Collide})) {
        out.push_back(&c->collider);
    }
    return out;
}

// Gathers the full overlap list and only asks whether it is empty, so it costs as much as
// OverlapSphere.
bool CheckSphere(World& world, const glm::vec3& center, float radius, LayerMask mask, QueryTriggers triggers) {
    return !OverlapSphere(world, center, radius, mask, triggers).empty();
}

}  // namespace Physics

}  // namespace mimicry
