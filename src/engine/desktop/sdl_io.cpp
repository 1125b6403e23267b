/*
 * Connects SDL to the engine: SdlAudio plays voices on SDL_mixer channels, and SdlDevices turns
 * SDL events into keyboard, mouse, gamepad and touch input. For sound, Start has Convert bring a
 * clip into the output format, picks a channel and links it with the voice, and Update and Stop
 * find the channel through that link. Forget breaks the link in both directions at once. For
 * input, Handle takes one event at a time, maps it to a control name and writes the value to the
 * matching device, with pads looked up by SDL's instance id. When sound cannot be opened, ok_
 * stays false and Start does nothing, so the game carries on in silence.
 */
#include "engine/desktop/sdl_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/log.h"
#include "platform/touch.h"

namespace mimicry::desktop {

// ---- sound ----------------------------------------------------------------------------------

SdlAudio::SdlAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LogLine(LogLevel::Warning, "audio", std::string("no audio device, playing silently: ") + SDL_GetError());
        return;
    }
    // Asks for 44100 Hz, signed 16-bit stereo and a buffer of 1024 sample frames, which is about
    // 23 ms of sound.
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        LogLine(LogLevel::Warning, "audio", std::string("mixer unavailable, playing silently: ") + Mix_GetError());
        return;
    }
    // The device may have opened with other values than those asked for. Convert and the offset
    // sums in Start work from these.
    Mix_QuerySpec(&rate_, &format_, &channels_);
    Mix_AllocateChannels(mixChannels_);
    // 0 stands for a channel without a voice, so a real voice number must not be 0.
    channelVoice_.assign(std::size_t(mixChannels_), 0);
    offsetChunks_.assign(std::size_t(mixChannels_), nullptr);
    ok_ = true;
}

// Channels are halted first because the mixer reads the chunks while they play. Mix_FreeChunk
// releases only the chunk itself here: chunks made by Mix_QuickLoad_RAW do not own their samples,
// which live in the cached pcm buffers and go with the cache.
SdlAudio::~SdlAudio() {
    if (!ok_) return;
    Mix_HaltChannel(-1);
    for (Mix_Chunk* c : offsetChunks_) {
        if (c != nullptr) Mix_FreeChunk(c);
    }
    for (auto& [k, v] : cache_) {
        if (v.second->chunk != nullptr) Mix_FreeChunk(v.second->chunk);
    }
    Mix_CloseAudio();
}

// Returns the clip's samples in the output format, converting them on first use. Null when SDL
// cannot convert them, and then nothing is cached, so the next call tries again. cache_ owns the
// result.
SdlAudio::Converted* SdlAudio::Convert(const std::shared_ptr<const AudioClip>& clip) {
    auto it = cache_.find(clip.get());
    // The key is the clip's address, which a new clip may be given after the old one is gone. The
    // expired check tells the two apart, so a new clip never gets the old one's sound.
    if (it != cache_.end() && !it->second.first.expired()) return it->second.second.get();
    auto conv = std::make_unique<Converted>();
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, Uint8(clip->channels()), clip->sampleRate(), format_, Uint8(channels_),
                          rate_) < 0) {
        return nullptr;
    }
    const int bytes = int(clip->samples().size() * sizeof(std::int16_t));
    // SDL converts in place, so the buffer needs room for the largest stage, which len_mult gives.
    // Mono at 22050 Hz going to 16-bit stereo at 44100 Hz, for example, ends up four times as
    // long.
    conv->pcm.resize(std::size_t(bytes) * std::size_t(std::max(1, cvt.len_mult)));
    std::memcpy(conv->pcm.data(), clip->samples().data(), std::size_t(bytes));
    cvt.buf = conv->pcm.data();
    cvt.len = bytes;
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return nullptr;
    // Cut down to the bytes really produced. len_cvt is only set by a conversion, so without one
    // the input length counts.
    conv->pcm.resize(std::size_t(cvt.needed ? cvt.len_cvt : bytes));
    // The chunk points into pcm without copying it, so pcm must not be resized or freed while the
    // chunk is in use.
    conv->chunk = Mix_QuickLoad_RAW(conv->pcm.data(), Uint32(conv->pcm.size()));
    if (conv->chunk == nullptr) return nullptr;
    // Reached only for an entry whose clip has expired, since a live one was returned at the top.
    if (it != cache_.end()) {
        if (it->second.second->chunk != nullptr) Mix_FreeChunk(it->second.second->chunk);
        cache_.erase(it);
    }
    // Taken before the move. Moving the unique_ptr leaves the object where it is, so this pointer
    // and the chunk's pointer into pcm stay valid.
    Converted* out = conv.get();
    cache_[clip.get()] = {clip, std::move(conv)};
    return out;
}

