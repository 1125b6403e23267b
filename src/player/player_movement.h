// Moves the player character: camera-relative walking, gravity, jumps (ground, air, wall),
// pushes that fade out, speed boosts, and the limp state in which a prop drops as a free body.
// Runs on every client for every character; only the owner feeds it input.
#pragma once

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace mimicry {

class CharacterController;
class PlayerCameraController;
class PlayerController;
class PlayerTransformer;
class WallJumpCollider;
class WallJumpNormal;
class NetworkView;

class PlayerMovement : public Component {
    MIMICRY_COMPONENT(PlayerMovement)
public:
    // Tunables (the template may override them).
    float _speed = 3.8f;
    float _jumpForce = 6.f;
    float _recoverFromLimpForce = 5.f;
    int _doubleJumps = 2;
    float _doubleJumpForce = 5.f;
    float _wallJumpVerticalForce = 4.f;
    float _wallJumpHorizontalForce = 5.5f;
    float _transformJumpForceMultiplier = 0.75f;
    float _gravityMultiplier = 1.f;
    float _rotationBlendFactor = 0.9f;  // the shot lowers it for a moment
    WallJumpCollider* _wallJumpCollider = nullptr;

    // State.
    glm::vec4 _moveInput{0.f};  // x forward, y backward, z left, w right; each 0..1
    glm::vec3 _moveVector{0.f};
    float _verticalVelocity = 0.f;
    float _terminalVelocity = -10.4f;
    glm::vec3 _horizontalVelocity{0.f};
    float _speedMultiplier = 1.f;
    float _multiplierTimer = 0.f;
    float _multiplierDuration = 0.f;
    bool _grounded = false;
    bool _falling = false;
    Ref<GameObject> _carrier;   // what we stood on at the last probe, and where it was then
    glm::vec3 _carrierAt{0.f};
    int _doubleJumpCount = 0;
    bool _isLimp = false;
    bool _isStartled = false;
    bool _hasGoneLimp = false;
    bool _isMoving = false;  // falls back to false in a frame without horizontal movement
    bool _pauseMovement = false;
    glm::vec3 _groundBoxCastHalfExtent{0.f};
    glm::vec3 _lastCharacterPosition{0.f};
    bool _initComplete = false;

    // Raised when going limp or getting up (HUD, tutorial).
    Event<bool> OnLimp;
    // Raised on landing with the ground object struck (the lower bounds plane listens).
    Event<PlayerController*, GameObject*> OnGrounded;

    // Finds camera controller, wall-jump normal and capsule. Idempotent.
    void InitComponents();
    // Touch joystick: direction 0..3 is x, y, z, w of _moveInput; others are an error.
    void OnPlayerMove(int direction, float val);
    void OnPlayerJump();
    void OnPlayerGoLimp();
    void GoLimp();
    void RecoverFromLimp();
    void ToggleStartlingFromHunter();
    void PauseMovement(bool pause);
    bool IsMovementPaused() const { return _pauseMovement; }
    void TransformJump();
    void TutorialForceJump();
    void Push(const glm::vec3& dir, float force);
    void ApplyHorizontalForce(const glm::vec3& direction, float force);
    void ChangeGravity(float g) { _gravityMultiplier = g; }
    void SpeedUpFor(float time, float multiplier);
    // The limp impulse given by a hide in the air.
    void GiveLimpImpulse();
    // "RPCPlayRandomJumpSound" with the transformer's current prop size.
    void PlayJumpSFX();

    bool IsLimp() const { return _isLimp; }
    bool IsGrounded() const { return _grounded; }
    PlayerController* controller() const { return _playerController; }

    // Remote procedures (on the character's network view, all clients).
    void ToggleLimpRPC(int viewID, bool isLimp);
    void RPCOnJumpVFX();

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroyed() override;

private:
    void GroundProbes();
    bool IsOwnHit(const GameObject* struck) const;
    void RegularMovement(float dt);
    void LimpMovement(float dt);
    void RootRotation();
    void FlatCameraAxes(glm::vec3& forward, glm::vec3& right) const;
    bool IsOwner() const;
    NetworkView* View() const;
    PlayerTransformer* Transformer() const;
    Routine PushRoutine(glm::vec3 direction, float force);

    PlayerController* _playerController = nullptr;
    Ref<PlayerCameraController> _cameraController;  // destroyed on remote copies
    WallJumpNormal* _wallJumpNormal = nullptr;
    CharacterController* _characterController = nullptr;
    RoutineHandle _pushRoutine;
};

}  // namespace mimicry
