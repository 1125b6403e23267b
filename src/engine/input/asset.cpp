// The input-actions asset: reading the JSON file, maps and actions, binding overrides.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/input/internal.h"
#include "platform/engine/world.h"
#include "platform/input.h"
#include "platform/log.h"

namespace mimicry {

using nlohmann::json;

namespace {

// These orders fix where each part lands in an action's bindings_. Saved overrides refer to
// bindings by index, so reordering the names would make an old save apply to the wrong part.
const char* const kPartNames2D[] = {"up", "down", "left", "right"};
const char* const kPartNames1D[] = {"negative", "positive"};

// A missing key and a value of another type both come back as an empty string, so callers test for
// empty to mean "not given". A "name" of 5, for example, is reported as no name.
std::string OptString(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Reads one asset, collecting the errors it meets; the caller decides what is fatal.
struct AssetReader {
    std::string label;
    bool broken = false;

    // Logging does not stop the read. Each caller decides by its own return or continue whether
    // the entry, the map or the whole asset is lost.
    void Error(const std::string& what) { Logger::LogError("input asset \"" + label + "\": " + what); }

    // Press interaction of a list; false (and an error) for unknown ones.
    bool ReadInteractions(const std::string& text, const std::string& where, bool* hasPress, float* pressPoint,
                          int* behavior) {
        // The three outputs are written only for a valid Press, so with an empty or rejected list
        // the caller's defaults stay. If the list holds several valid ones, the last wins.
        std::vector<input::Call> calls;
        if (!input::ParseCalls(text, &calls)) {
            Error(where + ": interactions \"" + text + "\" cannot be read");
            return false;
        }
        bool ok = true;
        for (const input::Call& call : calls) {
            if (!input::EqualsNoCase(call.name, "Press")) {
                Error(where + ": unknown interaction \"" + call.name + "\"");
                ok = false;
                continue;
            }
            // A Press without parameters reads as press point 0.5 and behavior 0.
            const float point = call.Param("pressPoint", 0.5f);
            const int b = static_cast<int>(call.Param("behavior", 0));
            // The press point must be above 0 and at most 1, and behavior must be 0, 1 or 2. A
            // point of 0 is refused, 1 is accepted. The loop goes on after a bad call so that
            // every problem in the list is logged in one run.
            if (point <= 0 || point > 1 || b < 0 || b > 2) {
                Error(where + ": interaction \"" + text + "\" is out of range");
                ok = false;
                continue;
            }
            *hasPress = true;
            *pressPoint = point;
            *behavior = b;
        }
        return ok;
    }

    // Appends to the list without clearing it, which lets ReadBinding chain two lists into one
    // unit. After a false result the list may hold the entries that were valid, so callers must
    // throw it away.
    bool ReadProcessors(const std::string& text, const std::string& where, std::vector<InputAction::Processor>* out) {
        std::vector<input::Call> calls;
        if (!input::ParseCalls(text, &calls)) {
            Error(where + ": processors \"" + text + "\" cannot be read");
            return false;
        }
        bool ok = true;
        for (const input::Call& call : calls) {
            InputAction::Processor p;
            p.kind = input::ProcessorKindOf(call.name);
            // The two slots a and b mean something different for each kind: limits for deadzones
            // and clamp, per-axis factors for the vector kinds, a single factor in a for scale.
            // Parameters left out of the text take the defaults given here.
            switch (p.kind) {
                case input::kStickDeadzone:
                case input::kAxisDeadzone:
                    p.a = call.Param("min", 0.125f);
                    p.b = call.Param("max", 0.925f);
                    break;
                case input::kInvertVector2:
                    p.a = call.Param("invertX", 1);
                    p.b = call.Param("invertY", 1);
                    break;
                case input::kScaleVector2:
                    p.a = call.Param("x", 1);
                    p.b = call.Param("y", 1);
                    break;
                case input::kScale: p.a = call.Param("factor", 1); break;
                case input::kClamp:
                    p.a = call.Param("min", 0);
                    p.b = call.Param("max", 1);
                    break;
                case input::kNormalizeVector2:
                case input::kInvert: break;
                default:
                    Error(where + ": unknown processor \"" + call.name + "\"");
                    ok = false;
                    // This continues the for loop, not the switch, so an unknown processor skips
                    // the push_back below, while the break of the other cases leads to it.
                    continue;
            }
            out->push_back(p);
        }
        return ok;
    }

    bool CheckPath(const std::string& path, const std::string& where) {
        // The null outputs ask only whether the path parses; the parsed pieces are not needed
        // here.
        if (ParseControlPath(path, nullptr, nullptr)) return true;
        Error(where + ": control path \"" + path + "\" is not of the form <Device>/control");
        return false;
    }

    // One entry of an action's "bindings": appends bindings and a unit.
    void ReadBinding(InputAction& action, const json& j, const std::string& where) {
        if (!j.is_object()) {
            Error(where + " is not an object");
            return;
        }
        InputBinding head;
        head.name = OptString(j, "name");
        head.groups = OptString(j, "groups");
        head.interactions = OptString(j, "interactions");
        head.processors = OptString(j, "processors");
        InputAction::Unit unit;
        // Taken before anything is appended, so it is the index of this entry's first binding: the
        // binding itself, or the head of a composite. After a composite with four single-path
        // parts, which fills 0 to 4, the next unit starts at 5.
        unit.first = static_cast<int>(action.bindings_.size());
        // The binding's own interaction wins over the action's.
        bool ok = true;
        if (!head.interactions.empty()) {
            // A binding with its own list never falls back to the action's, even when its own list
            // is bad; in that case the whole binding is dropped below.
            ok = ReadInteractions(head.interactions, where, &unit.hasPress, &unit.pressPoint, &unit.behavior);
        } else if (!action.interactions_.empty()) {
            // The result can be ignored because ReadAction has already emptied an action list that
            // does not read.
            ReadInteractions(action.interactions_, where, &unit.hasPress, &unit.pressPoint, &unit.behavior);
        }
        // The call stands before "&& ok" so that it runs, and logs its errors, even when the
        // interactions have already failed. The action's processors are appended after the
        // binding's own, and that is the order in which the unit keeps them.
        ok = ReadProcessors(head.processors, where, &unit.processors) && ok;
        ReadProcessors(action.processors_, where, &unit.processors);
        // Nothing has been appended yet, so leaving here keeps bindings_ and units_ in step.
        if (!ok) return;

        const std::string composite = OptString(j, "composite");
        if (composite.empty()) {
            head.path = OptString(j, "path");
            if (head.path.empty()) {
                Error(where + " has no \"path\"");
                return;
            }
            if (!CheckPath(head.path, where)) return;
            action.bindings_.push_back(std::move(head));
            action.units_.push_back(std::move(unit));
            return;
        }

        std::vector<std::string_view> partNames;
        // Both names give the same composite kind. The "mode" key is read for this kind only; a
        // 1DAxis ignores it.
        if (input::EqualsNoCase(composite, "2DVector") || input::EqualsNoCase(composite, "Dpad")) {
            unit.composite = 1;
            partNames.assign(std::begin(kPartNames2D), std::end(kPartNames2D));
            const std::string mode = OptString(j, "mode");
            // Modes are stored as 0 for digitalNormalized, which is also the default, 1 for
            // digital and 2 for analog. An unknown mode drops the binding instead of falling back
            // to the default.
            if (mode.empty() || input::EqualsNoCase(mode, "digitalNormalized")) unit.mode = 0;
            else if (input::EqualsNoCase(mode, "digital")) unit.mode = 1;
            else if (input::EqualsNoCase(mode, "analog")) unit.mode = 2;
            else {
                Error(where + ": unknown composite mode \"" + mode + "\"");
                return;
            }
        } else if (input::EqualsNoCase(composite, "1DAxis")) {
            unit.composite = 2;
            partNames.assign(std::begin(kPartNames1D), std::end(kPartNames1D));
        } else {
            Error(where + ": unknown composite \"" + composite + "\"");
            return;
        }
        auto parts = j.find("parts");
        if (parts == j.end() || !parts->is_object()) {
            Error(where + ": composite \"" + composite + "\" has no \"parts\"");
            return;
        }
        // The head's path holds the composite's type name, not a control path, which is why the
        // display string and the overrides treat heads separately.
        head.path = composite;
        if (head.name.empty()) head.name = composite;
        head.isComposite = true;
        // Copied before head is moved into the list, because each part gets the composite's groups
        // as its own.
        const std::string groups = head.groups;
        const std::size_t headIndex = action.bindings_.size();
        action.bindings_.push_back(std::move(head));
        // This pass only reports unknown parts; the composite still loads with the ones it knows.
        // The match is case-sensitive, so "Up" is reported although the composite's own name may
        // be in any case.
        for (const auto& [partName, value] : parts->items()) {
            if (std::find(partNames.begin(), partNames.end(), partName) == partNames.end()) {
                Error(where + ": composite \"" + composite + "\" has no part \"" + partName + "\"");
            }
        }
        // Parts in their fixed order (up, down, left, right), whatever the file's order.
        for (std::string_view partKey : partNames) {
            // A default nlohmann object keeps its keys sorted, so walking it directly would give
            // down, left, right, up. Looking up each name in turn keeps the fixed order, and a
            // part that is absent simply takes no index.
            auto found = parts->find(std::string(partKey));
            if (found == parts->end()) continue;
            const std::string partName(partKey);
            const json& value = *found;
            std::vector<std::string> paths;
            // A part may be one path or a list of them. Each path becomes a binding of its own
            // with the same part name, so "up" with two paths adds two neighbouring bindings named
            // "up".
            if (value.is_string()) paths.push_back(value.get<std::string>());
            else if (value.is_array()) {
                for (const auto& p : value) {
                    if (p.is_string()) paths.push_back(p.get<std::string>());
                    else Error(where + ": part \"" + partName + "\" holds a value that is not a path");
                }
            } else {
                Error(where + ": part \"" + partName + "\" is not a path or a list of paths");
            }
            for (std::string& path : paths) {
                // A bad path costs only itself; the other paths of the part and the rest of the
                // composite stay.
                if (!CheckPath(path, where + " part \"" + partName + "\"")) continue;
                InputBinding part;
                part.name = partName;
                part.path = std::move(path);
                part.groups = groups;
                part.isPartOfComposite = true;
                action.bindings_.push_back(std::move(part));
            }
        }
        // The count includes the head, so four single-path parts give 5, and 1 means that no part
        // survived. The head is then taken off again, as it would otherwise sit in bindings_
        // without a unit.
        unit.count = static_cast<int>(action.bindings_.size() - headIndex);
        if (unit.count == 1) {
            Error(where + ": composite \"" + composite + "\" has no usable part");
            action.bindings_.pop_back();
            return;
        }
        action.units_.push_back(std::move(unit));
    }

    // Null means that the caller must drop the action. Only a non-object entry, a missing name or
    // a bad type does that; faults in bindings or lists are logged and the action is kept.
    std::unique_ptr<InputAction> ReadAction(const json& j, const std::string& where) {
        if (!j.is_object()) {
            Error(where + " is not an object");
            return nullptr;
        }
        auto action = std::unique_ptr<InputAction>(new InputAction());
        action->name_ = OptString(j, "name");
        if (action->name_.empty()) {
            Error(where + " has no \"name\"");
            return nullptr;
        }
        const std::string at = where + " \"" + action->name_ + "\"";
        const std::string type = OptString(j, "type");
        if (input::EqualsNoCase(type, "button")) action->type_ = InputActionType::Button;
        else if (input::EqualsNoCase(type, "value")) action->type_ = InputActionType::Value;
        else if (input::EqualsNoCase(type, "passThrough")) action->type_ = InputActionType::PassThrough;
        else {
            Error(at + (type.empty() ? std::string(" has no \"type\"") : ": unknown type \"" + type + "\""));
            return nullptr;
        }
        action->controlType_ = OptString(j, "control");
        action->interactions_ = OptString(j, "interactions");
        action->processors_ = OptString(j, "processors");
        // Errors in the action's own lists are named once here; ReadBinding re-reads them quietly.
        {
            // The values read here are thrown away, only the results count. One bad entry empties
            // the whole list, so bindings then inherit nothing from it, not even its valid
            // entries.
            bool hasPress = false;
            float point = 0.5f;
            int behavior = 0;
            std::vector<InputAction::Processor> scratch;
            if (!ReadInteractions(action->interactions_, at, &hasPress, &point, &behavior)) action->interactions_.clear();
            if (!ReadProcessors(action->processors_, at, &scratch)) action->processors_.clear();
        }
        auto bindings = j.find("bindings");
        // An action without "bindings" is accepted and stays without any; a wrong type is logged
        // but does not drop the action.
        if (bindings != j.end()) {
            if (!bindings->is_array()) {
                Error(at + ": \"bindings\" is not a list");
            } else {
                int n = 0;
                // The number in messages counts entries of the file, not positions in bindings_.
                // If entry 0 is a composite that takes five bindings, entry 1 begins at index 5.
                for (const auto& b : *bindings) ReadBinding(*action, b, at + " binding " + std::to_string(n++));
            }
        }
        return action;
    }

    std::unique_ptr<InputActionAsset> Read(std::string_view text) {
        // The last argument turns off exceptions, so bad text yields a discarded value that is
        // tested next.
        json root = json::parse(text, nullptr, false);
        if (root.is_discarded()) {
            Error("not valid JSON");
            return nullptr;
        }
        if (!root.is_object()) {
            Error("not a JSON object");
            return nullptr;
        }
        auto asset = std::unique_ptr<InputActionAsset>(new InputActionAsset());
        asset->name_ = OptString(root, "name");
        if (asset->name_.empty()) {
            Error("has no \"name\"");
            return nullptr;
        }
        auto maps = root.find("maps");
        if (maps == root.end() || !maps->is_array()) {
            Error("has no \"maps\" list");
            return nullptr;
        }
        int m = 0;
        for (const auto& jm : *maps) {
            const std::string where = "map " + std::to_string(m++);
            if (!jm.is_object() || OptString(jm, "name").empty()) {
                Error(where + " has no \"name\"");
                continue;
            }
            auto map = std::unique_ptr<InputActionMap>(new InputActionMap());
            map->name_ = OptString(jm, "name");
            // A plain back pointer. It stays valid when the asset is returned, since moving the
            // unique_ptr does not move the object it owns.
            map->asset_ = asset.get();
            // The first map of a name wins. The new map is not in the asset yet, so the lookup
            // sees only earlier ones.
            if (asset->FindActionMap(map->name_) != nullptr) {
                Error("map \"" + map->name_ + "\" appears twice");
                continue;
            }
            auto actions = jm.find("actions");
            if (actions == jm.end() || !actions->is_array()) {
                Error("map \"" + map->name_ + "\" has no \"actions\" list");
                continue;
            }
            int a = 0;
            for (const auto& ja : *actions) {
                auto action = ReadAction(ja, "map \"" + map->name_ + "\" action " + std::to_string(a++));
                if (action == nullptr) continue;
                if (map->FindAction(action->name_) != nullptr) {
                    Error("map \"" + map->name_ + "\" has the action \"" + action->name_ + "\" twice");
                    continue;
                }
                // Set only once the action is known to be kept, and before it is handed to the
                // map, which owns it from then on.
                action->map_ = map.get();
                map->actions_.push_back(std::move(action));
            }
            asset->maps_.push_back(std::move(map));
        }
        auto schemes = root.find("controlSchemes");
        if (schemes != root.end()) {
            if (!schemes->is_array()) {
                Error("\"controlSchemes\" is not a list");
            } else {
                int s = 0;
                for (const auto& js : *schemes) {
                    const std::string where = "control scheme " + std::to_string(s++);
                    if (!js.is_object() || OptString(js, "name").empty()) {
                        Error(where + " has no \"name\"");
                        continue;
                    }
                    InputControlScheme scheme;
                    scheme.name = OptString(js, "name");
                    scheme.bindingGroup = OptString(js, "bindingGroup");
                    // Without a group of its own a scheme uses its name as the binding group.
                    if (scheme.bindingGroup.empty()) scheme.bindingGroup = scheme.name;
                    auto devices = js.find("devices");
                    if (devices == js.end() || !devices->is_array() || devices->empty()) {
                        Error("control scheme \"" + scheme.name + "\" has no \"devices\" list");
                        continue;
                    }
                    bool ok = true;
                    for (const auto& d : *devices) {
                        std::string path = d.is_string() ? d.get<std::string>() : std::string();
                        // The length test comes first because a non-string entry arrives here as
                        // an empty string, on which front() and back() must not be called. The
                        // shortest accepted form has one character between the brackets.
                        if (path.size() < 3 || path.front() != '<' || path.back() != '>') {
                            Error("control scheme \"" + scheme.name + "\": device \"" + path +
                                  "\" is not of the form <Device>");
                            // One bad device drops the whole scheme, so a scheme is never kept
                            // with part of its device list.
                            ok = false;
                            break;
                        }
                        // Cuts off both brackets: "<Gamepad>" has 9 characters, and the 7 from
                        // position 1 are "Gamepad".
                        scheme.devices.push_back(path.substr(1, path.size() - 2));
                    }
                    if (ok) asset->schemes_.push_back(std::move(scheme));
                }
            }
        }
        return asset;
    }
};

// ---- InputBinding, context ------------------------------------------------------------------

bool InputBinding::HasGroup(std::string_view group) const {
    // Walks the semicolon-separated list as views, without copying. Pieces are compared exactly,
    // so a space after a semicolon belongs to the name. An empty list matches nothing, not even an
    // empty group.
    std::string_view rest = groups;
    while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        const std::string_view one = rest.substr(0, semi);
        if (one == group) return true;
        // Must come before the step below: npos + 1 wraps to 0, so nothing would be removed and
        // the loop would not end.
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    return false;
}

namespace {
// A null action counts as not a vector, so a callback context without an action reads its x
// component.
bool IsVectorType(const InputAction* action) {
    if (action == nullptr) return false;
    const std::string& t = action->expectedControlType();
    return input::EqualsNoCase(t, "Vector2") || input::EqualsNoCase(t, "Vector3") || input::EqualsNoCase(t, "Dpad") ||
           input::EqualsNoCase(t, "Stick");
}
// A vector action read as a float gives its length: (0.6, 0.8) reads as 1. Taking x alone would
// make a stick pushed straight up read as 0.
float FloatOf(const InputAction* action, const InputValue& v) {
    if (IsVectorType(action)) return glm::length(glm::vec3(v));
    return v.x;
}
}  // namespace

float InputCallbackContext::ReadFloat() const { return FloatOf(action, value); }
glm::vec2 InputCallbackContext::ReadVector2() const { return glm::vec2(value); }

// ---- InputAction ------------------------------------------------------------------------------

bool InputAction::enabled() const { return selfEnabled_ && map_ != nullptr && map_->enabled_; }

// The flag is set before the reset so that enabled() already holds there and the button state gets
// synced. If the map is still off, that step is skipped and happens when the map is enabled.
void InputAction::Enable() {
    if (selfEnabled_) return;
    selfEnabled_ = true;
    ResetState(false);
}

void InputAction::Disable() {
    if (!selfEnabled_) return;
    // Runs while the action still counts as enabled, so a handler of the cancel does not yet see
    // the phase Disabled. With the map already off there is nothing to cancel, as the map's
    // Disable has done it.
    if (enabled()) ResetState(true);
    selfEnabled_ = false;
}

InputActionPhase InputAction::phase() const { return enabled() ? phase_ : InputActionPhase::Disabled; }

float InputAction::ReadFloat() const { return FloatOf(this, value_); }
glm::vec2 InputAction::ReadVector2() const { return glm::vec2(value_); }

namespace {
// Needs an action that belongs to a map. Gives 0 when the asset is not attached to an input
// system.
std::uint64_t FrameOf(const InputAction& action) {
    InputSystem* system = action.actionMap().asset().system();
    return system != nullptr ? system->world().time().frameCount : 0;
}
}  // namespace

// Frame 0 stands for "never". Without that test, an action that never fired in an asset without a
// system would compare 0 with 0 and answer true. The two queries below follow the same rule.
bool InputAction::WasPerformedThisFrame() const { return performedFrame_ != 0 && performedFrame_ == FrameOf(*this); }
bool InputAction::WasPressedThisFrame() const { return pressedFrame_ != 0 && pressedFrame_ == FrameOf(*this); }
bool InputAction::WasReleasedThisFrame() const { return releasedFrame_ != 0 && releasedFrame_ == FrameOf(*this); }

// Requires map_ to be set. The action's own event fires first, then the map's actionTriggered with
// the same context.
void InputAction::Emit(InputActionPhase phase, const InputValue& value, const std::string& control, bool pressed) {
    InputSystem* system = map_->asset_->system_;
    InputCallbackContext context;
    context.action = this;
    context.phase = phase;
    context.value = value;
    context.control = control;
    context.pressed = pressed;
    context.time = system != nullptr ? system->world().time().time : 0;
    // State is updated before any handler runs, so a handler that polls the action sees the new
    // phase. Canceled is never stored: the action goes back to Waiting, while the context still
    // says Canceled.
    phase_ = phase == InputActionPhase::Canceled ? InputActionPhase::Waiting : phase;
    if (phase == InputActionPhase::Performed) performedFrame_ = FrameOf(*this);
    switch (phase) {
        case InputActionPhase::Started: started.Invoke(context); break;
        case InputActionPhase::Performed: performed.Invoke(context); break;
        case InputActionPhase::Canceled: canceled.Invoke(context); break;
        default: break;
    }
    map_->actionTriggered.Invoke(context);
}

void InputAction::ResetState(bool cancel) {
    const bool inProgress = phase_ == InputActionPhase::Started || phase_ == InputActionPhase::Performed;
    // Both this copy and inProgress are taken before the clearing below, because the cancel at the
    // end still has to know whether the action was running and which control drove it.
    const std::string control = activeControl_;
    phase_ = InputActionPhase::Waiting;
    value_ = InputValue(0.f);
    // A button held at the time of the reset counts as released in this frame, so polling code
    // sees the release too.
    if (pressed_) releasedFrame_ = FrameOf(*this);
    pressed_ = false;
    sharedHeld_ = false;
    drivingUnit_ = -2;
    activeControl_.clear();
    for (Unit& unit : units_) {
        unit.held = false;
        unit.value = InputValue(0.f);
        unit.actuation = 0;
        unit.control.clear();
    }
    // Sent after all state is cleared, so handlers that read the action find a value of zero and
    // nothing pressed. An action that was only waiting sends nothing.
    if (cancel && inProgress) Emit(InputActionPhase::Canceled, InputValue(0.f), control, false);
    // Only the enabling calls pass cancel as false, and the sync is left out while the action or
    // its map is still off.
    if (!cancel && enabled()) input::SyncButtonState(*this);
}

std::string InputAction::GetBindingDisplayString(int index) const {
    if (index < 0 || index >= static_cast<int>(bindings_.size())) return {};
    const InputBinding& binding = bindings_[static_cast<std::size_t>(index)];
    if (!binding.isComposite) return ControlDisplayName(binding.effectivePath());
    std::string out;
    // The parts of a composite directly follow its head, so the walk ends at the first binding
    // that is not a part. Each path adds a name, and a part with two paths shows both.
    for (std::size_t i = static_cast<std::size_t>(index) + 1; i < bindings_.size() && bindings_[i].isPartOfComposite;
         ++i) {
        if (!out.empty()) out += '/';
        out += ControlDisplayName(bindings_[i].effectivePath());
    }
    return out;
}

// The index counts everything in bindings_, heads and parts included. With a 2DVector first in the
// list, 0 is the refused head and 1 is the first part.
bool InputAction::ApplyBindingOverride(int index, std::string path) {
    if (index < 0 || index >= static_cast<int>(bindings_.size())) {
        Logger::LogWarning("input: action \"" + name_ + "\" has no binding " + std::to_string(index));
        return false;
    }
    InputBinding& binding = bindings_[static_cast<std::size_t>(index)];
    if (binding.isComposite) {
        Logger::LogWarning("input: binding " + std::to_string(index) + " of \"" + name_ +
                           "\" is a composite; override its parts");
        return false;
    }
    if (!ParseControlPath(path, nullptr, nullptr)) {
        Logger::LogWarning("input: \"" + path + "\" is not a control path");
        return false;
    }
    // Choosing the path from the file again clears the override instead of storing a copy, so
    // SaveBindingOverridesAsJson leaves that binding out.
    binding.overridePath = path == binding.path ? std::string() : std::move(path);
    return true;
}

void InputAction::RemoveBindingOverride(int index) {
    if (index < 0 || index >= static_cast<int>(bindings_.size())) return;
    bindings_[static_cast<std::size_t>(index)].overridePath.clear();
}

// ---- InputActionMap ---------------------------------------------------------------------------

InputAction* InputActionMap::FindAction(std::string_view name) const {
    // Names are compared exactly, case included. The returned pointer is still owned by the map,
    // and null means not found.
    for (const auto& action : actions_) {
        if (action->name_ == name) return action.get();
    }
    return nullptr;
}

void InputActionMap::Enable() {
    if (enabled_) return;
    // Set before the resets, because ResetState syncs buttons only for actions that already count
    // as enabled.
    enabled_ = true;
    for (const auto& action : actions_) action->ResetState(false);
}

void InputActionMap::Disable() {
    if (!enabled_) return;
    // The map's flag stays on until each action is reset, so cancel handlers still find their
    // action enabled. Actions that were disabled on their own were already reset then and are
    // passed over.
    for (const auto& action : actions_) {
        if (action->selfEnabled_) action->ResetState(true);
    }
    enabled_ = false;
}

// ---- InputActionAsset -------------------------------------------------------------------------

std::unique_ptr<InputActionAsset> InputActionAsset::FromJson(std::string_view text, std::string_view label) {
    // The reader serves this one call. The result is null for bad JSON, a missing name or a
    // missing map list; smaller errors are logged and the rest of the asset is returned.
    AssetReader reader;
    reader.label = std::string(label);
    return reader.Read(text);
}

InputActionAsset::~InputActionAsset() = default;

InputActionMap* InputActionAsset::FindActionMap(std::string_view name) const {
    for (const auto& map : maps_) {
        if (map->name_ == name) return map.get();
    }
    return nullptr;
}

InputAction* InputActionAsset::FindAction(std::string_view name) const {
    // Splits at the first slash, so "UI/Nav/Up" means the action "Nav/Up" in map "UI". A name
    // without a slash finds the first match in map order, which matters when two maps share an
    // action name.
    const std::size_t slash = name.find('/');
    if (slash != std::string_view::npos) {
        InputActionMap* map = FindActionMap(name.substr(0, slash));
        return map != nullptr ? map->FindAction(name.substr(slash + 1)) : nullptr;
    }
    for (const auto& map : maps_) {
        if (InputAction* action = map->FindAction(name)) return action;
    }
    return nullptr;
}

bool InputActionAsset::Contains(const InputAction& action) const {
    for (const auto& map : maps_) {
        for (const auto& a : map->actions_) {
            // Compares addresses, so an action of the same name from another asset is not
            // contained.
            if (a.get() == &action) return true;
        }
    }
    return false;
}

bool InputActionAsset::Require(const std::vector<std::string>& names) const {
    bool ok = true;
    for (const std::string& name : names) {
        const std::size_t slash = name.find('/');
        // A missing map is reported as such, since "no action" would point to the wrong cause. The
        // loop goes on after a failure so that all missing names are logged together.
        if (slash != std::string::npos && FindActionMap(std::string_view(name).substr(0, slash)) == nullptr) {
            Logger::LogError("input asset \"" + name_ + "\" has no action map \"" + name.substr(0, slash) + "\"");
            ok = false;
            continue;
        }
        if (FindAction(name) == nullptr) {
            Logger::LogError("input asset \"" + name_ + "\" has no action \"" + name + "\"");
            ok = false;
        }
    }
    return ok;
}

const InputControlScheme* InputActionAsset::FindControlScheme(std::string_view name) const {
    const int i = FindControlSchemeIndex(name);
    // Points into the schemes_ vector, so it holds only as long as that vector is not changed.
    return i < 0 ? nullptr : &schemes_[static_cast<std::size_t>(i)];
}

int InputActionAsset::FindControlSchemeIndex(std::string_view name) const {
    // The reader does not refuse schemes with equal names; the first one is found here.
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
        if (schemes_[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// Switches maps only. An action that was disabled on its own stays disabled.
void InputActionAsset::Enable() {
    for (const auto& map : maps_) map->Enable();
}

void InputActionAsset::Disable() {
    for (const auto& map : maps_) map->Disable();
}

// Writes only bindings that have an override, each as "map/action", index and path. The index is
// the position in bindings_, so a save fits only while the asset keeps its binding order.
std::string InputActionAsset::SaveBindingOverridesAsJson() const {
    json list = json::array();
    for (const auto& map : maps_) {
        for (const auto& action : map->actions_) {
            for (std::size_t i = 0; i < action->bindings_.size(); ++i) {
                const InputBinding& b = action->bindings_[i];
                if (b.overridePath.empty()) continue;
                list.push_back({{"action", map->name_ + "/" + action->name_}, {"index", i}, {"path", b.overridePath}});
            }
        }
    }
    return json{{"bindings", list}}.dump();
}

bool InputActionAsset::LoadBindingOverridesFromJson(std::string_view text) {
    // Overrides already set are not cleared by a load; entries are laid over them. Call
    // RemoveAllBindingOverrides first to get exactly the saved state.
    if (text.empty()) return true;  // nothing saved yet
    json root = json::parse(text, nullptr, false);
    auto list = root.is_object() ? root.find("bindings") : root.end();
    // The order of these tests matters: the iterator is compared only once root is known to be an
    // object, and dereferenced only when the key was found.
    if (root.is_discarded() || !root.is_object() || list == root.end() || !list->is_array()) {
        Logger::LogWarning("input: saved binding overrides cannot be read; keeping the current bindings");
        return false;
    }
    for (const auto& entry : *list) {
        const std::string actionName = entry.is_object() ? OptString(entry, "action") : std::string();
        // A bare action name is refused, because FindAction would take it from the first map that
        // has one, which may not be the one meant.
        InputAction* action = actionName.find('/') != std::string::npos ? FindAction(actionName) : nullptr;
        auto index = entry.is_object() ? entry.find("index") : entry.end();
        const std::string path = entry.is_object() ? OptString(entry, "path") : std::string();
        if (action == nullptr) {
            Logger::LogWarning("input: saved override for unknown action \"" + actionName + "\" skipped");
            continue;
        }
        if (index == entry.end() || !index->is_number_integer()) {
            Logger::LogWarning("input: saved override for \"" + actionName + "\" has no index; skipped");
            continue;
        }
        const long long i = index->get<long long>();
        // Anything outside 0 to 1048576 becomes -1, which ApplyBindingOverride refuses with a
        // warning. Without the cap, narrowing to int could turn 4294967296 into 0 and change the
        // wrong binding. A refused entry does not make the load return false.
        action->ApplyBindingOverride(i < 0 || i > 1 << 20 ? -1 : static_cast<int>(i), path);
    }
    return true;
}

void InputActionAsset::RemoveAllBindingOverrides() {
    for (const auto& map : maps_) {
        for (const auto& action : map->actions_) {
            // An empty overridePath is what marks a binding as not overridden, so clearing is all
            // that is needed.
            for (InputBinding& b : action->bindings_) b.overridePath.clear();
        }
    }
}

}  // namespace mimicry
