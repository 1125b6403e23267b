// The world's input phase: devices, action evaluation, rebinding.
#include <algorithm>
#include <cmath>

#include "engine/input/internal.h"
#include "platform/engine/world.h"
#include "platform/engine/scene.h"
#include "platform/input.h"
#include "platform/log.h"

namespace mimicry {
namespace {

// Units without a press interaction share this point: they count as held from 0.5 up and as let go
// below 0.5 * 0.75 = 0.375. In between they keep the state they had.
constexpr float kDefaultPressPoint = 0.5f;
// Release below this share of the press point, so a trembling stick does not chatter.
constexpr float kReleaseRatio = 0.75f;
// Value and pass-through actions count as at rest up to this actuation, so rounding noise near
// zero does not start them.
constexpr float kRestEpsilon = 1e-6f;

// Reduces a control to one number that can be compared with press points. The sign is lost, so -1
// on an axis is as strong as 1, and components past `dimensions` are ignored.
float Magnitude(const InputValue& v, int dimensions) {
    switch (dimensions) {
        case 1: return std::fabs(v.x);
        case 2: return glm::length(glm::vec2(v));
        case 3: return glm::length(glm::vec3(v));
        default: return glm::length(v);
    }
}

// Builds the "<Layout>/control" form, for example "<Keyboard>/enter". Rebinding stores this text
// as an override, so it has to stay in the form that ParseControlPath reads.
std::string PathOf(const InputDevice& device, std::string_view control) {
    return "<" + device.layout() + ">/" + std::string(control);
}

}  // namespace

// Evaluates the actions of one asset against the world's devices.
struct InputEvaluator {
    InputSystem& system;
    // Stamped into pressedFrame_ and releasedFrame_ whenever an action's held state flips.
    std::uint64_t frame;

    // The match is on device id plus exact control name, so the same key on a second device still
    // counts.
    bool Consumed(const InputDevice& device, std::string_view control) const {
        for (const auto& [id, name] : system.consumed_) {
            if (id == device.id() && name == control) return true;
        }
        return false;
    }

    // Strongest control of the devices matching `path`.
    // The parsed form of a binding's effective path, parsed again only when it changed.
    static const InputAction::Unit::Path& PathFor(InputAction::Unit& unit, int offset, const std::string& path) {
        // One entry per binding of the unit, indexed by the offset from unit.first, so a
        // composite's head takes entry 0 and its parts follow.
        if (unit.paths.size() < static_cast<std::size_t>(unit.count)) unit.paths.resize(static_cast<std::size_t>(unit.count));
        InputAction::Unit::Path& cached = unit.paths[static_cast<std::size_t>(offset)];
        // A path that fails to parse is remembered as invalid and not parsed again. The second
        // test covers an empty path, which equals the source of a fresh entry and would otherwise
        // look already parsed.
        if (cached.source != path || (!cached.valid && cached.source.empty())) {
            cached.source = path;
            cached.valid = ParseControlPath(path, &cached.layout, &cached.control);
        }
        return cached;
    }

    // Uncached variant for callers that have a path but no unit. A path that does not parse reads
    // as a resting one-dimensional control.
    void ReadPath(const std::string& path, InputValue* value, int* dimensions, float* actuation,
                  std::string* control) const {
        std::string layout, name;
        if (!ParseControlPath(path, &layout, &name)) {
            *value = InputValue(0.f);
            *dimensions = 1;
            *actuation = 0;
            control->clear();
            return;
        }
        ReadParsed(layout, name, value, dimensions, actuation, control);
    }

