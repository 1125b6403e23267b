/*
 * Each helper starts a coroutine on the given owner and hands back its handle. The callable is
 * moved into the routine, which keeps it alive through the wait even if the caller has long
 * returned.
 */
#include "match/routine_utils.h"

#include <algorithm>

#include "platform/graphics.h"

namespace mimicry {
namespace {

Routine DelayRoutine(float seconds, std::function<void()> action) {
    co_await Wait(seconds);
    action();
}

Routine EndOfFrameRoutine(std::function<void()> action) {
    co_await EndOfFrame();
    action();
}

// The Ref tells when the line was destroyed during a wait, which ends the loop. With time 2 and
// 0.5 s elapsed alpha is 0.75; a time of 0 gives alpha 0 on the first pass.
Routine DimLineRoutine(Ref<LineRenderer> line, float time) {
    const Color start = line->startColor;
    float elapsed = 0.f;
    while (line) {
        const float alpha = 1.f - std::clamp(time > 0.f ? elapsed / time : 1.f, 0.f, 1.f);
        const Color c{start.r, start.g, start.b, alpha};
        line->SetColors(c, c);
        // Tested after the colours are set, so the last pass draws alpha 0 before the routine
        // ends.
        if (elapsed >= time) break;
        co_await NextFrame();
        elapsed += line ? line->world().time().deltaTime : 0.f;
    }
}

}  // namespace

RoutineHandle RoutineUtils::DimLine(Component& owner, LineRenderer& line, float time) {
    return owner.StartRoutine(DimLineRoutine(&line, time));
}

RoutineHandle RoutineUtils::Delay(Component& owner, float seconds, std::function<void()> action) {
    return owner.StartRoutine(DelayRoutine(seconds, std::move(action)));
}

RoutineHandle RoutineUtils::DelayOneFrame(Component& owner, std::function<void()> action) {
    return owner.StartRoutine(EndOfFrameRoutine(std::move(action)));
}

}  // namespace mimicry
