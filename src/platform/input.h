// Input: devices, the input-actions asset, action evaluation, the player-input component,
// the virtual device for bots and tests, and interactive rebinding.
//
// Everything here belongs to one World (reach it with InputSystem::Of(world)); several worlds
// in one process each have their own devices, assets and state. All calls are main-thread only.
//
// Controls are addressed by paths: "<Layout>/control", e.g. "<Keyboard>/w", "<Mouse>/leftButton",
// "<Mouse>/delta", "<Gamepad>/leftStick", "<Gamepad>/leftStick/up". "<Pointer>" matches mice,
// pens and touchscreens; "*" matches every device; "*/{Submit}" names a control by its use;
// "touch*" in a control name matches touch0, touch1, ...
//
// Control names a platform layer writes (anything else is allowed and read back by name):
//   Keyboard      "a".."z", "0".."9", "space", "enter", "escape", "tab", "backspace", "delete",
//                 "leftShift", "rightShift", "leftCtrl", "rightCtrl", "leftAlt", "rightAlt",
//                 "upArrow", "downArrow", "leftArrow", "rightArrow", "f1".."f12", "home", "end",
//                 "pageUp", "pageDown", "insert", "minus", "equals", "comma", "period", "slash",
//                 "semicolon", "quote", "leftBracket", "rightBracket", "backslash", "backquote",
//                 "capsLock", "numpad0".."numpad9", "numpadEnter".
//                 Read-only, derived: "shift", "ctrl", "alt" (either side).
//   Mouse         "leftButton", "rightButton", "middleButton", "forwardButton", "backButton",
//                 "position" (pixels, y down), "delta" and "scroll" (deltas, see AddDelta).
//   Gamepad       "buttonSouth", "buttonEast", "buttonWest", "buttonNorth", "leftShoulder",
//                 "rightShoulder", "leftTrigger", "rightTrigger" (axes 0..1), "select", "start",
//                 "leftStickPress", "rightStickPress", "dpad/up", "dpad/down", "dpad/left",
//                 "dpad/right", "leftStick", "rightStick" (2-vectors, y up, -1..1).
//                 Derived: "leftStick/up|down|left|right|x|y" (same for rightStick), "dpad"
//                 (2-vector from the four dpad buttons), "dpad/x", "dpad/y".
//   Touchscreen   "primaryTouch" (button), "primaryTouch/position", "touch0/press",
//                 "touch0/position", ... ; Pen "tip", "position", "delta".
//   XRController  "devicePosition" (3-vector), "deviceRotation" (quaternion xyzw), "trigger".
//
// The asset is a JSON file (content/input/Tarvik.json):
//   { "name": "Tarvik",
//     "controlSchemes": [ { "name": "Keyboard&Mouse", "bindingGroup": "Keyboard&Mouse",
//                           "devices": ["<Keyboard>", "<Mouse>"] }, ... ],
//     "maps": [ { "name": "Player", "actions": [
//         { "name": "Hide", "type": "button" | "value" | "passThrough",
//           "control": "Button" | "Axis" | "Vector2" | "Vector3" | "Quaternion" (optional),
//           "interactions": "Press(pressPoint=0.2,behavior=2)", "processors": "...",
//           "bindings": [
//             { "path": "<Keyboard>/r", "groups": "Keyboard&Mouse", "interactions": "...",
//               "processors": "..." },
//             { "composite": "2DVector", "name": "WASD", "groups": "Keyboard&Mouse",
//               "parts": { "up": "<Keyboard>/w" or ["<Keyboard>/w", "<Keyboard>/upArrow"], ... } } ] } ] } ] }
//   "groups" holds binding groups separated by ";"; a binding without groups works with every
//   scheme. A composite becomes, in bindings(), its head followed by one binding per part path.
//
// Interactions (on an action, or on one binding, which then overrides the action's):
//   "Press(pressPoint=P,behavior=B)"  B 0: started and performed on press, canceled on release;
//                                     B 1: started on press, performed on release;
//                                     B 2: started and performed on press, performed again on
//                                          release. P defaults to 0.5; release happens below 0.75 P.
//   none, button action               as Press with behavior 0.
//   none, value action                started and performed when the value leaves zero, performed
//                                     on every change, canceled when it returns to zero.
//   none, pass-through                performed on every change of value.
// Processors: "StickDeadzone(min=0.125,max=0.925)", "AxisDeadzone(min,max)", "NormalizeVector2",
//   "InvertVector2(invertX,invertY)", "ScaleVector2(x,y)", "Scale(factor)", "Invert", "Clamp(min,max)".
// Composites: "2DVector" (also "Dpad"; parts up, down, left, right; "mode": "digitalNormalized"
//   (default) or "digital"), "1DAxis" (parts negative, positive).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"