    // The name may be a usage in braces, a pattern with '*' or a plain control name. The outputs
    // are reset first, so they describe a resting control if no device answers.
    void ReadParsed(const std::string& layout, const std::string& name, InputValue* value, int* dimensions,
                    float* actuation, std::string* control) const {
        *value = InputValue(0.f);
        *dimensions = 1;
        *actuation = 0;
        control->clear();
        const InputDevice* bestDevice = nullptr;
        std::string bestName;
        auto consider = [&](const InputDevice& device, std::string_view controlName) {
            // Skipping silenced controls here covers both action bindings and ReadControl, since
            // both end up in this function.
            if (Consumed(device, controlName)) return;
            InputValue v(0.f);
            int d = 1;
            if (!device.Read(controlName, &v, &d)) return;
            const float a = Magnitude(v, d);
            // The first readable control is taken even at zero actuation, which gives the caller
            // the right dimensions at rest. On a tie the earlier device or control stays.
            if (bestDevice != nullptr && a <= *actuation) return;
            *value = v;
            *dimensions = d;
            *actuation = a;
            bestDevice = &device;
            bestName.assign(controlName);
        };
        for (const auto& device : system.devices_) {
            // The size test leaves "{}" to be treated as a plain name, as it holds no usage to
            // look up.
            if (name.size() > 2 && name.front() == '{' && name.back() == '}') {
                for (const auto& [usageLayout, usageControl] :
                     input::UsageControls(std::string_view(name).substr(1, name.size() - 2))) {
                    // The device must fit both the binding's layout and the layout in the usage
                    // table. Thus "<Keyboard>/{Submit}" considers enter and numpadEnter but skips
                    // the Gamepad row for a device that is not also a Gamepad.
                    if (device->IsA(layout) && device->IsA(usageLayout)) consider(*device, usageControl);
                }
                continue;
            }
            if (!device->IsA(layout)) continue;
            if (name.find('*') != std::string::npos) {
                for (const std::string& stored : device->ControlNames()) {
                    if (input::GlobMatch(name, stored)) consider(*device, stored);
                }
            } else {
                consider(*device, name);
            }
        }
        // A control is named only when it is actuated, so callers can take an empty name to mean
        // that nothing is pressed.
        if (*actuation > 0 && bestDevice != nullptr) *control = PathOf(*bestDevice, bestName);
    }

    // Processors run in list order, each on the result of the one before. Swapping a scale and a
    // deadzone therefore changes the outcome.
    static void Process(const std::vector<InputAction::Processor>& processors, InputValue* v, int dimensions) {
        for (const InputAction::Processor& p : processors) {
            switch (p.kind) {
                case input::kStickDeadzone: {
                    const float len = glm::length(glm::vec2(*v));
                    // The length test also keeps the division below from dividing by zero when the
                    // lower edge p.a is 0.
                    if (len < p.a || len <= 0) {
                        *v = InputValue(0.f);
                    } else {
                        // Rescales the range between the edges to 0..1, so the output does not
                        // jump at the inner edge. With a = 0.125 and b = 0.925, a length of 0.525
                        // gives 0.4 / 0.8 = 0.5. The small floor avoids a zero divisor when both
                        // edges are equal.
                        const float scaled = std::clamp((len - p.a) / std::max(p.b - p.a, 1e-6f), 0.f, 1.f);
                        const glm::vec2 dir = glm::vec2(*v) / len;
                        v->x = dir.x * scaled;
                        v->y = dir.y * scaled;
                    }
                    break;
                }
                case input::kAxisDeadzone: {
                    const float a = std::fabs(v->x);
                    const float scaled = a < p.a ? 0.f : std::clamp((a - p.a) / std::max(p.b - p.a, 1e-6f), 0.f, 1.f);
                    // The deadzone works on the absolute value, so the sign is put back here: with
                    // the edges 0.125 and 0.925, -0.525 becomes -0.5.
                    v->x = std::copysign(scaled, v->x);
                    break;
                }
                case input::kNormalizeVector2: {
                    const float len = glm::length(glm::vec2(*v));
                    // A zero vector has no direction and stays zero.
                    if (len > 0) {
                        v->x /= len;
                        v->y /= len;
                    }
                    break;
                }
                case input::kInvertVector2:
                    // Here the parameters are switches, one per axis, and not amounts: any nonzero
                    // value flips the axis.
                    if (p.a != 0) v->x = -v->x;
                    if (p.b != 0) v->y = -v->y;
                    break;
                case input::kScaleVector2:
                    v->x *= p.a;
                    v->y *= p.b;
                    break;
                case input::kScale: *v *= p.a; break;
                case input::kInvert: *v = -*v; break;
                case input::kClamp: v->x = std::clamp(v->x, p.a, p.b); break;
                default: break;
            }
        }
        (void)dimensions;
    }

