// Angles in degrees as a bot aims with the mouse: the yaw and pitch a direction asks of the
// camera, and a turn brought into -180..180 so the bot takes the short way round.
#pragma once

#include <cmath>

#include <glm/glm.hpp>

namespace mimicry::bots {

inline float Wrap180(float degrees) {
    degrees = std::fmod(degrees + 180.f, 360.f);
    if (degrees < 0) degrees += 360.f;
    return degrees - 180.f;
}

inline float YawOf(const glm::vec3& v) { return glm::degrees(std::atan2(v.x, v.z)); }
inline float PitchOf(const glm::vec3& v) { return glm::degrees(std::atan2(-v.y, std::sqrt(v.x * v.x + v.z * v.z))); }

}  // namespace mimicry::bots
