// Objects of a map that move on their own for ever: platforms going back and forth, a water
// wheel, turbine blades. Nothing is sent: each client places them from the room's clock, which
// is the same on every member, so all see the same platform in the same place.
#pragma once

#include <string>

#include "platform/engine.h"

namespace mimicry {

// The room's clock (the world's own offline and outside a room).
double AmbientClock(World& world);

class PlatformMovementsPingPong : public Component {
    MIMICRY_COMPONENT(PlatformMovementsPingPong)
public:
    float time = 10.f;             // seconds for one way
    glm::vec3 amountMov{0.f};      // how far it goes from where it was placed

    void OnStart() override { _rest = transform().localPosition(); }
    void OnUpdate() override;
    // Where it stands at room time `t`.
    glm::vec3 PlaceAt(double t) const;

private:
    glm::vec3 _rest{0.f};
};

class WaterWheelRotation : public Component {
    MIMICRY_COMPONENT(WaterWheelRotation)
public:
    float _TimeToCompleteRound = 30.f;

    void OnStart() override { _rest = transform().localRotation(); }
    void OnUpdate() override;

private:
    glm::quat _rest{1, 0, 0, 0};
};

class WindTurbineBladesRotation : public Component {
    MIMICRY_COMPONENT(WindTurbineBladesRotation)
public:
    float timeToFullCircle = 30.f;
    std::string rotationAxis = "z";  // "x", "y" or "z"

    void OnStart() override { _rest = transform().localRotation(); }
    void OnUpdate() override;

private:
    glm::quat _rest{1, 0, 0, 0};
};

}  // namespace mimicry
