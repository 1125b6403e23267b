// Trigger pads and hazards: a character's collider entering the volume sets them off.
//
// Pads (bounce, speed, gravity) serve the local character only: its owner acts and the others
// see the effect by RPC. A character brings several colliders into a volume (its capsule, the
// model it took the look of, a limp body), so a pad counts a character once per entry, however
// many of its colliders cross.
#pragma once

#include <map>

#include "platform/engine.h"

namespace mimicry {

class AudioSource;
class Collider;
class PlayerController;

// Which characters are inside a volume. Fed by enter and stay; a character unseen for a few
// frames has left, even if no exit was reported (a collider switched off or rebuilt).
class CharacterEntries {
public:
    // True for a character that was not inside.
    bool Enter(const PlayerController* character, double now);
    void Stay(const PlayerController* character, double now);

private:
    std::map<const PlayerController*, double> _lastSeen;
};

// The character a collider belongs to when this client owns it; nullptr otherwise.
PlayerController* LocalCharacterOf(Collider& other);

class BouncePad : public Component {
    MIMICRY_COMPONENT(BouncePad)
public:
    float force = 0.25f;
    GameObject* _jumpSmokeVFX = nullptr;

    void RPCPlaySFX();
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;

private:
    CharacterEntries _inside;
};

class SpeedBoostPad : public Component {
    MIMICRY_COMPONENT(SpeedBoostPad)
public:
    float _duration = 1.f;
    float _speedMultiplier = 2.f;
    float _cooldown = 1.f;
    GameObject* _bonusVFX = nullptr;  // shown while the pad is ready
    bool _onCooldown = false;
    AudioSource* _sfxSource = nullptr;

    void RPCStopFX();
    void RPCPlayFX();
    void OnStart() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;

private:
    CharacterEntries _inside;
    RoutineHandle _readyAgain;
};

class GravityModifier : public Component {
    MIMICRY_COMPONENT(GravityModifier)
public:
    float _newGravityMultiplier = 0.5f;

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;

private:
    CharacterEntries _inside;
};

// Water and acid fog catch a character, hold it and put it back on land. Only the character's
// owner acts (its pause, effect and teleport reach the others through the character itself).
class FallInWater : public Component {
    MIMICRY_COMPONENT(FallInWater)
public:
    float _stopPlayerMovementDuration = 7.f;
    float _delayBeforeReleasingPlayerFromPrison = 2.f;
    float _delayBeforeMovingPlayer = 5.f;
    GameObject* _destinationPos = nullptr;

    void OnTriggerEnter(Collider& other) override;

protected:
    virtual void PlayEffect(PlayerController& character);

private:
    Routine Return(Ref<PlayerController> character);
};

class FallInAcidFog : public FallInWater {
    MIMICRY_COMPONENT(FallInAcidFog)
protected:
    void PlayEffect(PlayerController& character) override;
};

// Marks a character a hazard has caught until it is back on land, so a second volume (or the
// same one, entered by another of its colliders) does not catch it again meanwhile.
class HazardCatch : public Component {
    MIMICRY_COMPONENT(HazardCatch)
public:
    double _caughtUntil = -1.0;
};

// A platform that shakes and tips over when a character steps on it, and comes back up.
class RotatePlatformOnCollision : public Component {
    MIMICRY_COMPONENT(RotatePlatformOnCollision)
public:
    float _waitBeforeShakeTimer = 1.f;
    float _shakeDuration = 1.f;
    float _timeMove = 1.f;
    glm::vec3 _rotateAmount{0.f};  // turns about x, y and z
    float _waitTimeBeforeComingBackUpTimer = 2.f;
    bool _isRotating = false;

    void OnTriggerEnter(Collider& other) override;
    void OnUpdate() override;

private:
    double _startedAt = -1.0;
    glm::vec3 _restPos{0.f};
    glm::quat _restRot{1, 0, 0, 0};
};

class ToggleVFXOnCollision : public Component {
    MIMICRY_COMPONENT(ToggleVFXOnCollision)
public:
    GameObject* _toggledGO = nullptr;
    float _timer = 3.f;
    bool _isRunning = false;
    AudioSource* _sfxSource = nullptr;

    void OnStart() override;
    void OnTriggerEnter(Collider& other) override;

private:
    void SetEffects(bool on);
};

class MetalDetectorSFX : public Component {
    MIMICRY_COMPONENT(MetalDetectorSFX)
public:
    AudioSource* _sfxSource = nullptr;

    void OnCreate() override;
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace mimicry
