// Tweens as the map mechanisms use them: pure functions of the time since a movement began, so
// every client that knows when a movement started draws the same pose at the same moment, a
// late joiner included. Nothing here keeps state or reads a clock; callers pass the elapsed time.
//
// Conventions of the mechanisms: a relative rotation is given in turns (1 = 360 degrees), an
// added rotation in degrees; positions are local (in the parent's coordinates).
#pragma once

#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace mimicry::tween {

enum class EaseType { Linear, EaseInOutSine, EaseOutQuad };
enum class LoopType {
    None,      // runs once and holds its end
    Loop,      // starts again from the beginning
    PingPong,  // goes back and forth
};

// The eased fraction of `t` in [0, 1] (clamped).
float Ease(EaseType ease, float t);

// How far a tween of `duration` seconds has come `elapsed` seconds after its start, eased and
// looped: 0 at the start, 1 at the end. Negative elapsed time gives 0; a duration of 0 or less
// gives 1 (the movement is instant).
float Progress(double elapsed, double duration, LoopType loop = LoopType::None, EaseType ease = EaseType::Linear);

glm::vec3 Lerp(const glm::vec3& from, const glm::vec3& to, float fraction);

// A rotation by `turns` whole turns about `axis` (a unit vector).
glm::quat Turns(const glm::vec3& axis, float turns);

// A jolt by `amount` that springs back: the offset from the rest position `elapsed` seconds into
// a punch of `duration` seconds; zero before and after.
glm::vec3 Punch(const glm::vec3& amount, double elapsed, double duration);

// A shake of up to `amount` on each axis that dies away over `duration`: the offset from the rest
// position. The same `seed` gives the same shake everywhere; zero before and after.
glm::vec3 Shake(const glm::vec3& amount, double elapsed, double duration, std::uint32_t seed);

}  // namespace mimicry::tween
