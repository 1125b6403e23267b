// The sound manager headless: state music with stinger and loop, taunts by name, placed
// effects, impact picks, stored volumes in the mixer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "match/game_utilities.h"
#include "match/level.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/engine.h"
#include "settings/sfx_music_manager.h"
#include "support/child_process.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// The tests put a sound manager into a headless world, ask it for music, taunts or effects, and
// advance simulated time to see which clip each AudioSource holds. Music is checked as a sequence:
// a state change starts a stinger or lets the old loop finish, and the next loop takes over after
// a set delay. Other tests send collisions straight to the prop and scenery components, without
// physics. The content tests at the end build a temporary content folder out of links to the
// shipped one, to lose a clip or to load real scenes.
class SFXMusicManagerTest : public ::testing::Test {
protected:
    World world;
    test::LogCapture log{&world};
    World::Scope scope{world};

    // Each call makes another manager, and a second one in the same world removes itself, so a
    // test calls this once and keeps the reference.
    SFXMusicManager& Manager() {
        GameObject& o = world.CreateObject("SFXMusicManager");
        return o.AddComponent<SFXMusicManager>();
    }
    // This gives the clip's name whether or not the source is sounding, and an empty string
    // without a clip; tests that care about sound check isPlaying() as well.
    static std::string Playing(const AudioSource& s) { return s.clip() ? s.clip()->name() : std::string(); }
};

TEST_F(SFXMusicManagerTest, EveryRoundStateStartsItsTrack) {
    SFXMusicManager& m = Manager();
    AudioSource& music = *m._musicSource;
    EXPECT_EQ(music.outputAudioMixerGroup()->name(), "Music");
    struct Case {
        GAMESTATE state;
        const char* first;   // heard right after the change
        float wait;          // until the loop takes over
        const char* loop;
    };
    // The order of the rows matters, since each starts from the music the one before left. PREGAME
    // first hears GameOverLoop because ROUNDEND ended on it, and WAITINGFORPLAYERS finds Intro
    // already playing.
    for (const Case c : {Case{INGAME, "GameStartedStinger", 0.01f, "GameStarted"},
                         Case{GOALACTIVE, "GoalOpenMusicStinger", 28.64f, "GoalOpenMusic"},
                         Case{ROUNDEND, "GameOverStinger", 2.72f, "GameOverLoop"},
                         Case{PREGAME, "GameOverLoop", 0.1f, "Intro"},
                         Case{WAITINGFORPLAYERS, "Intro", 0.1f, "Intro"}}) {
        SCOPED_TRACE(GameStateName(c.state));
        m.PlayStateMusic(c.state);
        EXPECT_EQ(Playing(music), c.first);
        // These two names are loops still running from the row before, so the checks for a fresh
        // stinger, not looping and at full volume, do not apply to them.
        if (std::string(c.first) != "Intro" && std::string(c.first) != "GameOverLoop") {
            EXPECT_FALSE(music.loop);
            EXPECT_FLOAT_EQ(music.volume, 1.f);
        }
        // The switch is bracketed: for GOALACTIVE the stinger must still be there at 28.61 s and
        // the loop at 28.67 s, around the 28.64 s due. INGAME's 0.01 s is too short for this, as
        // 0.01 - 0.03 would be a negative time.
        if (c.wait > 0.05f) {
            world.Advance(c.wait - 0.03f, 0.005f);
            EXPECT_EQ(Playing(music), c.first);
        }
        world.Advance(0.06, 0.005f);
        EXPECT_EQ(Playing(music), c.loop);
        EXPECT_TRUE(music.loop);
        EXPECT_TRUE(music.isPlaying());
    }
}

TEST_F(SFXMusicManagerTest, RoundEndBeforeTheGoalLoopCancelsIt) {
    SFXMusicManager& m = Manager();
    m.PlayStateMusic(GOALACTIVE);
    // Ten seconds in, the goal stinger is still playing and its loop is due at 28.64 s.
    world.Advance(10.0, 0.02f);
    m.PlayStateMusic(ROUNDEND);
    EXPECT_EQ(Playing(*m._musicSource), "GameOverStinger");
    // The round-end loop takes over at 2.72 s, so 2.8 s is just past it. With the 20 s below, 32.8
    // s have gone by since the goal opened, beyond the 28.64 s at which its loop would have cut
    // in.
    world.Advance(2.8, 0.02f);
    EXPECT_EQ(Playing(*m._musicSource), "GameOverLoop");
    world.Advance(20.0, 0.05f);  // past when the goal loop was due
    EXPECT_EQ(Playing(*m._musicSource), "GameOverLoop");
}

