// The virtual keyboard, mouse and gamepad through which bots and tests play.
#include <algorithm>

#include "engine/input/internal.h"
#include "platform/engine/world.h"
#include "platform/input.h"
#include "platform/log.h"

namespace mimicry {

VirtualInput::VirtualInput(World& world) : world_(world) { InputSystem::Of(world_); }

VirtualInput::~VirtualInput() = default;

VirtualInput& VirtualInput::Of(World& world) { return world.Subsystem<VirtualInput>(); }

// Finds or adds the one device that virtual input drives for a layout. A device matches by its
// layout and by the "Virtual " prefix of its name, so a real keyboard is passed over and "Virtual
// Keyboard" is added beside it on first use.
InputDevice& VirtualInput::Device(std::string_view layout) {
    // Bindings for any pointer reach the mouse.
    if (input::EqualsNoCase(layout, "Pointer") || layout == "*") layout = "Mouse";
    InputSystem& system = InputSystem::Of(world_);
    for (const auto& device : system.devices()) {
        if (input::EqualsNoCase(device->layout(), layout) && device->name().starts_with("Virtual ")) return *device;
    }
    return system.AddDevice<InputDevice>(std::string(layout), "Virtual " + std::string(layout));
}

namespace {

// "<Keyboard>/w" -> ("Keyboard", "w"); "*/{Submit}" -> the first control of the use.
bool Resolve(std::string_view path, std::string* layout, std::string* control) {
    if (!ParseControlPath(path, layout, control)) {
        Logger::LogWarning("virtual input: \"" + std::string(path) + "\" is not a control path");
        return false;
    }
    // The size test keeps an empty "{}" from counting as a use. For "{Submit}", eight characters
    // long, substr(1, 6) gives "Submit", and the first control listed for it replaces both the
    // layout and the control read from the path.
    if (control->size() > 2 && control->front() == '{' && control->back() == '}') {
        const auto& controls = input::UsageControls(std::string_view(*control).substr(1, control->size() - 2));
        if (controls.empty()) {
            Logger::LogWarning("virtual input: no control for \"" + std::string(path) + "\"");
            return false;
        }
        *layout = controls.front().first;
        *control = controls.front().second;
    }
    if (control->find('*') != std::string::npos) {
        // "touch*/press": the first touch.
        const std::size_t star = control->find('*');
        control->replace(star, 1, "0");
    }
    return true;
}

}  // namespace

void VirtualInput::Press(std::string_view path) {
    std::string layout, control;
    if (!Resolve(path, &layout, &control)) return;
    // Drops the release that an earlier Hold left for this path, or it would end the new press too
    // soon. Paths are compared as written, not as resolved.
    std::erase_if(timed_, [&](const Timed& t) { return t.path == path; });
    Device(layout).SetButton(control, true);
}

void VirtualInput::Release(std::string_view path) {
    std::string layout, control;
    if (!Resolve(path, &layout, &control)) return;
    std::erase_if(timed_, [&](const Timed& t) { return t.path == path; });
    InputDevice& device = Device(layout);
    InputValue v(0.f);
    int dimensions = 1;
    // Letting go of a stick direction centres that stick.
    if (device.Read(control, &v, &dimensions) && dimensions >= 2) {
        // The whole control goes to zero, since Read reported two or more dimensions. A control
        // that cannot be read, or has just one, is released as a button instead.
        device.SetValue(control, InputValue(0.f), dimensions);
    } else {
        device.SetButton(control, false);
    }
}

// Press comes first because it erases timed entries of the same path; an entry pushed before it
// would be lost. A negative time counts as zero, and a zero hold made in frame 10 is released in
// frame 12 at the earliest.
void VirtualInput::Hold(std::string_view path, double seconds) {
    Press(path);
    const Time& time = world_.time();
    // The press is read by the next frame; the release can come no earlier than the one after.
    timed_.push_back({time.time + std::max(0.0, seconds), time.frameCount + 2, std::string(path)});
}

void VirtualInput::SetAxis(std::string_view path, float value) {
    std::string layout, control;
    if (Resolve(path, &layout, &control)) Device(layout).SetAxis(control, value);
}

void VirtualInput::SetStick(std::string_view path, const glm::vec2& value) {
    std::string layout, control;
    if (Resolve(path, &layout, &control)) Device(layout).SetVector2(control, value);
}

void VirtualInput::MoveMouse(const glm::vec2& delta) { Device("Mouse").AddDelta("delta", delta); }

void VirtualInput::Scroll(const glm::vec2& delta) { Device("Mouse").AddDelta("scroll", delta); }

void VirtualInput::SetPointer(const glm::vec2& position) { Device("Mouse").SetVector2("position", position); }

void VirtualInput::ReleaseAll() {
    // Pending releases go too, so that an earlier Hold cannot end a press made after this call.
    timed_.clear();
    for (const auto& device : InputSystem::Of(world_).devices()) {
        if (device->name().starts_with("Virtual ")) device->ReleaseAll();
    }
}

std::string VirtualInput::ActionControl(std::string_view actionName, std::string_view scheme) {
    InputActionAsset* asset = InputSystem::Of(world_).Asset(assetPath_);
    InputAction* action = asset != nullptr ? asset->FindAction(actionName) : nullptr;
    if (action == nullptr) return {};
    // A binding of the scheme first, then one that works with every scheme.
    for (int pass = 0; pass < 2; ++pass) {
        // In the first pass a binding must list the scheme, in the second it must list no groups
        // at all, so the scheme's own binding wins even when a general one stands earlier in the
        // action.
        for (const InputBinding& binding : action->bindings()) {
            if (binding.isComposite) continue;
            const bool fits = pass == 0 ? binding.HasGroup(scheme) : binding.groups.empty();
            if (fits) return binding.effectivePath();
        }
    }
    return {};
}

// True means that a control was found for the action. Press returns nothing, so a path it cannot
// resolve shows up in the log and not in the result.
bool VirtualInput::PressAction(std::string_view action, std::string_view scheme) {
    const std::string path = ActionControl(action, scheme);
    if (path.empty()) {
        Logger::LogWarning("virtual input: no \"" + std::string(scheme) + "\" control for \"" + std::string(action) + "\"");
        return false;
    }
    Press(path);
    return true;
}

bool VirtualInput::ReleaseAction(std::string_view action, std::string_view scheme) {
    const std::string path = ActionControl(action, scheme);
    if (path.empty()) return false;
    Release(path);
    return true;
}

bool VirtualInput::HoldAction(std::string_view action, double seconds, std::string_view scheme) {
    const std::string path = ActionControl(action, scheme);
    if (path.empty()) {
        Logger::LogWarning("virtual input: no \"" + std::string(scheme) + "\" control for \"" + std::string(action) + "\"");
        return false;
    }
    Hold(path, seconds);
    return true;
}

void VirtualInput::ApplyDue() {
    const Time& time = world_.time();
    std::vector<std::string> due;
    // Due paths are collected here and released after the walk, because Release erases from timed_
    // itself and must not do so while erase_if is going through it.
    std::erase_if(timed_, [&](const Timed& t) {
        // Both the time and the frame must be reached. The 1e-9 absorbs rounding: ten steps of 0.1
        // add up to just under 1.0, and a hold due at 1.0 still ends there.
        if (time.time + 1e-9 < t.when || time.frameCount < t.notBeforeFrame) return false;
        due.push_back(t.path);
        return true;
    });
    for (const std::string& path : due) Release(path);
}

}  // namespace mimicry
