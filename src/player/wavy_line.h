// A line drawn from its own object to an optional target object as a wave: the capture link
// and the grapple rope. The game sets only the target, the trace width and the wave frequency.
#pragma once

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace mimicry {

class LineRenderer;

class WavyLine : public Component {
    MIMICRY_COMPONENT(WavyLine)
public:
    Ref<GameObject> _target;
    float _traceWidth = 0.1f;
    float _frequency = 2.f;        // waves along the line
    float _amplitude = 0.08f;      // metres, scaled by the trace width
    float _speed = 6.f;            // radians per second the wave travels
    int _segments = 24;
    glm::vec4 _startColor{0.2f, 1.f, 0.3f, 1.f};
    glm::vec4 _endColor{0.2f, 1.f, 0.3f, 1.f};
    LineRenderer* _line = nullptr;  // on the same object when not set

    void SetTarget(GameObject* target) { _target = target; }
    GameObject* target() const { return _target.get(); }
    void SetColors(const glm::vec4& start, const glm::vec4& end) {
        _startColor = start;
        _endColor = end;
    }
    // Points of the wave this frame (world space), empty without a target.
    std::vector<glm::vec3> Points() const;

    void OnCreate() override;
    void OnLateUpdate() override;
};

}  // namespace mimicry
