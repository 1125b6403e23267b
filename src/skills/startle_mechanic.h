// The hunter's startle and the prop's stamina as the character controller sees them: the props
// inside a hunter's startle sphere, and the HUD meter that holds the prop's stamina and the
// hunter's startle cooldown. The sphere and the meter's drain come with the stamina work; until
// then the lists and fills are set by whoever knows them (tests, the tutorial).
#pragma once

#include <vector>

#include "platform/engine.h"

namespace mimicry {

class PlayerController;

class StartleMechanic : public Component {
    MIMICRY_COMPONENT(StartleMechanic)
public:
    int _radiusStartle = 6;  // metres
    // Prop characters inside this character's startle sphere (no duplicate check: one entry per
    // collider that entered).
    std::vector<Ref<PlayerController>> playersToStartle;
};

class StaminaSlider : public Component {
    MIMICRY_COMPONENT(StaminaSlider)
public:
    // Fill (0..1) of the prop's stamina meter.
    float _cooldownImagePropFill = 1.f;
    // Fill (0..1) of the hunter's startle-cooldown meter.
    float _cooldownStartleHunterFill = 1.f;
    float _staminaDuration = 4.f;
    float _cooldownStartle = 8.f;
    // Set by the hunter's startle press; the startle cooldown drains while it is set.
    bool _startlePressed = false;
    bool _finishStartleCooldown = false;
};

}  // namespace mimicry
