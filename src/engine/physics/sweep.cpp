// Our own walk of Bullet's broadphase trees and shape sweeps: a nearest-hit query stops at the
// nearest hit instead of visiting everything along its whole length, and box against box is
// solved exactly by separating axes.
#include <algorithm>
#include <cmath>

#include <LinearMath/btAabbUtil2.h>


#include "engine/physics/physics_world.h"

namespace mimicry {

using namespace physics_detail;

// Visits objects whose boxes the path meets, nearer branches first. The visitor must set
// lambdaMax, a distance along the path, before the call, and may lower it in Visit to cut the rest
// of the walk short.
void PhysicsWorld::Walk(const btVector3& from, const btVector3& to, const btVector3& aabbMin, const btVector3& aabbMax,
                        BroadphaseVisitor& visitor) const {
    btVector3 dir = to - from;
    const btScalar length = dir.length();
    if (length > 0) dir /= length;
    btVector3 inverse;
    unsigned int signs[3];
    for (int i = 0; i < 3; ++i) {
        // Stands in for the infinite inverse of a zero component, so an axis without movement does
        // not divide by zero.
        inverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
        // Selects which corner the ray meets first on this axis: a negative direction enters
        // through the maximum.
        signs[i] = inverse[i] < 0 ? 1u : 0u;
    }
    struct Entry {
        const btDbvtNode* node;
        btScalar enter;
    };
    // A visitor must not start another Walk on the same thread, as that would clear the entries
    // still waiting here.
    thread_local std::vector<Entry> stack;  // reused: queries run by the hundred each frame
    // A ray tests the node's stored box as it is (its min and max corners lie side by side, as
    // checked once here); a swept shape tests it grown by the shape's own box.
    static const bool cornersAdjacent = [] {
        btDbvtAabbMm v;
        return &v.Maxs() == &v.Mins() + 1;
    }();
    const bool ray = aabbMin.isZero() && aabbMax.isZero() && cornersAdjacent;
    auto enterOf = [&](const btDbvtNode* node, btScalar& t) {
        if (ray) return btRayAabb2(from, inverse, signs, &node->volume.Mins(), t, 0, visitor.lambdaMax);
        // Growing the box by the shape turns the sweep into a ray test of the shape's origin. A
        // node from x = 4 to 6 and a shape from -1 to 1 give 3 to 7: starting at 0, contact begins
        // at 3.
        const btVector3 bounds[2] = {node->volume.Mins() - aabbMax, node->volume.Maxs() - aabbMin};
        return btRayAabb2(from, inverse, signs, bounds, t, 0, visitor.lambdaMax);
    };
    // lambdaMax carries over from one tree to the next, so a hit in the first also shortens the
    // search of the second.
    for (const btDbvt& tree : broadphase_->m_sets) {
        if (tree.m_root == nullptr) continue;
        btScalar t = 0;
        if (!enterOf(tree.m_root, t)) continue;
        stack.clear();
        stack.push_back({tree.m_root, t});
        while (!stack.empty()) {
            const Entry e = stack.back();
            stack.pop_back();
            // The limit may have dropped since this entry was pushed: after a hit at 3, a node
            // entered at 5 is skipped with everything below it.
            if (e.enter > visitor.lambdaMax) continue;
            // A node stores either children or a data pointer in the same memory, so its kind must
            // be known before either is read.
            if (e.node->isleaf()) {
                auto* proxy = static_cast<btBroadphaseProxy*>(e.node->data);
                visitor.Visit(*static_cast<btCollisionObject*>(proxy->m_clientObject));
                continue;
            }
            btScalar t0 = 0, t1 = 0;
            const bool hit0 = enterOf(e.node->childs[0], t0);
            const bool hit1 = enterOf(e.node->childs[1], t1);
            // The nearer child goes on top, so it is visited first.
            if (hit0 && hit1) {
                if (t0 <= t1) {
                    stack.push_back({e.node->childs[1], t1});
                    stack.push_back({e.node->childs[0], t0});
                } else {
                    stack.push_back({e.node->childs[0], t0});
                    stack.push_back({e.node->childs[1], t1});
                }
            } else if (hit0) {
                stack.push_back({e.node->childs[0], t0});
            } else if (hit1) {
                stack.push_back({e.node->childs[1], t1});
            }
        }
    }
}

// Appends to `out` without clearing it, in no useful order. The tree's boxes are tested, not the
// shapes, so the results are candidates. Boxes that just touch count as overlapping.
void PhysicsWorld::BoxQuery(const btVector3& mn, const btVector3& mx, std::vector<btCollisionObject*>& out) const {
    thread_local std::vector<const btDbvtNode*> stack;  // reused: queries run by the hundred each step
    for (const btDbvt& tree : broadphase_->m_sets) {
        if (tree.m_root == nullptr) continue;
        stack.clear();
        stack.push_back(tree.m_root);
        while (!stack.empty()) {
            const btDbvtNode* node = stack.back();
            stack.pop_back();
            if (!TestAabbAgainstAabb2(node->volume.Mins(), node->volume.Maxs(), mn, mx)) continue;
            if (node->isinternal()) {
                stack.push_back(node->childs[0]);
                stack.push_back(node->childs[1]);
            } else {
                out.push_back(static_cast<btCollisionObject*>(static_cast<btBroadphaseProxy*>(node->data)->m_clientObject));
            }
        }
    }
}

namespace {

// An unrotated box (half size `ha`) moving from `a0` along unit `dir` for up to `length`,
// against an oriented box: the travelled distance when they first touch, by separating axes.
// False when they never touch on the way, or already overlap at the start.
bool BoxBoxSweep(const btVector3& ha, const btVector3& a0, const btVector3& dir, btScalar length, const btVector3& hb,
                 const btTransform& b, btScalar& travel, btVector3& normal) {
    const btMatrix3x3& rb = b.getBasis();
    const btVector3 axesB[3] = {rb.getColumn(0), rb.getColumn(1), rb.getColumn(2)};
    const btVector3 axesA[3] = {btVector3(1, 0, 0), btVector3(0, 1, 0), btVector3(0, 0, 1)};
    // Two boxes are apart exactly when one of these axes separates them: three face normals from
    // each box and up to nine cross products of their edges.
    btVector3 axes[15];
    int count = 0;
    for (int i = 0; i < 3; ++i) axes[count++] = axesA[i];
    for (int i = 0; i < 3; ++i) axes[count++] = axesB[i];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            btVector3 c = axesA[i].cross(axesB[j]);
            // Parallel edges have a cross product near zero, which gives no direction to
            // normalize. Other axes already cover that case.
            if (c.length2() > btScalar(1e-6)) axes[count++] = c.normalized();
        }
    }
    const btVector3 centres = b.getOrigin() - a0;
    btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
    btVector3 best(0, 0, 0);
    for (int k = 0; k < count; ++k) {
        const btVector3& l = axes[k];
        // Sum of both boxes' half widths projected on l. They overlap along l while their centres
        // are at most r apart.
        const btScalar r = ha.x() * std::abs(l.x()) + ha.y() * std::abs(l.y()) + ha.z() * std::abs(l.z()) +
                           hb.x() * std::abs(l.dot(axesB[0])) + hb.y() * std::abs(l.dot(axesB[1])) +
                           hb.z() * std::abs(l.dot(axesB[2]));
        const btScalar s0 = l.dot(centres);  // separation along l at the start
        const btScalar v = l.dot(dir);        // how fast the move closes it
        // The move does not change the separation on this axis. A gap here therefore lasts the
        // whole way, while boxes that overlap or just touch leave the decision to the other axes.
        if (std::abs(v) < btScalar(1e-9)) {
            if (std::abs(s0) > r) return false;
            continue;
        }
        // Times at which overlap along l begins and ends. Two unit boxes with centres 4 apart,
        // moving straight at each other, have r = 1, s0 = 4 and v = 1, so 3 and 5. A negative v
        // reverses the two, hence the swap.
        btScalar t1 = (s0 - r) / v;
        btScalar t2 = (s0 + r) / v;
        if (t1 > t2) std::swap(t1, t2);
        // The boxes touch once they overlap on every axis, so the latest start decides and its
        // axis gives the normal. On a tie the earlier axis stays, which favours faces over edges.
        if (t1 > enter) {
            enter = t1;
            best = l;
        }
        leave = std::min(leave, t2);
        // One axis has separated again before another has closed, so the boxes miss each other.
        if (enter > leave) return false;
    }
    // A negative value means the overlap began before the start, or lies behind it.
    if (enter < 0 || enter > length) return false;
    travel = enter;
    // Toward the moving box at the moment of touch.
    normal = best.dot(centres - dir * enter) > 0 ? -best : best;
    return true;
}