// Unlinks a channel and its voice in both tables, which must change together. It neither stops the
// channel nor frees its offset chunk; a channel out of range is ignored.
void SdlAudio::Forget(int channel) {
    if (channel < 0 || channel >= mixChannels_) return;
    const int voice = channelVoice_[std::size_t(channel)];
    if (voice != 0) voiceToChannel_.erase(voice);
    channelVoice_[std::size_t(channel)] = 0;
}

// Plays a clip under the caller's voice number. When there is no device, no clip, no conversion or
// no free channel, the sound is dropped without an error, and later Update or Stop calls for that
// voice do nothing.
void SdlAudio::Start(int voice, const std::shared_ptr<const AudioClip>& clip, bool loop, float offsetSeconds) {
    if (!ok_ || !clip) return;
    Converted* c = Convert(clip);
    if (c == nullptr) return;
    // A free channel: one that is not playing. Finished channels still hold their old voice.
    int channel = -1;
    for (int i = 0; i < mixChannels_; ++i) {
        if (!Mix_Playing(i)) {
            channel = i;
            break;
        }
    }
    if (channel < 0) return;  // everything is busy: this sound is dropped
    // Without this the finished voice would still lead to this channel, and an Update or Stop for
    // it would act on the new sound.
    Forget(channel);
    // The previous sound's offset chunk can go now that the channel is silent. Nothing frees it at
    // the moment a sound ends, so it waits for this or for the destructor.
    if (offsetChunks_[std::size_t(channel)] != nullptr) {
        Mix_FreeChunk(offsetChunks_[std::size_t(channel)]);
        offsetChunks_[std::size_t(channel)] = nullptr;
    }
    Mix_Chunk* chunk = c->chunk;
    const int frameBytes = channels_ * int(SDL_AUDIO_BITSIZE(format_) / 8);
    // Cut to whole sample frames before turning into bytes, or playback could start in the middle
    // of a frame and mix up the channels. Half a second at 44100 Hz in 16-bit stereo is 22050
    // frames of 4 bytes, so 88200 bytes.
    const std::size_t skip = std::size_t(std::max(0.f, offsetSeconds) * float(rate_)) * std::size_t(frameBytes);
    if (skip > 0 && skip < c->pcm.size()) {
        // A second chunk over the tail of the cached samples, without a copy. It is noted per
        // channel because the cache knows only the full chunk.
        chunk = Mix_QuickLoad_RAW(c->pcm.data() + skip, Uint32(c->pcm.size() - skip));
        offsetChunks_[std::size_t(channel)] = chunk;
    }
    Mix_Volume(channel, 0);  // the first Update sets the heard gain, in the same frame
    // The voice is linked only once the channel really plays, so a failed start leaves no link
    // behind.
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) return;
    voiceToChannel_[voice] = channel;
    channelVoice_[std::size_t(channel)] = voice;
}

// Sets loudness and position of a playing voice. A gain of 0.5 becomes 64 of the mixer's 128, and
// values out of range are clamped. A voice without a channel, such as one that was dropped, is
// ignored.
void SdlAudio::Update(int voice, float gain, float pan) {
    auto it = voiceToChannel_.find(voice);
    if (it == voiceToChannel_.end()) return;
    const int ch = it->second;
    Mix_Volume(ch, int(std::lround(std::clamp(gain, 0.f, 1.f) * MIX_MAX_VOLUME)));
    // Constant-power pan.
    const float a = (std::clamp(pan, -1.f, 1.f) + 1.f) * 0.25f * 3.14159265f;
    // The angle runs from 0 to a quarter turn: pan -1 gives 255 left and 0 right, pan 0 gives 180
    // on both, pan 1 gives 0 and 255. The squares of the two sides add up to the same power
    // throughout.
    Mix_SetPanning(ch, Uint8(std::lround(std::cos(a) * 255.f)), Uint8(std::lround(std::sin(a) * 255.f)));
}

void SdlAudio::Stop(int voice) {
    auto it = voiceToChannel_.find(voice);
    if (it == voiceToChannel_.end()) return;
    const int ch = it->second;
    Mix_HaltChannel(ch);
    // After the halt, so the channel is free for the next Start. An offset chunk stays with the
    // channel until then.
    Forget(ch);
}

