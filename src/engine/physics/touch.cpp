// Whether two convex shapes touch. Bullet's convex shapes are a core (a point for a sphere, a
// segment for a capsule, a shrunk box for a box) grown by a margin all round: they touch when
// their cores are no farther apart than the two margins. Points, segments and boxes are answered
// in closed form; everything else, and the few cases too close to the limit to call, by GJK, so
// the answer is always the one GJK gives.
#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include "engine/physics/physics_world.h"

namespace mimicry::physics_detail {

namespace {

// A core in world space: a segment p0..p1 (a point when they are equal) or a box.
struct Core {
    bool box = false;
    btVector3 p0{0, 0, 0}, p1{0, 0, 0};
    btTransform pose;     // box
    btVector3 half{0, 0, 0};  // box, without margin
    btScalar margin = 0;
};

bool CoreOf(const btConvexShape& s, const btTransform& t, Core& c) {
    switch (s.getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE:
            c.p0 = c.p1 = t.getOrigin();
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& capsule = static_cast<const btCapsuleShape&>(s);
            const btVector3 axis = t.getBasis().getColumn(capsule.getUpAxis()) * capsule.getHalfHeight();
            c.p0 = t.getOrigin() - axis;
            c.p1 = t.getOrigin() + axis;
            break;
        }
        case BOX_SHAPE_PROXYTYPE:
            c.box = true;
            c.pose = t;
            c.half = static_cast<const btBoxShape&>(s).getHalfExtentsWithoutMargin();
            break;
        default: return false;
    }
    c.margin = s.getMargin();
    return true;
}

// Squared distance between segments p1..q1 and p2..q2 (either may be a point).
btScalar SegmentSegment2(const btVector3& p1, const btVector3& q1, const btVector3& p2, const btVector3& q2) {
    const btVector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const btScalar a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    constexpr btScalar kTiny = btScalar(1e-12);
    btScalar s = 0, t = 0;
    if (a <= kTiny && e <= kTiny) return r.length2();
    if (a <= kTiny) {
        t = std::clamp(f / e, btScalar(0), btScalar(1));
    } else {
        const btScalar c = d1.dot(r);
        if (e <= kTiny) {
            s = std::clamp(-c / a, btScalar(0), btScalar(1));
        } else {
            const btScalar b = d1.dot(d2);
            const btScalar denom = a * e - b * b;
            s = denom > kTiny * a * e ? std::clamp((b * f - c * e) / denom, btScalar(0), btScalar(1)) : btScalar(0);
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, btScalar(0), btScalar(1));
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, btScalar(0), btScalar(1));
            }
        }
    }
    return ((p1 + d1 * s) - (p2 + d2 * t)).length2();
}

// Squared distance from the segment o + d t (t in 0..1, in the box's frame) to an axis-aligned
// box of half size h. Outside the box the squared distance is a sum of squares of linear pieces,
// convex in t and quadratic between the points where the segment crosses a face plane: the least
// value of each piece is exact.
btScalar SegmentBox2(const btVector3& o, const btVector3& d, const btVector3& h) {
    auto at = [&](btScalar t) {
        btScalar sum = 0;
        for (int i = 0; i < 3; ++i) {
            const btScalar p = o[i] + d[i] * t;
            const btScalar out = p > h[i] ? p - h[i] : p < -h[i] ? -h[i] - p : btScalar(0);
            sum += out * out;
        }
        return sum;
    };
    btScalar breaks[8];
    int count = 0;
    breaks[count++] = 0;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0) continue;
        for (const btScalar plane : {h[i], -h[i]}) {
            const btScalar t = (plane - o[i]) / d[i];
            if (t > 0 && t < 1) breaks[count++] = t;
        }
    }
    breaks[count++] = 1;
    for (int k = 1; k < count; ++k) {  // a handful: insertion sort
        for (int j = k; j > 0 && breaks[j] < breaks[j - 1]; --j) std::swap(breaks[j], breaks[j - 1]);
    }
    btScalar best = at(0);
    for (int k = 0; k + 1 < count; ++k) {
        const btScalar a = breaks[k], b = breaks[k + 1];
        if (!(b > a)) continue;
        const btScalar mid = (a + b) / 2;
        btScalar num = 0, den = 0;
        for (int i = 0; i < 3; ++i) {
            const btScalar p = o[i] + d[i] * mid;
            btScalar plane;
            if (p > h[i]) {
                plane = h[i];
            } else if (p < -h[i]) {
                plane = -h[i];
            } else {
                continue;
            }
            num -= d[i] * (o[i] - plane);
            den += d[i] * d[i];
        }
        const btScalar t = den > 0 ? std::clamp(num / den, a, b) : b;
        best = std::min(best, at(t));
    }
    return best;
}

