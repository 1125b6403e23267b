/*
 * Plays the game's music, taunts and impact sounds and sets the mixer volumes from the store. One
 * manager claims the world's instance, makes the audio sources it was not given and loads the
 * music clips. After a scene load it looks for a Level and turns that level's state changes into
 * tracks. Positioned effects play on clones of one template source, which are destroyed after the
 * clip's length. The collision components pick a random clip, avoiding the last one where the list
 * allows it, and play it unless their source is still sounding.
 */
#include "settings/sfx_music_manager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "match/game_utilities.h"
#include "match/level.h"
#include "platform/audio.h"

namespace mimicry {

MIMICRY_REGISTER(SFXMusicManager, Field("_2DSFXSource", &SFXMusicManager::_2DSFXSource),
                 Field("_3DSFXSource", &SFXMusicManager::_3DSFXSource),
                 Field("_musicSource", &SFXMusicManager::_musicSource),
                 Field("_woodSoundList", &SFXMusicManager::_woodSoundList),
                 Field("_metalSoundList", &SFXMusicManager::_metalSoundList),
                 Field("_plasticSoundList", &SFXMusicManager::_plasticSoundList),
                 Field("_stoneSoundList", &SFXMusicManager::_stoneSoundList));
MIMICRY_REGISTER(PropSFX, Field("_dropSoundType", &PropSFX::_dropSoundType),
                 Field("_soundSource", &PropSFX::_soundSource));
MIMICRY_REGISTER(RandomSoundWhenCollide, Field("_randomSoundList", &RandomSoundWhenCollide::_randomSoundList),
                 Field("_soundSource", &RandomSoundWhenCollide::_soundSource));
MIMICRY_REGISTER(PlayTauntOnClick, Field("_taunt", &PlayTauntOnClick::_taunt));

namespace {

// A clip of `list` other than `previous`: the same draw the jump sounds and impacts share.
std::string PickOther(World& world, const std::vector<std::string>& list, const std::string& previous) {
    if (list.empty()) return {};
    // One clip cannot avoid itself; play it rather than index past the list.
    if (list.size() == 1) return list.front();
    auto it = std::find(list.begin(), list.end(), previous);
    // On the first impact, or when the source holds a clip from elsewhere, the index is -1, which
    // excludes no clip. With {a, b, c} and b as the last clip, index 1 is excluded and a or c is
    // drawn.
    const int index = it == list.end() ? -1 : int(it - list.begin());
    const int pick = GameUtilities::RandomExceptList(world.random(), int(list.size()), {index});
    // The clamp keeps the index inside the list whatever the draw returns.
    return list[std::size_t(std::clamp(pick, 0, int(list.size()) - 1))];
}

// An empty path means the source has no clip yet, and PickOther then usually finds nothing to
// avoid.
std::string ClipPathOf(const AudioSource& source) { return source.clip() ? source.clip()->path() : std::string(); }

void PlayRandomImpact(World& world, AudioSource& source, const std::string& path) {
    // An empty path comes from an empty sound list. Here and on a failed load the source keeps the
    // clip it had.
    if (path.empty()) return;
    auto clip = AudioSystem::Of(world).LoadClip(path);
    if (!clip) return;
    source.SetClip(clip);
    source.Play();
}

// Taunt names come from other players; only plain names may become a content path.
bool IsPlainName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    // Slashes and dots fail this test, so "../Intro" cannot point outside the taunt folder. Taking
    // the character as unsigned keeps isalnum defined for bytes above 127.
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-' || c == ' ';
    });
}

}  // namespace

// The names double as file names under "Music/" and as keys for PlayMusic, so a track used in
// PlayStateMusic or PlayMainMenuMusic must be listed here, spelled the same way, or it will not be
// found.
const std::vector<std::string>& SFXMusicManager::MusicNames() {
    static const std::vector<std::string> names = {"Intro",         "GameStartedStinger",    "GameStarted",
                                                   "GoalOpenMusicStinger", "GoalOpenMusic", "GameOverStinger",
                                                   "GameOverLoop",  "MainMenuElevatorMusic", "Podium",
                                                   "EndGameMusic"};
    return names;
}

