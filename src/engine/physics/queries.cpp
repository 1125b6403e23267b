// Raycasts, sweeps and overlap queries.
#include <algorithm>
#include <map>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/physics/physics_world.h"

namespace mimicry {

using namespace physics_detail;

namespace {

constexpr float kMaxQueryDistance = 1e5f;

struct Filter {
    const PhysicsWorld& scene;
    LayerMask mask;
    bool triggers;

    bool Accept(const ColliderState& c) const {
        if (c.role == ColliderState::Role::None) return false;
        if (!mask.Contains(c.gameObject().layer())) return false;
        return triggers || c.role != ColliderState::Role::Trigger;
    }
    bool AcceptObject(const btCollisionObject* o) const {
        auto* e = static_cast<SceneEntry*>(o->getUserPointer());
        if (e == nullptr) return false;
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

std::vector<RaycastHit> Sorted(std::map<ColliderState*, Nearest>& found, float length,
                               const std::vector<ColliderState*>& startOverlaps, const glm::vec3& start,
                               const glm::vec3& dir) {
    std::vector<std::pair<const ColliderState*, RaycastHit>> hits;
    for (ColliderState* c : startOverlaps) hits.emplace_back(c, MakeHit(*c, 0.f, ToBt(start), ToBt(-dir)));
    for (auto& [c, n] : found) hits.emplace_back(c, MakeHit(*c, float(n.fraction) * length, n.point, n.normal));
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
        if (a.second.distance != b.second.distance) return a.second.distance < b.second.distance;
        return a.first->serial < b.first->serial;
    });
    std::vector<RaycastHit> out;
    out.reserve(hits.size());
    for (auto& h : hits) out.push_back(h.second);
    return out;
}

struct RayAll : btCollisionWorld::RayResultCallback {
    const PhysicsWorld& scene;
    const Filter& filter;
    btVector3 from, to;
    std::map<ColliderState*, Nearest> found;

    RayAll(const PhysicsWorld& s, const Filter& f, const btVector3& a, const btVector3& b)
        : scene(s), filter(f), from(a), to(b) {
        // One-sided triangles: a ray from inside a closed mesh does not hit its far wall.
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.AcceptObject(static_cast<btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        const int child = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderState* c = scene.Resolve(r.m_collisionObject, child);
        // A ray that starts inside a shape is not a hit on it.
        if (c == nullptr || !filter.Accept(*c) || r.m_hitFraction <= 0) return m_closestHitFraction;
        btVector3 normal = normalInWorldSpace ? r.m_hitNormalLocal
                                              : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (normal.dot(to - from) > 0) return m_closestHitFraction;  // leaving a shape from inside
        auto it = found.find(c);
        if (it == found.end() || r.m_hitFraction < it->second.fraction) {
            btVector3 point;
            point.setInterpolate3(from, to, r.m_hitFraction);
            found[c] = {r.m_hitFraction, point, normal};
        }
        m_collisionObject = r.m_collisionObject;
        return m_closestHitFraction;
    }
};

struct OverlapAll : btCollisionWorld::ContactResultCallback {
    const PhysicsWorld& scene;
    const Filter& filter;
    const btCollisionObject* self;
    std::vector<ColliderState*> found;

    OverlapAll(const PhysicsWorld& s, const Filter& f, const btCollisionObject* me) : scene(s), filter(f), self(me) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.AcceptObject(static_cast<btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        if (cp.getDistance() > 0) return 0;  // near, not touching
        const bool firstIsSelf = w0->getCollisionObject() == self;
        const btCollisionObject* other = firstIsSelf ? w1->getCollisionObject() : w0->getCollisionObject();
        ColliderState* c = scene.Resolve(other, firstIsSelf ? index1 : index0);
        if (c != nullptr && filter.Accept(*c) && std::find(found.begin(), found.end(), c) == found.end()) {
            found.push_back(c);
        }
        return 0;
    }
};

std::vector<ColliderState*> Overlaps(PhysicsWorld& scene, btCollisionShape& shape, const btTransform& pose,
                                     const Filter& filter) {
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(pose);
    OverlapAll cb(scene, filter, &probe);
    scene.dynamics().contactTest(&probe, cb);
    std::sort(cb.found.begin(), cb.found.end(), [](const ColliderState* a, const ColliderState* b) { return a->serial < b->serial; });
    return cb.found;
}

struct SweepAll : btCollisionWorld::ConvexResultCallback {
    const PhysicsWorld& scene;
    const Filter& filter;
    const std::vector<ColliderState*>& skip;
    btVector3 dir;
    std::map<ColliderState*, Nearest> found;