namespace mimicry {

class World;
class InputSystem;
class InputActionMap;
class InputActionAsset;
class PlayerInput;

// A control's value: x for buttons and axes, xy for 2-vectors, xyz for 3-vectors, xyzw for
// rotations (quaternion x, y, z, w).
using InputValue = glm::vec4;

// "Keyboard" and "w" from "<Keyboard>/w"; "*" as layout for "*/{Submit}". False for malformed paths.
bool ParseControlPath(std::string_view path, std::string* layout, std::string* control);
// Display text of a control path, as the settings screen shows it: "W", "Space", "Left Shift",
// "Left Button", "Button South", "F1". Unknown names are split at capitals.
std::string ControlDisplayName(std::string_view path);

// ---- devices --------------------------------------------------------------------------------

// One input device. The platform layer (SDL) and VirtualInput write its state at any time
// between frames; the actions read the state latched at the start of the frame's input phase.
// A button pressed and released before the same frame (a touchpad tap at a low frame rate) still
// counts: the press is latched for one frame and the release follows at the next. The same
// holds for a release and a new press of a held button.
class InputDevice {
public:
    InputDevice(std::string layout, std::string name);
    virtual ~InputDevice() = default;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    const std::string& layout() const { return layout_; }  // "Keyboard", "Mouse", "Gamepad", ...
    const std::string& name() const { return name_; }
    int id() const { return id_; }
    // Whether bindings written for `layout` reach this device (its own, "Pointer" for mice, pens
    // and touchscreens, "*" for all).
    bool IsA(std::string_view layout) const;

    // Writes. Buttons are 0 or 1; axes 0..1 (triggers) or -1..1.
    void SetButton(std::string_view control, bool down);
    void SetAxis(std::string_view control, float value);
    void SetVector2(std::string_view control, const glm::vec2& value);
    void SetValue(std::string_view control, const InputValue& value, int dimensions);
    // Mouse "delta" and "scroll": summed until the next input phase, then held for that frame
    // only (the next frame reads zero unless more arrives).
    void AddDelta(std::string_view control, const glm::vec2& delta);
    // Every button and axis back to rest (window lost focus, device unplugged).
    void ReleaseAll();

    // Reads, as latched for the current frame. Derived controls ("shift", "leftStick/up",
    // "dpad") included. False when the device has no such control (it then reads as zero).
    bool Read(std::string_view control, InputValue* out) const;
    // The same, with the value's dimensions (1 buttons and axes, 2 vectors, 3, 4 rotations).
    bool Read(std::string_view control, InputValue* out, int* dimensions) const;
    // Magnitude of the control's value (a button's 0/1, an axis' absolute value, a vector's length).
    float Actuation(std::string_view control) const;
    bool IsPressed(std::string_view control) const;  // actuation >= 0.5
    bool WasPressedThisFrame(std::string_view control) const;
    bool WasReleasedThisFrame(std::string_view control) const;
    // Names of the written controls, sorted.
    std::vector<std::string> ControlNames() const;
    // Written controls that are buttons or axes (no vectors, no deltas) and went past 0.5 this frame.
    std::vector<std::string> ControlsPressedThisFrame() const;

    // Called at the start of each input phase, before the frame's state is latched; a device
    // that polls its hardware reads it here.
    virtual void Poll() {}

    // Engine: latches the written state for the frame (InputSystem calls it).
    void LatchFrame();

private:
    friend class InputSystem;
    struct Control {
        InputValue written{0.f};
        InputValue current{0.f};
        InputValue previous{0.f};
        // A written state that the next latch takes before `written`, so an edge written and
        // undone between two frames is not lost.
        InputValue pending{0.f};
        bool hasPending = false;
        int dimensions = 1;
        bool isDelta = false;
    };
    bool ReadAt(std::string_view control, InputValue* out, int* dimensions, bool previous) const;
    bool ReadRaw(std::string_view control, InputValue* out, int* dimensions, bool previous) const;
    float ActuationAt(std::string_view control, bool previous) const;