TEST_F(SFXMusicManagerTest, StartingAndGameEndLetTheTrackRunOut) {
    SFXMusicManager& m = Manager();
    m.PlayStateMusic(PREGAME);
    // Intro takes over 0.1 s after PREGAME; it has to be looping first, or the loop below would
    // have nothing to switch off.
    world.Advance(0.2, 0.02f);
    ASSERT_EQ(Playing(*m._musicSource), "Intro");
    ASSERT_TRUE(m._musicSource->loop);
    for (GAMESTATE s : {STARTING, GAMEEND}) {
        // STARTING leaves the loop flag off, so it is set again for GAMEEND; otherwise the second
        // round would pass even if nothing happened.
        m._musicSource->loop = true;
        m.PlayStateMusic(s);
        EXPECT_EQ(Playing(*m._musicSource), "Intro");
        EXPECT_FALSE(m._musicSource->loop);
        // With no follow-up queued, nothing takes over when Intro ends.
        EXPECT_FALSE(m._musicSource->hasFollowUp());
    }
}

TEST_F(SFXMusicManagerTest, TheLevelsStateChangesDriveTheMusicOnce) {
    SFXMusicManager& m = Manager();
    GameObject& lo = world.CreateObject("Level");
    Level& level = lo.AddComponent<Level>();
    // From here on the test does not call PlayStateMusic: the music must react to the level's own
    // notification, sent by hand after each change of _state.
    m.FollowLevel(level);
    level._state = INGAME;
    level.OnGameStateChanged();
    EXPECT_EQ(Playing(*m._musicSource), "GameStartedStinger");
    // Half a second is well past the 0.01 s of the stinger, so a restart by the repeated
    // notification would show up as the stinger's name.
    world.Advance(0.5, 0.02f);
    ASSERT_EQ(Playing(*m._musicSource), "GameStarted");
    level.OnGameStateChanged();  // the same state again: the loop goes on
    EXPECT_EQ(Playing(*m._musicSource), "GameStarted");
    level._state = ROUNDEND;
    level.OnGameStateChanged();
    EXPECT_EQ(Playing(*m._musicSource), "GameOverStinger");
}

TEST_F(SFXMusicManagerTest, MainMenuMusicAndStop) {
    SFXMusicManager& m = Manager();
    m.PlayMainMenuMusic();
    world.Advance(0.2, 0.02f);
    EXPECT_EQ(Playing(*m._musicSource), "MainMenuElevatorMusic");
    EXPECT_TRUE(m._musicSource->loop);
    m.StopMusic();
    // Stopping is judged by isPlaying(), since Playing() reads only the clip, which a stopped
    // source may still hold.
    EXPECT_FALSE(m._musicSource->isPlaying());
}

TEST_F(SFXMusicManagerTest, TauntsPlayByNameAndUnknownOnesAreReported) {
    SFXMusicManager& m = Manager();
    const float length = m.PlayTaunt2D("hahaha");
    EXPECT_GT(length, 0.3f);
    EXPECT_EQ(Playing(*m._2DSFXSource), "hahaha");
    EXPECT_TRUE(m._2DSFXSource->isPlaying());
    EXPECT_EQ(m._2DSFXSource->spatialBlend, 0.f);

    log.ExpectError("Taunt not found: ");
    // An unknown name, a path climbing out to another folder and an empty name are all refused
    // alike: length 0 and an error in the log.
    for (const char* bad : {"nosuchtaunt", "../player/Laser", ""}) {
        EXPECT_EQ(m.PlayTaunt2D(bad), 0.f) << bad;
    }
    EXPECT_TRUE(log.Contains("ERROR: Taunt not found: nosuchtaunt"));
    EXPECT_TRUE(log.Contains("ERROR: Taunt not found: ../player/Laser"));
    // A refused taunt must not replace the clip of the last good one.
    EXPECT_EQ(Playing(*m._2DSFXSource), "hahaha");
}

