// Turns a model's pupils toward the nearest hunter that walked into its trigger.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class Collider;

class FollowEye : public Component {
    MIMICRY_COMPONENT(FollowEye)
public:
    float _maxAngle = 25.f;
    GameObject* _leftPupilPivot = nullptr;
    GameObject* _rightPupilPivot = nullptr;
    Ref<GameObject> _target;

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void OnUpdate() override;
};

}  // namespace mimicry