    std::string layout_;
    std::string name_;
    int id_ = 0;
    std::map<std::string, Control, std::less<>> controls_;
};

// ---- actions --------------------------------------------------------------------------------

enum class InputActionType { Button, Value, PassThrough };
enum class InputActionPhase { Disabled, Waiting, Started, Performed, Canceled };

struct InputBinding {
    std::string name;           // part name for composite parts ("up"), composite name for heads
    std::string path;           // as in the asset; a composite head holds its kind ("2DVector")
    std::string overridePath;   // from rebinding or loaded overrides; empty: none
    std::string interactions;
    std::string processors;
    std::string groups;         // binding groups separated by ";"; empty: every scheme
    bool isComposite = false;
    bool isPartOfComposite = false;

    const std::string& effectivePath() const { return overridePath.empty() ? path : overridePath; }
    bool HasGroup(std::string_view group) const;  // exact match of one of `groups`
};

class InputAction;

// What a started, performed or canceled notification carries.
struct InputCallbackContext {
    InputAction* action = nullptr;
    InputActionPhase phase = InputActionPhase::Waiting;
    InputValue value{0.f};
    double time = 0;
    std::string control;  // path of the control that drove it ("<Keyboard>/w"), empty when none
    bool pressed = false; // the action's button is held at this moment

    bool started() const { return phase == InputActionPhase::Started; }
    bool performed() const { return phase == InputActionPhase::Performed; }
    bool canceled() const { return phase == InputActionPhase::Canceled; }
    float ReadFloat() const;        // x, or the length of a vector value
    glm::vec2 ReadVector2() const;
    bool ReadButton() const { return pressed; }
};

struct InputControlScheme {
    std::string name;
    std::string bindingGroup;
    std::vector<std::string> devices;  // layouts, each required ("Keyboard", "Mouse")
};

class InputAction {
public:
    const std::string& name() const { return name_; }
    InputActionType type() const { return type_; }
    const std::string& expectedControlType() const { return controlType_; }
    const std::string& interactions() const { return interactions_; }
    const std::string& processors() const { return processors_; }
    InputActionMap& actionMap() const { return *map_; }
    const std::vector<InputBinding>& bindings() const { return bindings_; }

    // An action works while it and its map are enabled (Enable on the action enables only it).
    bool enabled() const;
    void Enable();
    void Disable();  // an action in progress is canceled first
    InputActionPhase phase() const;

    InputValue ReadValue() const { return value_; }
    float ReadFloat() const;
    glm::vec2 ReadVector2() const;
    bool IsPressed() const { return pressed_; }
    bool WasPerformedThisFrame() const;
    bool WasPressedThisFrame() const;
    bool WasReleasedThisFrame() const;
    // Path of the control that drives the action now, empty when at rest.
    const std::string& activeControl() const { return activeControl_; }

    Event<const InputCallbackContext&> started;
    Event<const InputCallbackContext&> performed;
    Event<const InputCallbackContext&> canceled;

    // Display text of the binding at `index`: "W", "Space"; a composite head joins its parts
    // ("W/S/A/D"). Empty for a bad index.
    std::string GetBindingDisplayString(int index) const;
    // Overrides one binding's path ("<Keyboard>/j"); false (and a WARNING) for a bad index or path.
    bool ApplyBindingOverride(int index, std::string path);
    void RemoveBindingOverride(int index);

private:
    friend class InputActionMap;
    friend class InputActionAsset;
    friend class InputSystem;
    friend struct InputEvaluator;
    friend struct AssetReader;

    // One processor of a value, parsed from "Name(a=1,b=2)".
    struct Processor {
        int kind = 0;
        float a = 0, b = 0;
    };
    // A simple binding, or a composite with its parts: what one interaction state machine reads.
    struct Unit {
        int first = 0;      // the simple binding or the composite head
        int count = 1;      // bindings in the unit, head and parts
        int composite = 0;  // 0 none, 1 2-vector, 2 1-axis
        int mode = 0;       // 2-vector: 0 digital normalised, 1 digital, 2 analog
        bool hasPress = false;  // its own or the action's press interaction
        float pressPoint = 0.5f;
        int behavior = 0;
        std::vector<Processor> processors;  // the binding's, then the action's
        // Parsed effective paths of the unit's bindings, refreshed when an override changes them.
        struct Path {
            std::string source;
            std::string layout;
            std::string control;
            bool valid = false;
        };
        std::vector<Path> paths;
        // Frame state.
        bool held = false;
        InputValue value{0.f};
        float actuation = 0;
        std::string control;
    };

    void Emit(InputActionPhase phase, const InputValue& value, const std::string& control, bool pressed);
    void ResetState(bool cancel);

