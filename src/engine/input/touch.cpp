/*
 * Turns finger events that arrive at any moment into a list of touches that changes once per
 * frame. Down, Move and Up just queue; Latch, hooked to the input phase, replays the queue in
 * order and empties it. A lifted touch stays listed as ended until the next latch.
 */
#include "platform/touch.h"

#include <algorithm>

#include "platform/engine/world.h"

namespace mimicry {

TouchScreen::TouchScreen(World& world) : world_(world) {
    hook_ = world_.AddPhaseHook(FramePhase::Input, [this] { Latch(); });
}

TouchScreen::~TouchScreen() { world_.RemovePhaseHook(hook_); }

TouchScreen& TouchScreen::Of(World& world) { return world.Subsystem<TouchScreen>(); }

void TouchScreen::Down(std::int64_t finger, const glm::vec2& pixels) {
    present_ = true;
    written_.push_back({0, finger, pixels});
}
void TouchScreen::Move(std::int64_t finger, const glm::vec2& pixels) { written_.push_back({1, finger, pixels}); }
void TouchScreen::Up(std::int64_t finger, const glm::vec2& pixels) { written_.push_back({2, finger, pixels}); }

void TouchScreen::Latch() {
    std::erase_if(touches_, [](const Touch& t) { return t.ended; });
    for (Touch& t : touches_) {
        t.began = false;
        t.delta = glm::vec2(0.f);
    }
    for (const Written& w : written_) {
        auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.id == w.finger && !t.ended; });
        if (w.kind == 0) {
            // A finger id the system reuses before we saw it lift starts over.
            if (it != touches_.end()) it->ended = true;
            Touch t;
            t.id = w.finger;
            t.position = w.position;
            t.began = true;
            touches_.push_back(t);
            continue;
        }
        if (it == touches_.end()) continue;  // a move or lift of a finger we never saw go down
        // Steps add up over the frame: moving from 10 to 14 and then to 20 gives a delta of 10.
        it->delta += w.position - it->position;
        it->position = w.position;
        // A tap that starts and lifts within one queue shows up for a frame with both began and
        // ended set.
        if (w.kind == 2) it->ended = true;
    }
    written_.clear();
}

}  // namespace mimicry
