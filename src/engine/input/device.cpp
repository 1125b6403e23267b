// Input devices: written state, the frame latch and derived controls.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/input/internal.h"
#include "platform/input.h"

namespace mimicry {
namespace {

using input::EqualsNoCase;

// Keeps the named control values of an input device and answers queries about them frame by frame.
// Writes go to a control's written value; LatchFrame moves that into current and the old current
// into previous. Queries take their values from those two alone, so a write stays invisible until
// the next latch, and press or release edges come from comparing the two against 0.5. Controls
// that were never written, such as a stick direction, are computed from stored ones in ReadAt.
// LatchFrame therefore has to run once per frame, after the writes and before the queries.
float Magnitude(const InputValue& v, int dimensions) {
    switch (dimensions) {
        case 1: return std::fabs(v.x);
        case 2: return glm::length(glm::vec2(v));
        case 3: return glm::length(glm::vec3(v));
        default: return glm::length(v);
    }
}

}  // namespace

bool ParseControlPath(std::string_view path, std::string* layout, std::string* control) {
    std::string_view lay;
    std::string_view rest;
    if (path.starts_with("*/")) {
        lay = "*";
        rest = path.substr(2);
    } else if (path.starts_with("<")) {
        const std::size_t close = path.find('>');
        // A close below 2 means an empty "<>"; the size test comes before the index so that
        // "<Gamepad>" with nothing behind it is rejected without reading past the end.
        if (close == std::string_view::npos || close < 2 || close + 1 >= path.size() || path[close + 1] != '/')
            return false;
        lay = path.substr(1, close - 1);
        rest = path.substr(close + 2);
    } else {
        return false;
    }
    if (rest.empty() || rest.front() == '/' || rest.back() == '/') return false;
    for (char c : rest) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '<' || c == '>') return false;
    }
    for (char c : lay) {
        if (lay != "*" && !std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    if (layout != nullptr) *layout = std::string(lay);
    if (control != nullptr) *control = std::string(rest);
    return true;
}

// Turns a path into a label: "<Gamepad>/leftStick/up" becomes "Left Stick Up". Text that does not
// parse as a path is formatted as if it were a bare control name.
std::string ControlDisplayName(std::string_view path) {
    std::string control;
    if (!ParseControlPath(path, nullptr, &control)) control = std::string(path);
    // A usage in braces, such as "{Submit}", is shown without them.
    if (control.size() >= 2 && control.front() == '{' && control.back() == '}') {
        control = control.substr(1, control.size() - 2);
    }
    if (control.size() == 1) return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(control[0]))));
    // "f1".."f12" stay one word.
    if (control.size() <= 3 && control[0] == 'f' && std::isdigit(static_cast<unsigned char>(control[1]))) {
        return "F" + control.substr(1);
    }
    std::string out;
    bool wordStart = true;
    char last = 0;
    for (char c : control) {
        if (c == '/') {
            wordStart = true;
            last = c;
            continue;
        }
        const bool upper = std::isupper(static_cast<unsigned char>(c));
        const bool digit = std::isdigit(static_cast<unsigned char>(c));
        const bool lastDigit = std::isdigit(static_cast<unsigned char>(last));
        // A space goes before a new path segment, a capital, or the first digit of a number, so
        // "numpad10" gives "Numpad 10" and not "Numpad 1 0".
        if (!out.empty() && (wordStart || upper || (digit && !lastDigit))) out += ' ';
        if (out.empty() || out.back() == ' ') {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
        wordStart = false;
        last = c;
    }
    return out;
}

InputDevice::InputDevice(std::string layout, std::string name) : layout_(std::move(layout)), name_(std::move(name)) {}

// "Pointer" is a family name covering three layouts; other names must equal this device's layout,
// ignoring case.
bool InputDevice::IsA(std::string_view layout) const {
    if (layout == layout_ || layout == "*") return true;
    if (layout == "Pointer" || EqualsNoCase(layout, "Pointer")) {
        return layout_ == "Mouse" || layout_ == "Pen" || layout_ == "Touchscreen";
    }
    return EqualsNoCase(layout, layout_);
}

void InputDevice::SetButton(std::string_view control, bool down) {
    SetValue(control, InputValue(down ? 1.f : 0.f, 0, 0, 0), 1);
}

void InputDevice::SetAxis(std::string_view control, float value) { SetValue(control, InputValue(value, 0, 0, 0), 1); }

