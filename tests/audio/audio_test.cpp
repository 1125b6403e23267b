// Sound state on the world's clock: clips, sources, attenuation and pan, the mixer, the backend.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio.h"
#include "platform/engine.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// Drives sources, clips and the mixer by stepping a world's clock by hand, then reads back what
// would be heard, so no sound device is needed and timings are exact. The fixture owns the world
// and a one-second clip; sources made from it carry that clip, and a test advances time or runs a
// frame before checking state. WAV parsing is fed from bytes built in memory, while the shipped
// music is loaded through the audio system. A recording backend stands in for the device where
// starts and stops matter.
std::vector<std::uint8_t> Wav(int rate, int channels, int bits, int frames) {
    const int bytes = frames * channels * bits / 8;
    std::vector<std::uint8_t> b;
    auto put = [&](const char* s) { b.insert(b.end(), s, s + 4); };
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    // The fields below make a 44-byte header: the format tag lands at byte 20, the data size at
    // bytes 40 to 43 and the samples start at 44. The parsing test patches these offsets directly,
    // so inserting or reordering a field here would break it.
    put("RIFF");
    // The RIFF size leaves out its own eight-byte chunk header, hence 36 rather than 44 plus the
    // samples.
    u32(std::uint32_t(36 + bytes));
    put("WAVE");
    put("fmt ");
    u32(16);
    u16(1);
    u16(std::uint16_t(channels));
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate * channels * bits / 8));
    u16(std::uint16_t(channels * bits / 8));
    u16(std::uint16_t(bits));
    put("data");
    u32(std::uint32_t(bytes));
    // The sample values are filler; the tests that use these bytes check the length, channel count
    // and name.
    b.resize(b.size() + std::size_t(bytes), 0x80);
    return b;
}

// Logs starts and stops in order but keeps just the latest gain and pan, so per-frame updates do
// not disturb a check on the number of calls.
struct FakeBackend : AudioBackend {
    std::vector<std::string> calls;
    // The gain starts at a value no volume gives, so a check on it fails if no update arrived.
    float gain = -1, pan = 0;
    void Start(int v, const std::shared_ptr<const AudioClip>& c, bool loop, float) override {
        calls.push_back("start " + std::to_string(v) + " " + c->name() + (loop ? " loop" : ""));
    }
    void Update(int, float g, float p) override {
        gain = g;
        pan = p;
    }
    void Stop(int v) override { calls.push_back("stop " + std::to_string(v)); }
};

// The world is declared first because the log capture and the scope refer to it; members are
// destroyed in reverse order, so both go before it does.
class AudioTest : public ::testing::Test {
protected:
    World world;
    test::LogCapture log{&world};
    World::Scope scope{world};
    // 1000 mono samples at 1000 Hz last exactly one second, which the timings in the tests below
    // count on.
    std::shared_ptr<const AudioClip> second = AudioClip::FromSamples("Sounds/Beep", 1000, 1, std::vector<std::int16_t>(1000));

    // Makes a new object per call, so a test can hold several independent sources at different
    // places.
    AudioSource& Source(const glm::vec3& at = {0, 0, 0}) {
        GameObject& o = world.CreateObject("Speaker");
        o.transform().SetPosition(at);
        AudioSource& s = o.AddComponent<AudioSource>();
        s.SetClip(second);
        return s;
    }
};

TEST_F(AudioTest, WavFilesParseAndBrokenOnesAreRefused) {
    struct Case {
        int rate, channels, bits, frames;
        float length;
    };
    // The expected length is frames divided by rate, whatever the channel count: 11025 stereo
    // frames at 44100 Hz give 0.25 s.
    for (const Case c : {Case{22050, 1, 16, 22050, 1.f}, Case{44100, 2, 16, 11025, 0.25f}, Case{8000, 1, 8, 4000, 0.5f}}) {
        auto clip = AudioClip::FromWav("Music/Intro", Wav(c.rate, c.channels, c.bits, c.frames));
        ASSERT_NE(clip, nullptr);
        EXPECT_NEAR(clip->length(), c.length, 1e-4f);
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->name(), "Intro");
    }
    auto bytes = Wav(22050, 1, 16, 100);
    // Twenty bytes end just before the format fields, so the parser has a chunk header with
    // nothing behind it.
    EXPECT_EQ(AudioClip::FromWav("x", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20)), nullptr);
    bytes[20] = 3;  // float samples: not PCM
    EXPECT_EQ(AudioClip::FromWav("x", bytes), nullptr);
    auto huge = Wav(22050, 1, 16, 100);
    // The true size is 200 bytes; with three bytes overwritten the chunk claims 16777215.
    huge[40] = 0xff;  // data chunk claims more than the file holds
    huge[41] = 0xff;
    huge[42] = 0xff;
    EXPECT_EQ(AudioClip::FromWav("x", huge), nullptr);
}

