// CPU particles: bursts, rates, looping, stopping, and independence from the world's random draws.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/graphics.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// Steps particle systems by hand with Simulate, so that emission and lifetimes can be counted
// without running the world; one test runs a real frame to compare random draws. Make applies a
// preset first, and the tests then change single settings before Play or Emit, since a preset
// applied later could replace them.
class ParticlesTest : public ::testing::Test {
protected:
    World world;
    test::LogCapture log{&world};
    World::Scope scope{world};
    ParticleSystem& Make(ParticlePreset p) {
        auto& ps = world.CreateObject("Fx").AddComponent<ParticleSystem>();
        ps.ApplyPreset(p);
        return ps;
    }
};

TEST_F(ParticlesTest, BurstPresetsEmitOnceAndEndWhenTheirParticlesDie) {
    for (ParticlePreset p : {ParticlePreset::Poof, ParticlePreset::Confetti, ParticlePreset::Sparks}) {
        ParticleSystem& ps = Make(p);
        ps.Play();
        ps.Simulate(1.f / 60.f);
        EXPECT_EQ(ps.particleCount(), ps.settings.burstCount) << int(p);
        EXPECT_TRUE(ps.isPlaying());
        // 240 steps of 1/60 s make 4 seconds, longer than these presets' particles live.
        for (int i = 0; i < 60 * 4; ++i) ps.Simulate(1.f / 60.f);
        EXPECT_EQ(ps.particleCount(), 0) << int(p);
        EXPECT_FALSE(ps.isPlaying()) << int(p);
    }
}

TEST_F(ParticlesTest, RateEmitsAboutRateTimesSecondsAndStopLetsThemFinish) {
    ParticleSystem& ps = Make(ParticlePreset::Smoke);
    ps.settings.rateOverTime = 10.f;
    // Equal ends fix the lifetime at 5 s, so nothing dies during the test and the count shows
    // emission alone: 10 per second for 1 s, give or take one for rounding.
    ps.settings.startLifetime = {5.f, 5.f};
    ps.Play();
    for (int i = 0; i < 60; ++i) ps.Simulate(1.f / 60.f);
    EXPECT_NEAR(ps.particleCount(), 10, 1);
    ps.Stop();
    EXPECT_FALSE(ps.isEmitting());
    EXPECT_TRUE(ps.isPlaying());  // live particles still count
    const int live = ps.particleCount();
    // Still emitting, this half second would add about 5 particles; the oldest are now 1.5 s old,
    // well short of 5.
    ps.Simulate(0.5f);
    EXPECT_EQ(ps.particleCount(), live);
    ps.Stop(true);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_FALSE(ps.isPlaying());
}

TEST_F(ParticlesTest, RateZeroStopsDustWithoutStoppingTheSystem) {
    ParticleSystem& ps = Make(ParticlePreset::Smoke);
    ps.settings.rateOverTime = 0.f;
    ps.Play();
    for (int i = 0; i < 120; ++i) ps.Simulate(1.f / 60.f);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_TRUE(ps.isEmitting());  // looping, waiting for a rate
}

TEST_F(ParticlesTest, ParticlesNeverDrawFromTheWorldsRandomGenerator) {
    // A new world's first draw serves as the expected value, which relies on worlds starting from
    // the same seed.
    const std::uint64_t before = World().random().Next();
    World other;
    World::Scope s(other);
    auto& ps = other.CreateObject("Fx").AddComponent<ParticleSystem>();
    ps.ApplyPreset(ParticlePreset::Confetti);
    ps.Play();
    other.RunFrame(1.f / 60.f);
    EXPECT_GT(ps.particleCount(), 0);
    EXPECT_EQ(other.random().Next(), before);
}

TEST_F(ParticlesTest, BoxShapeEmitsAlongTheBeamLength) {
    ParticleSystem& ps = Make(ParticlePreset::Custom);
    ps.settings.shape = ParticleShape::Box;
    ps.settings.shapeBoxSize = {0.f, 0.f, 8.f};
    ps.settings.startSpeed = {0.f, 0.f};
    ps.settings.simulationSpace = SimulationSpace::Local;
    // Emit works without Play. The box reaches from the emitter forwards, z from 0 to 8, and is
    // not centred on it.
    ps.Emit(50);
    for (const Particle& p : ps.particles()) {
        EXPECT_GE(p.position.z, 0.f);
        EXPECT_LE(p.position.z, 8.f);
    }
    // The game resizes live particles by position (the capture laser does).
    for (Particle& p : ps.particles()) p.startSize = 5.f + 5.f * p.position.z;
    // The step works out size again from startSize, which is at least 5 here; 4.9 leaves a little
    // room.
    ps.Simulate(0.01f);
    EXPECT_GT(ps.particles().front().size, 4.9f);
}

}  // namespace
}  // namespace mimicry