void InputDevice::SetVector2(std::string_view control, const glm::vec2& value) {
    SetValue(control, InputValue(value, 0, 0), 2);
}

// Stores the newest value and creates the control on its first write. Dimensions are clamped to
// 1..4 because readers choose how to measure the value by them.
void InputDevice::SetValue(std::string_view control, const InputValue& value, int dimensions) {
    auto it = controls_.find(control);
    if (it == controls_.end()) it = controls_.emplace(std::string(control), Control{}).first;
    Control& c = it->second;
    const int dims = std::clamp(dimensions, 1, 4);
    if (dims == 1 && c.dimensions == 1 && !c.isDelta && !c.hasPending) {
        // A write that goes back to the latched side of the press point would undo an edge no
        // frame has seen yet (pressed and released between two frames): keep the edge for the
        // next latch.
        const bool wasDown = std::fabs(c.written.x) >= 0.5f;
        const bool nowDown = std::fabs(value.x) >= 0.5f;
        const bool latchedDown = std::fabs(c.current.x) >= 0.5f;
        // Example: current is 0, then 1 and 0 are written before the next latch. The second write
        // finds wasDown true, nowDown and latchedDown false, so 1 goes to pending. The next latch
        // shows 1 and the one after it 0, which gives one frame of press. Only the first such edge
        // is held; while hasPending is set, further writes just replace written.
        if (wasDown != nowDown && nowDown == latchedDown) {
            c.pending = c.written;
            c.hasPending = true;
        }
    }
    c.written = value;
    c.dimensions = dims;
    c.isDelta = false;
}

// Sums movement between latches: (3, 0) and then (2, 1) read as (5, 1) in the next frame.
void InputDevice::AddDelta(std::string_view control, const glm::vec2& delta) {
    auto it = controls_.find(control);
    if (it == controls_.end()) it = controls_.emplace(std::string(control), Control{}).first;
    Control& c = it->second;
    // An absolute value left from SetValue must not become the start of the sum.
    if (!c.isDelta) c.written = InputValue(0.f);
    c.isDelta = true;
    c.dimensions = 2;
    c.written += InputValue(delta, 0, 0);
}

// Clears only the written side, so the release shows up as a normal edge at the next latch. A
// pending press is dropped too, otherwise it would still fire afterwards.
void InputDevice::ReleaseAll() {
    for (auto& [name, c] : controls_) {
        // An absolute pointer position is not "pressed"; leave it where it is.
        if (c.dimensions >= 2 && !c.isDelta && name.ends_with("position")) continue;
        c.written = InputValue(0.f);
        c.hasPending = false;
    }
}

void InputDevice::LatchFrame() {
    for (auto& [name, c] : controls_) {
        // Has to come before current is overwritten, since the edge queries compare the two.
        c.previous = c.current;
        if (c.hasPending) {
            // The written value stays in place and is picked up by the following latch.
            c.current = c.pending;
            c.hasPending = false;
        } else {
            c.current = c.written;
        }
        // Movement counts for one frame only; without the reset, a mouse at rest would keep
        // reporting its last delta.
        if (c.isDelta) c.written = InputValue(0.f);
    }
}

// Looks up stored controls only. Both pointers must be valid, and they are left untouched when the
// control is missing.
bool InputDevice::ReadRaw(std::string_view control, InputValue* out, int* dimensions, bool previous) const {
    auto it = controls_.find(control);
    if (it == controls_.end()) return false;
    *out = previous ? it->second.previous : it->second.current;
    *dimensions = it->second.dimensions;
    return true;
}