TEST_F(AudioTest, ASourceStopsAtTheEndOfItsClipUnlessItLoops) {
    AudioSource& s = Source();
    s.Play();
    world.Advance(0.5);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.time(), 0.5f, 0.02f);
    // 1.1 s have now passed on a one-second clip.
    world.Advance(0.6);
    EXPECT_FALSE(s.isPlaying());
    s.loop = true;
    s.Play();
    // Two whole passes and half of a third, so the position wraps to about 0.5 rather than growing
    // to 2.5.
    world.Advance(2.5);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.time(), 0.5f, 0.05f);
}

TEST_F(AudioTest, OneShotsPlayBesideTheClipAndDoNotCountAsPlaying) {
    AudioSource& s = Source();
    s.PlayOneShot(second, 0.5f);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.oneShotCount(), 1);
    // One-shots end on the same clock as the clip: 1.2 s is past the one-second length, so the
    // count falls back to zero.
    world.Advance(1.2);
    EXPECT_EQ(s.oneShotCount(), 0);
}

TEST_F(AudioTest, PlacedSoundsFadeWithDistanceAndPanToTheirSide) {
    GameObject& ear = world.CreateObject("Ear");
    ear.AddComponent<AudioListener>();
    struct Case {
        glm::vec3 at;
        float minGain, maxGain;
        int panSign;
    };
    const Case cases[] = {{{0, 0, 1}, 0.99f, 1.f, 0},      // inside the minimum distance
                          {{10, 0, 0}, 0.05f, 0.3f, 1},    // right
                          {{-10, 0, 0}, 0.05f, 0.3f, -1},  // left
                          {{0, 0, 50}, 0.f, 0.f, 0}};      // past the maximum
    for (const Case& c : cases) {
        AudioSource& s = Source(c.at);
        s.spatialBlend = 1.f;
        // Looping keeps the source playing whatever the frame does to its clock, so a gain of zero
        // comes from distance and not from the clip's end.
        s.loop = true;
        s.Play();
        world.RunFrame(1.f / 60.f);
        EXPECT_GE(s.heardGain(), c.minGain) << c.at.x << "," << c.at.z;
        EXPECT_LE(s.heardGain(), c.maxGain) << c.at.x << "," << c.at.z;
        if (c.panSign != 0) {
            EXPECT_EQ(s.heardPan() > 0.f ? 1 : -1, c.panSign);
        }
        // The source goes before the next case, so one speaker at a time is placed around the
        // listener.
        world.Destroy(s.gameObject());
    }
    // The spatial blend stays at its default here, so the gain is the plain volume even 100 units
    // away.
    AudioSource& flat = Source({100, 0, 0});
    flat.volume = 0.4f;
    flat.Play();
    world.RunFrame(1.f / 60.f);
    EXPECT_NEAR(flat.heardGain(), 0.4f, 1e-5f);  // flat: distance does not matter
    EXPECT_EQ(flat.heardPan(), 0.f);
}

TEST_F(AudioTest, AStingerHandsOverToItsLoopAndANewCallCancelsTheOldLoop) {
    auto goalLoop = AudioClip::FromSamples("Music/GoalOpenMusic", 1000, 1, std::vector<std::int16_t>(3000));
    auto overLoop = AudioClip::FromSamples("Music/GameOverLoop", 1000, 1, std::vector<std::int16_t>(3000));
    AudioSource& music = Source();
    music.Play();  // the stinger
    music.PlayFollowUp(goalLoop, 28.64f);
    world.Advance(10.0);
    // The one-second stinger has long ended, but the clip stays in place until the follow-up delay
    // runs out.
    EXPECT_EQ(music.clip(), second);
    // The round ends first: its own stinger, and its loop replaces the one still waiting.
    music.Stop();
    music.SetClip(second);
    music.Play();
    music.PlayFollowUp(overLoop, 2.72f);
    // 2.6 s is just short of the 2.72 s delay and the next step takes it to 2.8 s, which brackets
    // the moment of the switch.
    world.Advance(2.6);
    EXPECT_EQ(music.clip(), second);
    world.Advance(0.2);
    EXPECT_EQ(music.clip(), overLoop);
    EXPECT_TRUE(music.loop);
    EXPECT_TRUE(music.isPlaying());
    // This carries the clock 42.8 s past the first follow-up call, well beyond its 28.64 s, so a
    // loop that was still waiting would have shown up.
    world.Advance(30.0);
    EXPECT_EQ(music.clip(), overLoop);  // the goal loop never comes
    EXPECT_FALSE(music.hasFollowUp());
}