// ---- devices --------------------------------------------------------------------------------

const char* KeyControlName(SDL_Scancode code) {
    // The offsets into the tables work because SDL numbers these keys in unbroken runs. Scancodes
    // name the place of a key, not its label, so "a" is the key where a US layout has A, whatever
    // the user's layout prints on it.
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        static const char* kLetters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                         "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
        return kLetters[code - SDL_SCANCODE_A];
    }
    // SDL puts 0 after 9, so it does not fit this run and is handled in the switch; the same goes
    // for the keypad's 0. As an example of the offset, the 3 key is 2 past SDL_SCANCODE_1 and
    // yields "3".
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
        static const char* kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
        return kDigits[code - SDL_SCANCODE_1];
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
        static const char* kF[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"};
        return kF[code - SDL_SCANCODE_F1];
    }
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) {
        static const char* kPad[] = {"numpad1", "numpad2", "numpad3", "numpad4", "numpad5",
                                     "numpad6", "numpad7", "numpad8", "numpad9"};
        return kPad[code - SDL_SCANCODE_KP_1];
    }
    switch (code) {
        case SDL_SCANCODE_0: return "0";
        case SDL_SCANCODE_KP_0: return "numpad0";
        case SDL_SCANCODE_KP_ENTER: return "numpadEnter";
        case SDL_SCANCODE_SPACE: return "space";
        case SDL_SCANCODE_RETURN: return "enter";
        case SDL_SCANCODE_ESCAPE: return "escape";
        case SDL_SCANCODE_TAB: return "tab";
        case SDL_SCANCODE_BACKSPACE: return "backspace";
        case SDL_SCANCODE_DELETE: return "delete";
        case SDL_SCANCODE_LSHIFT: return "leftShift";
        case SDL_SCANCODE_RSHIFT: return "rightShift";
        case SDL_SCANCODE_LCTRL: return "leftCtrl";
        case SDL_SCANCODE_RCTRL: return "rightCtrl";
        case SDL_SCANCODE_LALT: return "leftAlt";
        case SDL_SCANCODE_RALT: return "rightAlt";
        case SDL_SCANCODE_UP: return "upArrow";
        case SDL_SCANCODE_DOWN: return "downArrow";
        case SDL_SCANCODE_LEFT: return "leftArrow";
        case SDL_SCANCODE_RIGHT: return "rightArrow";
        case SDL_SCANCODE_HOME: return "home";
        case SDL_SCANCODE_END: return "end";
        case SDL_SCANCODE_PAGEUP: return "pageUp";
        case SDL_SCANCODE_PAGEDOWN: return "pageDown";
        case SDL_SCANCODE_INSERT: return "insert";
        case SDL_SCANCODE_MINUS: return "minus";
        case SDL_SCANCODE_EQUALS: return "equals";
        case SDL_SCANCODE_COMMA: return "comma";
        case SDL_SCANCODE_PERIOD: return "period";
        case SDL_SCANCODE_SLASH: return "slash";
        case SDL_SCANCODE_SEMICOLON: return "semicolon";
        case SDL_SCANCODE_APOSTROPHE: return "quote";
        case SDL_SCANCODE_LEFTBRACKET: return "leftBracket";
        case SDL_SCANCODE_RIGHTBRACKET: return "rightBracket";
        case SDL_SCANCODE_BACKSLASH: return "backslash";
        case SDL_SCANCODE_GRAVE: return "backquote";
        case SDL_SCANCODE_CAPSLOCK: return "capsLock";
        // Null tells Handle to leave the key out; callers must check for it.
        default: return nullptr;
    }
}

// Keeps the addresses of the devices that the input system hands out, so those must stay in place
// for as long as this object is used.
SdlDevices::SdlDevices(World& world) : world_(world) {
    InputSystem& input = InputSystem::Of(world_);
    keyboard_ = &input.AddDevice("Keyboard", "SDL Keyboard");
    mouse_ = &input.AddDevice("Mouse", "SDL Mouse");
    // Failure is only logged: keyboard and mouse go on working without pads.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        LogLine(LogLevel::Warning, "input", std::string("gamepads unavailable: ") + SDL_GetError());
    }
    // Pads already plugged in arrive as SDL_CONTROLLERDEVICEADDED events at start.
}