    // Reads the effective path on each call, so a binding override takes effect at the next
    // evaluation without rebuilding the unit.
    void ReadUnitPath(const InputAction& action, InputAction::Unit& unit, int offset, InputValue* value,
                      int* dimensions, float* actuation, std::string* control) const {
        const InputBinding& binding = action.bindings_[static_cast<std::size_t>(unit.first + offset)];
        const InputAction::Unit::Path& path = PathFor(unit, offset, binding.effectivePath());
        if (!path.valid) {
            *value = InputValue(0.f);
            *dimensions = 1;
            *actuation = 0;
            control->clear();
            return;
        }
        ReadParsed(path.layout, path.control, value, dimensions, actuation, control);
    }

    // Refreshes the unit's value, actuation and control but leaves its held flag alone. That is
    // why both EvaluateAction and the silent Sync can use it.
    void ComputeUnit(const InputAction& action, InputAction::Unit& unit, const std::string& mask) const {
        unit.value = InputValue(0.f);
        unit.actuation = 0;
        unit.control.clear();
        const InputBinding& head = action.bindings_[static_cast<std::size_t>(unit.first)];
        // A head without groups passes any mask. A masked unit returns at rest, so one that was
        // held is let go through the normal release steps. For a composite the head's groups
        // decide for all its parts.
        if (!mask.empty() && !head.groups.empty() && !head.HasGroup(mask)) return;
        int dimensions = 1;
        if (unit.composite == 0) {
            float a = 0;
            ReadUnitPath(action, unit, 0, &unit.value, &dimensions, &a, &unit.control);
        } else {
            // Parts: the strongest binding of each part name.
            float up = 0, down = 0, left = 0, right = 0, neg = 0, pos = 0;
            float best = 0;
            // The parts are the bindings right after the head, up to the unit's count.
            for (int i = unit.first + 1; i < unit.first + unit.count; ++i) {
                const InputBinding& part = action.bindings_[static_cast<std::size_t>(i)];
                InputValue v(0.f);
                int d = 1;
                float a = 0;
                std::string control;
                ReadUnitPath(action, unit, i - unit.first, &v, &d, &a, &control);
                // In modes other than 2 the parts of a vector composite act as on/off keys: 0.6
                // counts as 1 and 0.4 as 0. Mode 2 keeps the analog amounts.
                if (unit.composite == 1 && unit.mode != 2) a = a >= kDefaultPressPoint ? 1.f : 0.f;
                // A name that matches none of the five listed here lands in the positive slot.
                float* slot = part.name == "up"       ? &up
                              : part.name == "down"   ? &down
                              : part.name == "left"   ? &left
                              : part.name == "right"  ? &right
                              : part.name == "negative" ? &neg
                                                        : &pos;
                *slot = std::max(*slot, a);
                // The composite reports the control of its strongest part. On a tie the part that
                // comes first in the bindings stays.
                if (a > best) {
                    best = a;
                    unit.control = control;
                }
            }
            if (unit.composite == 1) {
                // Opposite parts cancel out: left and right together give 0 on x.
                glm::vec2 v(right - left, up - down);
                const float len = glm::length(v);
                // Mode 0 gives diagonals length 1: up plus right is (1, 1) and becomes about
                // (0.71, 0.71). The other modes leave it at (1, 1).
                if (unit.mode == 0 && len > 0) v /= len;
                unit.value = InputValue(v, 0, 0);
                dimensions = 2;
            } else {
                // `dimensions` stays 1 here, so the magnitude below looks at x alone.
                unit.value = InputValue(std::clamp(pos - neg, -1.f, 1.f), 0, 0, 0);
            }
        }
        // Processing comes before the actuation is measured, so deadzones and scales shift when a
        // press point is reached.
        Process(unit.processors, &unit.value, dimensions);
        unit.actuation = Magnitude(unit.value, dimensions);
        // A unit can end at zero with a part still pressed, through opposite keys or a deadzone.
        // It must not name a control then.
        if (unit.actuation <= 0) unit.control.clear();
    }

