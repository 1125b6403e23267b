// Sound as the game sees it: clips by resource path, sources (placed in the world with distance
// attenuation and pan, or flat), a listener, and the mixer with its groups and exposed volume
// parameters.
//
// Playback state (isPlaying, time) follows the world's clock, so it is the same headless, where
// nothing sounds. The desktop layer installs an AudioBackend and hears what the sources say;
// the engine works out each voice's gain and pan every frame. Main thread only.
//
// Clips are WAV files (PCM 8/16-bit, mono or stereo) under content/: "Music/Intro" reads
// content/Music/Intro.wav, "Sounds/Jump1" content/Sounds/Jump1.wav.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"

namespace mimicry {

class AudioSystem;
class AudioMixerGroup;

// A loaded clip: its samples (16-bit, interleaved), format and length. Shared, immutable.
class AudioClip {
public:
    const std::string& name() const { return name_; }  // last part of the path ("Intro")
    const std::string& path() const { return path_; }
    float length() const { return length_; }  // seconds
    int sampleRate() const { return rate_; }
    int channels() const { return channels_; }
    const std::vector<std::int16_t>& samples() const { return samples_; }

    // Parses WAV bytes; nullptr when they are not a PCM WAV this reads.
    static std::shared_ptr<AudioClip> FromWav(std::string path, const std::vector<std::uint8_t>& bytes);
    // A clip of given samples (tests, generated sounds).
    static std::shared_ptr<AudioClip> FromSamples(std::string path, int rate, int channels,
                                                  std::vector<std::int16_t> samples);

private:
    std::string path_;
    std::string name_;
    float length_ = 0.f;
    int rate_ = 22050;
    int channels_ = 1;
    std::vector<std::int16_t> samples_;
};

// What the desktop layer plays. Voices are numbered by the engine.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // Starts a voice of `clip` from `offsetSeconds`; looping until stopped when `loop`.
    virtual void Start(int voice, const std::shared_ptr<const AudioClip>& clip, bool loop, float offsetSeconds) = 0;
    // Gain 0..1 (after attenuation, mixer and mute) and pan -1 (left) .. 1 (right).
    virtual void Update(int voice, float gain, float pan) = 0;
    virtual void Stop(int voice) = 0;
};

// One mixer group ("Master", "Music", "Ambient", "UI"). Its volume in decibels comes from an
// exposed parameter, if one drives it, times its parent's.
class AudioMixerGroup {
public:
    const std::string& name() const { return name_; }
    AudioMixerGroup* parent() const { return parent_; }
    float volumeDb() const { return volumeDb_; }
    // The linear gain of this group and all above it (0 dB = 1, -80 dB or less = 0).
    float gain() const;

private:
    friend class AudioMixer;
    std::string name_;
    AudioMixerGroup* parent_ = nullptr;
    float volumeDb_ = 0.f;
};

// The world's mixer. Groups: "Master" with the children "Music" (exposed "_musicVolume"),
// "Ambient" (exposed "_ambientVolume"; placed effects and taunts) and "UI".
class AudioMixer {
public:
    AudioMixer();
    AudioMixerGroup* FindGroup(std::string_view name);  // nullptr when missing
    AudioMixerGroup* master() { return FindGroup("Master"); }
    // Sets an exposed parameter in decibels; false when no such parameter exists.
    bool SetFloat(std::string_view parameter, float decibels);
    // False when no such parameter exists (out untouched).
    bool GetFloat(std::string_view parameter, float* decibels) const;
    std::vector<std::string> exposedParameters() const;

private:
    std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
    std::map<std::string, AudioMixerGroup*, std::less<>> exposed_;
};

// Hears the placed sources. The first active one counts; without one, the main camera does.
class AudioListener : public Component {
    MIMICRY_COMPONENT(AudioListener)
public:
    void OnEnabled() override;
    void OnDisabled() override;
};

// A sound source. `spatialBlend` 0 is flat (menus, music), 1 placed: the gain falls with
// distance from `minDistance` to `maxDistance` (inverse, as 1 / (1 + (d - min) / min) scaled to
// reach 0 at `maxDistance`), and the pan follows the side of the listener it is on.
class AudioSource : public Component {
    MIMICRY_COMPONENT(AudioSource)
public:
    std::string clipPath;       // a file's "clip"; loaded at creation
    float volume = 1.f;         // 0..1
    float pitch = 1.f;          // playback rate (only the clock follows it; the sound is not re-pitched)
    bool loop = false;
    bool playOnAwake = false;
    bool mute = false;
    float spatialBlend = 0.f;   // 0 flat .. 1 placed
    float minDistance = 2.f;
    float maxDistance = 40.f;
    std::string outputGroupName;  // a file's "output": mixer group by name, default "Ambient"