TEST_F(AudioTest, MixerParametersSetGroupVolumesInDecibels) {
    AudioMixer& mixer = AudioSystem::Of(world).mixer();
    EXPECT_TRUE(mixer.SetFloat("_musicVolume", -30.f));
    EXPECT_TRUE(mixer.SetFloat("_ambientVolume", -60.f));
    EXPECT_FALSE(mixer.SetFloat("_nothing", 0.f));
    float db = 0;
    EXPECT_TRUE(mixer.GetFloat("_musicVolume", &db));
    EXPECT_FLOAT_EQ(db, -30.f);
    // Decibels become a linear gain as 10^(dB/20): -30 dB gives 10^-1.5, about 0.032.
    EXPECT_NEAR(mixer.FindGroup("Music")->gain(), std::pow(10.f, -1.5f), 1e-5f);
    mixer.SetFloat("_ambientVolume", -80.f);
    // The bottom of the range is exact silence; the formula alone would leave 0.0001.
    EXPECT_EQ(mixer.FindGroup("Ambient")->gain(), 0.f);
    AudioSource& s = Source();
    s.SetOutputAudioMixerGroup(mixer.FindGroup("Music"));
    s.Play();
    world.RunFrame(1.f / 60.f);
    EXPECT_NEAR(s.heardGain(), std::pow(10.f, -1.5f), 1e-5f);
}

TEST_F(AudioTest, TheBackendHearsStartsAndStopsAndNothingWithoutIt) {
    FakeBackend backend;
    AudioSystem::Of(world).SetBackend(&backend);
    AudioSource& s = Source();
    s.volume = 0.5f;
    s.Play();
    world.RunFrame(1.f / 60.f);
    EXPECT_NEAR(backend.gain, 0.5f, 1e-5f);
    s.Stop();
    // One start and one stop, since updates are not logged; the two checks after it test the
    // beginning of each entry.
    ASSERT_EQ(backend.calls.size(), 2u);
    EXPECT_EQ(backend.calls[0].rfind("start", 0), 0u);
    EXPECT_EQ(backend.calls[1].rfind("stop", 0), 0u);
    // The backend is a local of this test and is destroyed before the fixture's world, so it is
    // detached before the test ends.
    AudioSystem::Of(world).SetBackend(nullptr);
    s.Play();  // silent, but the clock still runs
    world.Advance(0.2);
    EXPECT_TRUE(s.isPlaying());
}

TEST_F(AudioTest, EveryMusicClipOfTheTableShipsAndReads) {
    for (const char* name : {"Intro", "GameStartedStinger", "GameStarted", "GoalOpenMusicStinger", "GoalOpenMusic",
                             "GameOverStinger", "GameOverLoop", "MainMenuElevatorMusic", "Podium", "EndGameMusic"}) {
        auto clip = AudioSystem::Of(world).LoadClip(std::string("Music/") + name);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_GT(clip->length(), 1.f) << name;
    }
    // The goal stinger lasts as long as the wait before its loop starts.
    EXPECT_NEAR(AudioSystem::Of(world).LoadClip("Music/GoalOpenMusicStinger")->length(), 28.64f, 0.01f);
}

TEST_F(AudioTest, AMissingClipIsReportedOnce) {
    log.ExpectError("audio clip missing");
    EXPECT_EQ(AudioSystem::Of(world).LoadClip("Sounds/NoSuchClip"), nullptr);
    // The second lookup fails like the first but adds no error, so code asking for the clip
    // repeatedly does not flood the log.
    EXPECT_EQ(AudioSystem::Of(world).LoadClip("Sounds/NoSuchClip"), nullptr);
    EXPECT_EQ(world.errorCount(), 1u);
}

}  // namespace
}  // namespace mimicry