void SFXMusicManager::OnCreate() {
    // A manager that does not get the claim leaves before it makes sources or subscribes, so two
    // of them cannot play the music at once.
    if (!ClaimInstance(*this)) return;
    AudioSystem& audio = AudioSystem::Of(world());
    _ambientGroup = audio.mixer().FindGroup("Ambient");
    if (_musicSource == nullptr) _musicSource = &MakeSource("MusicSource", "Music", 0.f);
    if (_2DSFXSource == nullptr) _2DSFXSource = &MakeSource("2DSFXSource", "Ambient", 0.f);
    if (_3DSFXSource == nullptr) {
        // This source is a template for PlaySFXAtTransform and PlaySFXAtPosition. The distances
        // below are set on a source made here; one assigned through the field keeps its own.
        _3DSFXSource = &MakeSource("3DSFXSource", "Ambient", 1.f);
        _3DSFXSource->minDistance = 3.f;
        _3DSFXSource->maxDistance = 45.f;
        // Only its copies play.
        _3DSFXSource->gameObject().SetActive(false);
    }
    _uiSource = &MakeSource("UISource", "UI", 0.f);
    _musicSource->SetOutputAudioMixerGroup(audio.mixer().FindGroup("Music"));

    for (const std::string& name : MusicNames()) {
        auto clip = audio.TryLoadClip("Music/" + name);
        // A clip that could not be loaded is kept as null, so PlayMusic tests the pointer as well
        // as the key. _musicClips shares ownership of the clips, while _music holds bare pointers
        // to them and relies on it.
        _musicClips[name] = clip;
        _music[name] = clip.get();
    }
    GameUtilities::CheckDictionary(_music);

    ApplyStoredVolumes(world());
    // The handler captures this manager, so the token is kept for OnDestroyed to remove it.
    _sceneToken = world().OnSceneLoaded.Subscribe([this](int) { OnSceneLoaded(); });
}

void SFXMusicManager::OnDestroyed() {
    if (_sceneToken != 0) world().OnSceneLoaded.Unsubscribe(_sceneToken);
    if (Level* level = _level.get()) level->OnGameStateChanged.Unsubscribe(this);
    ReleaseInstance(*this);
}

// Makes the source on a new child object of the manager. The group is recorded by name and also
// set directly on the source.
AudioSource& SFXMusicManager::MakeSource(const char* name, const char* group, float spatialBlend) {
    GameObject& object = world().CreateObject(name, &transform());
    AudioSource& source = object.AddComponent<AudioSource>();
    source.outputGroupName = group;
    source.SetOutputAudioMixerGroup(AudioSystem::Of(world()).mixer().FindGroup(group));
    source.spatialBlend = spatialBlend;
    return source;
}

void SFXMusicManager::OnSceneLoaded() {
    if (world().sceneName() == "MainMenu") PlayMainMenuMusic();
    if (Level* level = Level::Find(world())) FollowLevel(*level);
}

void SFXMusicManager::FollowLevel(Level& level) {
    // The old subscription goes first, so finding the same level again after a scene load leaves
    // one handler and not two.
    if (Level* old = _level.get()) old->OnGameStateChanged.Unsubscribe(this);
    _level = &level;
    level.OnGameStateChanged.Subscribe([this] { OnLevelStateChanged(); }, this);
}

void SFXMusicManager::OnLevelStateChanged() {
    Level* level = _level.get();
    // A level without a state yet is ignored and leaves _lastState alone, so the first real state
    // still counts as a change.
    if (level == nullptr || !level->_state) return;
    // The level repeats its state (echoes, rejoins, each new round's scene); the music follows
    // changes only, across scene loads too.
    if (_lastState == level->_state) return;
    _lastState = level->_state;
    PlayStateMusic(*level->_state);
}

// ---- music

void SFXMusicManager::PlayMusic(const std::string& musicName, float volume, float waitTime,
                                const std::string& music2Name) {
    if (_musicSource == nullptr) return;
    // An empty first name leaves the current track running and only queues the second. A name that
    // is given stops the current track even when its clip turns out to be missing.
    if (!musicName.empty()) {
        _musicSource->Stop();
        auto it = _musicClips.find(musicName);
        if (it != _musicClips.end() && it->second) PlayFrom(*_musicSource, it->second, volume);
    }
    // denorm_min is the smallest positive float, so a wait of zero or less queues no second track.
    if (!music2Name.empty() && waitTime > std::numeric_limits<float>::denorm_min()) {
        // The earlier follow-up is dropped first, so a quick change of state does not leave the
        // previous state's track waiting.
        _musicSource->CancelFollowUp();
        auto it = _musicClips.find(music2Name);
        if (it != _musicClips.end() && it->second) _musicSource->PlayFollowUp(it->second, waitTime);
    }
}