    // drivingUnit_ tells who owns the action: -2 nobody, -1 the units without a press interaction
    // as a group, otherwise the head binding index of a press unit. While one source owns the
    // action, the others keep track of their held state but send no notifications.
    void EvaluateAction(InputAction& action, const std::string& mask) {
        // All units are read before the first notification goes out, so a handler cannot change
        // what a later unit sees in this pass.
        for (InputAction::Unit& unit : action.units_) ComputeUnit(action, unit, mask);

        // Units with a press interaction: one state machine each; the first to start drives.
        for (InputAction::Unit& unit : action.units_) {
            if (!unit.hasPress) continue;
            const bool wasHeld = unit.held;
            // Each unit has its own press point. With 0.8 it becomes held at 0.8 and is let go
            // below 0.8 * 0.75 = 0.6.
            if (!unit.held && unit.actuation >= unit.pressPoint) unit.held = true;
            else if (unit.held && unit.actuation < unit.pressPoint * kReleaseRatio) unit.held = false;
            if (unit.held == wasHeld) {
                // While held, the value follows the control without a notification.
                if (unit.held && action.drivingUnit_ == unit.first) action.value_ = unit.value;
                continue;
            }
            if (unit.held) {
                // The unit stays marked as held, so it does not take over once the current driver
                // lets go. It has to be released and pressed again.
                if (action.drivingUnit_ != -2) continue;
                // The action's state is complete before Emit, so a handler that queries the action
                // sees the press it is told about.
                action.drivingUnit_ = unit.first;
                action.pressed_ = true;
                action.pressedFrame_ = frame;
                action.value_ = unit.value;
                action.activeControl_ = unit.control;
                action.Emit(InputActionPhase::Started, unit.value, unit.control, true);
                // A Started handler may have disabled the action, and then Performed must not
                // follow.
                if (!action.enabled()) return;
                // Behavior 0 performs on press and cancels on release, 1 performs on release only,
                // and other values perform on both.
                if (unit.behavior != 1) action.Emit(InputActionPhase::Performed, unit.value, unit.control, true);
            } else {
                if (action.drivingUnit_ != unit.first) continue;
                // Copied because activeControl_ is cleared before the handlers are told which
                // control was let go.
                const std::string control = action.activeControl_;
                action.pressed_ = false;
                action.releasedFrame_ = frame;
                action.drivingUnit_ = -2;
                action.value_ = InputValue(0.f);
                action.activeControl_.clear();
                if (unit.behavior == 0) {
                    action.Emit(InputActionPhase::Canceled, InputValue(0.f), control, false);
                } else {
                    action.Emit(InputActionPhase::Performed, unit.value, control, false);
                    // No Canceled follows on this path, so the phase is put back to Waiting by
                    // hand.
                    action.phase_ = InputActionPhase::Waiting;
                }
            }
            if (!action.enabled()) return;
        }

        // The other units together: the strongest one counts.
        const InputAction::Unit* best = nullptr;
        for (const InputAction::Unit& unit : action.units_) {
            if (unit.hasPress) continue;
            // On a tie the earlier unit stays, so with everything at rest the first one is used.
            if (best == nullptr || unit.actuation > best->actuation) best = &unit;
        }
        // Actions made up of press units alone are finished here.
        if (best == nullptr) return;
        const InputValue value = best->value;
        const float actuation = best->actuation;
        const std::string& control = best->control;
        const bool wasHeld = action.sharedHeld_;
        // Tracked even while a press unit drives the action, so that a control pressed in the
        // meantime does not count as a fresh press later.
        if (!action.sharedHeld_ && actuation >= kDefaultPressPoint) action.sharedHeld_ = true;
        else if (action.sharedHeld_ && actuation < kDefaultPressPoint * kReleaseRatio) action.sharedHeld_ = false;
        const bool shared = action.drivingUnit_ == -1;

        switch (action.type_) {
            case InputActionType::Button: {
                if (action.sharedHeld_ == wasHeld) {
                    // A button sends nothing while held, but its readable value still follows the
                    // control.
                    if (shared) action.value_ = value;
                    return;
                }
                if (action.sharedHeld_) {
                    // sharedHeld_ is already set, so this press is spent: the control must be let
                    // go before it can start the action.
                    if (action.drivingUnit_ != -2) return;
                    action.drivingUnit_ = -1;
                    action.pressed_ = true;
                    action.pressedFrame_ = frame;
                    action.value_ = value;
                    action.activeControl_ = control;
                    action.Emit(InputActionPhase::Started, value, control, true);
                    if (!action.enabled()) return;
                    action.Emit(InputActionPhase::Performed, value, control, true);
                } else if (shared) {
                    const std::string last = action.activeControl_;
                    action.pressed_ = false;
                    action.releasedFrame_ = frame;
                    action.drivingUnit_ = -2;
                    action.value_ = InputValue(0.f);
                    action.activeControl_.clear();
                    action.Emit(InputActionPhase::Canceled, InputValue(0.f), last, false);
                }
                return;
            }
            case InputActionType::Value: {
                // A value action starts on any movement, not at the press point. A stick at 0.1
                // sends Started and Performed with pressed_ still false, and pressed_ turns true
                // at 0.5.
                const bool active = actuation > kRestEpsilon;
                // While a press unit drives the action, pressed_ belongs to that unit and is left
                // alone.
                if (shared || action.drivingUnit_ == -2) {
                    if (action.sharedHeld_ != wasHeld) {
                        action.pressed_ = action.sharedHeld_;
                        (action.sharedHeld_ ? action.pressedFrame_ : action.releasedFrame_) = frame;
                    }
                }
                if (active && action.drivingUnit_ == -2) {
                    action.drivingUnit_ = -1;
                    action.value_ = value;
                    action.activeControl_ = control;
                    action.Emit(InputActionPhase::Started, value, control, action.pressed_);
                    if (!action.enabled()) return;
                    action.Emit(InputActionPhase::Performed, value, control, action.pressed_);
                } else if (active && shared) {
                    // Holding a stick still sends nothing; Performed goes out when the value
                    // changes.
                    if (value != action.value_) {
                        action.value_ = value;
                        action.activeControl_ = control;
                        action.Emit(InputActionPhase::Performed, value, control, action.pressed_);
                    }
                } else if (!active && shared) {
                    const std::string last = action.activeControl_;
                    action.drivingUnit_ = -2;
                    action.value_ = InputValue(0.f);
                    action.activeControl_.clear();
                    action.pressed_ = false;
                    action.Emit(InputActionPhase::Canceled, InputValue(0.f), last, false);
                }
                return;
            }
            case InputActionType::PassThrough: {
                if (action.drivingUnit_ >= 0) return;  // a press interaction has it
                if (action.sharedHeld_ != wasHeld) {
                    action.pressed_ = action.sharedHeld_;
                    (action.sharedHeld_ ? action.pressedFrame_ : action.releasedFrame_) = frame;
                }
                // Every change is a Performed, including the change back to zero. This type sends
                // no Started or Canceled from here.
                if (value == action.value_) return;
                action.value_ = value;
                action.activeControl_ = control;
                // Set before Emit, so ownership is already right when handlers run.
                action.drivingUnit_ = actuation > kRestEpsilon ? -1 : -2;
                action.Emit(InputActionPhase::Performed, value, control, action.pressed_);
                // There is no Canceled to end the action, so the phase returns to Waiting here.
                if (action.drivingUnit_ == -2) action.phase_ = InputActionPhase::Waiting;
                return;
            }
        }
    }

