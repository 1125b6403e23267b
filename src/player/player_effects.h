// The character's particles, lines and startle sphere. Decides nothing: the controller,
// movement and skills tell it what to show, mostly from call handlers, so every client shows
// the same.
#pragma once

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace mimicry {

class LineRenderer;
class ParticleSystem;
class PlayerController;
class WaveLine;

class PlayerEffects : public Component {
    MIMICRY_COMPONENT(PlayerEffects)
public:
    // Particle effects.
    ParticleSystem* _poofEffect = nullptr;         // transformation
    ParticleSystem* _runSmoke = nullptr;           // running dust
    ParticleSystem* _interactionEffect = nullptr;  // on a carried object
    ParticleSystem* _captureRaycast = nullptr;     // the capture laser
    ParticleSystem* _catchingVFX = nullptr;        // on a prop being captured
    ParticleSystem* _jumpEffect = nullptr;
    ParticleSystem* _confetti = nullptr;           // escape
    ParticleSystem* _hitEffect = nullptr;          // beam impact
    ParticleSystem* _bubbleWater = nullptr;        // water teleport
    ParticleSystem* _freezeEffect = nullptr;       // frozen by the stun
    ParticleSystem* _swirlStunEffect = nullptr;    // stun burst
    ParticleSystem* _acidFogEffect = nullptr;      // acid fog teleport
    // Lines.
    LineRenderer* _interactionLine = nullptr;      // to a carried object
    LineRenderer* _captureDebugLine = nullptr;
    WaveLine* _catchingPropLink0 = nullptr;        // the capture link: a thin bright line
    WaveLine* _catchingPropLink1 = nullptr;        // and a wide one whose colour shows the strain
    WaveLine* _grappleLine = nullptr;              // the rope
    // Objects.
    GameObject* _tauntBubble = nullptr;
    GameObject* _grapple = nullptr;                // the hook
    GameObject* _startleEffect = nullptr;          // sphere with "_Offset" and "_Fresnel_Power"
    float startleEffectTime = 0.6f;                // seconds of the startle growth
    float _startleRadius = 6.f;                    // the hunter's startle radius when no startle mechanic says
    float _laserSizeScale = 0.01f;                 // particle size units of the laser beam, in metres
    // Working state.
    WaveLine* _captureLineColor = nullptr;         // the second capture link's line
    Ref<GameObject> _tmpCaptureTarget;
    Ref<GameObject> _tmpGrappleTarget;
    PlayerController* _playerController = nullptr;

    void StartCapture(GameObject& go, const glm::vec3& offset);
    void StopCapture();
    void UpdateCaptureColor(const glm::vec4& color);
    void PlayCaptureLaserEffect(const glm::vec3& start, const glm::vec3& end);
    void PlayFreezeFX();
    void PlaySwirlFX();
    void PlayGrappleFX(float travel_time, const glm::vec3& dest, bool pull_target);
    void PlayStartleVFX(bool shouldPlayEffect);

    bool captureLinkShown() const;
    void PlayJumpFX();

    void OnCreate() override;
    void OnStart() override;

private:
    Routine CaptureLinkIn(Ref<GameObject> target, glm::vec3 offset);
    Routine CaptureLinkOut();
    Routine LaserThicken();
    Routine Grapple(float travelTime, glm::vec3 dest, bool pullTarget);
    Routine StartleGrow();
    void StopEffectRoutines();
    float StartleRadius() const;
    glm::vec3 GrappleLift() const;

    RoutineHandle _linkRoutine;
    RoutineHandle _grappleRoutine;
    RoutineHandle _startleRoutine;
    RoutineHandle _laserRoutine;
};

}  // namespace mimicry
