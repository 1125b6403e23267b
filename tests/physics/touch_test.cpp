// The closed-form touch test of spheres, capsules and boxes gives GJK's answer, near the limit too.
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "engine/physics/physics_world.h"

namespace mimicry::test {
namespace {

using physics_detail::ConvexTouch;
using physics_detail::GjkTouch;

std::unique_ptr<btConvexShape> RandomShape(std::mt19937& rng, int kind) {
    std::uniform_real_distribution<float> size(0.05f, 1.5f);
    switch (kind) {
        case 0: return std::make_unique<btSphereShape>(size(rng));
        // Bullet's capsule height is the distance between the two cap centres, so the whole length
        // is the height plus twice the radius. The zero height in the next case therefore leaves a
        // plain ball.
        case 1: return std::make_unique<btCapsuleShape>(size(rng), size(rng) * 2);
        case 2: return std::make_unique<btCapsuleShapeX>(size(rng), 0.f);  // a capsule that is a ball
        case 3: return std::make_unique<btCapsuleShapeZ>(size(rng), size(rng));
        default: {
            const btVector3 h(size(rng), size(rng), size(rng));
            auto box = std::make_unique<btBoxShape>(h);
            // Caps the margin at a fifth of the thinnest half extent: 0.05 gives 0.01, while 0.2
            // and above give 0.04. Bullet keeps the box's outer size when its margin changes.
            box->setMargin(std::min(btScalar(0.04), h[h.minAxis()] * 0.2f));
            return box;
        }
    }
}

btTransform RandomPose(std::mt19937& rng, float spread, bool rotated) {
    std::uniform_real_distribution<float> at(-spread, spread);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    btQuaternion q = btQuaternion::getIdentity();
    if (rotated) {
        // Adding 1.5 keeps the last component between 0.5 and 2.5, so the quaternion cannot have
        // zero length when it is normalized.
        q = btQuaternion(unit(rng), unit(rng), unit(rng), unit(rng) + 1.5f);
        q.normalize();
    }
    // Both shapes of a pair get the same offset, which moves them far from the origin without
    // changing the distance between them.
    return btTransform(q, btVector3(at(rng), at(rng), at(rng)) + btVector3(40, 2, -30));
}

TEST(TouchTest, ClosedFormAgreesWithGjkForEveryPairOfPrimitives) {
    // One generator feeds all pairs of kinds in turn, so a change to the loops or to the number of
    // draws alters every shape that follows.
    std::mt19937 rng(12345);
    for (int ka = 0; ka < 5; ++ka) {
        // Runs over ordered pairs, so a sphere against a box is tested as well as a box against a
        // sphere.
        for (int kb = 0; kb < 5; ++kb) {
            SCOPED_TRACE(testing::Message() << "kinds " << ka << " / " << kb);
            int touching = 0, mismatches = 0;
            constexpr int kPairs = 4000;
            for (int i = 0; i < kPairs; ++i) {
                const auto a = RandomShape(rng, ka);
                const auto b = RandomShape(rng, kb);
                const bool rotated = i % 4 != 0;  // axis-aligned poses have their own degenerate cases
                const btTransform ta = RandomPose(rng, 2.f, rotated);
                btTransform tb = RandomPose(rng, 2.f, rotated);
                // The vector between the centres is then zero and gives no direction to separate
                // along. These poses are all rotated, since i % 8 == 1 implies i % 4 == 1.
                if (i % 8 == 1) tb.setOrigin(ta.getOrigin());  // same centre
                const bool gjk = GjkTouch(*a, ta, *b, tb);
                touching += gjk;
                // Counted and not asserted one by one, so a failure shows how many pairs of these
                // kinds disagree.
                if (ConvexTouch(*a, ta, *b, tb) != gjk) ++mismatches;
            }
            EXPECT_EQ(mismatches, 0);
            // Both answers are well represented.
            EXPECT_GT(touching, kPairs / 10);
            EXPECT_LT(touching, kPairs * 9 / 10);
        }
    }
}

TEST(TouchTest, ShapesSlidingPastTheLimitChangeAnswerWhereGjkDoes) {
    // A capsule sliding toward a box and a ball in small steps: every step agrees with GJK.
    btBoxShape box(btVector3(1, 0.5f, 2));
    box.setMargin(0.04f);
    btCapsuleShape capsule(0.5f, 1.1f);
    btSphereShape ball(0.3f);
    const btTransform boxPose(btQuaternion(btVector3(0, 1, 0), 0.3f), btVector3(0, 0, 0));
    const btTransform ballPose(btQuaternion::getIdentity(), btVector3(0.2f, 1.2f, 0.1f));
    int changes = 0;
    bool last = false;
    for (int i = 0; i <= 4000; ++i) {
        // x runs from 3 down to 3 - 0.0007 * 4000 = 0.2, so the crossing into contact is sampled
        // in steps of 0.0007.
        const btTransform pose(btQuaternion(btVector3(0, 0, 1), 0.2f), btVector3(3.f - 0.0007f * float(i), 0.9f, 0.4f));
        for (const auto& [shape, where] : {std::pair<const btConvexShape*, btTransform>{&box, boxPose}, {&ball, ballPose}}) {
            const bool gjk = GjkTouch(capsule, pose, *shape, where);
            ASSERT_EQ(ConvexTouch(capsule, pose, *shape, where), gjk) << "step " << i;
            if (shape == &box) {
                // Only the box's answer is followed from step to step; the ball is just compared
                // with GJK.
                changes += gjk != last;
                last = gjk;
            }
        }
    }
    // Since last starts as false, exactly one change means the capsule begins apart, touches once
    // and stays in contact without flickering at the limit.
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace mimicry::test