// Tries the stored control first, then the derived forms, so a control that was really written
// wins over a computed one of the same name. When nothing matches, the outputs are a zero value
// and dimension 1.
bool InputDevice::ReadAt(std::string_view control, InputValue* out, int* dimensions, bool previous) const {
    if (ReadRaw(control, out, dimensions, previous)) return true;
    *out = InputValue(0.f);
    *dimensions = 1;
    // Either-side modifiers.
    static constexpr std::pair<std::string_view, std::string_view> kSides[] = {
        {"shift", "Shift"}, {"ctrl", "Ctrl"}, {"alt", "Alt"}};
    for (const auto& [name, cap] : kSides) {
        if (control != name) continue;
        InputValue l(0.f), r(0.f);
        int d = 1;
        const bool hasL = ReadRaw(std::string("left") + std::string(cap), &l, &d, previous);
        const bool hasR = ReadRaw(std::string("right") + std::string(cap), &r, &d, previous);
        // One known side is enough; the other keeps its zero and does not affect the maximum.
        if (!hasL && !hasR) return false;
        out->x = std::max(std::fabs(l.x), std::fabs(r.x));
        return true;
    }
    // A 2-vector from four buttons.
    if (control == "dpad") {
        InputValue u(0.f), dn(0.f), lf(0.f), rt(0.f);
        int d = 1;
        bool any = ReadRaw("dpad/up", &u, &d, previous);
        // The read stands left of "|| any" so that it always runs; the other way round, a found
        // "dpad/up" would skip the remaining buttons. Right and up held together give (1, 1), and
        // opposite buttons cancel out.
        any = ReadRaw("dpad/down", &dn, &d, previous) || any;
        any = ReadRaw("dpad/left", &lf, &d, previous) || any;
        any = ReadRaw("dpad/right", &rt, &d, previous) || any;
        if (!any) return false;
        *out = InputValue(rt.x - lf.x, u.x - dn.x, 0, 0);
        *dimensions = 2;
        return true;
    }
    // Directions and axes of a 2-vector: "leftStick/up", "dpad/x".
    const std::size_t slash = control.rfind('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view base = control.substr(0, slash);
    const std::string_view part = control.substr(slash + 1);
    InputValue v(0.f);
    int d = 1;
    // The recursion lets "dpad/x" work on a d-pad stored as four buttons. It ends because base is
    // shorter each time, and a one-dimensional base has no directions to offer.
    if (!ReadAt(base, &v, &d, previous) || d < 2) return false;
    float r = 0;
    // Directions are one-sided and never negative, while "x" and "y" keep their sign: a stick at x
    // = -0.7 reads 0.7 for "left", 0 for "right" and -0.7 for "x".
    if (part == "up") r = std::max(0.f, v.y);
    else if (part == "down") r = std::max(0.f, -v.y);
    else if (part == "left") r = std::max(0.f, -v.x);
    else if (part == "right") r = std::max(0.f, v.x);
    else if (part == "x") r = v.x;
    else if (part == "y") r = v.y;
    else return false;
    out->x = r;
    return true;
}

// A missing control still sets the output to zero, so the return value is what separates "absent"
// from "at rest".
bool InputDevice::Read(std::string_view control, InputValue* out) const {
    int dimensions = 1;
    InputValue v(0.f);
    const bool found = ReadAt(control, &v, &dimensions, false);
    if (out != nullptr) *out = v;
    return found;
}

bool InputDevice::Read(std::string_view control, InputValue* out, int* dimensions) const {
    InputValue v(0.f);
    int d = 1;
    const bool found = ReadAt(control, &v, &d, false);
    if (out != nullptr) *out = v;
    if (dimensions != nullptr) *dimensions = d;
    return found;
}

float InputDevice::ActuationAt(std::string_view control, bool previous) const {
    InputValue v(0.f);
    int d = 1;
    if (!ReadAt(control, &v, &d, previous)) return 0;
    return Magnitude(v, d);
}

float InputDevice::Actuation(std::string_view control) const { return ActuationAt(control, false); }

bool InputDevice::IsPressed(std::string_view control) const { return ActuationAt(control, false) >= 0.5f; }

bool InputDevice::WasPressedThisFrame(std::string_view control) const {
    return ActuationAt(control, false) >= 0.5f && ActuationAt(control, true) < 0.5f;
}

bool InputDevice::WasReleasedThisFrame(std::string_view control) const {
    return ActuationAt(control, false) < 0.5f && ActuationAt(control, true) >= 0.5f;
}

// Lists written controls only; computed names such as "shift" do not appear unless something wrote
// them.
std::vector<std::string> InputDevice::ControlNames() const {
    std::vector<std::string> out;
    out.reserve(controls_.size());
    for (const auto& [name, c] : controls_) out.push_back(name);
    return out;
}

std::vector<std::string> InputDevice::ControlsPressedThisFrame() const {
    std::vector<std::string> out;
    for (const auto& [name, c] : controls_) {
        // Sticks, positions and deltas are left out, so moving a mouse or stick does not count as
        // a press here. PlayerInput::UpdateScheme relies on this when it looks for a device in
        // use.
        if (c.dimensions != 1 || c.isDelta) continue;
        if (std::fabs(c.current.x) >= 0.5f && std::fabs(c.previous.x) < 0.5f) out.push_back(name);
    }
    return out;
}

}  // namespace mimicry
