/*
 * Fills the settings screen from the stored values, writes changes back and lets the player rebind
 * keyboard keys. A changed control raises its event, a handler set up in OnStart passes the value
 * to Settings or to the display settings, and UpdateUI reads the values back without raising
 * events. The panel clones one row per keyboard binding. A clicked row disables its action, waits
 * on a rebinding operation and gives the action back in Finished, after which the panel stores the
 * overrides. Closing, disabling or destroying the panel cancels a rebinding that is still
 * listening. The button components near the end open the screen under a canvas and close it again.
 */
#include "settings/settings_panel.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "interface/ui_transition.h"
#include "match/game_utilities.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "settings/localization.h"
#include "settings/settings.h"

namespace mimicry {

MIMICRY_REGISTER(KeyBindingEntry, Field("_bindingName", &KeyBindingEntry::_bindingName),
                 Field("_bindingText", &KeyBindingEntry::_bindingText),
                 Field("_bindingButton", &KeyBindingEntry::_bindingButton));
MIMICRY_REGISTER(SettingsPanel, Field("_sensitivitySlider", &SettingsPanel::_sensitivitySlider),
                 Field("_ambientVolumeSlider", &SettingsPanel::_ambientVolumeSlider),
                 Field("_musicVolumeSlider", &SettingsPanel::_musicVolumeSlider),
                 Field("_screenMode", &SettingsPanel::_screenMode),
                 Field("_resolutionDropDown", &SettingsPanel::_resolutionDropDown),
                 Field("_inverseYAxisToggle", &SettingsPanel::_inverseYAxisToggle),
                 Field("_inverseXAxisToggle", &SettingsPanel::_inverseXAxisToggle),
                 Field("_vSyncToggle", &SettingsPanel::_vSyncToggle),
                 Field("_targetFPSDropDown", &SettingsPanel::_targetFPSDropDown),
                 Field("_qualitySettings", &SettingsPanel::_qualitySettings),
                 Field("_keybindingContent", &SettingsPanel::_keybindingContent),
                 Field("_keyBindingTemplate", &SettingsPanel::_keyBindingTemplate),
                 Field("_closeButton", &SettingsPanel::_closeButton),
                 Field("_inputActionAsset", &SettingsPanel::_inputActionAsset));
MIMICRY_REGISTER(OpenSettingsButton);
MIMICRY_REGISTER(CloseSettingsButton);
MIMICRY_REGISTER(CloseOnEscapePressed);
MIMICRY_REGISTER(LockCursorButton);

namespace {

constexpr Color kChosen{0.30f, 0.62f, 0.93f, 1.f};   // the screen mode and quality in force
constexpr Color kOther{0.24f, 0.29f, 0.42f, 1.f};

// Tints by position in the list, so a null button is skipped but still takes up its index. A
// `chosen` of -1 matches no index and leaves every button in the other colour.
void Highlight(const std::vector<Button*>& buttons, int chosen) {
    for (int i = 0; i < int(buttons.size()); ++i) {
        Button* b = buttons[std::size_t(i)];
        if (b == nullptr) continue;
        if (Image* image = b->tintedImage()) image->color = i == chosen ? kChosen : kOther;
    }
}

std::string Lower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for non-ASCII bytes.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// ---- key entries ---------------------------------------------------------------------------

// A copy of the template carries the template's references: take our own parts by name.
void KeyBindingEntry::FindParts() {
    // True when the reference is set and lies under this entry. A reference that still points into
    // the template fails the test and is looked up again by name below.
    auto own = [this](Component* c) { return c != nullptr && c->transform().IsChildOf(transform()); };
    if (!own(_bindingName)) {
        Transform* t = transform().Find("Name");
        _bindingName = t != nullptr ? t->gameObject().GetComponent<Text>() : nullptr;
    }
    if (!own(_bindingButton)) {
        Transform* t = transform().Find("KeyButton");
        _bindingButton = t != nullptr ? t->gameObject().GetComponent<Button>() : nullptr;
    }
    if (!own(_bindingText)) {
        Transform* t = transform().Find("KeyButton/Text");
        _bindingText = t != nullptr ? t->gameObject().GetComponent<Text>() : nullptr;
    }
    // FindParts runs from OnStart and again from each UpdateUI. Without the flag every run would
    // add one more handler, and a single click would call OnClick several times.
    if (_bindingButton != nullptr && !_subscribed) {
        _bindingButton->onClick.Subscribe([this] { OnClick(); }, this);
        _subscribed = true;
    }
}

void KeyBindingEntry::OnStart() { FindParts(); }

void KeyBindingEntry::UpdateUI(InputAction& action, int index) {
    // InitKeyBindings calls UpdateUI straight after cloning, so the parts are looked up here too
    // instead of relying on OnStart having run.
    FindParts();
    _inputAction = &action;
    _bindingIndex = index;
    const auto& bindings = action.bindings();
    // The range check comes first, so an index outside the list counts as a plain binding and the
    // part's name below is not read.
    const bool part = index >= 0 && index < int(bindings.size()) && bindings[std::size_t(index)].isPartOfComposite;
    // An action called "Jump" is looked up as "actions.jump". For a part of a composite the part's
    // name is added as the asset spells it, without a translation.
    std::string name = Localization::Of(world()).Get("actions." + Lower(action.name()));
    if (part) name += " " + bindings[std::size_t(index)].name;
    if (_bindingName != nullptr) _bindingName->SetText(name);
    if (_bindingText != nullptr) {
        // Keys with a name in words ("Space") read in the player's language; letters stay.
        const std::string shown = action.GetBindingDisplayString(index);
        // "Space" becomes "keys.space". When the language has no such entry, the display string
        // itself is shown.
        const std::string key = "keys." + Lower(shown);
        Localization& l = Localization::Of(world());
        _bindingText->SetText(l.Has(key) ? l.Get(key) : shown);
    }
    // InitKeyBindings switches the template off before cloning it, so the copy has to be switched
    // on here to be seen.
    gameObject().SetActive(true);
}

void KeyBindingEntry::OnClick() {
    // A second click while the entry is listening does nothing, so one entry has at most one
    // operation at a time.
    if (_inputAction == nullptr || _rebindingOp != nullptr) return;
    // From here on each way out must enable the action again: the failure branch below does it
    // directly, the other ways go through Finished.
    _inputAction->Disable();
    RebindOptions options;
    options.timeoutSeconds = REBIND_TIMEOUT;
    options.bindingGroup = "Keyboard";
    options.cancelPath = "<Keyboard>/escape";
    _rebindingOp = InputSystem::Of(world()).StartRebinding(*_inputAction, _bindingIndex, options);
    if (_rebindingOp == nullptr) {
        // Without an operation there is no OnComplete or OnCancel to lead to Finished, so the
        // action is given back here.
        _inputAction->Enable();
        return;
    }
    // Ended by a key, by Escape, by the time limit or by closing the screen: each way gives the
    // action back at once.
    _rebindingOp->OnComplete.Subscribe([this](RebindingOperation&) { Finished(true); }, this);
    _rebindingOp->OnCancel.Subscribe([this](RebindingOperation&) { Finished(false); }, this);
    // The prompt stays until Finished calls UpdateUI, which puts the name of the current key back.
    if (_bindingText != nullptr) _bindingText->SetText(Localization::Of(world()).Get("settings.presskey"));
}

// Common end of a completed and a cancelled rebinding. The member is emptied first, so rebinding()
// is already false when the action is enabled, the label is redrawn and listeners are told.
void KeyBindingEntry::Finished(bool completed) {
    // The operation raising this keeps itself alive until it returns.
    std::shared_ptr<RebindingOperation> op = std::move(_rebindingOp);
    _rebindingOp = nullptr;
    if (op != nullptr) {
        // The handlers capture this entry, so both are removed in case something else keeps the
        // operation alive longer than the entry.
        op->OnComplete.Unsubscribe(this);
        op->OnCancel.Unsubscribe(this);
    }
    if (_inputAction == nullptr) return;
    _inputAction->Enable();
    UpdateUI(*_inputAction, _bindingIndex);
    // Raised last, when the action works again and the label is up to date. A cancelled attempt
    // raises nothing, so the panel does not write the bindings for it.
    if (completed) OnRebound();
}

void KeyBindingEntry::CancelRebinding() {
    if (_rebindingOp != nullptr) {
        // Cancel can lead through OnCancel into Finished, which empties _rebindingOp. This second
        // reference keeps the operation alive until Cancel has returned.
        std::shared_ptr<RebindingOperation> op = _rebindingOp;
        op->Cancel();
    }
    // A finished operation whose news never came still owes the action back.
    if (_rebindingOp != nullptr) Finished(false);
}

// An entry hidden while it listens would otherwise leave its action disabled.
void KeyBindingEntry::OnDisabled() { CancelRebinding(); }

// Cancelling comes first because Finished still uses the action and the label. The button's
// handler captures this entry and must go before the entry does.
void KeyBindingEntry::OnDestroyed() {
    CancelRebinding();
    if (_bindingButton != nullptr && _subscribed) _bindingButton->onClick.Unsubscribe(this);
}

// ---- the screen ----------------------------------------------------------------------------

std::string SettingsPanel::ResolutionText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// For "1920x1080" the x is at index 4: characters 0 to 3 give 1920 and the rest gives 1080.
// "1920x" is refused because nothing follows the x. The outputs are written on success alone, so a
// caller's values survive a bad text.
bool SettingsPanel::ParseResolution(const std::string& text, int* width, int* height) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    int w = 0, h = 0;
    const char* b = text.data();
    const auto [pw, ew] = std::from_chars(b, b + x, w);
    const auto [ph, eh] = std::from_chars(b + x + 1, b + text.size(), h);
    // from_chars stops at the first character that is not part of the number and still reports
    // success, so the end pointers must be compared: "1920x1080p" fails because reading stops
    // before the p. A number too large for int fails through the error code, and zero or negative
    // sizes fail the last two tests.
    if (ew != std::errc() || eh != std::errc() || pw != b + x || ph != b + text.size() || w <= 0 || h <= 0) {
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

// Subscribes with the panel as the owner, which is what OnDestroyed uses to take the handlers
// back. A control added here needs its counterpart there. Each control may be null, so a screen
// may leave some out.
void SettingsPanel::OnStart() {
    World& w = world();
    if (_ambientVolumeSlider != nullptr) {
        // Capturing w binds to the World itself and not to the local reference, so the handler can
        // run long after OnStart has returned.
        _ambientVolumeSlider->onValueChanged.Subscribe([&w](float v) { Settings::SetAmbientVolume(w, v); }, this);
    }
    if (_musicVolumeSlider != nullptr) {
        _musicVolumeSlider->onValueChanged.Subscribe([&w](float v) { Settings::SetMusicVolume(w, v); }, this);
    }
    if (_sensitivitySlider != nullptr) {
        _sensitivitySlider->onValueChanged.Subscribe([&w](float v) { Settings::SetMouseSensitivity(w, v); }, this);
    }
    if (_inverseYAxisToggle != nullptr) {
        _inverseYAxisToggle->onValueChanged.Subscribe([&w](bool on) { Settings::SetInverseYAxis(w, on); }, this);
    }
    if (_inverseXAxisToggle != nullptr) {
        _inverseXAxisToggle->onValueChanged.Subscribe([&w](bool on) { Settings::SetInverseXAxis(w, on); }, this);
    }
    if (_vSyncToggle != nullptr) {
        _vSyncToggle->onValueChanged.Subscribe([&w](bool on) { Settings::SetVSync(w, on); }, this);
    }
    if (_resolutionDropDown != nullptr) {
        // The list is filled before the subscription, so building it cannot reach
        // OnResolutionChanged and resize the display.
        FillResolutions();
        _resolutionDropDown->onValueChanged.Subscribe([this](int option) { OnResolutionChanged(option); }, this);
    }
    if (_targetFPSDropDown != nullptr) {
        const std::string noLimit = Localization::Of(w).Get("settings.nolimit");
        // The order must match FPS_OPTIONS, since OnTargetFPSChanged uses the list position as an
        // index there: option 2 shows "60" and sets 60.
        _targetFPSDropDown->options = {noLimit, "30", "60", "144"};
        _targetFPSDropDown->onValueChanged.Subscribe([this](int option) { OnTargetFPSChanged(option); }, this);
    }
    for (int i = 0; i < int(_screenMode.size()); ++i) {
        if (_screenMode[std::size_t(i)] != nullptr) {
            // The index is captured by value, so each button keeps its own position after the loop
            // variable is gone.
            _screenMode[std::size_t(i)]->onClick.Subscribe([this, i] { SetScreenMode(i); }, this);
        }
    }
    for (int i = 0; i < int(_qualitySettings.size()); ++i) {
        if (_qualitySettings[std::size_t(i)] != nullptr) {
            _qualitySettings[std::size_t(i)]->onClick.Subscribe([this, i] { SetQuality(i); }, this);
        }
    }
    if (_closeButton != nullptr) _closeButton->onClick.Subscribe([this] { Close(); }, this);
    // Texts fetched from Localization are stored as plain strings, so they are built again when
    // the language changes: the first frame-rate option and the labels of the key entries.
    Localization::Of(w).OnLanguageChange.Subscribe(
        [this] {
            if (_targetFPSDropDown != nullptr && !_targetFPSDropDown->options.empty()) {
                _targetFPSDropDown->options[0] = Localization::Of(world()).Get("settings.nolimit");
            }
            for (KeyBindingEntry* e : _entries) {
                // An entry that is listening is left alone, because a redraw would replace its
                // prompt with the old key. Finished redraws it later.
                if (e->_inputAction != nullptr && !e->rebinding()) e->UpdateUI(*e->_inputAction, e->_bindingIndex);
            }
        },
        this);
    _started = true;
    UpdateUI();
    InitKeyBindings();
    UpdateUI();
}

void SettingsPanel::OnEnabled() {
    // Values may have changed while the screen was hidden, so they are read again. Before OnStart
    // has run this does nothing, and OnStart does the first refresh itself.
    if (_started) UpdateUI();
}

void SettingsPanel::FillResolutions() {
    const DisplaySettings& display = Graphics::Of(world()).display();
    _resolutionDropDown->ClearOptions();
    int current = -1;
    for (const glm::ivec2& size : display.resolutions) {
        // The index is taken before the option is added, so it is the position the option is about
        // to get. With 1280x720 and 1920x1080 listed and a 1920x1080 display, current becomes 1.
        // If a size is listed twice, the last match wins.
        if (size.x == display.width && size.y == display.height) current = int(_resolutionDropDown->options.size());
        _resolutionDropDown->options.push_back(ResolutionText(size.x, size.y));
    }
    // A window dragged to a size the display has no mode of still shows what it is.
    if (current < 0) {
        current = 0;
        _resolutionDropDown->options.insert(_resolutionDropDown->options.begin(),
                                            ResolutionText(display.width, display.height));
    }
    // Set silently, because choosing the present size is not a change to apply.
    _resolutionDropDown->SetValueWithoutNotify(current);
}

// Uses the WithoutNotify setters throughout: an ordinary change would raise the events from
// OnStart and write the values that were just read. The screen mode is taken from the display
// settings, the other values come through Settings.
void SettingsPanel::UpdateUI() {
    World& w = world();
    const DisplaySettings& display = Graphics::Of(w).display();
    Highlight(_screenMode, int(display.screenMode));
    if (_ambientVolumeSlider != nullptr) _ambientVolumeSlider->SetValueWithoutNotify(Settings::AmbientVolume(w));
    if (_musicVolumeSlider != nullptr) _musicVolumeSlider->SetValueWithoutNotify(Settings::MusicVolume(w));
    if (_sensitivitySlider != nullptr) _sensitivitySlider->SetValueWithoutNotify(Settings::MouseSensitivity(w));
    if (_inverseYAxisToggle != nullptr) _inverseYAxisToggle->SetIsOnWithoutNotify(Settings::InverseYAxis(w));
    if (_inverseXAxisToggle != nullptr) _inverseXAxisToggle->SetIsOnWithoutNotify(Settings::InverseXAxis(w));
    if (_vSyncToggle != nullptr) _vSyncToggle->SetIsOnWithoutNotify(Settings::VSync(w));
    if (_targetFPSDropDown != nullptr) {
        const int fps = Settings::TargetFPS(w);
        // Zero and negative limits are all looked up as -1, which is option 0. A limit that is not
        // in the list, such as 45, finds nothing and leaves the dropdown as it was.
        const auto* it = std::find(std::begin(FPS_OPTIONS), std::end(FPS_OPTIONS), fps > 0 ? fps : -1);
        if (it != std::end(FPS_OPTIONS)) _targetFPSDropDown->SetValueWithoutNotify(int(it - std::begin(FPS_OPTIONS)));
    }
    const int quality = Settings::Quality(w);
    // A quality outside 0 to 3 becomes -1, which highlights none of the buttons.
    Highlight(_qualitySettings, quality >= 0 && quality <= 3 ? quality : -1);
}

// Adds rows without removing earlier ones, so a second call would show every binding twice.
// OnStart calls it once. Without the asset or the template the screen has no key rows.
void SettingsPanel::InitKeyBindings() {
    InputActionAsset* asset = InputSystem::Of(world()).Asset(_inputActionAsset);
    if (asset == nullptr || _keyBindingTemplate == nullptr) return;
    _keyBindingTemplate->SetActive(false);
    // With no content object set, the rows go beside the template.
    Transform* parent = _keybindingContent != nullptr ? &_keybindingContent->transform() : _keyBindingTemplate->transform().parent();
    for (InputAction* action : [&] {
             std::vector<InputAction*> all;
             for (const auto& map : asset->actionMaps()) {
                 if (map->name() != "Player") continue;
                 for (const auto& a : map->actions()) all.push_back(a.get());
             }
             return all;
         }()) {
        const auto& bindings = action->bindings();
        for (int i = 0; i < int(bindings.size()); ++i) {
            const InputBinding& b = bindings[std::size_t(i)];
            // Both the group and the path must name the keyboard, so a binding with a "<Gamepad>"
            // path gets no row. The index i still counts the skipped bindings, since the entry
            // needs the position in the action's full list.
            if (b.groups.find("Keyboard") == std::string::npos || b.path.find("Keyboard") == std::string::npos) continue;
            GameObject* copy = world().Clone(*_keyBindingTemplate, parent);
            if (copy == nullptr) continue;
            auto* entry = copy->GetComponent<KeyBindingEntry>();
            if (entry == nullptr) continue;
            copy->SetName("Key" + action->name() + std::to_string(i));
            entry->UpdateUI(*action, i);
            // Each completed rebinding stores the overrides of the whole asset, not just those of
            // this action.
            entry->OnRebound.Subscribe([this, asset] { Settings::SaveKeyBindings(world(), *asset); }, this);
            _entries.push_back(entry);
        }
    }
}

void SettingsPanel::SetWindowed() { SetScreenMode(int(ScreenMode::Windowed)); }
void SettingsPanel::SetBorderless() { SetScreenMode(int(ScreenMode::FullScreenWindow)); }
void SettingsPanel::SetFullScreen() { SetScreenMode(int(ScreenMode::ExclusiveFullScreen)); }

// The button's position is used directly as the ScreenMode value, so _screenMode must follow the
// order of that enum. Values outside 0 to 2 are clamped, so 5 becomes 2.
void SettingsPanel::SetScreenMode(int mode) {
    Graphics::Of(world()).display().screenMode = ScreenMode(std::clamp(mode, 0, 2));
    UpdateUI();
}

void SettingsPanel::SetQuality(int quality) {
    Settings::SetQuality(world(), quality);
    // The highlight follows the value read back through Settings, not the argument.
    UpdateUI();
}

void SettingsPanel::OnResolutionChanged(int option) {
    if (_resolutionDropDown == nullptr || option < 0 || option >= int(_resolutionDropDown->options.size())) return;
    int width = 0, height = 0;
    // The size is read from the option's own text, which also covers the extra first entry that
    // FillResolutions may add. A text that does not parse leaves the display as it is.
    if (!ParseResolution(_resolutionDropDown->options[std::size_t(option)], &width, &height)) return;
    DisplaySettings& display = Graphics::Of(world()).display();
    display.width = width;
    display.height = height;
}

void SettingsPanel::OnTargetFPSChanged(int option) {
    // Options index FPS_OPTIONS, so 0 sets -1 (no limit) and 3 sets 144. Anything outside is
    // ignored.
    if (option < 0 || option >= int(std::size(FPS_OPTIONS))) return;
    Settings::SetTargetFPS(world(), FPS_OPTIONS[option]);
}

void SettingsPanel::CancelRebindings() {
    // An entry that is not listening returns at once, so Close, OnDisabled and OnDestroyed may
    // each call this in turn.
    for (KeyBindingEntry* e : _entries) e->CancelRebinding();
}

void SettingsPanel::Close() {
    // Cancelled before the exit begins, so the action is back without waiting for the panel to be
    // disabled.
    CancelRebindings();
    world().prefs().Save();
    UITransition::TransitionOut(gameObject());
}

void SettingsPanel::OnDisabled() { CancelRebindings(); }

void SettingsPanel::OnDestroyed() {
    CancelRebindings();
    world().prefs().Save();
    // A generic lambda, because sliders, toggles and dropdowns are different types that share the
    // name onValueChanged.
    auto unsubscribe = [this](auto* widget) {
        if (widget != nullptr) widget->onValueChanged.Unsubscribe(this);
    };
    unsubscribe(_ambientVolumeSlider);
    unsubscribe(_musicVolumeSlider);
    unsubscribe(_sensitivitySlider);
    unsubscribe(_inverseYAxisToggle);
    unsubscribe(_inverseXAxisToggle);
    unsubscribe(_vSyncToggle);
    unsubscribe(_resolutionDropDown);
    unsubscribe(_targetFPSDropDown);
    for (Button* b : _screenMode) {
        if (b != nullptr) b->onClick.Unsubscribe(this);
    }
    for (Button* b : _qualitySettings) {
        if (b != nullptr) b->onClick.Unsubscribe(this);
    }
    if (_closeButton != nullptr) _closeButton->onClick.Unsubscribe(this);
    // TryGet may return null while the world is going away, and then there is nothing to
    // unsubscribe from.
    if (Localization* l = world().TryGet<Localization>()) l->OnLanguageChange.Unsubscribe(this);
}

// ---- small menu parts ----------------------------------------------------------------------

SettingsPanel* OpenSettingsButton::Open(GameObject& from) {
    World& w = from.world();
    Transform* root = &from.transform();
    while (root->parent() != nullptr && root->gameObject().GetComponent<Canvas>() == nullptr) root = root->parent();
    // Inactive panels count too, so a hidden screen is used again instead of a second one being
    // made. The search starts at the nearest canvas above the button, or at the topmost object
    // when there is no canvas.
    SettingsPanel* panel = root->gameObject().GetComponentInChildren<SettingsPanel>(/*includeInactive=*/true);
    if (panel == nullptr) {
        GameObject* made = w.Instantiate("UI/SettingsPanel", {0, 0, 0}, {1, 0, 0, 0}, root);
        if (made == nullptr) return nullptr;
        panel = made->GetComponent<SettingsPanel>();
    }
    if (panel != nullptr) UITransition::TransitionIn(panel->gameObject());
    return panel;
}

void OpenSettingsButton::OnClick() { Open(gameObject()); }

void CloseSettingsButton::OnClick() {
    // Climbs from the button to the nearest object with a SettingsPanel and closes that one.
    // Without a panel above it, the click does nothing.
    Transform* t = &transform();
    while (t != nullptr) {
        if (auto* panel = t->gameObject().GetComponent<SettingsPanel>()) {
            panel->Close();
            return;
        }
        t = t->parent();
    }
}

void CloseOnEscapePressed::OnUpdate() {
    InputSystem& input = InputSystem::Of(world());
    InputDevice* keyboard = input.keyboard();
    if (keyboard == nullptr || !keyboard->WasPressedThisFrame("escape")) return;
    // The Escape that cancelled a rebinding is spent.
    if (input.IsRebinding() || input.IsConsumed("<Keyboard>/escape")) return;
    // A settings panel leaves through Close, which also cancels rebindings and writes the store.
    // An object without that component just plays its exit.
    if (auto* panel = GetComponent<SettingsPanel>()) {
        panel->Close();
    } else {
        UITransition::TransitionOut(gameObject());
    }
}

void LockCursorButton::OnClick() { GameUtilities::ToggleCursor(false); }

}  // namespace mimicry
