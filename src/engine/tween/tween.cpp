/*
 * Pure timing maths for animations: every result follows from the arguments alone, so moments can
 * be evaluated in any order and repeated. Progress turns elapsed time into a fraction by loop mode
 * and passes it through Ease, and Lerp can apply such a fraction between two points. Punch and
 * Shake instead give offsets that are zero outside the running time, so adding them leaves the
 * rest pose untouched.
 */
#include "platform/tween.h"

#include <cmath>

namespace mimicry::tween {

namespace {

constexpr float kPi = 3.14159265358979f;

// A small integer hash: a shake looks random but is the same on every client.
float Noise(std::uint32_t seed, std::uint32_t step, std::uint32_t axis) {
    std::uint32_t h = seed * 0x9E3779B1u ^ step * 0x85EBCA77u ^ axis * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // The low 16 bits run 0 to 65535, and 65535 / 32767.5 - 1 is exactly 1.
    return float(h & 0xFFFFu) / 32767.5f - 1.f;  // -1 .. 1
}

}  // namespace

float Ease(EaseType ease, float t) {
    t = t < 0.f ? 0.f : (t > 1.f ? 1.f : t);
    switch (ease) {
        case EaseType::Linear: return t;
        case EaseType::EaseInOutSine: return 0.5f - 0.5f * std::cos(kPi * t);
        case EaseType::EaseOutQuad: return 1.f - (1.f - t) * (1.f - t);
    }
    return t;
}

float Progress(double elapsed, double duration, LoopType loop, EaseType ease) {
    if (duration <= 0.0) return 1.f;
    if (elapsed <= 0.0) return 0.f;
    double cycles = elapsed / duration;
    double t = 0.0;
    switch (loop) {
        case LoopType::None: t = cycles >= 1.0 ? 1.0 : cycles; break;
        // At exactly one full cycle this is 0 again, not 1.
        case LoopType::Loop: t = cycles - std::floor(cycles); break;
        case LoopType::PingPong: {
            const double phase = std::fmod(cycles, 2.0);
            // At 1.25 cycles the phase is 1.25, giving 0.75 on the way back.
            t = phase <= 1.0 ? phase : 2.0 - phase;
            break;
        }
    }
    return Ease(ease, float(t));
}

glm::vec3 Lerp(const glm::vec3& from, const glm::vec3& to, float fraction) { return from + (to - from) * fraction; }

glm::quat Turns(const glm::vec3& axis, float turns) { return glm::angleAxis(turns * 2.f * kPi, axis); }

glm::vec3 Punch(const glm::vec3& amount, double elapsed, double duration) {
    if (duration <= 0.0 || elapsed <= 0.0 || elapsed >= duration) return glm::vec3(0.f);
    // Out fast, back with a small overshoot that dies away.
    const float t = float(elapsed / duration);
    // Three half waves: at t = 0.5 the sine is -1 and the fade 0.25, so -0.25.
    const float wave = std::sin(t * kPi * 3.f) * (1.f - t) * (1.f - t);
    return amount * wave;
}

glm::vec3 Shake(const glm::vec3& amount, double elapsed, double duration, std::uint32_t seed) {
    if (duration <= 0.0 || elapsed <= 0.0 || elapsed >= duration) return glm::vec3(0.f);
    // Thirty jolts a second, each a blend towards the next, smaller as the shake ends.
    const double steps = elapsed * 30.0;
    const auto step = std::uint32_t(steps);
    const float blend = float(steps - double(step));
    const float fade = 1.f - float(elapsed / duration);
    glm::vec3 out;
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        // The end value b becomes the next step's a, which keeps the motion continuous.
        const float a = Noise(seed, step, axis), b = Noise(seed, step + 1, axis);
        out[int(axis)] = (a + (b - a) * blend) * amount[int(axis)] * fade;
    }
    return out;
}

}  // namespace mimicry::tween