SdlDevices::~SdlDevices() {
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad.controller);
}

void SdlDevices::ReleaseAll() {
    keyboard_->ReleaseAll();
    mouse_->ReleaseAll();
    for (auto& [id, pad] : pads_) pad.device->ReleaseAll();
}

// `index` is SDL's position in the current device list, which is good only for opening the pad.
// Later events carry the instance id, so pads_ is keyed by that.
void SdlDevices::AddPad(int index) {
    if (!SDL_IsGameController(index)) return;
    SDL_GameController* gc = SDL_GameControllerOpen(index);
    if (gc == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
    // The same pad can be announced twice. SDL counts how often a controller is opened, so closing
    // this handle leaves the one in pads_ working.
    if (pads_.count(id) != 0) {
        SDL_GameControllerClose(gc);
        return;
    }
    const char* name = SDL_GameControllerName(gc);
    InputDevice& dev = InputSystem::Of(world_).AddDevice("Gamepad", name != nullptr ? name : "Gamepad");
    // Every control exists from the start, so bindings read 0 rather than "missing".
    for (const char* b : {"buttonSouth", "buttonEast", "buttonWest", "buttonNorth", "leftShoulder", "rightShoulder",
                          "select", "start", "leftStickPress", "rightStickPress", "dpad/up", "dpad/down", "dpad/left",
                          "dpad/right"}) {
        dev.SetButton(b, false);
    }
    dev.SetAxis("leftTrigger", 0.f);
    dev.SetAxis("rightTrigger", 0.f);
    dev.SetVector2("leftStick", {0.f, 0.f});
    dev.SetVector2("rightStick", {0.f, 0.f});
    // The controller handle is ours to close, in RemovePad or the destructor. The device belongs
    // to the input system, and only a pointer to it is kept.
    pads_[id] = {gc, &dev};
    LogLine(LogLevel::Info, "input", std::string("gamepad connected: ") + dev.name());
}

// `id` is the instance id. An unknown one is ignored, as for a device that AddPad turned down.
void SdlDevices::RemovePad(SDL_JoystickID id) {
    auto it = pads_.find(id);
    if (it == pads_.end()) return;
    LogLine(LogLevel::Info, "input", "gamepad disconnected: " + it->second.device->name());
    // The device is used for the log line above and must be removed before the entry holding its
    // pointer is erased.
    InputSystem::Of(world_).RemoveDevice(*it->second.device);
    SDL_GameControllerClose(it->second.controller);
    pads_.erase(it);
}

namespace {
// Names buttons by their place on the pad, so A, the lowest of the four, is "buttonSouth". The
// names must match those AddPad creates. Other buttons, such as the guide button, give null and
// are ignored.
const char* PadButton(Uint8 b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return "buttonSouth";
        case SDL_CONTROLLER_BUTTON_B: return "buttonEast";
        case SDL_CONTROLLER_BUTTON_X: return "buttonWest";
        case SDL_CONTROLLER_BUTTON_Y: return "buttonNorth";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "leftShoulder";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "rightShoulder";
        case SDL_CONTROLLER_BUTTON_BACK: return "select";
        case SDL_CONTROLLER_BUTTON_START: return "start";
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return "leftStickPress";
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return "rightStickPress";
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return "dpad/up";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "dpad/down";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "dpad/left";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "dpad/right";
        default: return nullptr;
    }
}
// The negative side reaches one step further: -32768 / 32767 is just under -1, which the clamp
// brings back to -1.
float Axis(Sint16 v) { return std::clamp(float(v) / 32767.f, -1.f, 1.f); }
constexpr float kScrollPerNotch = 120.f;
}  // namespace

