// The player's settings: kept in the preference store, applied to the world at once (mixer
// volumes, frame-rate limit, vertical sync, quality, key bindings) or read where they are used
// (look sensitivity and inversion, by the cameras).
//
// One instance per world through Instance(); every instance re-applies the stored settings at
// creation, so a later copy in a scene still puts them in force before it goes. The accessors
// are static over a world so the cameras, the settings screen and tests share one path.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/engine/single_instance.h"

namespace mimicry {

class InputActionAsset;

class Settings : public Component, public SingleInstance<Settings> {
    MIMICRY_COMPONENT(Settings)
public:
    // Duration of every menu animation.
    static constexpr float menuTransitionTime = 0.35f;

    // Preference keys.
    static constexpr const char* AMBIENTVOLUME = "AmbientVolume";
    static constexpr const char* MUSICVOLUME = "MusicVolume";
    static constexpr const char* SENSITIVITY = "Sensitivity";
    static constexpr const char* INVERSEYAXIS = "InverseYAxis";
    static constexpr const char* INVERSEXAXIS = "InverseXAxis";
    static constexpr const char* TARGETFPS = "TargetFPS";
    static constexpr const char* VSYNC = "VSync";
    static constexpr const char* QUALITY = "Quality";
    static constexpr const char* SCREENMODE = "ScreenMode";
    static constexpr const char* RESOLUTION = "Resolution";
    // The player's own keys, as the input asset writes its overrides.
    static constexpr const char* KEYBINDINGS = "KeyBindings";

    // The game's input asset (content path) whose bindings the player may change.
    std::string _inputActionAsset = "input/Tarvik";

    // ---- the settings (get reads the store, set stores and applies)
    static float AmbientVolume(World& world);
    static void SetAmbientVolume(World& world, float volume);  // 0..1
    static float MusicVolume(World& world);
    static void SetMusicVolume(World& world, float volume);
    static float MouseSensitivity(World& world);
    static void SetMouseSensitivity(World& world, float sensitivity);
    static bool InverseYAxis(World& world);
    static void SetInverseYAxis(World& world, bool inverse);
    static bool InverseXAxis(World& world);
    static void SetInverseXAxis(World& world, bool inverse);
    static int TargetFPS(World& world);  // -1: no limit
    static void SetTargetFPS(World& world, int fps);
    static bool VSync(World& world);
    static void SetVSync(World& world, bool on);
    static int Quality(World& world);  // 0 ultra low .. 3 high
    static void SetQuality(World& world, int quality);

    // Decibels of a 0..1 volume: min(sqrt(v), 1) * 60 - 60, so 0.25 is -30 dB and 0 is -60 dB.
    static float VolumeToDecibels(float volume);

    // Re-applies every stored setting: ambient and music volume, sensitivity, both inversions,
    // frame-rate limit, vertical sync, quality, then the player's key bindings.
    static void InitializeSettings(World& world, const std::string& inputAsset = "input/Tarvik");
    // Stores the asset's binding overrides (after a rebinding).
    static void SaveKeyBindings(World& world, const InputActionAsset& asset);
    // Whether the main camera has a post-processing layer to switch.
    static bool isPostProcessAvailable(World& world);

    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace mimicry
