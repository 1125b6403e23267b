/*
 * Loads WAV files into 16-bit clips, keeps the playback clock of each source, and works out how
 * loud and how far to the side it is heard. A source gets its clip through the path cache, takes a
 * voice number for each start, and enters the list of sounding sources. Once a frame, in the
 * render phase, the system advances the sources on that list and passes gain and pan to the
 * backend. The backend is optional: without one the clocks still run, so clips end and follow-ups
 * start as usual.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/graphics.h"
#include "platform/log.h"

namespace mimicry {

// ---- AudioClip ------------------------------------------------------------------------------

namespace {
// The top byte is widened to unsigned before the shift, as a value of 128 or more would not fit a
// signed int. The bytes 68, 172, 0, 0 give 44100.
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

std::string LastPart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string path, int rate, int channels,
                                                  std::vector<std::int16_t> samples) {
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    // The name must be taken before the path is moved away on the next line.
    clip->name_ = LastPart(path);
    clip->path_ = std::move(path);
    clip->rate_ = std::max(1, rate);
    clip->channels_ = std::clamp(channels, 1, 2);
    clip->samples_ = std::move(samples);
    // Samples are interleaved, so the count is divided by the channels too: 88200 samples in
    // stereo at 44100 last one second. The limits above keep both divisors from being zero.
    clip->length_ = float(clip->samples_.size()) / float(clip->channels_) / float(clip->rate_);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromWav(std::string path, const std::vector<std::uint8_t>& b) {
    // RIFF header, then chunks; we need "fmt " (PCM) and "data". Every size is checked against
    // the buffer: content files are outside input too.
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        return nullptr;
    }
    int format = 0, channels = 0, rate = 0, bits = 0;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t pos = 12;
    while (pos + 8 <= b.size()) {
        const std::uint32_t size = Le32(b.data() + pos + 4);
        const std::size_t body = pos + 8;
        // The loop condition guarantees that body is within the buffer, so this subtraction cannot
        // wrap. A chunk that claims more than is left ends the walk, and what was found before it
        // still counts.
        if (size > b.size() - body) break;
        if (std::memcmp(b.data() + pos, "fmt ", 4) == 0 && size >= 16) {
            format = Le16(b.data() + body);
            channels = Le16(b.data() + body + 2);
            rate = int(Le32(b.data() + body + 4));
            bits = Le16(b.data() + body + 14);
        } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
            data = b.data() + body;
            dataSize = size;
        }
        // Chunks are padded to an even length, and the padding byte is not part of the size: a
        // body of 5 bytes takes up 6.
        pos = body + size + (size & 1u);
    }
    // A stored rate above the signed range turns negative in the conversion, which the lower bound
    // catches.
    if (format != 1 || (channels != 1 && channels != 2) || rate <= 0 || rate > 192000 || (bits != 8 && bits != 16) ||
        data == nullptr) {
        return nullptr;
    }
    std::vector<std::int16_t> samples;
    if (bits == 16) {
        samples.resize(dataSize / 2);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t(Le16(data + i * 2));
    } else {
        samples.resize(dataSize);
        // 8-bit WAV samples are unsigned with silence at 128, so 128 becomes 0, 0 becomes -32768
        // and 255 becomes 32512.
        for (std::size_t i = 0; i < dataSize; ++i) samples[i] = std::int16_t((int(data[i]) - 128) << 8);
    }
    // Drops an incomplete last frame, so 5 stereo samples become 4.
    samples.resize(samples.size() - samples.size() % std::size_t(channels));
    return FromSamples(std::move(path), rate, channels, std::move(samples));
}

// ---- mixer ----------------------------------------------------------------------------------

float AudioMixerGroup::gain() const {
    // Decibels add up along the parent chain: -14 on a group under a master at -6 makes -20, a
    // factor of 0.1. A total of -80 or less is treated as full silence.
    float db = 0.f;
    for (const AudioMixerGroup* g = this; g != nullptr; g = g->parent_) db += g->volumeDb_;
    if (db <= -80.f) return 0.f;
    return std::pow(10.f, db / 20.f);
}

AudioMixer::AudioMixer() {
    auto add = [this](const char* name, AudioMixerGroup* parent) {
        auto g = std::make_unique<AudioMixerGroup>();
        g->name_ = name;
        g->parent_ = parent;
        // Groups are held by pointer, so the addresses handed out as parents and in exposed_ stay
        // valid when the vector grows.
        groups_.push_back(std::move(g));
        return groups_.back().get();
    };
    AudioMixerGroup* master = add("Master", nullptr);
    exposed_["_musicVolume"] = add("Music", master);
    exposed_["_ambientVolume"] = add("Ambient", master);
    // This group and the master are not in exposed_, so SetFloat cannot reach them by name.
    add("UI", master);
}

AudioMixerGroup* AudioMixer::FindGroup(std::string_view name) {
    for (auto& g : groups_) {
        if (g->name() == name) return g.get();
    }
    return nullptr;
}

bool AudioMixer::SetFloat(std::string_view parameter, float decibels) {
    auto it = exposed_.find(parameter);
    if (it == exposed_.end()) return false;
    // The lower limit equals the level at which gain() returns zero, so the bottom of the range is
    // true silence.
    it->second->volumeDb_ = std::clamp(decibels, -80.f, 20.f);
    return true;
}

bool AudioMixer::GetFloat(std::string_view parameter, float* decibels) const {
    auto it = exposed_.find(parameter);
    if (it == exposed_.end()) return false;
    *decibels = it->second->volumeDb_;
    return true;
}

std::vector<std::string> AudioMixer::exposedParameters() const {
    std::vector<std::string> out;
    for (const auto& [name, group] : exposed_) out.push_back(name);
    return out;
}

// ---- AudioSource ----------------------------------------------------------------------------

void AudioSource::OnCreate() {
    AudioSystem& audio = AudioSystem::Of(world());
    // A group or clip set before creation is kept. An unknown group name leaves the pointer null,
    // and Update then applies no group gain.
    if (group_ == nullptr) group_ = audio.mixer().FindGroup(outputGroupName.empty() ? "Ambient" : outputGroupName);
    if (!clip_ && !clipPath.empty()) clip_ = audio.LoadClip(clipPath);
}

void AudioSource::OnEnabled() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisabled() { Stop(); }

void AudioSource::OnDestroyed() {
    // The system holds raw pointers, so the source must leave the list before it goes away. The
    // lookup may return null here, which is why the result is tested.
    Stop();
    if (AudioSystem* audio = world().TryGetSubsystem<AudioSystem>()) std::erase(audio->sounding_, this);
}

void AudioSource::Sounds() {
    auto& list = AudioSystem::Of(world()).sounding_;
    // A source listed twice would be advanced twice in a frame and play at double speed.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void AudioSource::SetClip(std::shared_ptr<const AudioClip> clip) {
    // Setting the clip that is already playing does not interrupt it. A different one stops the
    // voice, and the caller has to call Play again.
    if (clip_ != clip && playing_) {
        AudioSystem::Of(world()).StopVoice(voice_);
        playing_ = false;
    }
    clip_ = std::move(clip);
}

void AudioSource::Play() {
    if (!clip_) return;
    AudioSystem& audio = AudioSystem::Of(world());
    // Playing again restarts from the beginning under a new voice number. One-shots and a waiting
    // follow-up are left alone.
    if (playing_) audio.StopVoice(voice_);
    voice_ = audio.NewVoice();
    playing_ = true;
    paused_ = false;
    time_ = 0.f;
    audio.StartVoice(voice_, clip_, loop, 0.f);
    Sounds();
}

void AudioSource::Stop() {
    AudioSystem* audio = world().TryGetSubsystem<AudioSystem>();
    if (playing_ && audio != nullptr) audio->StopVoice(voice_);
    for (const OneShot& s : oneShots_) {
        if (audio != nullptr) audio->StopVoice(s.voice);
    }
    oneShots_.clear();
    followUp_.reset();
    playing_ = false;
    paused_ = false;
    time_ = 0.f;
}

void AudioSource::PlayFollowUp(std::shared_ptr<const AudioClip> next, float delaySeconds) {
    // There is room for one follow-up: a new call replaces the waiting one, and a null clip
    // cancels it.
    followUp_ = std::move(next);
    followUpIn_ = std::max(0.f, delaySeconds);
    if (followUp_) Sounds();
}

void AudioSource::Pause() {
    if (!playing_ || paused_) return;
    // The voice is given up, but playing_ and time_ stay, so UnPause can start a fresh voice at
    // the same position. One-shots go on sounding.
    paused_ = true;
    AudioSystem::Of(world()).StopVoice(voice_);
}

void AudioSource::UnPause() {
    if (!playing_ || !paused_) return;
    paused_ = false;
    AudioSystem& audio = AudioSystem::Of(world());
    voice_ = audio.NewVoice();
    audio.StartVoice(voice_, clip_, loop, time_);
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale) {
    if (!clip) return;
    AudioSystem& audio = AudioSystem::Of(world());
    // Each one-shot has its own voice and clock, so several can overlap each other and the main
    // clip.
    OneShot s{audio.NewVoice(), std::move(clip), volumeScale, 0.f};
    audio.StartVoice(s.voice, s.clip, false, 0.f);
    oneShots_.push_back(std::move(s));
    Sounds();
}

void AudioSource::Advance(float dt) {
    AudioSystem& audio = AudioSystem::Of(world());
    if (playing_ && !paused_ && clip_) {
        // The clock runs at the pitch: at pitch 2 a clip of 3 seconds is over after 1.5.
        time_ += dt * pitch;
        if (time_ >= clip_->length()) {
            // The remainder is kept when looping, so 3.2 in a clip of 3 seconds continues at 0.2.
            // An empty clip takes the other branch, as fmod by zero would give NaN.
            if (loop && clip_->length() > 0.f) {
                time_ = std::fmod(time_, clip_->length());
            } else {
                audio.StopVoice(voice_);
                playing_ = false;
                time_ = 0.f;
            }
        }
    }
    if (followUp_) {
        // The delay counts plain frame time, whatever the pitch, and also while the main clip is
        // paused.
        followUpIn_ -= dt;
        if (followUpIn_ <= 0.f) {
            std::shared_ptr<const AudioClip> next = std::move(followUp_);
            followUp_.reset();
            SetClip(std::move(next));
            // The follow-up always loops, which suits an intro that leads into a loop. The flag
            // has to be set before Play, which hands it to the backend.
            loop = true;
            Play();
        }
    }
    for (OneShot& s : oneShots_) s.time += dt * pitch;
    std::erase_if(oneShots_, [&](const OneShot& s) {
        if (s.time < s.clip->length()) return false;
        audio.StopVoice(s.voice);
        return true;
    });
}

// ---- AudioSystem ----------------------------------------------------------------------------

AudioSystem::AudioSystem(World& world) : world_(world) {
    // After late update, with the listener where the camera ended up this frame.
    hook_ = world_.AddPhaseHook(FramePhase::Render, [this] { Update(); });
}

// The hook captures this, so it must not outlive the system.
AudioSystem::~AudioSystem() { world_.RemovePhaseHook(hook_); }

AudioSystem& AudioSystem::Of(World& world) { return world.Subsystem<AudioSystem>(); }

std::shared_ptr<const AudioClip> AudioSystem::TryLoadClip(std::string_view path) {
    // The cache key is the path as given, so the same file asked for with and without its
    // extension is stored twice. Failed loads are not stored, and the next request tries the disk
    // again.
    if (auto it = clips_.find(path); it != clips_.end()) return it->second;
    std::string file = world_.content().FullPath(std::string(path));
    if (!file.ends_with(".wav")) file += ".wav";
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::shared_ptr<const AudioClip> clip = AudioClip::FromWav(std::string(path), bytes);
    if (clip) clips_.emplace(std::string(path), clip);
    return clip;
}

std::shared_ptr<const AudioClip> AudioSystem::LoadClip(std::string_view path) {
    auto clip = TryLoadClip(path);
    // Remembers the failed path so that a request repeated every frame logs a single error.
    if (!clip && std::find(missing_.begin(), missing_.end(), path) == missing_.end()) {
        missing_.emplace_back(path);
        Logger::LogError("audio clip missing or unreadable: " + std::string(path));
    }
    return clip;
}

std::vector<std::string> AudioSystem::ClipsIn(std::string_view folder) const {
    std::vector<std::string> out;
    std::error_code ec;
    const std::filesystem::path dir = world_.content().FullPath(std::string(folder));
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception. The names come back without extension, in the form LoadClip accepts.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".wav") out.push_back(std::string(folder) + "/" + entry.path().stem().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Voices that already play are not started again on the new backend. It is silent until the next
// Start.
void AudioSystem::SetBackend(AudioBackend* backend) { backend_ = backend; }

void AudioSystem::StartVoice(int voice, const std::shared_ptr<const AudioClip>& clip, bool loop, float offset) {
    if (backend_ != nullptr && clip) backend_->Start(voice, clip, loop, offset);
}

void AudioSystem::StopVoice(int voice) {
    if (backend_ != nullptr) backend_->Stop(voice);
}

void AudioListener::OnEnabled() { AudioSystem::Of(world()).listeners_.push_back(this); }

void AudioListener::OnDisabled() {
    if (AudioSystem* audio = world().TryGetSubsystem<AudioSystem>()) std::erase(audio->listeners_, this);
}

void AudioSystem::Update() {
    // The listener enabled first wins, then the main camera. With neither, the last known position
    // stays in use.
    if (!listeners_.empty()) {
        listenerPos_ = listeners_.front()->transform().position();
        listenerRight_ = listeners_.front()->transform().right();
    } else if (Camera* cam = Camera::main(world_)) {
        listenerPos_ = cam->transform().position();
        listenerRight_ = cam->transform().right();
    }
    const float dt = world_.time().deltaTime;
    // A source may start another while it advances (a follow-up): walk a copy.
    const std::vector<AudioSource*> sounding = sounding_;
    for (AudioSource* s : sounding) {
        if (!s->isActiveAndEnabled()) continue;
        s->Advance(dt);
        // A muted source is still advanced above, so it is at the right position when the mute is
        // lifted.
        float gain = s->mute || masterMute_ ? 0.f : std::clamp(s->volume, 0.f, 1.f);
        if (s->group_ != nullptr) gain *= s->group_->gain();
        float pan = 0.f;
        if (s->spatialBlend > 0.f) {
            const glm::vec3 to = s->transform().position() - listenerPos_;
            const float d = glm::length(to);
            const float minD = std::max(0.01f, s->minDistance);
            // The maximum is kept above the minimum so that the division for the edge below never
            // has a zero divisor.
            const float maxD = std::max(minD + 0.01f, s->maxDistance);
            // Inverse roll-off, bent down so it reaches silence at the maximum distance.
            float att = d <= minD ? 1.f : minD / (minD + (d - minD));
            // With a minimum of 1, a maximum of 11 and a distance of 6, the roll-off is 1/6 and
            // the edge 0.5, so about 0.083 remains.
            const float edge = std::clamp((maxD - d) / (maxD - minD), 0.f, 1.f);
            att *= d <= minD ? 1.f : edge;
            const float blend = std::clamp(s->spatialBlend, 0.f, 1.f);
            // Blends between the flat and the distance-based level: a blend of 0.5 with 0.083
            // gives about 0.54.
            gain *= (1.f - blend) + blend * att;
            // Pan stops at 0.8, so a sound straight to one side is not moved fully there. At
            // almost zero distance there is no direction, and it stays centred.
            if (d > 1e-3f) pan = blend * std::clamp(glm::dot(to / d, listenerRight_), -1.f, 1.f) * 0.8f;
        }
        s->heardGain_ = gain;
        s->heardPan_ = pan;
        if (backend_ != nullptr) {
            if (s->isPlaying()) backend_->Update(s->voice_, gain, pan);
            for (const auto& shot : s->oneShots_) backend_->Update(shot.voice, gain * shot.volumeScale, pan);
        }
    }
    // Done after the walk, once Advance has ended what ran out. A later Play, one-shot or
    // follow-up puts the source back through Sounds.
    std::erase_if(sounding_, [](const AudioSource* s) { return !s->sounding(); });
}

// The "clip" and "output" fields hold a path and a group name, which OnCreate turns into the clip
// and the group.
MIMICRY_REGISTER(AudioSource, Field("clip", &AudioSource::clipPath), Field("volume", &AudioSource::volume),
                 Field("pitch", &AudioSource::pitch), Field("loop", &AudioSource::loop),
                 Field("playOnAwake", &AudioSource::playOnAwake), Field("mute", &AudioSource::mute),
                 Field("spatialBlend", &AudioSource::spatialBlend), Field("minDistance", &AudioSource::minDistance),
                 Field("maxDistance", &AudioSource::maxDistance), Field("output", &AudioSource::outputGroupName));
MIMICRY_REGISTER(AudioListener);

}  // namespace mimicry