    // Held flags from the last latched state, without notifications.
    void Sync(InputAction& action) {
        const std::string& mask = action.map_->asset_->bindingMask_;
        float best = 0;
        for (InputAction::Unit& unit : action.units_) {
            ComputeUnit(action, unit, mask);
            if (unit.hasPress) unit.held = unit.actuation >= unit.pressPoint;
            else best = std::max(best, unit.actuation);
        }
        action.sharedHeld_ = best >= kDefaultPressPoint;
    }

    void Evaluate(InputActionAsset& asset) {
        // Handlers may enable or disable maps and actions; walk by index and re-check.
        for (std::size_t m = 0; m < asset.maps_.size(); ++m) {
            InputActionMap& map = *asset.maps_[m];
            if (!map.enabled_) continue;
            for (std::size_t a = 0; a < map.actions_.size(); ++a) {
                InputAction& action = *map.actions_[a];
                // Asked right before each evaluation, so an action disabled by an earlier handler
                // is skipped in the same pass.
                if (action.enabled()) EvaluateAction(action, asset.bindingMask_);
            }
        }
    }
};

// Applies to buttons alone; a value action that is already actuated may start at its next
// evaluation. An asset has no system until AddAsset sets it, and then there are no devices to
// read.
void input::SyncButtonState(InputAction& action) {
    InputSystem* system = action.actionMap().asset().system();
    if (system == nullptr || action.type() != InputActionType::Button) return;
    InputEvaluator evaluator{*system, system->world().time().frameCount};
    evaluator.Sync(action);
}

// ---- InputSystem --------------------------------------------------------------------------

InputSystem::InputSystem(World& world) : world_(world) {
    hook_ = world_.AddPhaseHook(FramePhase::Input, [this] { Update(); });
}

// The hook captures `this` and has to go first. The rebinding may live on in its caller's hands,
// so its state is set directly, which ends it without running OnCancel.
InputSystem::~InputSystem() {
    world_.RemovePhaseHook(hook_);
    if (rebinding_ != nullptr) rebinding_->state_ = RebindingOperation::State::Canceled;
}

InputSystem& InputSystem::Of(World& world) { return world.Subsystem<InputSystem>(); }

// Ids come from a rising counter, so an entry in consumed_ does not carry over to a later device.
// The device is in the list before listeners hear of it.
void InputSystem::AdoptDevice(std::unique_ptr<InputDevice> device) {
    device->id_ = nextDeviceId_++;
    devices_.push_back(std::move(device));
    OnDeviceChange.Invoke(*devices_.back(), true);
}

void InputSystem::RemoveDevice(InputDevice& device) {
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d.get() == &device; });
    if (it == devices_.end()) return;
    // Ownership moves to a local, so listeners get a live device that is already off the list. It
    // is destroyed when this function returns.
    std::unique_ptr<InputDevice> owned = std::move(*it);
    devices_.erase(it);
    std::erase_if(consumed_, [&](const auto& c) { return c.first == owned->id(); });
    OnDeviceChange.Invoke(*owned, false);
}