TEST_F(SFXMusicManagerTest, ThePlayersTauntDefaultsToHahaha) {
    SFXMusicManager& m = Manager();
    EXPECT_EQ(m.SelectedTauntName(), "hahaha");
    // The same manager sees the new choice, so the preference is read on each call and not kept
    // from the start.
    world.prefs().SetString("SelectedTaunt", "honk");
    EXPECT_EQ(m.SelectedTauntName(), "honk");
}

TEST_F(SFXMusicManagerTest, APlacedTauntRidesOnTheCharacterAndGoesWhenDone) {
    SFXMusicManager& m = Manager();
    GameObject& character = world.CreateObject("Character");
    character.transform().SetPosition({5, 0, 5});
    const float length = m.PlayTaunt("honk", character.transform());
    ASSERT_GT(length, 0.f);
    Transform* onCharacter = nullptr;
    // The placed source is a copy of the template and keeps its name, which is how it is found
    // among the character's children.
    for (Transform* child : character.transform().children()) {
        if (child->gameObject().name() == "3DSFXSource") onCharacter = child;
    }
    ASSERT_NE(onCharacter, nullptr);
    GameObject& copy = onCharacter->gameObject();
    // The id is kept because the reference to the copy is no longer valid once the object is
    // destroyed; Alive() can still be asked about the id.
    const ObjectId copyId = copy.id();
    AudioSource* source = copy.GetComponent<AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->spatialBlend, 1.f);
    // Placed taunts go through the Ambient group, so the stored ambient volume governs them.
    EXPECT_EQ(source->outputAudioMixerGroup(), m._ambientGroup);
    EXPECT_EQ(m._ambientGroup->name(), "Ambient");
    EXPECT_NEAR(copy.transform().position().x, 5.f, 1e-4f);
    EXPECT_FALSE(m._3DSFXSource->isPlaying());  // the template itself stays quiet
    // The copy must go by itself once its clip has run out, leaving the character with no
    // children.
    world.Advance(length + 0.1, 0.02f);
    EXPECT_TRUE(character.transform().children().empty());
    EXPECT_FALSE(world.Alive(copyId));

    auto clip = AudioSystem::Of(world).LoadClip("sounds/ui/Click");
    // An effect at a position belongs to nobody: it has no parent, takes the height 2 from the
    // given point and the volume 0.5 from the call.
    m.PlaySFXAtPosition(clip, {1, 2, 3}, 0.5f);
    GameObject* placed = world.FindByName("3DSFXSource");  // the template is inactive
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->transform().parent(), nullptr);
    EXPECT_NEAR(placed->transform().position().y, 2.f, 1e-4f);
    EXPECT_FLOAT_EQ(placed->GetComponent<AudioSource>()->volume, 0.5f);
    world.Advance(clip->length() + 0.1, 0.02f);
    // After the clip's length the copy is gone and only the inactive template is left, which this
    // search does not find.
    EXPECT_EQ(world.FindByName("3DSFXSource"), nullptr);
}