    std::shared_ptr<const AudioClip> clip() const { return clip_; }
    void SetClip(std::shared_ptr<const AudioClip> clip);  // stops the current clip
    AudioMixerGroup* outputAudioMixerGroup() const { return group_; }
    void SetOutputAudioMixerGroup(AudioMixerGroup* group) { group_ = group; }

    // Plays the clip from the start (or restarts it). No clip: nothing happens.
    void Play();
    void Stop();  // the clip and every one-shot
    void Pause();
    void UnPause();
    // Plays `clip` once on top of whatever plays, at volume × volumeScale; it does not change
    // `clip` and `isPlaying` does not count it.
    void PlayOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale = 1.f);
    // Music: once `delaySeconds` have passed, `next` becomes the clip, looping, and plays (the
    // loop that follows a stinger). Replaces a follow-up that has not started yet; Stop() and
    // CancelFollowUp() drop it. Runs on the world's clock like everything else.
    void PlayFollowUp(std::shared_ptr<const AudioClip> next, float delaySeconds);
    void CancelFollowUp() { followUp_.reset(); }
    bool hasFollowUp() const { return followUp_ != nullptr; }
    bool isPlaying() const { return playing_ && !paused_; }
    float time() const { return time_; }  // seconds into the clip
    int oneShotCount() const { return int(oneShots_.size()); }

    // Gain and pan as heard now, after attenuation, the mixer and mute (the backend's values).
    float heardGain() const { return heardGain_; }
    float heardPan() const { return heardPan_; }

    void OnCreate() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    friend class AudioSystem;
    struct OneShot {
        int voice;
        std::shared_ptr<const AudioClip> clip;
        float volumeScale;
        float time;
    };
    void Advance(float dt);
    bool sounding() const { return playing_ || !oneShots_.empty() || followUp_ != nullptr; }
    void Sounds();  // tells the world's audio to keep this source's clocks from now on

    std::shared_ptr<const AudioClip> clip_;
    AudioMixerGroup* group_ = nullptr;
    bool playing_ = false;
    bool paused_ = false;
    float time_ = 0.f;
    int voice_ = 0;
    std::vector<OneShot> oneShots_;
    std::shared_ptr<const AudioClip> followUp_;
    float followUpIn_ = 0.f;
    float heardGain_ = 0.f;
    float heardPan_ = 0.f;
};

// Per-world sound state: clip cache, mixer, the backend (silent when none is installed).
class AudioSystem {
public:
    explicit AudioSystem(World& world);
    ~AudioSystem();
    static AudioSystem& Of(World& world);

    // Clip at a resource path ("Music/Intro"), cached. nullptr (and an "ERROR: " line, once per
    // path) when missing or unreadable.
    std::shared_ptr<const AudioClip> LoadClip(std::string_view path);
    // The same without the error line (optional content).
    std::shared_ptr<const AudioClip> TryLoadClip(std::string_view path);
    // Resource paths of the clips under a content folder ("Sounds/Wood"), sorted.
    std::vector<std::string> ClipsIn(std::string_view folder) const;

    AudioMixer& mixer() { return mixer_; }
    // Desktop: installs the device (nullptr: silent). The world does not own it.
    void SetBackend(AudioBackend* backend);
    AudioBackend* backend() const { return backend_; }

    // Pauses everything heard (the window lost focus); clocks keep running.
    void SetMasterMute(bool mute) { masterMute_ = mute; }

    int NewVoice() { return ++lastVoice_; }
    void StartVoice(int voice, const std::shared_ptr<const AudioClip>& clip, bool loop, float offset);
    void StopVoice(int voice);

    // Listener pose this frame.
    glm::vec3 listenerPosition() const { return listenerPos_; }

private:
    friend class AudioSource;
    friend class AudioListener;
    void Update();  // late in the frame: clocks, gains and pans

    World& world_;
    AudioMixer mixer_;
    AudioBackend* backend_ = nullptr;
    std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips_;
    std::vector<std::string> missing_;
    int lastVoice_ = 0;
    bool masterMute_ = false;
    glm::vec3 listenerPos_{0.f};
    glm::vec3 listenerRight_{1.f, 0.f, 0.f};
    // Only what plays costs a frame: a map holds hundreds of silent sources.
    std::vector<AudioSource*> sounding_;
    std::vector<AudioListener*> listeners_;  // active ones, in the order they became so
    std::uint64_t hook_ = 0;
};

}  // namespace mimicry