    std::string name_;
    InputActionType type_ = InputActionType::Button;
    std::string controlType_;
    std::string interactions_;
    std::string processors_;
    std::vector<InputBinding> bindings_;
    InputActionMap* map_ = nullptr;
    bool selfEnabled_ = true;
    std::vector<Unit> units_;

    // Frame state.
    InputActionPhase phase_ = InputActionPhase::Waiting;
    InputValue value_{0.f};
    bool pressed_ = false;
    bool sharedHeld_ = false;
    int drivingUnit_ = -2;  // -2 none, -1 the units without interaction, else a unit's first binding
    std::string activeControl_;
    std::uint64_t performedFrame_ = 0;
    std::uint64_t pressedFrame_ = 0;
    std::uint64_t releasedFrame_ = 0;
};

class InputActionMap {
public:
    const std::string& name() const { return name_; }
    InputActionAsset& asset() const { return *asset_; }
    const std::vector<std::unique_ptr<InputAction>>& actions() const { return actions_; }
    InputAction* FindAction(std::string_view name) const;

    bool enabled() const { return enabled_; }
    void Enable();   // value actions then report the current state of their controls
    void Disable();  // actions in progress are canceled

    // Every started, performed and canceled notification of the map's actions.
    Event<const InputCallbackContext&> actionTriggered;

private:
    friend class InputActionAsset;
    friend class InputAction;
    friend class InputSystem;
    friend struct AssetReader;
    friend struct InputEvaluator;
    std::string name_;
    InputActionAsset* asset_ = nullptr;
    std::vector<std::unique_ptr<InputAction>> actions_;
    bool enabled_ = false;
};

// One parsed asset with its state. Maps start disabled.
class InputActionAsset {
public:
    // Parses the asset's JSON text. On a broken file: nullptr and "ERROR: " lines naming what is
    // missing or wrong (`label` names the file in them). A single bad binding or action is
    // reported and skipped; the rest still loads.
    static std::unique_ptr<InputActionAsset> FromJson(std::string_view text, std::string_view label);
    ~InputActionAsset();

    const std::string& name() const { return name_; }
    const std::vector<std::unique_ptr<InputActionMap>>& actionMaps() const { return maps_; }
    InputActionMap* FindActionMap(std::string_view name) const;
    // "Jump" (first map that has it) or "Player/Jump". nullptr when missing.
    InputAction* FindAction(std::string_view nameOrMapSlashName) const;
    bool Contains(const InputAction& action) const;
    // Checks that every "Map/Action" of `names` exists; logs an "ERROR: " for each missing one.
    bool Require(const std::vector<std::string>& names) const;

    const std::vector<InputControlScheme>& controlSchemes() const { return schemes_; }
    const InputControlScheme* FindControlScheme(std::string_view name) const;
    // Index of the scheme named `name` (cached by callers), -1 when missing.
    int FindControlSchemeIndex(std::string_view name) const;

    // The binding group that bindings must carry to work (plus those without groups); empty: all.
    const std::string& bindingMask() const { return bindingMask_; }
    void SetBindingMask(std::string group) { bindingMask_ = std::move(group); }

    void Enable();
    void Disable();

    // Overrides as a string the settings can keep in preferences:
    //   {"bindings":[{"action":"Player/Jump","index":0,"path":"<Keyboard>/j"}]}
    std::string SaveBindingOverridesAsJson() const;
    // Applies a saved string. Entries naming an unknown action, a bad index or a malformed path
    // are skipped with a "WARNING: "; a string that is not such a document changes nothing and
    // returns false.
    bool LoadBindingOverridesFromJson(std::string_view json);
    void RemoveAllBindingOverrides();

    // The world evaluating it, nullptr for a detached asset.
    InputSystem* system() const { return system_; }

private:
    friend class InputSystem;
    friend class InputAction;
    friend class InputActionMap;
    friend struct AssetReader;
    friend struct InputEvaluator;
    InputActionAsset() = default;

