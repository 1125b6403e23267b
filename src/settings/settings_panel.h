// The settings screen: volumes, look, screen, frame rate, quality, language and the keys.
//
// Every control writes through Settings at once. A key entry listens for the next key when
// clicked (10 s at most; Escape cancels and does nothing else); closing the screen while one
// listens cancels it and gives its action back. The screen is one template ("UI/SettingsPanel")
// that the pause menu and the main menu both open with OpenSettingsButton.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interface/button_on_click.h"
#include "platform/engine.h"

namespace mimicry {

class Button;
class Dropdown;
class InputAction;
class RebindingOperation;
class Slider;
class Text;
class Toggle;

class KeyBindingEntry : public Component {
    MIMICRY_COMPONENT(KeyBindingEntry)
public:
    static constexpr double REBIND_TIMEOUT = 10.0;

    Text* _bindingName = nullptr;
    Text* _bindingText = nullptr;
    Button* _bindingButton = nullptr;
    InputAction* _inputAction = nullptr;
    std::shared_ptr<RebindingOperation> _rebindingOp;
    int _bindingIndex = 0;

    // Shows binding `index` of `action`: the action's name (and the part's, for a part of a
    // composite) and its key.
    void UpdateUI(InputAction& action, int index);
    // Starts listening for the new key.
    void OnClick();
    // Stops a listening rebinding; the old key stays.
    void CancelRebinding();
    bool rebinding() const { return _rebindingOp != nullptr; }

    // After a new key was taken (the panel stores the bindings).
    Event<> OnRebound;

    void OnStart() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    void FindParts();
    void Finished(bool completed);
    bool _subscribed = false;
};

class SettingsPanel : public Component {
    MIMICRY_COMPONENT(SettingsPanel)
public:
    // Frame-rate options in list order; -1 is no limit.
    static constexpr int FPS_OPTIONS[4] = {-1, 30, 60, 144};

    Slider* _sensitivitySlider = nullptr;
    Slider* _ambientVolumeSlider = nullptr;
    Slider* _musicVolumeSlider = nullptr;
    std::vector<Button*> _screenMode;  // window, borderless, full screen
    Dropdown* _resolutionDropDown = nullptr;  // "1920x1080"
    Toggle* _inverseYAxisToggle = nullptr;
    Toggle* _inverseXAxisToggle = nullptr;
    Toggle* _vSyncToggle = nullptr;
    Dropdown* _targetFPSDropDown = nullptr;
    std::vector<Button*> _qualitySettings;  // ultra low, low, medium, high
    GameObject* _keybindingContent = nullptr;
    GameObject* _keyBindingTemplate = nullptr;
    Button* _closeButton = nullptr;
    std::string _inputActionAsset = "input/Tarvik";

    void SetWindowed();
    void SetBorderless();
    void SetFullScreen();
    void SetUltraLowQuality() { SetQuality(0); }
    void SetLowQuality() { SetQuality(1); }
    void SetMediumQuality() { SetQuality(2); }
    void SetHighQuality() { SetQuality(3); }
    void SetQuality(int quality);
    void OnResolutionChanged(int option);
    void OnTargetFPSChanged(int option);
    void OnPushToTalkChanged() {}

    // Puts every control at its stored value.
    void UpdateUI();
    // One entry per keyboard binding of the "Player" actions.
    void InitKeyBindings();
    // Plays the screen's exit (cancelling a rebinding) and writes the store.
    void Close();
    const std::vector<KeyBindingEntry*>& entries() const { return _entries; }
    // The option text of a resolution ("1920x1080") and back; false for a text that is not two
    // whole numbers around an "x".
    static std::string ResolutionText(int width, int height);
    static bool ParseResolution(const std::string& text, int* width, int* height);

    void OnStart() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    void FillResolutions();
    void SetScreenMode(int mode);
    void CancelRebindings();
    bool _started = false;
    std::vector<KeyBindingEntry*> _entries;
};

// Opens the settings screen: the one under this button's canvas, or a new one from the template.
class OpenSettingsButton : public ButtonOnClick {
    MIMICRY_COMPONENT(OpenSettingsButton)
public:
    void OnClick() override;
    // The settings screen of the canvas that holds `from`, made when missing.
    static SettingsPanel* Open(GameObject& from);
};

class CloseSettingsButton : public ButtonOnClick {
    MIMICRY_COMPONENT(CloseSettingsButton)
public:
    void OnClick() override;
};

// Each frame: the Escape key going down closes this panel (with its exit), unless the same
// press ended a key rebinding.
class CloseOnEscapePressed : public Component {
    MIMICRY_COMPONENT(CloseOnEscapePressed)
public:
    void OnUpdate() override;
};

// Asks to show the pointer; the game does not manage it, so nothing changes.
class LockCursorButton : public ButtonOnClick {
    MIMICRY_COMPONENT(LockCursorButton)
public:
    void OnClick() override;
};

}  // namespace mimicry