// When several devices fit, the one adopted first is returned.
InputDevice* InputSystem::FindDevice(std::string_view layout) const {
    for (const auto& device : devices_) {
        if (device->IsA(layout)) return device.get();
    }
    return nullptr;
}

InputActionAsset* InputSystem::Asset(std::string_view contentPath) {
    for (auto& [path, asset] : assets_) {
        if (path == contentPath) return asset.get();
    }
    // Failures are remembered, so a missing or unreadable asset is loaded and reported once and
    // not at each request.
    if (std::find(failedAssets_.begin(), failedAssets_.end(), contentPath) != failedAssets_.end()) return nullptr;
    World::Scope scope(world_);
    std::string text;
    std::unique_ptr<InputActionAsset> asset;
    if (!world_.content().ReadText(std::string(contentPath) + ".json", &text)) {
        Logger::LogError("input asset \"" + std::string(contentPath) + "\" not found");
    } else {
        asset = InputActionAsset::FromJson(text, contentPath);
    }
    if (asset == nullptr) {
        failedAssets_.emplace_back(contentPath);
        return nullptr;
    }
    return AddAsset(std::string(contentPath), std::move(asset));
}

// The first asset under a path wins: a second one is dropped and the existing one returned. Assets
// sit behind unique_ptr, so the returned pointer stays valid when the list grows.
InputActionAsset* InputSystem::AddAsset(std::string contentPath, std::unique_ptr<InputActionAsset> asset) {
    if (asset == nullptr) return nullptr;
    for (auto& [path, existing] : assets_) {
        if (path == contentPath) return existing.get();
    }
    asset->system_ = this;
    assets_.emplace_back(std::move(contentPath), std::move(asset));
    return assets_.back().second.get();
}