// The point of box `b` nearest to `p`.
btVector3 ClosestOnBox(const btVector3& hb, const btTransform& b, const btVector3& p) {
    // In the box's own frame the nearest point is a clamp of each coordinate to its half size. A
    // point already inside comes back unchanged.
    btVector3 local = b.invXform(p);
    local.setMax(-hb);
    local.setMin(hb);
    return b(local);
}

// Collects hits during a walk. `best` is a fraction of the path while lambdaMax is a distance, and
// Offer updates both together.
struct Sweeper : BroadphaseVisitor {
    const PhysicsWorld& scene;
    const btConvexShape& shape;
    btVector3 from, to, dir;
    // Must stay declared after `dir`, because its initializer reads `dir` before the constructor
    // body normalizes it.
    btScalar length;
    const PhysicsWorld::SweepAccept& accept;
    bool nearestOnly;
    bool ignoreReceding;
    bool castIsBox;
    btVector3 castHalf{0, 0, 0};
    btScalar best = 1;
    HitList<SweepHit> found;

    Sweeper(const PhysicsWorld& s, const btConvexShape& sh, const btVector3& a, const btVector3& b,
            const PhysicsWorld::SweepAccept& acc, bool nearest, bool receding)
        : scene(s), shape(sh), from(a), to(b), dir(b - a), length(dir.length()), accept(acc), nearestOnly(nearest),
          ignoreReceding(receding), castIsBox(sh.getShapeType() == BOX_SHAPE_PROXYTYPE) {
        if (length > 0) dir /= length;
        lambdaMax = length;
        if (castIsBox) castHalf = static_cast<const btBoxShape&>(sh).getHalfExtentsWithMargin();
    }

