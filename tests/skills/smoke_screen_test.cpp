// The smoke: a cloud both clients see for ten seconds, which also frees its user from a beam.
#include "platform/graphics.h"
#include "skill_fixture.h"
#include "player/hunter_capture.h"
#include "player/prop_capture.h"
#include "skills/smoke_screen.h"

namespace mimicry::test {
namespace {

GameObject* Cloud(World& w) { return w.FindByName("SmokeScreenVFXNew"); }

bool Smoking(World& w) {
    GameObject* cloud = Cloud(w);
    if (cloud == nullptr) return false;
    ParticleSystem* particles = cloud->GetComponentInChildren<ParticleSystem>();
    return particles != nullptr && particles->isEmitting();
}

TEST_F(SkillTest, TheSmokeShowsOnBothClientsForTenSeconds) {
    SpawnPair({-6, 0, 0}, {2, 0, 3});
    ASSERT_NE(Choose(*prop, "Smoke"), nullptr);
    ASSERT_TRUE(Use(*prop));
    Step();
    ASSERT_TRUE(Smoking(*propWorld));  // the user's own cloud at once
    EXPECT_NEAR(glm::distance(Cloud(*propWorld)->transform().position(), prop->transform().position()), 0.f, 1e-3f);
    const int viewId = Cloud(*propWorld)->GetComponent<NetworkView>()->viewId;
    ASSERT_TRUE(StepUntil([&] { return Smoking(*hunterWorld); }, 1.0));
    EXPECT_NEAR(glm::distance(Cloud(*hunterWorld)->transform().position(), glm::vec3(2, 0, 3)), 0.f, 0.05f);

    StepFor(9.5);
    EXPECT_TRUE(Smoking(*propWorld));
    ASSERT_TRUE(StepUntil([&] { return Cloud(*propWorld) == nullptr && Cloud(*hunterWorld) == nullptr; }, 1.0));
    // Gone from the room too, so no reload brings it back.
    StepFor(0.2);
    EXPECT_EQ(Net(*propWorld).FindView(viewId), nullptr);
    EXPECT_EQ(Net(*hunterWorld).FindView(viewId), nullptr);
}

TEST_F(SkillTest, TheSmokeBreaksTheBeamHoldingItsUser) {
    SpawnPair({0, 0, 0}, {0, 0, 4});
    ASSERT_NE(Choose(*prop, "Smoke"), nullptr);
    AimLevel(*hunter, {0, 0, 1});
    StepFor(0.3);
    const auto captured = CountCaptures(*hunter);
    Shoot(*hunter);
    ASSERT_TRUE(hunter->hunterCapture().IsCatching()) << "the shot found no prop";
    ASSERT_TRUE(StepUntil([&] { return prop->propCapture().IsBeingCaptured() && prop->propCapture().CatchingHunterID() == hunter->viewId(); }, 1.0));

    ASSERT_TRUE(Use(*prop));
    // The hunter's own client ends the link at once, as a break, on both sides.
    ASSERT_TRUE(StepUntil([&] { return !hunter->hunterCapture().IsCatching(); }, 0.5));
    ASSERT_TRUE(StepUntil([&] { return !prop->propCapture().IsBeingCaptured(); }, 0.5));
    StepFor(hunter->hunterCapture()._timeToCatchLargeProp + 0.5);
    EXPECT_EQ(*captured, 0);
    EXPECT_EQ(prop->_team, GameProperties::PROPS);
}

TEST_F(SkillTest, TheSmokeWithNoBeamOnItsUserLeavesTheHuntersBeamAlone) {
    SpawnPair({0, 0, 0}, {0, 0, 4});
    ASSERT_NE(Choose(*prop, "Smoke"), nullptr);
    ASSERT_TRUE(Use(*prop));
    StepFor(0.3);
    EXPECT_FALSE(hunter->hunterCapture().IsCatching());
    EXPECT_EQ(prop->propCapture().CatchingHunterID(), -1);
}

}  // namespace
}  // namespace mimicry::test

namespace mimicry::test {
namespace {

// A player who joins while the cloud is up sees it end with everyone else's; one who joins
// after it ended never sees it.
TEST_F(SkillTest, ALateJoinerSeesTheCloudOnlyWhileItLasts) {
    SpawnPair({-6, 0, 0}, {2, 0, 3});
    ASSERT_NE(Choose(*prop, "Smoke"), nullptr);
    ASSERT_TRUE(Use(*prop));
    StepFor(4.0);

    auto join = [&](const std::string& name) -> World& {
        World& w = mc.AddClient(name);
        {
            World::Scope scope(w);
            BuildObjects(w, ArenaObjects(), nullptr, "arena");
        }
        mc.Step();
        Net(w).JoinRoom("arena");
        EXPECT_TRUE(mc.StepUntil([&] { return Net(w).InRoom(); }));
        return w;
    };
    World& early = join("Early");
    ASSERT_TRUE(StepUntil([&] { return Cloud(early) != nullptr; }, 2.0));
    const double seenAt = early.time().time;
    ASSERT_TRUE(StepUntil([&] { return Cloud(early) == nullptr; }, 8.0));
    // Ends at the cloud's own time, not ten seconds after it reached this client.
    EXPECT_LT(early.time().time - seenAt, 7.0);
    EXPECT_EQ(Cloud(*propWorld), nullptr);

    World& late = join("Late");
    StepFor(1.0);
    EXPECT_EQ(Cloud(late), nullptr);
}

}  // namespace
}  // namespace mimicry::test
