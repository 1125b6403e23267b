// Drives the current model's animation parameters from the character's motion, on every client.
#pragma once

#include <string>

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace mimicry {

class Animator;
class PlayerAudio;
class PlayerController;

class PlayerAnimation : public Component {
    MIMICRY_COMPONENT(PlayerAnimation)
public:
    std::string _defaultAnimation = "Animation/Character";  // controller for models without their own
    PlayerAudio* _playerAudio = nullptr;
    bool _paused = false;
    PlayerController* _player = nullptr;  // of the parent object
    glm::vec3 _lastPosition{0.f};
    Ref<Animator> _anim;                  // the current model's

    void DoubleJumpAnimation();
    void ShootAnimation();
    void ResetAnimation();
    void PauseAnimation(bool pause) { _paused = pause; }

    // Run-dust emission for a walking speed (2v rounded half to even); exposed for tests.
    static int DustRate(float speed);

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;

private:
    void FindAnimator();
};

}  // namespace mimicry
