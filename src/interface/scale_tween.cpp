/*
 * Animates an object's local scale along an easing curve, one step per frame. Play puts the object
 * on its starting scale and hands the rest to the coroutine Run, which waits for a frame, adds the
 * world's delta time, and at the end clears the handle that playing() reads.
 */
#include "interface/scale_tween.h"

#include <algorithm>
#include <cmath>

namespace mimicry {
namespace {

constexpr float kBack = 1.70158f;

// Four parabolas of equal steepness, each moved sideways and up so that neighbours meet at 1. At t
// = 2 / 2.75 the second gives 0.25 + 0.75 = 1.
float OutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1.f / d) return n * t * t;
    if (t < 2.f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

}  // namespace

float Evaluate(Ease ease, float t) {
    t = std::clamp(t, 0.f, 1.f);
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::OutBack: {
            const float u = t - 1.f;
            return 1.f + (kBack + 1.f) * u * u * u + kBack * u * u;
        }
        case Ease::InBack: return (kBack + 1.f) * t * t * t - kBack * t * t;
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InBounce: return 1.f - OutBounce(1.f - t);
    }
    return t;
}

ScaleTween& ScaleTween::On(GameObject& go) {
    if (auto* existing = go.GetComponent<ScaleTween>()) return *existing;
    return go.AddComponent<ScaleTween>();
}

void ScaleTween::Play(const glm::vec3& from, const glm::vec3& to, float seconds, Ease ease) {
    Stop();
    ++_plays;
    transform().SetLocalScale(from);
    _routine = StartRoutine(Run(from, to, seconds, ease));
}

void ScaleTween::Stop() { StopRoutine(_routine); }

Routine ScaleTween::Run(glm::vec3 from, glm::vec3 to, float seconds, Ease ease) {
    float elapsed = 0.f;
    while (elapsed < seconds) {
        co_await NextFrame();
        elapsed += world().time().deltaTime;
        const float k = Evaluate(ease, seconds > 0.f ? elapsed / seconds : 1.f);
        transform().SetLocalScale(from + (to - from) * k);
    }
    // Lands exactly on the target whatever rounding did, and covers a duration of zero or less,
    // for which the loop body does not run.
    transform().SetLocalScale(to);
    _routine = {};
}

MIMICRY_REGISTER(ScaleTween);

}  // namespace mimicry
