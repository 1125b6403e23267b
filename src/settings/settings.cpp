/*
 * Reads and writes the player's options in the world's preferences and passes them on to the mixer
 * and the display. The accessors are static and take the World, so they work without a Settings
 * component. Volume, frame rate, vertical sync and quality setters store the value and apply it at
 * once; sensitivity and axis inversion are only stored. The component's creation runs
 * InitializeSettings, which puts all stored options, key bindings included, into effect.
 */
#include "settings/settings.h"

#include <algorithm>
#include <cmath>

#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "settings/sfx_music_manager.h"

namespace mimicry {

MIMICRY_REGISTER(Settings, Field("_inputActionAsset", &Settings::_inputActionAsset));

namespace {

// A stored flag is on only when it is exactly 1.
bool Flag(World& world, const char* key, bool fallback) { return world.prefs().GetInt(key, fallback ? 1 : 0) == 1; }

void SetMixerVolume(World& world, const char* parameter, float volume) {
    AudioSystem::Of(world).mixer().SetFloat(parameter, Settings::VolumeToDecibels(volume));
}

}  // namespace

// Maps 0..1 to -60..0 dB along a square root, so the lower half of the slider covers more of the
// range: 0 gives -60, 0.25 gives -30 and 1 gives 0. Values above 1 stay at 0 dB, and negative ones
// are raised to 0 first because their square root would be NaN.
float Settings::VolumeToDecibels(float volume) {
    return std::min(std::sqrt(std::max(volume, 0.f)), 1.f) * 60.f - 60.f;
}

float Settings::AmbientVolume(World& world) { return world.prefs().GetFloat(AMBIENTVOLUME, 1.f); }
void Settings::SetAmbientVolume(World& world, float volume) {
    // The preference keeps the slider's own value; only the mixer receives decibels.
    world.prefs().SetFloat(AMBIENTVOLUME, volume);
    SetMixerVolume(world, SFXMusicManager::AMBIENT_PARAMETER, volume);
}

float Settings::MusicVolume(World& world) { return world.prefs().GetFloat(MUSICVOLUME, 1.f); }
void Settings::SetMusicVolume(World& world, float volume) {
    world.prefs().SetFloat(MUSICVOLUME, volume);
    SetMixerVolume(world, SFXMusicManager::MUSIC_PARAMETER, volume);
}

float Settings::MouseSensitivity(World& world) { return world.prefs().GetFloat(SENSITIVITY, 0.6f); }
void Settings::SetMouseSensitivity(World& world, float sensitivity) { world.prefs().SetFloat(SENSITIVITY, sensitivity); }

// Not inverted unless the player asks: the camera then turns the way the mouse moves.
bool Settings::InverseYAxis(World& world) { return Flag(world, INVERSEYAXIS, false); }
void Settings::SetInverseYAxis(World& world, bool inverse) { world.prefs().SetInt(INVERSEYAXIS, inverse ? 1 : 0); }

bool Settings::InverseXAxis(World& world) { return Flag(world, INVERSEXAXIS, false); }
void Settings::SetInverseXAxis(World& world, bool inverse) { world.prefs().SetInt(INVERSEXAXIS, inverse ? 1 : 0); }

int Settings::TargetFPS(World& world) { return world.prefs().GetInt(TARGETFPS, 30); }
void Settings::SetTargetFPS(World& world, int fps) {
    world.prefs().SetInt(TARGETFPS, fps);
    // Zero and negative rates all reach the display as -1, while the preference keeps the number
    // given.
    Graphics::Of(world).display().targetFrameRate = fps > 0 ? fps : -1;
}

bool Settings::VSync(World& world) { return Flag(world, VSYNC, true); }
void Settings::SetVSync(World& world, bool on) {
    world.prefs().SetInt(VSYNC, on ? 1 : 0);
    Graphics::Of(world).display().vSync = on;
}

int Settings::Quality(World& world) { return world.prefs().GetInt(QUALITY, 2); }
void Settings::SetQuality(World& world, int quality) {
    world.prefs().SetInt(QUALITY, quality);
    // Fog, the shadows of every light not tagged "IgnoreSettings", anti-aliasing and the
    // post-processing layer all follow the level (values outside 0..3 are kept and change none).
    Graphics::Of(world).display().qualityLevel = quality;
}

bool Settings::isPostProcessAvailable(World& world) {
    // Without a main camera the answer is false.
    Camera* camera = Camera::main(world);
    return camera != nullptr && camera->postProcessing;
}

void Settings::SaveKeyBindings(World& world, const InputActionAsset& asset) {
    world.prefs().SetString(KEYBINDINGS, asset.SaveBindingOverridesAsJson());
}

void Settings::InitializeSettings(World& world, const std::string& inputAsset) {
    // Each value is read, or its default taken, and sent back through its setter. That applies it
    // to the mixer or display and also writes the defaults into the preferences on a first start.
    SetAmbientVolume(world, AmbientVolume(world));
    SetMusicVolume(world, MusicVolume(world));
    SetMouseSensitivity(world, MouseSensitivity(world));
    SetInverseYAxis(world, InverseYAxis(world));
    SetInverseXAxis(world, InverseXAxis(world));
    SetTargetFPS(world, TargetFPS(world));
    SetVSync(world, VSync(world));
    SetQuality(world, Quality(world));
    const std::string keys = world.prefs().GetString(KEYBINDINGS, "");
    // Nothing stored: the asset's bindings are left untouched.
    if (keys.empty()) return;
    if (InputActionAsset* asset = InputSystem::Of(world).Asset(inputAsset)) {
        // Old overrides go first, so one that the stored text does not mention cannot survive the
        // load.
        asset->RemoveAllBindingOverrides();
        if (!asset->LoadBindingOverridesFromJson(keys)) Logger::LogWarning("settings: stored key bindings unreadable, using the defaults");
    }
}

void Settings::OnCreate() {
    // A later copy still applies the stored settings before it goes.
    InitializeSettings(world(), _inputActionAsset);
    ClaimInstance(*this);
}

void Settings::OnDestroyed() { ReleaseInstance(*this); }

}  // namespace mimicry