bool InputSystem::IsConsumed(std::string_view path) const {
    std::string layout, control;
    if (!ParseControlPath(path, &layout, &control)) return false;
    for (const auto& [id, name] : consumed_) {
        // Compares plain control names; a pattern or a usage in braces is not expanded here.
        if (name != control) continue;
        for (const auto& device : devices_) {
            if (device->id() == id && device->IsA(layout)) return true;
        }
    }
    return false;
}

InputValue InputSystem::ReadControl(std::string_view path) const {
    // The evaluator holds a non-const reference because it also runs actions, hence the cast.
    // ReadPath itself changes nothing in the system.
    InputEvaluator evaluator{const_cast<InputSystem&>(*this), world_.time().frameCount};
    InputValue value(0.f);
    int dimensions = 1;
    float actuation = 0;
    std::string control;
    evaluator.ReadPath(std::string(path), &value, &dimensions, &actuation, &control);
    return value;
}

// A scheme that lists no devices counts as present.
bool InputSystem::SchemeDevicesPresent(const InputControlScheme& scheme) const {
    for (const std::string& layout : scheme.devices) {
        if (FindDevice(layout) == nullptr) return false;
    }
    return true;
}

// A composite head has no control of its own, so its parts must be rebound one by one. The
// operation keeps a plain pointer to the action, which must outlive the listening.
std::shared_ptr<RebindingOperation> InputSystem::StartRebinding(InputAction& action, int bindingIndex,
                                                                RebindOptions options) {
    if (bindingIndex < 0 || bindingIndex >= static_cast<int>(action.bindings().size()) ||
        action.bindings()[static_cast<std::size_t>(bindingIndex)].isComposite) {
        Logger::LogWarning("input: cannot rebind binding " + std::to_string(bindingIndex) + " of \"" + action.name() +
                           "\"");
        return nullptr;
    }
    // One operation listens at a time. The old one is cancelled, and its handlers run, before the
    // new one is created.
    if (rebinding_ != nullptr && rebinding_->state_ == RebindingOperation::State::Listening) rebinding_->Cancel();
    auto op = std::make_shared<RebindingOperation>();
    op->action_ = &action;
    op->index_ = bindingIndex;
    op->options_ = std::move(options);
    op->startTime_ = world_.time().time;
    op->startFrame_ = world_.time().frameCount;
    rebinding_ = op;
    return op;
}

void RebindingOperation::Cancel() {
    if (state_ != State::Listening) return;
    // The state changes before the handlers run, so calling Cancel again from one of them does
    // nothing.
    state_ = State::Canceled;
    OnCancel.Invoke(*this);
}