// True means that the event's type is dealt with here, even if it changed nothing, as with an
// unnamed key or an unknown pad. False leaves the event to others.
bool SdlDevices::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The system's key repeat is skipped: the button is already down, and a repeat is not
            // a new press.
            if (e.key.repeat != 0) return true;
            if (const char* name = KeyControlName(e.key.keysym.scancode)) keyboard_->SetButton(name, e.type == SDL_KEYDOWN);
            return true;
        }
        case SDL_MOUSEMOTION:
            // SDL copies every finger into mouse events as well. A finger is read once, as a
            // touch (the touch controls, and the interface's pointer while it is down): its mouse
            // copy would press the mouse's buttons and fire what they are bound to a second time.
            if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
            // Window units to drawable pixels: at a scale of 2, the point (100, 50) becomes (200,
            // 100). The movement below is left unscaled.
            mouse_->SetVector2("position", glm::vec2(float(e.motion.x), float(e.motion.y)) * pointerScale_);
            // Up is positive, as look input expects.
            mouse_->AddDelta("delta", {float(e.motion.xrel), float(-e.motion.yrel)});
            return true;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // The other way round too, where SDL is asked to make fingers of the mouse.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;
            // Fingers come in 0..1 of the window; the game reads drawable pixels.
            const glm::vec2 px = glm::vec2(e.tfinger.x, e.tfinger.y) * windowPixels_;
            TouchScreen& screen = TouchScreen::Of(world_);
            // fingerId stays the same from touching down to lifting, which lets several fingers be
            // told apart. A finger at (0.5, 0.25) on 1920x1080 pixels is passed on as (960, 270).
            if (e.type == SDL_FINGERDOWN) {
                screen.Down(e.tfinger.fingerId, px);
            } else if (e.type == SDL_FINGERMOTION) {
                screen.Move(e.tfinger.fingerId, px);
            } else {
                screen.Up(e.tfinger.fingerId, px);
            }
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return true;  // a finger: read as a touch
            const char* name = nullptr;
            switch (e.button.button) {
                case SDL_BUTTON_LEFT: name = "leftButton"; break;
                case SDL_BUTTON_RIGHT: name = "rightButton"; break;
                case SDL_BUTTON_MIDDLE: name = "middleButton"; break;
                case SDL_BUTTON_X1: name = "backButton"; break;
                case SDL_BUTTON_X2: name = "forwardButton"; break;
                default: break;
            }
            if (name != nullptr) mouse_->SetButton(name, e.type == SDL_MOUSEBUTTONDOWN);
            // The button event has its own position, so a click lands in the right place even
            // without a movement before it. It is set for buttons without a name too.
            mouse_->SetVector2("position", glm::vec2(float(e.button.x), float(e.button.y)) * pointerScale_);
            return true;
        }
        case SDL_MOUSEWHEEL: {
            // One notch of the wheel is 120 units of scroll, as zoom speeds are given in.
            const float flip = (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f) * kScrollPerNotch;
            // A wheel turned one notch with y = -1 gives -120. With SDL's flipped direction the
            // same event gives 120, which undoes the system's reversed scrolling.
            mouse_->AddDelta("scroll", {float(e.wheel.x) * flip, float(e.wheel.y) * flip});
            return true;
        }
        // `which` means two things: a device index when a pad is added, and an instance id when it
        // is removed and in the button and axis events.
        case SDL_CONTROLLERDEVICEADDED: AddPad(e.cdevice.which); return true;
        case SDL_CONTROLLERDEVICEREMOVED: RemovePad(e.cdevice.which); return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            auto it = pads_.find(e.cbutton.which);
            const char* name = PadButton(e.cbutton.button);
            // Events of a pad that is not open, or of a button without a name, change nothing.
            if (it != pads_.end() && name != nullptr) it->second.device->SetButton(name, e.type == SDL_CONTROLLERBUTTONDOWN);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            auto it = pads_.find(e.caxis.which);
            if (it == pads_.end()) return true;
            SDL_GameController* gc = it->second.controller;
            InputDevice& d = *it->second.device;
            auto stick = [&](SDL_GameControllerAxis x, SDL_GameControllerAxis y) {
                // SDL's y grows downward; ours grows up.
                return glm::vec2(Axis(SDL_GameControllerGetAxis(gc, x)), -Axis(SDL_GameControllerGetAxis(gc, y)));
            };
            // An axis event carries one axis only, but a stick is stored as a pair. Both halves
            // are therefore read from the controller, so moving x does not lose y.
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX:
                case SDL_CONTROLLER_AXIS_LEFTY:
                    d.SetVector2("leftStick", stick(SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY));
                    break;
                case SDL_CONTROLLER_AXIS_RIGHTX:
                case SDL_CONTROLLER_AXIS_RIGHTY:
                    d.SetVector2("rightStick", stick(SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY));
                    break;
                // A trigger rests at 0 and reaches 32767 when fully pulled, so it maps to 0..1;
                // anything below zero is cut off.
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT: d.SetAxis("leftTrigger", std::max(0.f, Axis(e.caxis.value))); break;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: d.SetAxis("rightTrigger", std::max(0.f, Axis(e.caxis.value))); break;
                default: break;
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace mimicry::desktop
