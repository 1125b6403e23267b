#include "match/routine_utils.h"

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

}  // namespace

RoutineHandle RoutineUtils::Delay(Component& owner, float seconds, std::function<void()> action) {
    return owner.StartRoutine(DelayRoutine(seconds, std::move(action)));
}

RoutineHandle RoutineUtils::DelayOneFrame(Component& owner, std::function<void()> action) {
    return owner.StartRoutine(EndOfFrameRoutine(std::move(action)));
}

}  // namespace mimicry
