// The run's one sound manager: the music of each round state (a stinger, then a looping track),
// taunts (flat in the menus, placed on a character in games), one-off effects at a position or
// on an object, the stored mixer volumes, and the impact sounds of props and scenery.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "interface/button_on_click.h"
#include "match/game_properties.h"
#include "platform/engine.h"
#include "platform/engine/single_instance.h"

namespace mimicry {

class AudioClip;
class AudioMixerGroup;
class AudioSource;
class Level;

class SFXMusicManager : public Component, public SingleInstance<SFXMusicManager> {
    MIMICRY_COMPONENT(SFXMusicManager)
public:
    enum DROPSOUNDTYPES { WOOD = 0, METAL = 1, PLASTIC = 2, STONE = 3 };

    // Preference keys of the two volumes (0..1, default 1) and their mixer parameters.
    static constexpr const char* AMBIENTVOLUME = "AmbientVolume";
    static constexpr const char* MUSICVOLUME = "MusicVolume";
    static constexpr const char* AMBIENT_PARAMETER = "_ambientVolume";
    static constexpr const char* MUSIC_PARAMETER = "_musicVolume";
    // Where taunts and the click live: "<folder>/<taunt name>".
    static constexpr const char* TAUNT_FOLDER = "sounds/taunts";
    static constexpr const char* CLICK_CLIP = "sounds/ui/Click";

    // ---- scene fields (the sources are made as children when the scene gives none)
    AudioSource* _2DSFXSource = nullptr;
    AudioSource* _3DSFXSource = nullptr;  // template, copied for every placed effect
    AudioSource* _musicSource = nullptr;
    std::vector<std::string> _woodSoundList;  // clip paths
    std::vector<std::string> _metalSoundList;
    std::vector<std::string> _plasticSoundList;
    std::vector<std::string> _stoneSoundList;

    // ---- run-time state
    AudioMixerGroup* _ambientGroup = nullptr;
    std::map<std::string, const AudioClip*> _music;  // name -> clip (null when missing)

    // The music table's names, in load order.
    static const std::vector<std::string>& MusicNames();

    // Plays `musicName` once (if given) at `volume`, and `music2Name` looping after `waitTime`.
    void PlayMusic(const std::string& musicName, float volume, float waitTime, const std::string& music2Name);
    void PlayStateMusic(GAMESTATE state);
    void PlayStateSFX(GAMESTATE /*state*/) {}
    void PlayMainMenuMusic();
    void StopMusic();

    // Taunts by name; the clip's length in seconds, 0 (after an error line) for an unknown one.
    float PlayTaunt2D(const std::string& tauntName);
    float PlayTaunt(const std::string& tauntName, Transform& transform);
    // The taunt's clip, or nullptr after "ERROR: Taunt not found: <name>".
    std::shared_ptr<const AudioClip> GetTaunt(const std::string& tauntName);
    // The player's chosen taunt ("SelectedTaunt", "hahaha" when unset).
    std::string SelectedTauntName() const;

    // A placed copy of the effect template that plays `clip` once and goes when it ends.
    void PlaySFXAtTransform(const std::shared_ptr<const AudioClip>& clip, Transform& transform, float volume);
    void PlaySFXAtPosition(const std::shared_ptr<const AudioClip>& clip, const glm::vec3& position, float volume);
    // The button click, flat through the "UI" group.
    void PlayUIClick();

    // A clip path of the material's list other than `previousClip` (WOOD for unknown values);
    // empty when the list is.
    std::string GetRandomSound(int dropSoundType, const std::string& previousClip);

    // Writes the stored volumes to the mixer: min(sqrt(v), 1) * 60 - 60 dB.
    static void ApplyStoredVolumes(World& world);
    static float VolumeToDecibels(float volume);

    // Plays the music of the level's states from now on (each new scene's level is followed
    // by itself; tests hand one over).
    void FollowLevel(Level& level);

    void OnCreate() override;
    void OnDestroyed() override;

private:
    AudioSource& MakeSource(const char* name, const char* group, float spatialBlend);
    void OnSceneLoaded();
    void OnLevelStateChanged();
    void PlayFrom(AudioSource& source, const std::shared_ptr<const AudioClip>& clip, float volume);

    std::map<std::string, std::shared_ptr<const AudioClip>> _musicClips;  // keeps _music alive
    AudioSource* _uiSource = nullptr;
    Ref<Level> _level;
    std::optional<GAMESTATE> _lastState;  // the state whose music plays
    EventToken _sceneToken = 0;
};

// Random impact sounds of a prop by material; silent in the main menu.
class PropSFX : public Component {
    MIMICRY_COMPONENT(PropSFX)
public:
    int _dropSoundType = SFXMusicManager::WOOD;
    bool areWeInMainMenu = false;
    AudioSource* _soundSource = nullptr;

    void OnCreate() override;
    void OnCollisionStart(const Collision& collision) override;
};

// Random impact sounds of scenery from its own list.
class RandomSoundWhenCollide : public Component {
    MIMICRY_COMPONENT(RandomSoundWhenCollide)
public:
    std::vector<std::string> _randomSoundList;  // clip paths
    AudioSource* _soundSource = nullptr;

    void OnCreate() override;
    void OnCollisionStart(const Collision& collision) override;
};

// A button that plays a taunt: its own, or the player's chosen one when it has none.
class PlayTauntOnClick : public ButtonOnClick {
    MIMICRY_COMPONENT(PlayTauntOnClick)
public:
    std::string _taunt;
    void OnClick() override;
};

}  // namespace mimicry