TEST_F(SFXMusicManagerTest, StoredVolumesReachTheMixer) {
    struct Case {
        float stored;
        float db;
    };
    // -3 and 4 are outside the range and end up at -60 and 0 dB, the same as 0 and 1.
    for (const Case c : {Case{1.f, 0.f}, Case{0.25f, -30.f}, Case{0.f, -60.f}, Case{-3.f, -60.f}, Case{4.f, 0.f}}) {
        world.prefs().SetFloat("AmbientVolume", c.stored);
        world.prefs().SetFloat("MusicVolume", c.stored);
        // This is called on the world alone; no manager exists yet in this test.
        SFXMusicManager::ApplyStoredVolumes(world);
        float ambient = 99, music = 99;
        AudioMixer& mixer = AudioSystem::Of(world).mixer();
        ASSERT_TRUE(mixer.GetFloat("_ambientVolume", &ambient));
        ASSERT_TRUE(mixer.GetFloat("_musicVolume", &music));
        EXPECT_NEAR(ambient, c.db, 1e-4f) << c.stored;
        EXPECT_NEAR(music, c.db, 1e-4f) << c.stored;
        // The group's own level has to follow the mixer parameter, not just the parameter itself
        // change.
        EXPECT_NEAR(mixer.FindGroup("Music")->volumeDb(), c.db, 1e-4f);
    }
    // A fresh manager applies what is stored.
    world.prefs().SetFloat("MusicVolume", 0.25f);
    // With the key gone the ambient volume counts as full, 0 dB.
    world.prefs().DeleteKey("AmbientVolume");
    // The last row left the music at 0 dB, so the -30 dB below can only come from the new manager
    // applying the stored 0.25 as it is added.
    Manager();
    float ambient = 99, music = 99;
    AudioSystem::Of(world).mixer().GetFloat("_ambientVolume", &ambient);
    AudioSystem::Of(world).mixer().GetFloat("_musicVolume", &music);
    EXPECT_NEAR(ambient, 0.f, 1e-4f);
    EXPECT_NEAR(music, -30.f, 1e-4f);
}

TEST_F(SFXMusicManagerTest, EveryMusicClipLoads) {
    SFXMusicManager& m = Manager();
    for (const std::string& name : SFXMusicManager::MusicNames()) EXPECT_NE(m._music[name], nullptr) << name;
    EXPECT_FALSE(log.Contains("Dictionary value is null"));
}

// An installation that lost a clip: the manager names it and plays on without it.
TEST(SFXMusicManagerContent, AMissingMusicClipIsReportedByName) {
    namespace fs = std::filesystem;
    const fs::path real = Content::DefaultRoot();
    const fs::path dir = fs::temp_directory_path() / ("mimicry-music-" + std::to_string(getpid()));
    // A folder left by an earlier run with the same process id would make the link calls below
    // throw, as they do not replace existing entries.
    fs::remove_all(dir);
    fs::create_directories(dir / "Music");
    for (const auto& entry : fs::directory_iterator(real)) {
        // Everything but Music is linked whole. Music is a real folder filled link by link, so one
        // clip can be left out without touching the shipped content.
        if (entry.path().filename() != "Music") fs::create_directory_symlink(entry.path(), dir / entry.path().filename());
    }
    for (const auto& entry : fs::directory_iterator(real / "Music")) {
        // The stem is compared, so the clip is skipped whatever its file extension.
        if (entry.path().stem() != "Podium") fs::create_symlink(entry.path(), dir / "Music" / entry.path().filename());
    }
    {
        World world(WorldOptions{.name = "lost-clip", .content = std::make_shared<Content>(dir.string())});
        test::LogCapture log{&world};
        World::Scope scope{world};
        // The error is expected before the component is added, because the manager reports missing
        // clips while it is being added.
        log.ExpectError("Dictionary value is null for key: ");
        auto& m = world.CreateObject("SFXMusicManager").AddComponent<SFXMusicManager>();
        EXPECT_TRUE(log.Contains("ERROR: Dictionary value is null for key: Podium"));
        EXPECT_FALSE(log.Contains("for key: Intro"));
        EXPECT_EQ(m._music["Podium"], nullptr);
        m.PlayStateMusic(INGAME);  // the rest still plays
        ASSERT_NE(m._musicSource->clip(), nullptr);
        EXPECT_EQ(m._musicSource->clip()->name(), "GameStartedStinger");
    }
    // The world has been destroyed with its block by now. Removing the folder deletes the links
    // themselves and not the files they point to.
    fs::remove_all(dir);
}

TEST_F(SFXMusicManagerTest, ASecondManagerRemovesItself) {
    SFXMusicManager& first = Manager();
    // The different name lets the search below tell the second manager's object from the first.
    GameObject& other = world.CreateObject("Copy");
    other.AddComponent<SFXMusicManager>();
    // The second manager may need time to run before its object is gone, so the world is advanced
    // before looking.
    world.Advance(0.05);
    EXPECT_EQ(SFXMusicManager::Instance(), &first);
    EXPECT_EQ(world.FindByName("Copy"), nullptr);
}