void SFXMusicManager::PlayStateMusic(GAMESTATE state) {
    if (_musicSource == nullptr) return;
    // Cleared for every state, and set again by PREGAME alone. This is how STARTING lets the
    // running track play out without choosing a new one.
    _musicSource->loop = false;
    switch (state) {
        case WAITINGFORPLAYERS: PlayMusic("", 0.3f, 0.1f, "Intro"); break;
        case STARTING: break;  // the current track ends with its loop
        case PREGAME:
            PlayMusic("", 0.3f, 0.1f, "Intro");
            _musicSource->loop = true;
            break;
        case INGAME: PlayMusic("GameStartedStinger", 1.f, 0.01f, "GameStarted"); break;
        case GOALACTIVE: PlayMusic("GoalOpenMusicStinger", 1.f, 28.64f, "GoalOpenMusic"); break;
        case ROUNDEND: PlayMusic("GameOverStinger", 1.f, 2.72f, "GameOverLoop"); break;
        case GAMEEND: break;  // the podium sequence plays its own music
    }
}

void SFXMusicManager::PlayMainMenuMusic() {
    // Forgetting the last state makes the next level's first state count as a change. Leaving
    // during INGAME and joining another game that is also INGAME then starts its music again.
    _lastState.reset();
    PlayMusic("", 0.3f, 0.1f, "MainMenuElevatorMusic");
}

void SFXMusicManager::StopMusic() {
    // Forgotten here too, so the level can start music again by repeating the state it is already
    // in.
    _lastState.reset();
    if (_musicSource != nullptr) _musicSource->Stop();
}

// ---- taunts and effects

std::string SFXMusicManager::SelectedTauntName() const {
    std::string name = world().prefs().GetString(GameProperties::SELECTED_TAUNT);
    return name.empty() ? std::string(GameProperties::DEFAULT_TAUNT) : name;
}

// A refused name and a missing clip end the same way, with a logged error and a null clip, and
// both callers test for it.
std::shared_ptr<const AudioClip> SFXMusicManager::GetTaunt(const std::string& tauntName) {
    std::shared_ptr<const AudioClip> clip;
    if (IsPlainName(tauntName)) {
        clip = AudioSystem::Of(world()).TryLoadClip(std::string(TAUNT_FOLDER) + "/" + tauntName);
    }
    // Cut to 64 characters, since a name refused for its length could otherwise fill the log.
    if (!clip) Logger::LogError("Taunt not found: " + tauntName.substr(0, 64));
    return clip;
}

// Returns how long the taunt lasts, or 0 when nothing was played.
float SFXMusicManager::PlayTaunt2D(const std::string& tauntName) {
    auto clip = GetTaunt(tauntName);
    if (!clip || _2DSFXSource == nullptr) return 0.f;
    // Passing the source's own volume back leaves it unchanged, because PlayFrom overwrites the
    // volume.
    PlayFrom(*_2DSFXSource, clip, _2DSFXSource->volume);
    return clip->length();
}

float SFXMusicManager::PlayTaunt(const std::string& tauntName, Transform& transform) {
    auto clip = GetTaunt(tauntName);
    if (!clip) return 0.f;
    PlaySFXAtTransform(clip, transform, 1.f);
    return clip->length();
}

void SFXMusicManager::PlaySFXAtTransform(const std::shared_ptr<const AudioClip>& clip, Transform& transform,
                                         float volume) {
    if (!clip || _3DSFXSource == nullptr) return;
    // Cloned as a child, so the sound moves with the transform it was started on.
    GameObject* copy = world().Clone(_3DSFXSource->gameObject(), &transform);
    if (copy == nullptr) return;
    copy->transform().SetLocalPosition({0.f, 0.f, 0.f});
    // The template made in OnCreate is inactive and so is its copy, which therefore has to be
    // switched on before it plays.
    copy->SetActive(true);
    if (AudioSource* source = copy->GetComponent<AudioSource>()) {
        source->SetOutputAudioMixerGroup(_ambientGroup);
        PlayFrom(*source, clip, volume);
    }
    // The delayed destroy is what ends the copy's life; without it each effect would leave an
    // object behind.
    world().Destroy(*copy, clip->length());
}

void SFXMusicManager::PlaySFXAtPosition(const std::shared_ptr<const AudioClip>& clip, const glm::vec3& position,
                                        float volume) {
    if (!clip || _3DSFXSource == nullptr) return;
    // Cloned without a parent, so the sound stays at the given position whatever happens to the
    // object that caused it.
    GameObject* copy = world().Clone(_3DSFXSource->gameObject(), nullptr);
    if (copy == nullptr) return;
    copy->transform().SetPosition(position);
    copy->SetActive(true);
    if (AudioSource* source = copy->GetComponent<AudioSource>()) {
        source->SetOutputAudioMixerGroup(_ambientGroup);
        PlayFrom(*source, clip, volume);
    }
    world().Destroy(*copy, clip->length());
}

