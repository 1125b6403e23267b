// The beam as everybody sees it: the hunter's laser and the capture link show on the hunter's
// own screen, on the held prop's and on a third player's, and go away on all three at the end.
#include "controller_fixture.h"
#include "player/player_effects.h"
#include "platform/graphics.h"

namespace mimicry::test {
namespace {

class CaptureSeen : public TwoClients {
protected:
    CaptureSeen() { extraClients = 1; }

    // Distance of `p` from the segment a-b.
    static float OffSegment(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
        const glm::vec3 ab = b - a;
        const float t = std::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.f, 1.f);
        return glm::distance(p, a + ab * t);
    }
};

TEST_F(CaptureSeen, LaserAndLinkShowOnEveryClient) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 4});
    ASSERT_TRUE(hunter != nullptr && prop != nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    World& third = *extra.at(0);
    ASSERT_TRUE(StepUntil([&] {
        PlayerController* h = CopyIn(third, hunter->viewId());
        PlayerController* p = CopyIn(third, prop->viewId());
        return h != nullptr && p != nullptr && h->IsInitComplete() && p->IsInitComplete();
    }));
    AimLevel(*hunter, {0, 0, 1});
    StepFor(0.5);
    const std::vector<World*> all{hunterWorld, propWorld, &third};

    Shoot(*hunter);
    ASSERT_TRUE(hunter->hunterCapture().IsCatching()) << "the shot found no prop";
    // The calls reach the others within a few frames; the laser lives a few tenths of a second.
    Step(6);
    for (World* w : all) {
        SCOPED_TRACE(w->name());
        PlayerController* h = CopyIn(*w, hunter->viewId());
        PlayerController* p = CopyIn(*w, prop->viewId());
        ASSERT_TRUE(h != nullptr && p != nullptr);
        EXPECT_TRUE(h->hunterCapture().IsCatching());
        ParticleSystem* laser = h->_playerEffects->_captureRaycast;
        ASSERT_NE(laser, nullptr);
        ASSERT_GT(laser->particleCount(), 0) << "no laser";
        // The laser runs from the hunter toward the prop, and reads at a glance.
        const glm::vec3 from = h->transform().position() + h->_characterHalfHeight;
        const glm::vec3 to = p->transform().position() + h->_characterHalfHeight;
        float farthest = 0.f, biggest = 0.f;
        for (const Particle& particle : laser->particles()) {
            const glm::vec3 at = laser->WorldPosition(particle);
            EXPECT_LT(OffSegment(at, from, to), 0.6f);
            farthest = std::max(farthest, glm::distance(at, from));
            biggest = std::max(biggest, particle.size);
        }
        EXPECT_GT(farthest, 2.5f);
        EXPECT_GT(biggest, 0.05f);
    }

    StepFor(0.5);  // the link has grown out to the prop
    for (World* w : all) {
        SCOPED_TRACE(w->name());
        PlayerController* h = CopyIn(*w, hunter->viewId());
        PlayerController* p = CopyIn(*w, prop->viewId());
        PlayerEffects* effects = h->_playerEffects;
        EXPECT_TRUE(effects->captureLinkShown());
        for (WaveLine* link : {effects->_catchingPropLink0, effects->_catchingPropLink1}) {
            ASSERT_NE(link, nullptr);
            const LineRenderer* line = link->GetComponent<LineRenderer>();
            ASSERT_TRUE(line != nullptr && line->positionCount() >= 2);
            EXPECT_TRUE(link->gameObject().activeInHierarchy());
            EXPECT_GT(line->startWidth, 0.05f);
            EXPECT_GT(line->startColor.a, 0.3f);
            EXPECT_LT(glm::distance(line->positions.back(), p->transform().position() + h->_characterHalfHeight), 0.3f);
            EXPECT_LT(glm::distance(line->positions.front(), h->_playerEffects->transform().position() +
                                                                 h->_characterHalfHeight), 0.6f);
        }
    }

    // A break ends it everywhere: the link fades out and is gone.
    {
        World::Scope scope(*hunterWorld);
        hunter->hunterCapture().BreakCapture();
    }
    StepFor(0.6);
    for (World* w : all) {
        SCOPED_TRACE(w->name());
        PlayerController* h = CopyIn(*w, hunter->viewId());
        EXPECT_FALSE(h->hunterCapture().IsCatching());
        EXPECT_FALSE(h->_playerEffects->captureLinkShown());
        const LineRenderer* glow = h->_playerEffects->_catchingPropLink1->GetComponent<LineRenderer>();
        EXPECT_TRUE(glow->positions.empty() || glow->startWidth < 0.001f);
    }
}

}  // namespace
}  // namespace mimicry::test
