// Scale animations of interface objects: one running tween per object, a new one replaces it.
#pragma once

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace mimicry {

enum class Ease { Linear = 0, OutBack = 1, InBack = 2, OutBounce = 3, InBounce = 4 };

// Eased fraction for t in [0, 1] (the back curves overshoot outside [0, 1] on purpose).
float Evaluate(Ease ease, float t);

// Lives on the animated object itself, so the tween goes when the object goes.
class ScaleTween : public Component {
    MIMICRY_COMPONENT(ScaleTween)
public:
    // The tween component of `go`, added on first use.
    static ScaleTween& On(GameObject& go);
    // Sets the scale to `from` at once and moves it to `to` over `seconds` of the world clock,
    // once per frame; ends exactly on `to`. Stops the tween that ran on this object before.
    void Play(const glm::vec3& from, const glm::vec3& to, float seconds, Ease ease);
    void Stop();
    bool playing() const { return static_cast<bool>(_routine); }
    // Counts the tweens started on this object (a delayed hide checks nothing newer began).
    int plays() const { return _plays; }

private:
    Routine Run(glm::vec3 from, glm::vec3 to, float seconds, Ease ease);
    RoutineHandle _routine;
    int _plays = 0;
};

}  // namespace mimicry