void InputSystem::UpdateRebinding() {
    if (rebinding_ == nullptr) return;
    // This copy keeps the operation alive after rebinding_ is reset.
    std::shared_ptr<RebindingOperation> op = rebinding_;
    // Picks up an operation that its owner cancelled since the last frame.
    if (op->state_ != RebindingOperation::State::Listening) {
        rebinding_.reset();
        return;
    }
    const RebindOptions& options = op->options_;
    // The tiny allowance lets a timeout that falls exactly on a frame fire there despite rounding.
    // Zero or less means no timeout.
    if (options.timeoutSeconds > 0 && world_.time().time - op->startTime_ >= options.timeoutSeconds - 1e-9) {
        // Cleared before the handlers run, so one of them can start a new rebinding without having
        // it wiped here.
        rebinding_.reset();
        op->Cancel();
        return;
    }
    std::string cancelLayout, cancelControl;
    const bool hasCancel = !options.cancelPath.empty() && ParseControlPath(options.cancelPath, &cancelLayout, &cancelControl);
    // Which devices may give the new control.
    std::vector<std::string> layouts;
    if (!options.bindingGroup.empty()) {
        const InputActionAsset& asset = op->action_->actionMap().asset();
        for (const InputControlScheme& scheme : asset.controlSchemes()) {
            if (scheme.bindingGroup == options.bindingGroup) layouts = scheme.devices;
        }
    }
    // Without a group any device will do. With a matching scheme its device list decides;
    // otherwise the group text must occur in the layout name, ignoring case, so "pad" would fit
    // "Gamepad".
    auto allowed = [&](const InputDevice& device) {
        if (options.bindingGroup.empty()) return true;
        if (!layouts.empty()) {
            return std::any_of(layouts.begin(), layouts.end(), [&](const std::string& l) { return device.IsA(l); });
        }
        std::string layout = device.layout(), group = options.bindingGroup;
        for (char& c : layout) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : group) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return layout.find(group) != std::string::npos;
    };
    // The cancel control is looked for on all devices first, allowed or not, so it cannot be
    // picked up as the new binding.
    for (const auto& device : devices_) {
        if (hasCancel && device->IsA(cancelLayout) && device->WasPressedThisFrame(cancelControl)) {
            consumed_.emplace_back(device->id(), cancelControl);
            rebinding_.reset();
            op->Cancel();
            return;
        }
    }
    for (const auto& device : devices_) {
        if (!allowed(*device)) continue;
        for (const std::string& control : device->ControlsPressedThisFrame()) {
            const std::string path = PathOf(*device, control);
            // A refused override does not end the operation; the next pressed control is tried.
            if (!op->action_->ApplyBindingOverride(op->index_, path)) continue;
            // The press that chose the binding must not also trigger the action now bound to it.
            consumed_.emplace_back(device->id(), control);
            op->selected_ = path;
            op->state_ = RebindingOperation::State::Completed;
            rebinding_.reset();
            op->OnComplete.Invoke(*op);
            return;
        }
    }
}

// The order matters: devices are latched first, then rebinding may silence controls, then schemes
// are updated, and actions are evaluated last on the result.
void InputSystem::Update() {
    if (auto* virtualInput = world_.TryGetSubsystem<VirtualInput>()) virtualInput->ApplyDue();
    for (const auto& device : devices_) {
        device->Poll();
        device->LatchFrame();
    }
    // A control that ended a rebinding stays silent until it is let go.
    std::erase_if(consumed_, [&](const auto& c) {
        for (const auto& device : devices_) {
            // Uses the same release point as the actions, 0.375. Entries whose device is gone are
            // dropped too.
            if (device->id() == c.first) return device->Actuation(c.second) < kDefaultPressPoint * kReleaseRatio;
        }
        return true;
    });
    UpdateRebinding();
    // Copy: a scheme change may run handlers that add or remove player inputs.
    const std::vector<PlayerInput*> players = players_;
    for (PlayerInput* player : players) {
        // The copied pointer is looked up in the live list before use, since an earlier handler
        // may have removed that player.
        if (std::find(players_.begin(), players_.end(), player) != players_.end()) player->UpdateScheme();
    }
    InputEvaluator evaluator{*this, world_.time().frameCount};
    // Walks by index because a handler may load another asset and make the list grow.
    for (std::size_t i = 0; i < assets_.size(); ++i) evaluator.Evaluate(*assets_[i].second);
}

}  // namespace mimicry
