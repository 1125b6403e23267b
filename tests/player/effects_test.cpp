// Jump sounds, run dust, the capture link's fade, the laser and the grapple, on a character
// built from the template.
#include <set>

#include "player/player_animation.h"
#include "movement_template_fixture.h"

namespace mimicry::test {
namespace {

// Checks the character's sounds and visual effects by calling the effects and audio components
// directly and then reading their state, with no input or network in between. TemplateTest gives
// each test a fresh world and a character that has already settled for 0.3 s. Effects that unfold
// over time are sampled by running a chosen number of 1/60 s frames between checks, so the order
// of the calls and the Run lengths is part of what is tested. The dust rate is a plain calculation
// and is checked apart from any world.
class Effects : public TemplateTest {};

// Two jumps in a row never play the same clip when the list has more than one.
TEST_F(Effects, JumpClipsNeverRepeatBackToBack) {
    Random random(7);
    const std::vector<std::string> list{"a", "b", "c"};
    std::string previous;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string clip = PlayerAudio::PickOther(random, list, previous);
        EXPECT_NE(clip, previous);
        seen.insert(clip);
        previous = clip;
    }
    // Never repeating could also be met by swapping between two clips, so all three have to turn
    // up as well.
    EXPECT_EQ(seen.size(), 3u);
    // With a single entry there is no other clip to pick, so here the repeat is the wanted result.
    EXPECT_EQ(PlayerAudio::PickOther(random, {"only"}, "only"), "only");
    EXPECT_EQ(PlayerAudio::PickOther(random, {}, "x"), "");
}

// Setting a character up plays no jump: the spawn hop is gone.
TEST_F(Effects, SpawningPlaysNoJumpSound) {
    // SetUp has by now built the character, turned it into the default prop and let it settle, so
    // a jump triggered by any of those steps would show here.
    EXPECT_TRUE(audio->_previousClip.empty());
    EXPECT_EQ(audio->_sfxSound->oneShotCount(), 0);
    EXPECT_EQ(effects->_jumpEffect->particleCount(), 0);
}

TEST_F(Effects, JumpSoundsFollowThePropSizeOnTheSfxSource) {
    World::Scope scope(world);
    for (Prop::PROPSIZE size : {Prop::SMALL, Prop::MEDIUM, Prop::BIG}) {
        audio->PlayRandomJumpSound(size);
        const auto& list = audio->JumpList(size);
        // The audio component remembers the clip it played last, which tells whether the list for
        // this size was used.
        EXPECT_NE(std::find(list.begin(), list.end(), audio->_previousClip), list.end()) << size;
    }
    EXPECT_EQ(audio->_sfxSound->oneShotCount(), 3);  // one shot each, none dropped or doubled
}

struct DustCase {
    float speed;
    int rate;
};

// Needs no character, because DustRate works from the speed alone.
class Dust : public ::testing::TestWithParam<DustCase> {};

// Twice the walking speed, rounded half to even.
TEST_P(Dust, RateFromSpeed) { EXPECT_EQ(PlayerAnimation::DustRate(GetParam().speed), GetParam().rate); }

// The ties tell the rounding rule apart: 2.25 doubles to 4.5 and gives 4, 2.75 doubles to 5.5 and
// gives 6, 1.25 doubles to 2.5 and gives 2. Rounding halves up would give 5 and 3 for the first
// and the last.
INSTANTIATE_TEST_SUITE_P(Speeds, Dust,
                         ::testing::Values(DustCase{2.2f, 4}, DustCase{2.25f, 4}, DustCase{2.75f, 6},
                                           DustCase{1.25f, 2}, DustCase{0.f, 0}));

TEST_F(Effects, AStoppedCaptureLinkFadesOutAndVanishes) {
    World::Scope scope(world);
    GameObject& prop = world.CreateObject("Prop");
    prop.transform().SetPosition({0, 0, 4});
    effects->StartCapture(prop, {0, 0.8f, 0});
    Run(0.4);
    ASSERT_TRUE(effects->captureLinkShown());
    ASSERT_NE(effects->_catchingPropLink0->GetTarget(), nullptr);
    // The link aims at the prop's position plus the offset given to StartCapture: (0, 0, 4) + (0,
    // 0.8, 0) = (0, 0.8, 4).
    EXPECT_NEAR(glm::distance(effects->_catchingPropLink0->GetTarget()->transform().position(),
                              glm::vec3(0, 0.8f, 4)), 0.f, 1e-3f);
    EXPECT_FLOAT_EQ(effects->_catchingPropLink1->traceWidth, 0.2f);

    effects->StopCapture();
    Run(0.125);
    // Half of the first link's full width of 0.1. Run turns 0.125 s into seven whole frames, about
    // 0.117 s, so the width is only near the half and needs the tolerance.
    EXPECT_NEAR(effects->_catchingPropLink0->traceWidth, 0.05f, 0.01f);
    EXPECT_TRUE(effects->captureLinkShown());
    Run(0.2);
    EXPECT_FALSE(effects->captureLinkShown());
    // A finished fade also lets go of the target and leaves the width at zero, so nothing of the
    // old capture remains.
    EXPECT_EQ(effects->_catchingPropLink0->GetTarget(), nullptr);
    EXPECT_FLOAT_EQ(effects->_catchingPropLink0->traceWidth, 0.f);
}

TEST_F(Effects, ANewCaptureDuringTheFadeCancelsIt) {
    World::Scope scope(world);
    GameObject& prop = world.CreateObject("Prop");
    prop.transform().SetPosition({0, 0, 4});
    effects->StartCapture(prop, {0, 0.8f, 0});
    Run(0.4);
    effects->StopCapture();
    Run(0.1);
    effects->StartCapture(prop, {0, 0.8f, 0});
    // Longer than a whole fade, which the test above sees finished in under 0.33 s. A fade still
    // running from StopCapture would have hidden the link and cleared its target by now.
    Run(0.5);
    EXPECT_TRUE(effects->captureLinkShown());
    EXPECT_FLOAT_EQ(effects->_catchingPropLink0->traceWidth, 0.1f);
    EXPECT_NE(effects->_catchingPropLink0->GetTarget(), nullptr);
}

TEST_F(Effects, TheCaptureColourGoesToTheSecondLink) {
    effects->UpdateCaptureColor({1, 0, 0, 1});
    auto* line = effects->_catchingPropLink1->GetComponent<LineRenderer>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->startColor, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(line->endColor, glm::vec4(1, 0, 0, 1));
}

TEST_F(Effects, TheLaserRunsFromStartToEndAndThickensAlongIt) {
    World::Scope scope(world);
    effects->PlayCaptureLaserEffect({0, 1, 0}, {0, 1, 6});
    ParticleSystem* laser = effects->_captureRaycast;
    // The emission box is stretched to the distance between the two points, here 6 along z, and
    // the system is turned so that its forward axis points at the end.
    EXPECT_NEAR(laser->settings.shapeBoxSize.z, 6.f, 1e-4f);
    EXPECT_GT(glm::dot(laser->transform().forward(), glm::vec3(0, 0, 1)), 0.999f);
    Run(2 * kFrameTime);
    ASSERT_GT(laser->particleCount(), 0);
    const Particle* near = nullptr;
    const Particle* far = nullptr;
    // The beam runs along z, so the smallest and largest z pick the particles nearest to its start
    // and its end.
    for (const Particle& p : laser->particles()) {
        if (near == nullptr || p.position.z < near->position.z) near = &p;
        if (far == nullptr || p.position.z > far->position.z) far = &p;
    }
    // The strict comparison also needs two different particles, since a single one would be both
    // near and far.
    EXPECT_GT(far->startSize, near->startSize);
}

// Without pull_target the hook stays at the destination for the second travel time.
TEST_F(Effects, AGrappleWithoutPullLeavesTheHookAtTheDestination) {
    World::Scope scope(world);
    const glm::vec3 dest{0, 2, 8};
    effects->PlayGrappleFX(0.5f, dest, false);
    EXPECT_TRUE(effects->_grapple->activeSelf());
    Run(0.55);
    EXPECT_NEAR(glm::distance(effects->_grapple->transform().position(), dest), 0.f, 1e-3f);
    // Now at about 0.95 s, inside the second travel time, which ends at 1.0 s. The last Run goes
    // to about 1.15 s, when the hook has to be hidden.
    Run(0.4);
    EXPECT_TRUE(effects->_grapple->activeSelf());
    EXPECT_NEAR(glm::distance(effects->_grapple->transform().position(), dest), 0.f, 1e-3f);
    Run(0.2);
    EXPECT_FALSE(effects->_grapple->activeSelf());
}

TEST_F(Effects, AGrappleWithPullBringsTheHookBack) {
    World::Scope scope(world);
    const glm::vec3 dest{0, 2, 8};
    effects->PlayGrappleFX(0.5f, dest, true);
    Run(0.55);
    Run(0.4);
    // The destination is over 8 m from the character, so under 3 m at about 0.95 s means the hook
    // is well on its way back.
    EXPECT_LT(glm::distance(effects->_grapple->transform().position(), character->transform().position()), 3.f);
}

TEST_F(Effects, TheStartleSphereGrowsToTheRadiusAndHides) {
    World::Scope scope(world);
    effects->PlayStartleVFX(false);
    EXPECT_FALSE(effects->_startleEffect->activeSelf());
    effects->PlayStartleVFX(true);
    EXPECT_TRUE(effects->_startleEffect->activeSelf());
    Run(effects->startleEffectTime * 0.5);
    const float mid = effects->_startleEffect->transform().localScale().x;
    EXPECT_GT(mid, 0.f);
    // Together with the half before, this makes one and a half times the effect's length, so it
    // has ended.
    Run(effects->startleEffectTime);
    EXPECT_FALSE(effects->_startleEffect->activeSelf());
    auto* renderer = effects->_startleEffect->GetComponent<MeshRenderer>();
    EXPECT_GT(renderer->material.GetFloat("_Offset"), 0.5f);  // thinned out past half size
}

TEST_F(Effects, StandingStillStopsDustAndFootsteps) {
    auto* animation = transformer->GetComponent<PlayerAnimation>();
    // Without this component the dust rate could be zero merely because nothing sets it.
    ASSERT_NE(animation, nullptr);
    Run(0.2);
    EXPECT_FLOAT_EQ(effects->_runSmoke->settings.rateOverTime, 0.f);
    EXPECT_FALSE(audio->_footStepSound->isPlaying());
}

}  // namespace
}  // namespace mimicry::test
