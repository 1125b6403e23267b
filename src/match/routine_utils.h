// Delayed actions as routines of the component that asks for them (they end with it).
#pragma once

#include <functional>

#include "platform/engine.h"

namespace mimicry {

class LineRenderer;

struct RoutineUtils {
    // Waits `seconds`, then runs `action` once.
    static RoutineHandle Delay(Component& owner, float seconds, std::function<void()> action);
    // Runs `action` at the end of the current frame.
    static RoutineHandle DelayOneFrame(Component& owner, std::function<void()> action);
    // Fades both ends of the line from its start colour to transparent over `time` seconds.
    static RoutineHandle DimLine(Component& owner, LineRenderer& line, float time);
};

}  // namespace mimicry