    void Offer(ColliderState* c, btScalar fraction, const btVector3& point, const btVector3& normal) {
        if (fraction < 0 || fraction > 1) return;
        // Normals point towards the moving shape, so a head-on hit gives -1. Values above -0.001
        // mean it slides along the surface or moves away.
        if (ignoreReceding && normal.dot(dir) > btScalar(-1e-3)) return;
        if (nearestOnly) {
            // `best` starts at 1, so a hit exactly at the end of the path is dropped here but kept
            // when all hits are wanted.
            if (fraction >= best) return;
            found.items.clear();
            best = fraction;
            // This is what shortens the running Walk: a hit at fraction 0.3 of a path of 10 leaves
            // 3 to search.
            lambdaMax = fraction * length;
        }
        found.Keep(c, {fraction, point, normal});
    }

    void Visit(btCollisionObject& object) override {
        const btCollisionShape* target = object.getCollisionShape();
        const btTransform& pose = object.getWorldTransform();
        if (target->isCompound()) {
            const auto* compound = static_cast<const btCompoundShape*>(target);
            for (int i = 0; i < compound->getNumChildShapes(); ++i) {
                // The child index tells Resolve which collider of the body this shape belongs to;
                // -1 below stands for a shape that is not part of a compound.
                Test(object, compound->getChildShape(i), pose * compound->getChildTransform(i), i);
            }
        } else {
            Test(object, target, pose, -1);
        }
    }