    std::string name_;
    std::vector<std::unique_ptr<InputActionMap>> maps_;
    std::vector<InputControlScheme> schemes_;
    std::string bindingMask_;
    InputSystem* system_ = nullptr;
};

// ---- rebinding ------------------------------------------------------------------------------

struct RebindOptions {
    double timeoutSeconds = 0;  // 0: no timeout; otherwise canceled after this much world time
    // Candidates come only from the devices of the scheme whose binding group this is, or, if
    // no scheme has it, from devices whose layout contains it ("Keyboard"). Empty: any device.
    std::string bindingGroup;
    std::string cancelPath = "<Keyboard>/escape";  // empty: no cancel control
};

// A running interactive rebinding: the next control pressed (a button or axis pressed after the
// start) becomes the override of the binding. Completes or cancels during an input phase.
class RebindingOperation {
public:
    enum class State { Listening, Completed, Canceled };
    State state() const { return state_; }
    bool completed() const { return state_ == State::Completed; }
    bool canceled() const { return state_ == State::Canceled; }
    // Path chosen ("<Keyboard>/j"), empty until completed.
    const std::string& selectedPath() const { return selected_; }
    InputAction* action() const { return action_; }
    int bindingIndex() const { return index_; }
    void Cancel();  // leaves the binding as it was

    Event<RebindingOperation&> OnComplete;
    Event<RebindingOperation&> OnCancel;

private:
    friend class InputSystem;
    State state_ = State::Listening;
    std::string selected_;
    InputAction* action_ = nullptr;
    int index_ = 0;
    RebindOptions options_;
    double startTime_ = 0;
    std::uint64_t startFrame_ = 0;
};

// ---- the world's input ----------------------------------------------------------------------

// Per-world input state: devices, assets, the input phase. Made on first use.
class InputSystem {
public:
    explicit InputSystem(World& world);
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;
    static InputSystem& Of(World& world);

    World& world() const { return world_; }

    // Devices. Owned by the system; removal releases the device's controls first.
    template <class T = InputDevice, class... Args>
    T& AddDevice(Args&&... args) {
        auto device = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *device;
        AdoptDevice(std::move(device));
        return ref;
    }
    void RemoveDevice(InputDevice& device);
    const std::vector<std::unique_ptr<InputDevice>>& devices() const { return devices_; }
    InputDevice* FindDevice(std::string_view layout) const;  // first device that IsA(layout)
    InputDevice* keyboard() const { return FindDevice("Keyboard"); }
    InputDevice* mouse() const { return FindDevice("Mouse"); }
    InputDevice* gamepad() const { return FindDevice("Gamepad"); }
    Event<InputDevice&, bool> OnDeviceChange;  // (device, added)

    // The world's instance of the asset at a content path ("input/Tarvik"), loaded on first use
    // and shared by every user in the world (player input, settings). nullptr (and an "ERROR: "
    // line, once) when missing or broken.
    InputActionAsset* Asset(std::string_view contentPath);
    // Puts an asset parsed elsewhere under `contentPath` (tests); replaces no existing one.
    InputActionAsset* AddAsset(std::string contentPath, std::unique_ptr<InputActionAsset> asset);

    // Starts listening for the new control of `action`'s binding `bindingIndex` (the path of a
    // composite part or of a simple binding). nullptr for a bad index. Another rebinding still
    // listening is canceled.
    std::shared_ptr<RebindingOperation> StartRebinding(InputAction& action, int bindingIndex,
                                                       RebindOptions options = {});

    // True while a rebinding listens. The key that ends one (the new key, or escape) is
    // "consumed": actions ignore it until it is released, and IsConsumed tells code that reads
    // devices directly (a panel closing on escape) to ignore it too.
    bool IsRebinding() const { return rebinding_ != nullptr && !rebinding_->completed() && !rebinding_->canceled(); }
    bool IsConsumed(std::string_view path) const;

    // Value of a control by path across the devices (the strongest one). Zero when none.
    InputValue ReadControl(std::string_view path) const;

    // Whether every device the scheme needs is present.
    bool SchemeDevicesPresent(const InputControlScheme& scheme) const;

    // The input phase (runs from the world's Input hook; tests may call it through RunFrame).
    void Update();

private:
    void AdoptDevice(std::unique_ptr<InputDevice> device);
    void UpdateRebinding();
    void Evaluate(InputActionAsset& asset);

    World& world_;
    std::uint64_t hook_ = 0;
    int nextDeviceId_ = 1;
    std::vector<std::unique_ptr<InputDevice>> devices_;
    std::vector<std::pair<std::string, std::unique_ptr<InputActionAsset>>> assets_;
    std::vector<std::string> failedAssets_;
    std::shared_ptr<RebindingOperation> rebinding_;
    // Controls that ended a rebinding: actions ignore them until released.
    std::vector<std::pair<int, std::string>> consumed_;
    std::vector<PlayerInput*> players_;
    friend class PlayerInput;
    friend struct InputEvaluator;
};

// ---- the virtual device ---------------------------------------------------------------------

// Bots and tests press and release controls or actions exactly like a person: through a
// keyboard, mouse and gamepad that the world's actions read like any other. Timed releases
// follow the world's clock, so a run is deterministic. One per world: VirtualInput::Of(world).
class VirtualInput {
public:
    explicit VirtualInput(World& world);
    ~VirtualInput();
    static VirtualInput& Of(World& world);

