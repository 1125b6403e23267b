// Shared pieces of the input layer that the game never sees.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/input.h"

namespace mimicry::input {

// One entry of "Name(a=1,b=2);Other": a name and its numeric parameters in order of writing.
struct Call {
    std::string name;
    std::vector<std::pair<std::string, float>> params;
    float Param(std::string_view key, float fallback) const;
};
// False on a syntax error (unbalanced parentheses, a parameter that is not key=number).
bool ParseCalls(std::string_view text, std::vector<Call>* out);

bool EqualsNoCase(std::string_view a, std::string_view b);
// '*' matches any run of characters except '/'.
bool GlobMatch(std::string_view pattern, std::string_view name);

// Controls a usage ("Submit", "Cancel") stands for: (layout, control) pairs.
const std::vector<std::pair<std::string, std::string>>& UsageControls(std::string_view usage);

enum ProcessorKind { kStickDeadzone = 1, kAxisDeadzone, kNormalizeVector2, kInvertVector2, kScaleVector2,
                     kScale, kInvert, kClamp };
// 0 for an unknown name.
int ProcessorKindOf(std::string_view name);

// A button action just enabled takes the held state of its controls as they were last read,
// so a key held across the enable does not fire; a press after it does.
void SyncButtonState(InputAction& action);

}  // namespace mimicry::input
