// SDL2_mixer sound and the SDL keyboard, mouse and gamepads as input devices of one world.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/audio.h"
#include "platform/input.h"

namespace mimicry::desktop {

// Plays the world's voices on mixer channels. Clips are converted to the device format once.
class SdlAudio : public AudioBackend {
public:
    SdlAudio();
    ~SdlAudio() override;
    bool ok() const { return ok_; }

    void Start(int voice, const std::shared_ptr<const AudioClip>& clip, bool loop, float offsetSeconds) override;
    void Update(int voice, float gain, float pan) override;
    void Stop(int voice) override;

private:
    struct Converted {
        std::vector<Uint8> pcm;  // device format
        Mix_Chunk* chunk = nullptr;
    };
    Converted* Convert(const std::shared_ptr<const AudioClip>& clip);
    void Forget(int channel);

    bool ok_ = false;
    int rate_ = 44100;
    Uint16 format_ = AUDIO_S16SYS;
    int channels_ = 2;
    int mixChannels_ = 48;
    std::map<const AudioClip*, std::pair<std::weak_ptr<const AudioClip>, std::unique_ptr<Converted>>> cache_;
    std::map<int, int> voiceToChannel_;
    std::vector<int> channelVoice_;
    std::vector<Mix_Chunk*> offsetChunks_;  // per channel: a chunk that starts part-way, freed on reuse
};

// The keyboard, the mouse and each connected gamepad, written from SDL events.
class SdlDevices {
public:
    explicit SdlDevices(World& world);
    ~SdlDevices();

    // One event; true when it was input.
    bool Handle(const SDL_Event& e);
    // Window lost focus: every control back to rest.
    void ReleaseAll();
    // Drawable pixels per window unit (high-density screens), so "position" matches what is drawn.
    void SetPointerScale(glm::vec2 scale) { pointerScale_ = scale; }
    // Drawable size in pixels (touches arrive as fractions of the window).
    void SetWindowPixels(glm::vec2 pixels) { windowPixels_ = pixels; }

private:
    void AddPad(int joystickIndex);
    void RemovePad(SDL_JoystickID id);

    World& world_;
    InputDevice* keyboard_ = nullptr;
    InputDevice* mouse_ = nullptr;
    struct Pad {
        SDL_GameController* controller;
        InputDevice* device;
    };
    std::map<SDL_JoystickID, Pad> pads_;
    glm::vec2 pointerScale_{1.f, 1.f};
    glm::vec2 windowPixels_{1280.f, 720.f};
};

// Name of a key in the input layer's terms ("a", "space", "leftShift"), empty when we have none.
const char* KeyControlName(SDL_Scancode code);

}  // namespace mimicry::desktop
