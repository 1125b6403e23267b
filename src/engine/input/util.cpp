// Small parsers and tables of the input layer.
#include <cctype>
#include <charconv>
#include <map>

#include "engine/input/internal.h"

namespace mimicry::input {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The whole text must be a number, so "1.5x" fails. The words true and false give 1 and 0, which
// lets switches be written as parameters.
bool ParseFloat(std::string_view s, float* out) {
    s = Trim(s);
    if (s.empty()) return false;
    // from_chars for float is there in GCC 12; it does not accept a leading '+'.
    if (s.front() == '+') s.remove_prefix(1);
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    if (ec == std::errc() && ptr == s.data() + s.size()) return true;
    if (EqualsNoCase(s, "true")) { *out = 1; return true; }
    if (EqualsNoCase(s, "false")) { *out = 0; return true; }
    return false;
}

}  // namespace

// Keys ignore case, and the first match wins if a key is repeated.
float Call::Param(std::string_view key, float fallback) const {
    for (const auto& [k, v] : params) {
        if (EqualsNoCase(k, key)) return v;
    }
    return fallback;
}

// Reads a list such as "Invert;Scale(factor=2)" into two calls. On malformed text it returns
// false, and `out` may already hold the calls before the error.
bool ParseCalls(std::string_view text, std::vector<Call>* out) {
    out->clear();
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        int depth = 0;
        // Separators inside parentheses belong to the arguments, so the depth decides whether a
        // comma ends the call.
        while (end < text.size() && (depth > 0 || (text[end] != ';' && text[end] != ','))) {
            if (text[end] == '(') ++depth;
            if (text[end] == ')' && --depth < 0) return false;
            ++end;
        }
        if (depth != 0) return false;
        std::string_view item = Trim(text.substr(i, end - i));
        i = end + 1;
        // Doubled or trailing separators between calls are harmless.
        if (item.empty()) continue;
        Call call;
        const std::size_t open = item.find('(');
        if (open == std::string_view::npos) {
            call.name = std::string(item);
        } else {
            // Refuses text after the closing parenthesis, as in "Scale(factor=2)x".
            if (item.back() != ')') return false;
            call.name = std::string(Trim(item.substr(0, open)));
            std::string_view args = item.substr(open + 1, item.size() - open - 2);
            std::size_t j = 0;
            // The bound includes the end so that "()" gets one round, finds an empty argument and
            // stops without parameters.
            while (j <= args.size()) {
                std::size_t comma = args.find(',', j);
                if (comma == std::string_view::npos) comma = args.size();
                std::string_view arg = Trim(args.substr(j, comma - j));
                j = comma + 1;
                if (arg.empty()) {
                    // An empty argument is accepted at the end, so "a=1," passes while "a=1,,b=2"
                    // fails.
                    if (comma == args.size()) break;
                    return false;
                }
                const std::size_t eq = arg.find('=');
                float value = 0;
                if (eq == std::string_view::npos || !ParseFloat(arg.substr(eq + 1), &value)) return false;
                call.params.emplace_back(std::string(Trim(arg.substr(0, eq))), value);
            }
        }
        if (call.name.empty()) return false;
        for (char c : call.name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) return false;
        }
        out->push_back(std::move(call));
    }
    return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool GlobMatch(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    if (pattern.front() == '*') {
        for (std::size_t k = 0; k <= name.size(); ++k) {
            if (GlobMatch(pattern.substr(1), name.substr(k))) return true;
            // Checked after the attempt at this position, so the star may stop right before a
            // slash but not swallow it.
            if (k < name.size() && name[k] == '/') break;
        }
        return false;
    }
    if (name.empty() || pattern.front() != name.front()) return false;
    return GlobMatch(pattern.substr(1), name.substr(1));
}

// Both results are static, so the returned reference stays valid. An unknown usage gives an empty
// list, and names must match in case.
const std::vector<std::pair<std::string, std::string>>& UsageControls(std::string_view usage) {
    static const std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>> kTable = {
        {"Submit", {{"Keyboard", "enter"}, {"Keyboard", "numpadEnter"}, {"Gamepad", "buttonSouth"}}},
        {"Cancel", {{"Keyboard", "escape"}, {"Gamepad", "buttonEast"}}},
        {"PrimaryAction", {{"Mouse", "leftButton"}, {"Pen", "tip"}, {"Touchscreen", "primaryTouch"}}},
        {"SecondaryAction", {{"Mouse", "rightButton"}}},
    };
    static const std::vector<std::pair<std::string, std::string>> kNone;
    auto it = kTable.find(usage);
    return it == kTable.end() ? kNone : it->second;
}

// Returns 0 for an unknown name. Unlike usages, processor names ignore case.
int ProcessorKindOf(std::string_view name) {
    static constexpr std::pair<std::string_view, int> kNames[] = {
        {"StickDeadzone", kStickDeadzone}, {"AxisDeadzone", kAxisDeadzone}, {"NormalizeVector2", kNormalizeVector2},
        {"InvertVector2", kInvertVector2}, {"ScaleVector2", kScaleVector2},   {"Scale", kScale},
        {"Invert", kInvert},               {"Clamp", kClamp}};
    for (const auto& [n, k] : kNames) {
        if (EqualsNoCase(n, name)) return k;
    }
    return 0;
}

}  // namespace mimicry::input