    // The virtual device of a layout ("Keyboard", "Mouse", "Gamepad", "Touchscreen", ...),
    // added to the world on first use.
    InputDevice& Device(std::string_view layout);

    // Controls by path. A path on a layout that has no virtual device yet adds that device.
    void Press(std::string_view path);
    void Release(std::string_view path);
    // Presses now and releases once `seconds` of world time have passed (at least one frame).
    void Hold(std::string_view path, double seconds);
    // Press now, release at the next frame's input phase: one frame held.
    void Tap(std::string_view path) { Hold(path, 0); }
    void SetAxis(std::string_view path, float value);
    void SetStick(std::string_view path, const glm::vec2& value);  // "<Gamepad>/leftStick"
    void MoveMouse(const glm::vec2& delta);   // "<Mouse>/delta" for the next frame
    void Scroll(const glm::vec2& delta);      // "<Mouse>/scroll" for the next frame
    void SetPointer(const glm::vec2& position);
    void ReleaseAll();

    // Actions by "Map/Action" of the world's asset (input/Tarvik unless given), through the
    // first binding usable with `scheme` (default "Keyboard&Mouse"; bindings without groups
    // count): a person's key or button. False (and a WARNING) when there is none.
    bool PressAction(std::string_view action, std::string_view scheme = "Keyboard&Mouse");
    bool ReleaseAction(std::string_view action, std::string_view scheme = "Keyboard&Mouse");
    bool HoldAction(std::string_view action, double seconds, std::string_view scheme = "Keyboard&Mouse");
    void SetAssetPath(std::string path) { assetPath_ = std::move(path); }
    // The control path PressAction would use, empty if none.
    std::string ActionControl(std::string_view action, std::string_view scheme = "Keyboard&Mouse");

    // Engine: applies the timed releases due now (InputSystem calls it before latching).
    void ApplyDue();

private:
    struct Timed {
        double when;
        std::uint64_t notBeforeFrame;
        std::string path;
    };
    World& world_;
    std::string assetPath_ = "input/Tarvik";
    std::vector<Timed> timed_;
};

// ---- the player-input component -------------------------------------------------------------

// Reads an asset's actions and delivers each action of its enabled maps as the message
// "On" + action name to the components of its object (Message: phase, pressed, vector, value).
// Performed notifications are delivered for every action; canceled ones for value and
// pass-through actions too (so a released stick or key reports 0). Nothing is delivered while
// the component is disabled or `_isOwner` is false: the player code sets it on the owning
// client only. An enabled owner enables `_defaultMap`; when it is disabled, destroyed or stops
// being the owner, the map is disabled unless another enabled owner of the world reads it.
class PlayerInput : public Component {
    MIMICRY_COMPONENT(PlayerInput)
public:
    std::string _actions = "input/Tarvik";  // content path of the asset
    std::string _defaultMap = "Player";
    std::string _defaultScheme;  // empty: the first scheme whose devices are all present
    bool _autoSwitch = true;     // switch scheme when a device of another scheme is used
    bool _isOwner = false;

    void SetIsOwner(bool owner);
    bool isOwner() const { return _isOwner; }

    InputActionAsset* actions() const { return asset_; }
    InputActionMap* currentActionMap() const;
    // Disables the current map and enables `name`; false when it does not exist.
    bool SwitchCurrentActionMap(std::string_view name);
    const std::string& currentControlScheme() const { return scheme_; }
    // Sets the asset's binding mask to the scheme's group; false when it does not exist.
    bool SwitchCurrentControlScheme(std::string_view scheme);
    Event<PlayerInput&> onControlsChanged;

    void OnCreate() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

    // Engine: picks the scheme for the devices in use (InputSystem calls it each input phase).
    void UpdateScheme();

private:
    void Deliver(const InputCallbackContext& context);
    void Subscribe();
    void Unsubscribe();

    InputActionAsset* asset_ = nullptr;
    std::string currentMap_;
    std::string scheme_;
    bool subscribed_ = false;
};

}  // namespace mimicry
