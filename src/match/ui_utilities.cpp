/*
 * Animates a number in a text label by rewriting it each frame from a routine.
 */
#include "match/ui_utilities.h"

#include "match/game_properties.h"
#include "platform/ui.h"

namespace mimicry {
namespace {

Routine CountRoutine(Ref<Text> text, int from, int to, float time) {
    text->SetText(std::to_string(from));
    float elapsed = 0.f;
    while (text && elapsed <= time) {
        // From 10 to 20 over 2 s, the value at 0.5 s is 12.5, shown as 12.
        const float value = float(from) + float(to - from) * (time > 0.f ? elapsed / time : 1.f);
        text->SetText(std::to_string(RoundHalfToEven(value)));
        co_await NextFrame();
        if (text) elapsed += text->world().time().deltaTime;
    }
    // Frames seldom land exactly on the end time, so the target is written once more.
    if (text) text->SetText(std::to_string(to));
}

}  // namespace

RoutineHandle UIUtilities::TextFromTo(Component& owner, Text& text, int from, int to, float time) {
    return owner.StartRoutine(CountRoutine(&text, from, to, time));
}

}  // namespace mimicry
