// A bot that plays the tutorial as a new player would: it reads the lesson on screen (the stage
// that is running) and does what it asks through the virtual input device: walks, turns the
// camera with the mouse, clicks, presses keys. Nothing is set behind the game's back.
#pragma once

#include <string>

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace mimicry {

class PlayerController;
class Tutorial;
class TutorialStage;

class TutorialBot : public Component {
    MIMICRY_COMPONENT(TutorialBot)
public:
    void OnUpdate() override;

    // The stage being played and how many stages the bot has seen start (tests, logs).
    const std::string& stageName() const { return _stageName; }
    int stagesSeen() const { return _stagesSeen; }

private:
    PlayerController* Me() const;
    void Play(TutorialStage& stage, PlayerController& me);
    // Turns the camera towards `target` with mouse moves, learning how far a move turns it.
    void AimAt(const glm::vec3& target);
    float AimError(const glm::vec3& target) const;  // degrees between the view and the target
    // Walks towards `target` (aiming the view's yaw at it); true once within `stopAt` metres.
    bool WalkTo(PlayerController& me, const glm::vec3& target, float stopAt);
    void StopWalking();
    void Tap(const char* action, double every);  // at most once per `every` seconds
    void Learn();

    struct Axis {
        float gain = 0.05f;  // degrees per mouse count, learnt
        float sent = 0.f;
        float before = 0.f;
        bool measured = false;
    };
    Axis _yaw, _pitch;
    Ref<TutorialStage> _stage;
    std::string _stageName;
    int _stagesSeen = 0;
    double _stageSince = 0;
    double _lastTap = -100;
    double _lastHide = -100;
    bool _startled = false;
    bool _walking = false;
};

}  // namespace mimicry
