#include "player/player_movement.h"

#include <algorithm>
#include <cmath>

#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "player/player_audio.h"
#include "player/player_camera_controller.h"
#include "player/player_controller.h"
#include "player/player_effects.h"
#include "player/player_transformer.h"
#include "player/player_utilities.h"
#include "player/wall_jump_collider.h"
#include "player/wall_jump_normal.h"

namespace mimicry {

MIMICRY_REGISTER(PlayerMovement, Field("_speed", &PlayerMovement::_speed),
                 Field("_jumpForce", &PlayerMovement::_jumpForce),
                 Field("_recoverFromLimpForce", &PlayerMovement::_recoverFromLimpForce),
                 Field("_doubleJumps", &PlayerMovement::_doubleJumps),
                 Field("_doubleJumpForce", &PlayerMovement::_doubleJumpForce),
                 Field("_wallJumpVerticalForce", &PlayerMovement::_wallJumpVerticalForce),
                 Field("_wallJumpHorizontalForce", &PlayerMovement::_wallJumpHorizontalForce),
                 Field("_transformJumpForceMultiplier", &PlayerMovement::_transformJumpForceMultiplier),
                 Field("_gravityMultiplier", &PlayerMovement::_gravityMultiplier),
                 Field("_rotationBlendFactor", &PlayerMovement::_rotationBlendFactor),
                 Field("_terminalVelocity", &PlayerMovement::_terminalVelocity),
                 Field("_wallJumpCollider", &PlayerMovement::_wallJumpCollider));

MIMICRY_RPC(PlayerMovement, ToggleLimpRPC, RpcDelivery::All, RpcSender::Owner);
MIMICRY_RPC(PlayerMovement, RPCOnJumpVFX, RpcDelivery::All, RpcSender::Owner);

namespace {
constexpr float kTiny = 0.00001f;

glm::vec3 Flat(const glm::vec3& v) {
    glm::vec3 f(v.x, 0.f, v.z);
    const float len = glm::length(f);
    return len < kTiny ? glm::vec3(0.f) : f / len;
}

glm::vec3 SafeNormalize(const glm::vec3& v) {
    const float len = glm::length(v);
    return len < kTiny ? glm::vec3(0.f) : v / len;
}
}  // namespace

void PlayerMovement::OnCreate() { _playerController = GetComponent<PlayerController>(); }

void PlayerMovement::InitComponents() {
    if (_playerController == nullptr) _playerController = GetComponent<PlayerController>();
    if (!_cameraController) _cameraController = GetComponent<PlayerCameraController>();
    if (_wallJumpNormal == nullptr) _wallJumpNormal = GetComponent<WallJumpNormal>();
    if (_characterController == nullptr) _characterController = GetComponent<CharacterController>();
    if (_wallJumpCollider == nullptr) _wallJumpCollider = GetComponentInChildren<WallJumpCollider>(true);
    // No jump request here: at spawn it only played jump effects (and sent their calls from
    // every client that set the character up) while the start step zeroed the jump itself.
    _initComplete = true;
}

void PlayerMovement::OnStart() {
    InitComponents();
    if (_characterController != nullptr) {
        const float r = _characterController->radius();
        const float h = _characterController->height();
        _groundBoxCastHalfExtent = glm::vec3(r * 0.5f, h * 0.5f - 0.1f, r * 0.49f);
    }
    _isLimp = false;
    _verticalVelocity = 0.f;
    _lastCharacterPosition = transform().position();
    _doubleJumpCount = 0;
    _hasGoneLimp = false;
}

void PlayerMovement::OnDestroyed() { OnGrounded.Clear(); }

bool PlayerMovement::IsOwner() const { return IsCharacterOwner(*this); }

NetworkView* PlayerMovement::View() const { return CharacterView(*this); }

PlayerTransformer* PlayerMovement::Transformer() const {
    if (_playerController != nullptr && _playerController->_transformer != nullptr) {
        return _playerController->_transformer;
    }
    return gameObject().GetComponentInChildren<PlayerTransformer>(true);
}

void PlayerMovement::OnUpdate() {
    if (!_initComplete) InitComponents();
    const float dt = world().time().deltaTime;
    GroundProbes();
    if (_isLimp) {
        LimpMovement(dt);
    } else {
        RegularMovement(dt);
    }
    _multiplierTimer += dt;
    if (_multiplierTimer > _multiplierDuration) _speedMultiplier = 1.f;
    if (!_pauseMovement) RootRotation();
}

// ---- ground probes ---------------------------------------------------------------------------

bool PlayerMovement::IsOwnHit(const GameObject* struck) const {
    if (struck == nullptr) return true;
    const Transform& st = struck->transform();
    // The character's own capsule and model, and what it carries (held under the root).
    if (st.IsChildOf(const_cast<Transform&>(transform()).root())) return true;
    if (PlayerTransformer* t = Transformer(); t != nullptr && st.IsChildOf(t->transform())) return true;
    if (_playerController != nullptr) {
        if (GameObject* carried = _playerController->_interactingObject.get()) {
            if (st.IsChildOf(carried->transform())) return true;
        }
    }
    return false;
}

void PlayerMovement::GroundProbes() {
    if (_characterController == nullptr) return;
    World& w = world();
    const LayerMask mask =
        w.GetMask({"StaticEnvironment", "DynamicEnvironment", "Props", "Players", "Buttons", "Cage"});
    const glm::vec3 centre = transform().position() + _characterController->center();
    const glm::vec3 down(0.f, -1.f, 0.f);
    // Our capsule rests its skin width above the ground, so the probes reach that much further.
    const float skin = _characterController->skinWidth();

    // One cast serves both probes: its hits come nearest first, so the first that is not our own
    // answers both. Only a hit within a hair of the shorter probe's reach asks that probe itself,
    // as a cast's hit distance is only as exact as its length allows.
    const float fallReach = 0.15f + skin;
    constexpr float kHair = 0.005f;
    GameObject* ground = nullptr;
    float groundDistance = 0.f;
    for (const RaycastHit& hit : Physics::BoxCastAll(w, centre, _groundBoxCastHalfExtent, down, 0.25f + skin, mask)) {
        if (!IsOwnHit(hit.object)) {
            ground = hit.object;
            groundDistance = hit.distance;
            break;
        }
    }
    // Standing on something that moves (a lift, a sliding platform): go along with it.
    if (ground != nullptr && _carrier.get() == ground) {
        const glm::vec3 moved = ground->transform().position() - _carrierAt;
        if (glm::length(moved) > 1e-5f && glm::length(moved) < 1.f) _characterController->Move(moved);
    }
    _carrier = ground;
    if (ground != nullptr) _carrierAt = ground->transform().position();
    const bool grounded = ground != nullptr;
    if (grounded && !_grounded) {
        _doubleJumpCount = 0;
        _hasGoneLimp = false;
        _grounded = true;
        OnGrounded.Invoke(_playerController, ground);
    }
    _grounded = grounded;

    if (!grounded || groundDistance > fallReach + kHair) {
        _falling = true;
    } else if (groundDistance <= fallReach - kHair) {
        _falling = false;
    } else {
        _falling = true;
        for (const RaycastHit& hit : Physics::BoxCastAll(w, centre, _groundBoxCastHalfExtent, down, fallReach, mask)) {
            if (!IsOwnHit(hit.object)) {
                _falling = false;
                break;
            }
        }
    }
}

// ---- walking ---------------------------------------------------------------------------------

void PlayerMovement::FlatCameraAxes(glm::vec3& forward, glm::vec3& right) const {
    forward = glm::vec3(0.f);
    right = glm::vec3(0.f);
    GameObject* camera = _cameraController ? _cameraController->_cameraObject.get() : nullptr;
    if (camera == nullptr) camera = world().FindWithTag("MainCamera");
    if (camera == nullptr) return;
    forward = Flat(camera->transform().forward());
    right = Flat(camera->transform().right());
}

void PlayerMovement::RegularMovement(float dt) {
    const bool ready = _playerController == nullptr || _playerController->IsInitComplete();
    if (!ready) return;
    if (!_cameraController || _characterController == nullptr) {
        // A remote copy: its transform sync moves it. Only the model's turn toward the walking
        // direction and the moving flag are worked out here, from what the sync did.
        const glm::vec3 p = transform().position();
        const glm::vec3 d = p - _lastCharacterPosition;
        _isMoving = d.x * d.x + d.z * d.z > 0.0001f;
        if (_isMoving) {
            if (PlayerTransformer* t = Transformer()) {
                const glm::vec3 f = glm::mix(t->transform().forward(), glm::vec3(d.x, 0.f, d.z),
                                             std::clamp(_rotationBlendFactor, 0.f, 1.f));
                if (glm::length(Flat(f)) > 0.f) t->transform().LookAt(t->transform().position() + Flat(f));
            }
        }
        _lastCharacterPosition = p;
        return;
    }
    if (_pauseMovement) _moveInput = glm::vec4(0.f);
    _moveVector = glm::vec3(0.f);

    glm::vec3 forward, right;
    FlatCameraAxes(forward, right);
    float s = _speed * _speedMultiplier;
    if (IsOwner()) {
        _moveVector = forward * s * (_moveInput.x - _moveInput.y) + right * s * (_moveInput.w - _moveInput.z);
    }
    const glm::vec3 v = _moveVector + _horizontalVelocity;
    const float push = glm::length(_horizontalVelocity);
    if (push >= s) s = push;
    const glm::vec3 dir = SafeNormalize(v);

    if (!_falling && _verticalVelocity <= 0.f) {
        _verticalVelocity = 0.f;
    } else {
        _verticalVelocity += Physics::gravity(world()).y * _gravityMultiplier * dt;
        _verticalVelocity = std::max(_verticalVelocity, _terminalVelocity);
    }

    // Normalised direction times s: diagonal input walks no faster than straight.
    _characterController->Move(glm::vec3(s * dir.x, _verticalVelocity, s * dir.z) * dt);

    const glm::vec3 p = transform().position();
    const glm::vec3 d = p - _lastCharacterPosition;
    // Cleared again when standing still, so the stun only freezes players that really move.
    _isMoving = d.x * d.x + d.z * d.z > 0.0001f;
    if (_isMoving) {
        if (PlayerTransformer* t = Transformer()) {
            const glm::vec3 f = glm::mix(t->transform().forward(), glm::vec3(d.x, 0.f, d.z),
                                         std::clamp(_rotationBlendFactor, 0.f, 1.f));
            const glm::vec3 flat = Flat(f);
            if (glm::length(flat) > 0.f) t->transform().LookAt(t->transform().position() + flat);
        }
    }
    _lastCharacterPosition = p;
}

void PlayerMovement::RootRotation() {
    if (_isLimp || !_cameraController) return;
    if (_playerController != nullptr && !_playerController->IsInitComplete()) return;
    glm::vec3 offset = transform().position() - _cameraController->_idealCameraPosition;
    offset.y = 0.f;
    if (glm::length(offset) < kTiny) return;
    // The model keeps its own world facing; only the root turns with the camera.
    PlayerTransformer* t = Transformer();
    glm::quat modelRotation = t != nullptr ? t->transform().rotation() : glm::quat();
    transform().LookAt(transform().position() + glm::normalize(offset));
    if (t != nullptr && !_isLimp) t->transform().SetRotation(modelRotation);
}

// ---- jumps -----------------------------------------------------------------------------------

void PlayerMovement::OnPlayerMove(int direction, float val) {
    if (direction < 0 || direction > 3) {
        Logger::LogError("OnPlayerMove: direction " + std::to_string(direction) + " is not 0..3");
        return;
    }
    _moveInput[direction] = val;
}

void PlayerMovement::OnPlayerJump() {
    if (_pauseMovement) return;
    if (_isLimp) {
        RecoverFromLimp();
        OnLimp.Invoke(false);
        return;
    }
    if (_grounded) {
        _verticalVelocity = _jumpForce;
    } else if (_wallJumpCollider != nullptr && _wallJumpCollider->_canJump) {
        // Wall jumps use no air jump and have no limit of their own.
        const glm::vec3 normal = _wallJumpNormal != nullptr ? _wallJumpNormal->_lastNormal : glm::vec3(0.f);
        ApplyHorizontalForce(normal, _wallJumpHorizontalForce);
        _verticalVelocity = _wallJumpVerticalForce;
        SendCharacterRpc(*this, "RPCOnJumpVFX");
        PlayJumpSFX();
        if (PlayerTransformer* t = Transformer()) t->DoubleJumpAnimation();
        return;
    } else if (_doubleJumpCount < _doubleJumps) {
        ++_doubleJumpCount;
        _verticalVelocity = _doubleJumpForce;
        if (PlayerTransformer* t = Transformer()) t->DoubleJumpAnimation();
    } else {
        return;
    }
    SendCharacterRpc(*this, "RPCOnJumpVFX");
    PlayJumpSFX();
}

void PlayerMovement::PlayJumpSFX() {
    PlayerAudio* audio = _playerController != nullptr ? _playerController->_playerAudio : nullptr;
    if (audio == nullptr) audio = gameObject().GetComponentInChildren<PlayerAudio>(true);
    if (audio == nullptr) return;
    PlayerTransformer* t = Transformer();
    audio->PlayRandomJumpSound(t != nullptr ? t->_currentPropSize : Prop::MEDIUM);
}

void PlayerMovement::RPCOnJumpVFX() {
    if (_playerController == nullptr || !_playerController->IsInitComplete()) return;
    PlayerEffects* effects = _playerController->_playerEffects;
    if (effects == nullptr) effects = gameObject().GetComponentInChildren<PlayerEffects>(true);
    if (effects != nullptr) effects->PlayJumpFX();
}

void PlayerMovement::TransformJump() { _verticalVelocity = _jumpForce * _transformJumpForceMultiplier; }

void PlayerMovement::TutorialForceJump() { _verticalVelocity = _jumpForce; }

void PlayerMovement::PauseMovement(bool pause) {
    Logger::LogVerbose("Toggling PauseMovement " + std::string(pause ? "True" : "False"));
    _pauseMovement = pause;
    _moveInput = glm::vec4(0.f);
}

// ---- pushes and boosts -----------------------------------------------------------------------

void PlayerMovement::Push(const glm::vec3& dir, float force) {
    _verticalVelocity = dir.y * force;
    ApplyHorizontalForce(glm::vec3(dir.x, 0.f, dir.z), force);
}

void PlayerMovement::ApplyHorizontalForce(const glm::vec3& direction, float force) {
    StopRoutine(_pushRoutine);
    _pushRoutine = StartRoutine(PushRoutine(direction, force));
}

Routine PlayerMovement::PushRoutine(glm::vec3 direction, float force) {
    glm::vec3 d(direction.x, 0.f, direction.z);
    _horizontalVelocity = d * force;
    d = SafeNormalize(d);
    while (true) {
        co_await EndOfFrame();
        const float dt = world().time().deltaTime;
        // Ground friction of 10 m/s², only on the ground: in the air a push keeps its speed.
        if (_grounded) _horizontalVelocity -= d * 10.f * dt;
        const glm::vec3 along = SafeNormalize(_horizontalVelocity);
        if (glm::dot(_moveVector, along) <= 0.f) {
            // Steering against the push slows it.
            _horizontalVelocity += glm::dot(_moveVector, along) * along * dt;
        }
        if (glm::dot(_horizontalVelocity, d) <= 0.f) break;
    }
    co_await NextFrame();
    _horizontalVelocity = glm::vec3(0.f);
}

void PlayerMovement::SpeedUpFor(float time, float multiplier) {
    if (time > _multiplierDuration - _multiplierTimer) {
        _multiplierTimer = 0.f;
        _multiplierDuration = time;
    }
    if (multiplier > _speedMultiplier) _speedMultiplier = multiplier;
}

// ---- limp ------------------------------------------------------------------------------------

void PlayerMovement::OnPlayerGoLimp() {
    if (_pauseMovement) return;
    if (_isLimp) {
        RecoverFromLimp();
    } else if (!_hasGoneLimp) {
        if (_grounded) {
            GoLimp();
        } else {
            // A hide in the air is spent on a tumble; landing gives it back.
            _hasGoneLimp = true;
            GiveLimpImpulse();
        }
    }
    OnLimp.Invoke(_isLimp);
}

void PlayerMovement::GoLimp() {
    if (_isLimp) return;
    _isLimp = true;
    _isStartled = false;
    if (_cameraController) _cameraController->RestrictCamera();
    if (PlayerTransformer* t = Transformer()) t->GoLimp();
    if (_characterController != nullptr) _characterController->SetEnabled(false);
    if (auto* sync = GetComponent<TransformSync>()) sync->syncChild = true;
    if (IsOwner()) SendCharacterRpc(*this, "ToggleLimpRPC", View() != nullptr ? View()->viewId : 0, true);
}

void PlayerMovement::GiveLimpImpulse() {
    PlayerTransformer* t = Transformer();
    if (t == nullptr || t->_rigidBody == nullptr) return;
    glm::vec3 forward, right;
    FlatCameraAxes(forward, right);
    const glm::vec3 dir =
        SafeNormalize(forward * (_moveInput.x - _moveInput.y) + right * (_moveInput.w - _moveInput.z));
    Random& random = world().random();
    const float r1 = random.Range(0.1f, 1.f);
    const float r2 = random.Range(3.f, 5.f);
    // Around the model: a point near the world origin would spin props far from it wildly.
    const glm::vec3 at = t->transform().position() + random.InsideUnitSphere();
    t->_rigidBody->AddForceAtPosition(glm::vec3(dir.x * r2, r1 * r2, dir.z * r2), at, ForceMode::Impulse);
    glm::vec3 axis = random.InsideUnitSphere();
    axis = glm::length(axis) < kTiny ? glm::vec3(0.f, 1.f, 0.f) : glm::normalize(axis);
    t->_rigidBody->AddTorque(axis * 100.f);
}

void PlayerMovement::LimpMovement(float dt) {
    PlayerTransformer* t = Transformer();
    _isStartled = true;
    if (t == nullptr || !IsOwner()) return;
    Transform& model = t->transform();
    const glm::vec3 p = model.position() + _horizontalVelocity * dt;
    const glm::quat q = model.rotation();
    // The capsule follows the free model; the model keeps its world pose.
    transform().SetPosition(p);
    model.SetPositionAndRotation(p, q);
    // A prop is forced up when its stamina runs out; a limp hunter stays down. Only the owner
    // asks: the stamina meter is this client's own.
    if (_playerController != nullptr && _playerController->_team == GameProperties::PROPS &&
        _playerController->GetPlayerStamina() <= 0.f) {
        RecoverFromLimp();
    }
}

void PlayerMovement::RecoverFromLimp() {
    if (_grounded) _verticalVelocity = _recoverFromLimpForce;
    _isStartled = true;
    _isLimp = false;
    if (_cameraController) _cameraController->UnrestrictCamera();
    PlayerTransformer* t = Transformer();
    if (t != nullptr) {
        const glm::vec3 p = t->transform().position();
        const glm::quat q = t->transform().rotation();
        transform().SetPosition(p);
        t->transform().SetPositionAndRotation(p, q);
        t->RecoverFromLimp();
    }
    _lastCharacterPosition = transform().position();
    OnLimp.Invoke(false);
    if (_characterController != nullptr) _characterController->SetEnabled(true);
    if (auto* sync = GetComponent<TransformSync>()) sync->syncChild = false;
    if (IsOwner()) SendCharacterRpc(*this, "ToggleLimpRPC", View() != nullptr ? View()->viewId : 0, false);
}

void PlayerMovement::ToggleStartlingFromHunter() {
    if (_isLimp) RecoverFromLimp();
}

void PlayerMovement::ToggleLimpRPC(int viewID, bool isLimp) {
    // Each character speaks for itself alone: a call naming another character's view would let
    // one player lay down or stand up someone else's character, so it is ignored.
    PlayerMovement* target = this;
    NetworkView* own = View();
    if (own != nullptr && own->viewId != 0 && own->viewId != viewID) {
        Logger::LogVerbose("PlayerMovement: a limp call for another character is ignored");
        return;
    }
    target->_isLimp = isLimp;
    target->_isStartled = !isLimp;
    // A remote copy's model pose came from the owner's stream while limp; standing up again it
    // goes back under the root as on the owner.
    if (!isLimp && !target->IsOwner()) {
        if (PlayerTransformer* t = target->Transformer()) t->RecoverFromLimp();
    }
}

}  // namespace mimicry