    void Test(btCollisionObject& object, const btCollisionShape* target, const btTransform& pose, int child) {
        ColliderState* c = scene.Resolve(&object, child);
        // Asked before any sweep, so rejected colliders cost no geometry test.
        if (c == nullptr || !accept(*c)) return;
        if (castIsBox && target->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            const btVector3 hb = static_cast<const btBoxShape*>(target)->getHalfExtentsWithMargin();
            btScalar travel = 0;
            btVector3 normal;
            if (BoxBoxSweep(castHalf, from, dir, length, hb, pose, travel, normal)) {
                const btVector3 centre = from + dir * travel;
                Offer(c, length > 0 ? travel / length : 0, ClosestOnBox(hb, pose, centre), normal);
            }
            // There is no fallback to Bullet's sweep after a miss, so boxes that overlap at the
            // start report nothing.
            return;
        }
        struct Adapter : btCollisionWorld::ConvexResultCallback {
            Sweeper& sweeper;
            ColliderState* collider;
            const btCollisionObject& object;
            Adapter(Sweeper& s, ColliderState* c, const btCollisionObject& o) : sweeper(s), collider(c), object(o) {
                // Lets Bullet discard hits beyond the nearest one found so far on other objects.
                m_closestHitFraction = s.nearestOnly ? s.best : 1;
            }
            btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
                btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal : object.getWorldTransform().getBasis() * r.m_hitNormalLocal;
                // A normal of almost no length cannot be normalized, so such a hit is dropped.
                if (n.length2() < btScalar(1e-12)) return 1;
                n.normalize();
                sweeper.Offer(collider, r.m_hitFraction, r.m_hitPointLocal, n);
                return 1;
            }
        } adapter(*this, c, object);
        // Carries the child's own pose, which differs from the object's for a compound.
        btCollisionObjectWrapper wrap(nullptr, target, &object, pose, -1, -1);
        // Start and end have no rotation, which also matches what BoxBoxSweep assumes of the
        // moving box.
        btCollisionWorld::objectQuerySingleInternal(&shape, btTransform(btQuaternion::getIdentity(), from),
                                                    btTransform(btQuaternion::getIdentity(), to), &wrap, adapter, 0);
    }
};

}  // namespace

HitList<SweepHit> PhysicsWorld::SweepShape(const btConvexShape& shape, const btVector3& from,
                                                            const btVector3& to, const SweepAccept& accept,
                                                            bool nearestOnly, bool ignoreReceding) const {
    Sweeper sweeper(*this, shape, from, to, accept, nearestOnly, ignoreReceding);
    // Without a length there is no direction or fraction to work with, so a sweep that does not
    // move finds nothing, even inside another shape.
    if (sweeper.length <= 0) return {};
    sweeper.found.items.reserve(8);
    btVector3 mn, mx;
    // The box is taken about the shape's origin, as Walk needs it to grow the nodes.
    shape.getAabb(btTransform::getIdentity(), mn, mx);
    Walk(from, to, mn, mx, sweeper);
    return std::move(sweeper.found);
}

// Tests a given list, such as one filled by BoxQuery, without walking the trees. All accepted hits
// are kept, and an object missing from `near` is not found.
HitList<SweepHit> PhysicsWorld::SweepShapeAmong(const btConvexShape& shape, const btVector3& from, const btVector3& to,
                                                const SweepAccept& accept,
                                                const std::vector<btCollisionObject*>& near) const {
    Sweeper sweeper(*this, shape, from, to, accept, false, false);
    if (sweeper.length <= 0) return {};
    sweeper.found.items.reserve(8);
    btVector3 mn, mx;
    shape.getAabb(btTransform::getIdentity(), mn, mx);
    btVector3 inverse;
    unsigned int signs[3];
    for (int i = 0; i < 3; ++i) {
        inverse[i] = sweeper.dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / sweeper.dir[i];
        signs[i] = inverse[i] < 0 ? 1u : 0u;
    }
    for (btCollisionObject* object : near) {
        // Only what the path meets, grown by the shape's box, as the walk along it would find.
        const btBroadphaseProxy* proxy = object->getBroadphaseHandle();
        // An object without a broadphase entry has no stored box to test against.
        if (proxy == nullptr) continue;
        const btVector3 bounds[2] = {proxy->m_aabbMin - mx, proxy->m_aabbMax - mn};
        btScalar enter = 0;
        // The limit stays the full length, since no hit shortens the path in this mode.
        if (!btRayAabb2(from, inverse, signs, bounds, enter, 0, sweeper.length)) continue;
        sweeper.Visit(*object);
    }
    return std::move(sweeper.found);
}

}  // namespace mimicry