void SFXMusicManager::PlayUIClick() {
    // Clicks have a source of their own in the "UI" group, so they neither replace a 2D taunt nor
    // pass through the "Ambient" group.
    if (_uiSource == nullptr) return;
    if (auto clip = AudioSystem::Of(world()).LoadClip(CLICK_CLIP)) _uiSource->PlayOneShot(clip);
}

// Replaces both the clip and the volume of the source, so whatever it was playing is lost.
void SFXMusicManager::PlayFrom(AudioSource& source, const std::shared_ptr<const AudioClip>& clip, float volume) {
    source.SetClip(clip);
    source.volume = volume;
    source.Play();
}

std::string SFXMusicManager::GetRandomSound(int dropSoundType, const std::string& previousClip) {
    // Wood is the fallback: a type other than METAL, PLASTIC or STONE draws from it. An empty list
    // gives an empty path, which PlayRandomImpact ignores.
    const std::vector<std::string>* list = &_woodSoundList;
    if (dropSoundType == METAL) list = &_metalSoundList;
    if (dropSoundType == PLASTIC) list = &_plasticSoundList;
    if (dropSoundType == STONE) list = &_stoneSoundList;
    return PickOther(world(), *list, previousClip);
}

// ---- volumes

float SFXMusicManager::VolumeToDecibels(float volume) {
    // Stored values come from a file; keep them in 0..1 (a negative one would give NaN).
    if (!(volume > 0.f)) volume = 0.f;
    // The square root lifts the lower part of the range: 0.64 gives 0.8 * 60 - 60 = -12 dB.
    // Volumes above 1 are capped at 0 dB. The test above is written as a negation so that NaN also
    // becomes 0.
    return std::min(std::sqrt(volume), 1.f) * 60.f - 60.f;
}

// Static, so the volumes can be applied without a manager. A volume that was never stored counts
// as 1, which is 0 dB.
void SFXMusicManager::ApplyStoredVolumes(World& world) {
    AudioMixer& mixer = AudioSystem::Of(world).mixer();
    mixer.SetFloat(AMBIENT_PARAMETER, VolumeToDecibels(world.prefs().GetFloat(AMBIENTVOLUME, 1.f)));
    mixer.SetFloat(MUSIC_PARAMETER, VolumeToDecibels(world.prefs().GetFloat(MUSICVOLUME, 1.f)));
}

// ---- impacts

void PropSFX::OnCreate() {
    // Read once at creation, so a prop that outlives its scene keeps the answer from the scene it
    // was made in.
    areWeInMainMenu = world().sceneName() == "MainMenu";
    if (_soundSource == nullptr) _soundSource = GetComponent<AudioSource>();
}

void PropSFX::OnCollisionStart(const Collision& /*collision*/) {
    // A sound still playing is not restarted, so a prop that bounces quickly gives one sound at a
    // time. Props made in the main menu stay silent.
    if (_soundSource == nullptr || _soundSource->isPlaying() || areWeInMainMenu) return;
    SFXMusicManager* manager = SFXMusicManager::InstanceIn(world());
    if (manager == nullptr) return;
    PlayRandomImpact(world(), *_soundSource, manager->GetRandomSound(_dropSoundType, ClipPathOf(*_soundSource)));
}

void RandomSoundWhenCollide::OnCreate() {
    // A source assigned through the field wins; otherwise the one on the same object is used, and
    // with neither the collisions make no sound.
    if (_soundSource == nullptr) _soundSource = GetComponent<AudioSource>();
}

void RandomSoundWhenCollide::OnCollisionStart(const Collision& /*collision*/) {
    if (_soundSource == nullptr || _soundSource->isPlaying()) return;
    // Draws from the component's own list, so unlike PropSFX it needs no manager in the world.
    PlayRandomImpact(world(), *_soundSource, PickOther(world(), _randomSoundList, ClipPathOf(*_soundSource)));
}

void PlayTauntOnClick::OnClick() {
    SFXMusicManager* manager = SFXMusicManager::InstanceIn(world());
    if (manager == nullptr) return;
    // A button with no taunt of its own plays the player's selected one, or the default when none
    // is stored.
    manager->PlayTaunt2D(_taunt.empty() ? manager->SelectedTauntName() : _taunt);
}

}  // namespace mimicry