TEST_F(SFXMusicManagerTest, ImpactsPickAnotherClipOfTheMaterial) {
    SFXMusicManager& m = Manager();
    m._woodSoundList = {"sounds/impact/Wood1", "sounds/impact/Wood2", "sounds/impact/Wood3"};
    m._metalSoundList = {"sounds/impact/Metal1", "sounds/impact/Metal2"};
    // The pick is random, so one try could pass by luck; fifty make that very unlikely for a pick
    // that ignores the clip to avoid.
    for (int i = 0; i < 50; ++i) {
        EXPECT_NE(m.GetRandomSound(SFXMusicManager::WOOD, "sounds/impact/Wood2"), "sounds/impact/Wood2");
        // With two metal clips and one ruled out, exactly one is left, so the result can be
        // checked by name.
        EXPECT_EQ(m.GetRandomSound(SFXMusicManager::METAL, "sounds/impact/Metal1"), "sounds/impact/Metal2");
        // Unknown materials are wood.
        EXPECT_EQ(m.GetRandomSound(9, "").rfind("sounds/impact/Wood", 0), 0u);
    }
    m._stoneSoundList = {"sounds/impact/Stone1"};  // one clip: it plays rather than nothing
    EXPECT_EQ(m.GetRandomSound(SFXMusicManager::STONE, "sounds/impact/Stone1"), "sounds/impact/Stone1");
    // A material with an empty list yields an empty name, not a clip of another material.
    EXPECT_EQ(m.GetRandomSound(SFXMusicManager::PLASTIC, ""), "");
}

TEST_F(SFXMusicManagerTest, APropSoundsOnImpactUnlessPlayingOrInTheMainMenu) {
    SFXMusicManager& m = Manager();
    m._plasticSoundList = {"sounds/impact/Plastic1", "sounds/impact/Plastic2"};
    GameObject& prop = world.CreateObject("Prop");
    // The source is added before PropSFX, which has to find it on its own object.
    AudioSource& source = prop.AddComponent<AudioSource>();
    PropSFX& sfx = prop.AddComponent<PropSFX>();
    sfx._dropSoundType = SFXMusicManager::PLASTIC;
    ASSERT_EQ(sfx._soundSource, &source);

    sfx.OnCollisionStart(Collision{});
    ASSERT_TRUE(source.isPlaying());
    const std::string first = Playing(source);
    sfx.OnCollisionStart(Collision{});  // still playing: no new pick
    EXPECT_EQ(Playing(source), first);
    // One second outlasts the impact clip. Only then may a new collision pick again, and with two
    // clips the new pick must be the other one.
    world.Advance(1.0, 0.02f);
    ASSERT_FALSE(source.isPlaying());
    sfx.OnCollisionStart(Collision{});
    EXPECT_NE(Playing(source), first);

    world.Advance(1.0, 0.02f);
    // The source is silent at this point, so the flag alone is what keeps the next collision from
    // being heard.
    sfx.areWeInMainMenu = true;
    sfx.OnCollisionStart(Collision{});
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(SFXMusicManagerTest, SceneryPicksFromItsOwnList) {
    Manager();
    GameObject& rock = world.CreateObject("Rock");
    AudioSource& source = rock.AddComponent<AudioSource>();
    auto& r = rock.AddComponent<RandomSoundWhenCollide>();
    r._randomSoundList = {"sounds/impact/Stone1", "sounds/impact/Stone2"};
    std::string last;
    // With two clips and no immediate repeat the picks have to alternate. The first impact is
    // compared with an empty name, so either clip will do.
    for (int i = 0; i < 6; ++i) {
        r.OnCollisionStart(Collision{});
        ASSERT_TRUE(source.isPlaying());
        EXPECT_NE(Playing(source), last);
        last = Playing(source);
        world.Advance(1.0, 0.02f);
    }
}

TEST_F(SFXMusicManagerTest, TheClickPlaysThroughTheUIGroup) {
    SFXMusicManager& m = Manager();
    m.PlayUIClick();
    bool heard = false;
    // The test does not know which source plays the click, so it goes through the sources and
    // looks for one that has a one-shot.
    for (AudioSource* s : world.FindObjectsOfType<AudioSource>(true)) {
        if (s->oneShotCount() > 0) {
            heard = true;
            EXPECT_EQ(s->outputAudioMixerGroup()->name(), "UI");
        }
    }
    // Without this the test would also pass when no source had played anything, since the check in
    // the loop would never run.
    EXPECT_TRUE(heard);
}

}  // namespace
}  // namespace mimicry