    SweepAll(const PhysicsWorld& s, const Filter& f, const std::vector<ColliderState*>& k, const btVector3& d)
        : scene(s), filter(f), skip(k), dir(d) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.AcceptObject(static_cast<btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        const int child = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderState* c = scene.Resolve(r.m_hitCollisionObject, child);
        if (c == nullptr || !filter.Accept(*c)) return 1;
        if (std::find(skip.begin(), skip.end(), c) != skip.end()) return 1;
        const btVector3 normal = normalInWorldSpace ? r.m_hitNormalLocal
                                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        auto it = found.find(c);
        if (it == found.end() || r.m_hitFraction < it->second.fraction) found[c] = {r.m_hitFraction, r.m_hitPointLocal, normal};
        return 1;
    }
};

// Every hit of `shape` swept from `start`; start overlaps first at distance 0 when `withStart`,
// left out otherwise.
std::vector<RaycastHit> Sweep(World& world, btConvexShape& shape, const glm::vec3& start, const glm::vec3& direction,
                              float maxDistance, LayerMask mask, QueryTriggers triggers, bool withStart) {
    const float len = glm::length(direction);
    if (!(len > 1e-8f)) return {};
    const glm::vec3 dir = direction / len;
    const float dist = std::clamp(maxDistance, 0.f, kMaxQueryDistance);
    PhysicsWorld& scene = world.Subsystem<PhysicsWorld>();
    Filter filter{scene, mask, triggers == QueryTriggers::Collide};
    const btTransform from(btQuaternion::getIdentity(), ToBt(start));
    std::vector<ColliderState*> startOverlaps = Overlaps(scene, shape, from, filter);
    std::map<ColliderState*, Nearest> found;
    if (dist > 0) {
        const btTransform to(btQuaternion::getIdentity(), ToBt(start + dir * dist));
        SweepAll cb(scene, filter, startOverlaps, ToBt(dir));
        scene.dynamics().convexSweepTest(&shape, from, to, cb);
        found = std::move(cb.found);
    }
    if (!withStart) startOverlaps.clear();
    return Sorted(found, dist, startOverlaps, start, dir);
}

std::vector<RaycastHit> CastRay(World& world, const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                            LayerMask mask, QueryTriggers triggers) {
    const float len = glm::length(direction);
    const float dist = std::clamp(maxDistance, 0.f, kMaxQueryDistance);
    if (!(len > 1e-8f) || dist <= 0) return {};
    const glm::vec3 dir = direction / len;
    PhysicsWorld& scene = world.Subsystem<PhysicsWorld>();
    Filter filter{scene, mask, triggers == QueryTriggers::Collide};
    const btVector3 from = ToBt(origin);
    const btVector3 to = ToBt(origin + dir * dist);
    RayAll cb(scene, filter, from, to);
    scene.dynamics().rayTest(from, to, cb);
    return Sorted(cb.found, dist, {}, origin, dir);
}

bool First(const std::vector<RaycastHit>& hits, RaycastHit& out) {
    if (hits.empty()) return false;
    out = hits.front();
    return true;
}

btBoxShape Box(const glm::vec3& halfExtents) {
    const glm::vec3 h = glm::max(glm::abs(halfExtents), glm::vec3(1e-4f));
    btBoxShape box(ToBt(h));
    box.setMargin(std::min(0.04f, std::min({h.x, h.y, h.z}) * 0.2f));
    return box;
}

}  // namespace

namespace Physics {

bool Raycast(World& world, const mimicry::Ray& ray, RaycastHit& hit, float maxDistance, LayerMask mask,
             QueryTriggers triggers) {
    return First(CastRay(world, ray.origin, ray.direction, maxDistance, mask, triggers), hit);
}

bool Raycast(World& world, const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
             LayerMask mask, QueryTriggers triggers) {
    return First(CastRay(world, origin, direction, maxDistance, mask, triggers), hit);
}

std::vector<RaycastHit> RaycastAll(World& world, const mimicry::Ray& ray, float maxDistance, LayerMask mask,
                                   QueryTriggers triggers) {
    return CastRay(world, ray.origin, ray.direction, maxDistance, mask, triggers);
}

bool BoxCast(World& world, const glm::vec3& center, const glm::vec3& halfExtents, const glm::vec3& direction,
             RaycastHit& hit, float maxDistance, LayerMask mask, QueryTriggers triggers) {
    btBoxShape box = Box(halfExtents);
    return First(Sweep(world, box, center, direction, maxDistance, mask, triggers, false), hit);
}

std::vector<RaycastHit> BoxCastAll(World& world, const glm::vec3& center, const glm::vec3& halfExtents,
                                   const glm::vec3& direction, float maxDistance, LayerMask mask,
                                   QueryTriggers triggers) {
    btBoxShape box = Box(halfExtents);
    return Sweep(world, box, center, direction, maxDistance, mask, triggers, true);
}

bool SphereCast(World& world, const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit& hit,
                float maxDistance, LayerMask mask, QueryTriggers triggers) {
    btSphereShape sphere(std::max(radius, 1e-4f));
    return First(Sweep(world, sphere, origin, direction, maxDistance, mask, triggers, false), hit);
}

std::vector<RaycastHit> SphereCastAll(World& world, const glm::vec3& origin, float radius, const glm::vec3& direction,
                                      float maxDistance, LayerMask mask, QueryTriggers triggers) {
    btSphereShape sphere(std::max(radius, 1e-4f));
    return Sweep(world, sphere, origin, direction, maxDistance, mask, triggers, true);
}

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

bool CheckSphere(World& world, const glm::vec3& center, float radius, LayerMask mask, QueryTriggers triggers) {
    return !OverlapSphere(world, center, radius, mask, triggers).empty();
}

}  // namespace Physics

}  // namespace mimicry