enum class Answer { No, Yes, Unsure };

// Separating axes on the cores: apart by more than `band` beyond the margins on some axis, or
// overlapping by more than `band` on every axis (the cores intersect).
Answer BoxBox(const Core& a, const Core& b, btScalar band) {
    const btMatrix3x3& ra = a.pose.getBasis();
    const btMatrix3x3& rb = b.pose.getBasis();
    const btVector3 axesA[3] = {ra.getColumn(0), ra.getColumn(1), ra.getColumn(2)};
    const btVector3 axesB[3] = {rb.getColumn(0), rb.getColumn(1), rb.getColumn(2)};
    const btVector3 centres = b.pose.getOrigin() - a.pose.getOrigin();
    const btScalar margins = a.margin + b.margin;
    bool overlapEverywhere = true;
    auto axis = [&](const btVector3& l) {
        const btScalar r = a.half.x() * std::abs(l.dot(axesA[0])) + a.half.y() * std::abs(l.dot(axesA[1])) +
                           a.half.z() * std::abs(l.dot(axesA[2])) + b.half.x() * std::abs(l.dot(axesB[0])) +
                           b.half.y() * std::abs(l.dot(axesB[1])) + b.half.z() * std::abs(l.dot(axesB[2]));
        const btScalar gap = std::abs(l.dot(centres)) - r;  // between the cores' shadows
        if (gap > margins + band) return true;               // apart
        if (gap > -band) overlapEverywhere = false;
        return false;
    };
    for (const btVector3& l : axesA) {
        if (axis(l)) return Answer::No;
    }
    for (const btVector3& l : axesB) {
        if (axis(l)) return Answer::No;
    }
    for (const btVector3& x : axesA) {
        for (const btVector3& y : axesB) {
            const btVector3 c = x.cross(y);
            if (c.length2() > btScalar(1e-6) && axis(c.normalized())) return Answer::No;
        }
    }
    return overlapEverywhere ? Answer::Yes : Answer::Unsure;
}

Answer ClosedForm(const btConvexShape& sa, const btTransform& ta, const btConvexShape& sb, const btTransform& tb) {
    Core a, b;
    if (!CoreOf(sa, ta, a) || !CoreOf(sb, tb, b)) return Answer::Unsure;
    const btScalar limit = a.margin + b.margin;
    // GJK stops within a small share of the distance; calls this close are left to it.
    const btScalar band = btScalar(1e-3) * (1 + limit);
    if (a.box && b.box) return BoxBox(a, b, band);
    btScalar d2;
    if (a.box || b.box) {
        const Core& box = a.box ? a : b;
        const Core& seg = a.box ? b : a;
        const btVector3 o = box.pose.invXform(seg.p0);
        const btVector3 d = box.pose.getBasis().transpose() * (seg.p1 - seg.p0);
        d2 = SegmentBox2(o, d, box.half);
    } else {
        d2 = SegmentSegment2(a.p0, a.p1, b.p0, b.p1);
    }
    const btScalar far = limit + band;
    if (d2 >= far * far) return Answer::No;
    const btScalar near = limit - band;
    if (near > 0 && d2 <= near * near) return Answer::Yes;
    return Answer::Unsure;
}

}  // namespace

bool GjkTouch(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb) {
    btGjkEpaSolver2::sResults r;
    btVector3 guess = tb.getOrigin() - ta.getOrigin();
    if (guess.length2() < 1e-12) guess.setValue(1, 0, 0);
    if (btGjkEpaSolver2::Distance(&a, ta, &b, tb, guess, r)) return r.distance <= a.getMargin() + b.getMargin();
    return r.status == btGjkEpaSolver2::sResults::Penetrating;
}

bool ConvexTouch(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb) {
    switch (ClosedForm(a, ta, b, tb)) {
        case Answer::No: return false;
        case Answer::Yes: return true;
        case Answer::Unsure: break;
    }
    return GjkTouch(a, ta, b, tb);
}

}  // namespace mimicry::physics_detail