namespace mimicry {
namespace {

// The real menu scene next to one empty map, with the shipped music and sounds.
std::shared_ptr<Content> MenuAndOneMap() {
    namespace fs = std::filesystem;
    // A folder of this run's own (a name from the process id alone can be one another run left
    // behind, with links into another checkout), gone when the program ends.
    static const test::TempDir folder("mimicry-sfx");
    const fs::path root = folder.path();
    // The path must be absolute: a relative link target is resolved from the folder the link is
    // in, not from the working directory.
    const fs::path shipped = fs::absolute(Content::DefaultRoot());
    fs::create_directories(root / "scenes");
    // The order here gives the scene numbers used below: 0 is the menu, 1 is the map. Each
    // temporary stream is closed at the end of its statement, so the files are complete before
    // Content reads them.
    std::ofstream(root / "scenes/build.json") << R"({"scenes": ["MainMenu", "Map"]})";
    std::ofstream(root / "scenes/Map.json")
        << R"({"objects": [{"name": "Level", "tag": "Level", "components": [{"type": "Level"}]}]})";
    // The folder is kept for the whole program, so a second call finds the files already there;
    // overwriting lets it succeed.
    fs::copy_file(shipped / "scenes/MainMenu.json", root / "scenes/MainMenu.json", fs::copy_options::overwrite_existing);
    fs::copy_file(shipped / "layers.json", root / "layers.json", fs::copy_options::overwrite_existing);
    // The links are made through the overload that reports into an error code, so a link already
    // there from an earlier call does not throw.
    std::error_code exists;
    fs::create_directory_symlink(shipped / "Music", root / "Music", exists);
    fs::create_directory_symlink(shipped / "sounds", root / "sounds", exists);
    fs::create_directory_symlink(shipped / "templates", root / "templates", exists);
    fs::create_directory_symlink(shipped / "Localization", root / "Localization", exists);
    return std::make_shared<Content>(root.string());
}

TEST(SFXMusicManagerScene, TheMenuCarriesOneManagerThatOutlivesLoadsAndPlaysMenuMusic) {
    World world(WorldOptions{.content = MenuAndOneMap()});
    test::LogCapture log{&world};
    World::Scope scope{world};
    world.LoadScene(0);
    SFXMusicManager* manager = SFXMusicManager::InstanceIn(world);
    ASSERT_NE(manager, nullptr);
    // The test fills no lists here, so the three metal clips have to come from the menu scene and
    // its content.
    EXPECT_EQ(manager->_metalSoundList.size(), 3u);
    world.Advance(0.3, 0.02f);
    ASSERT_NE(manager->_musicSource->clip(), nullptr);
    EXPECT_EQ(manager->_musicSource->clip()->name(), "MainMenuElevatorMusic");

    world.LoadScene(1);
    world.Advance(0.1, 0.02f);
    // The pointer is compared, so it must be the very manager from the menu and not one made anew
    // for the map.
    EXPECT_EQ(SFXMusicManager::InstanceIn(world), manager);
    // The map's level is followed from its first state on.
    Level* level = Level::Find(world);
    ASSERT_NE(level, nullptr);
    // FollowLevel is not called here: the manager must have found the map's level by itself for
    // this change to reach the music.
    level->_state = ROUNDEND;
    level->OnGameStateChanged();
    EXPECT_EQ(manager->_musicSource->clip()->name(), "GameOverStinger");
    world.LoadScene(0);  // back in the menu: the scene's copy removes itself
    world.Advance(0.1, 0.02f);
    EXPECT_EQ(SFXMusicManager::InstanceIn(world), manager);
    // The count is needed besides the pointer, as a second manager could linger in the scene
    // without being the instance.
    EXPECT_EQ(world.FindObjectsOfType<SFXMusicManager>().size(), 1u);
}

}  // namespace
}  // namespace mimicry
