/*
 * Turns trigger events into pushes, boosts, teleports and effects. The bounce, speed and gravity
 * pads pass every enter and stay event through LocalCharacterOf and then CharacterEntries, so they
 * act only on the client that owns the character. The two hazards share one path: pause, effect,
 * then a delayed teleport, with the catch time kept on the character so that separate volumes can
 * see it. The tipping platform, the effect toggle and the metal detector have no ownership test
 * and send no RPC, so each client runs them from its own trigger events.
 */
#include "mechanisms/pads.h"

#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "platform/tween.h"
#include "player/player_controller.h"
#include "player/player_movement.h"
#include "player/player_utilities.h"

namespace mimicry {

namespace {

// A character whose colliders have all been out of the volume this long has left it.
constexpr double kLeftAfter = 0.15;

// Looks at the direct children of the holder only; an effect on the holder itself or deeper down
// is left as it is.
void PlayEffects(GameObject* holder, bool on) {
    if (holder == nullptr) return;
    for (Transform* child : holder->transform().children()) {
        if (ParticleSystem* effect = child->gameObject().GetComponent<ParticleSystem>()) {
            if (on) {
                effect->Play();
            } else {
                effect->Stop();
            }
        }
    }
}

// The character whose body entered; a character's own sensing volumes (its startle sphere
// reaches metres out) do not stand on a pad.
PlayerController* CharacterOf(Collider& other) {
    return other.isTrigger() ? nullptr : PlayerUtilities::GetPlayerController(&other.gameObject());
}

}  // namespace

// ---- CharacterEntries

bool CharacterEntries::Enter(const PlayerController* character, double now) {
    auto it = _lastSeen.find(character);
    // With a limit of 0.15 s: first seen at 1.00 is fresh, a second collider at 1.05 is not. If
    // Stay last ran at 3.00, an entry at 3.10 still belongs to the same visit and one at 3.20 is a
    // new one.
    const bool fresh = it == _lastSeen.end() || now - it->second > kLeftAfter;
    // Written after fresh is worked out, since it overwrites the time the test needs. It also
    // gives this character an age of zero, so the clean-up below cannot drop it.
    _lastSeen[character] = now;
    // Forget the ones long gone, so the table never grows with characters that left the room.
    std::erase_if(_lastSeen, [now](const auto& entry) { return now - entry.second > 10.0; });
    return fresh;
}

void CharacterEntries::Stay(const PlayerController* character, double now) {
    // Only refreshes a character that Enter has recorded and never adds one. A pad that turned an
    // entry away before calling Enter therefore still sees that character as new at its next enter
    // event.
    if (auto it = _lastSeen.find(character); it != _lastSeen.end()) it->second = now;
}

// Stricter than CharacterOf: the tag and the PlayerController must both be on the root of the
// collider's hierarchy, and the character's view must belong to this client. A character without a
// view counts as not local.
PlayerController* LocalCharacterOf(Collider& other) {
    if (other.isTrigger()) return nullptr;
    GameObject& root = other.gameObject().transform().root().gameObject();
    if (!root.CompareTag("Player")) return nullptr;
    PlayerController* character = root.GetComponent<PlayerController>();
    if (character == nullptr) return nullptr;
    NetworkView* view = character->view();
    return view != nullptr && view->isMine() ? character : nullptr;
}

// ---- BouncePad

void BouncePad::OnTriggerStay(Collider& other) {
    if (PlayerController* character = LocalCharacterOf(other)) _inside.Stay(character, world().time().time);
}

void BouncePad::OnTriggerEnter(Collider& other) {
    PlayerController* character = LocalCharacterOf(other);
    // Enter records the character as well as answering, so it must run once per event and only
    // after the null test.
    if (character == nullptr || !_inside.Enter(character, world().time().time)) return;
    // The push follows the pad's own up axis, so a tilted pad throws at an angle. It is applied
    // here, on the owner's client; the RPC below carries only sound and smoke.
    if (PlayerMovement* movement = character->GetComponent<PlayerMovement>()) movement->Push(transform().up(), force);
    // Needs both the smoke object and a sound source; with either missing, nothing is sent and the
    // pad only pushes.
    if (_jumpSmokeVFX != nullptr && GetComponent<AudioSource>() != nullptr) {
        if (NetworkView* view = GetComponent<NetworkView>()) {
            view->RPC("RPCPlaySFX");
        } else {
            RPCPlaySFX();
        }
    }
}

void BouncePad::RPCPlaySFX() {
    if (AudioSource* sound = GetComponent<AudioSource>()) sound->Play();
    if (_jumpSmokeVFX != nullptr) {
        if (ParticleSystem* smoke = _jumpSmokeVFX->GetComponent<ParticleSystem>()) smoke->Play();
    }
}

// ---- SpeedBoostPad

void SpeedBoostPad::OnStart() { _sfxSource = GetComponent<AudioSource>(); }

void SpeedBoostPad::OnTriggerStay(Collider& other) {
    if (PlayerController* character = LocalCharacterOf(other)) _inside.Stay(character, world().time().time);
}

void SpeedBoostPad::OnTriggerEnter(Collider& other) {
    // Tested before Enter, so an entry during the cooldown is not recorded. A character that waits
    // on the pad gets no boost when the cooldown ends; that takes a new enter event.
    if (_onCooldown) return;
    PlayerController* character = LocalCharacterOf(other);
    if (character == nullptr || !_inside.Enter(character, world().time().time)) return;
    // The cooldown hangs on the bonus object: without one, RPCStopFX is not called, _onCooldown
    // stays false and every fresh entry gives a boost.
    if (_bonusVFX != nullptr) {
        NetworkView* view = GetComponent<NetworkView>();
        if (view != nullptr) {
            view->RPC("RPCStopFX");
        } else {
            RPCStopFX();
        }
    }
    if (PlayerMovement* movement = character->GetComponent<PlayerMovement>()) movement->SpeedUpFor(_duration, _speedMultiplier);
}

void SpeedBoostPad::RPCStopFX() {
    if (_bonusVFX == nullptr) return;
    _onCooldown = true;
    _bonusVFX->SetActive(false);
    if (_sfxSource != nullptr) _sfxSource->Play();
    // Every client ends the cooldown on its own clock: the pad is ready again everywhere even
    // when the one who used it has left the room.
    StopRoutine(_readyAgain);
    // The pad and the wait are passed as parameters, not captured: a coroutine copies its
    // parameters into its frame, while captures would die with the temporary lambda at the end of
    // this statement. The handle is kept so that a later call can stop this wait and start a full
    // one.
    _readyAgain = StartRoutine([](SpeedBoostPad* self, float wait) -> Routine {
        co_await Wait(wait);
        self->RPCPlayFX();
    }(this, _cooldown));
}

void SpeedBoostPad::RPCPlayFX() {
    if (_bonusVFX == nullptr) return;
    _onCooldown = false;
    _bonusVFX->SetActive(true);
}

// ---- GravityModifier

void GravityModifier::OnTriggerStay(Collider& other) {
    if (PlayerController* character = LocalCharacterOf(other)) _inside.Stay(character, world().time().time);
}

void GravityModifier::OnTriggerEnter(Collider& other) {
    PlayerController* character = LocalCharacterOf(other);
    if (character == nullptr || !_inside.Enter(character, world().time().time)) return;
    PlayerMovement* movement = character->GetComponent<PlayerMovement>();
    // With a multiplier of 0.5, the first crossing sets 0.5 and the next sets 1. The test is on
    // the character's present value, so crossing a second modifier also restores 1 instead of
    // applying that one's own value. The exact comparison works because 1 is assigned as a
    // literal.
    if (movement == nullptr) return;
    // Crossing twice gives normal gravity back.
    movement->ChangeGravity(movement->_gravityMultiplier == 1.f ? _newGravityMultiplier : 1.f);
}

// ---- FallInWater, FallInAcidFog

void FallInWater::OnTriggerEnter(Collider& other) {
    PlayerController* character = CharacterOf(other);
    if (character == nullptr) return;
    // Only the owner moves its character; the others see it through the character's own sync.
    NetworkView* view = character->view();
    if (view == nullptr || !view->isMine()) return;
    // Comes before the caught test, so a limp character is recovered even when this entry goes no
    // further.
    if (PlayerMovement* movement = character->GetComponent<PlayerMovement>(); movement != nullptr && movement->IsLimp()) {
        movement->RecoverFromLimp();
    }
    // Caught already (by this volume through another collider, or by another): not again. A
    // character paused for another reason (chatting, stunned) is caught all the same.
    HazardCatch* caught = character->GetComponent<HazardCatch>();
    // The marker stays on the character and is reused. Its time starts at -1, so a newly added one
    // does not block the first catch.
    if (caught == nullptr) caught = &character->gameObject().AddComponent<HazardCatch>();
    const double now = world().time().time;
    if (now < caught->_caughtUntil) return;
    const float held = _delayBeforeReleasingPlayerFromPrison + _stopPlayerMovementDuration;
    // Ends half a second after the teleport is due, not when the pause ends. With the defaults, a
    // catch at 20 s moves the character at 25, allows a new catch from 25.5 and holds the pause
    // until 29 (2 + 7 seconds).
    caught->_caughtUntil = now + _delayBeforeMovingPlayer + 0.5;
    character->PauseFor(held, true);
    // Virtual, so the acid fog changes the effect and keeps the rest of the catch.
    PlayEffect(*character);
    StartRoutine(Return(Ref<PlayerController>(character)));
}

Routine FallInWater::Return(Ref<PlayerController> character) {
    co_await Wait(_delayBeforeMovingPlayer);
    // The reference is tested after the wait because the character may have gone in the meantime.
    // Without a destination it is held but not moved.
    if (character && _destinationPos != nullptr) character->Teleport(_destinationPos->transform().position());
}

void FallInWater::PlayEffect(PlayerController& character) { character.PlayWaterTeleportVFX(); }
void FallInAcidFog::PlayEffect(PlayerController& character) { character.PlayAcidFogTeleportVFX(); }

// ---- RotatePlatformOnCollision

void RotatePlatformOnCollision::OnTriggerEnter(Collider& other) {
    // Ignoring entries while it runs also protects the rest pose: taken halfway through a tilt, it
    // would become the place the platform returns to.
    if (_isRotating || !other.gameObject().CompareTag("Player")) return;
    _isRotating = true;
    _startedAt = world().time().time;
    _restPos = transform().localPosition();
    _restRot = transform().localRotation();
}

void RotatePlatformOnCollision::OnUpdate() {
    if (!_isRotating) return;
    // Wait, shake, a half-second pause, tip over, hold, come back, a moment's rest.
    const double t = world().time().time - _startedAt;
    // With the defaults the shake starts at 1 s, the tip at 2.5, the return at 5.5 and the end
    // comes at 6.7.
    const double shakeAt = _waitBeforeShakeTimer;
    const double tipAt = shakeAt + _shakeDuration + 0.5;
    const double backAt = tipAt + _timeMove + _waitTimeBeforeComingBackUpTimer;
    const double doneAt = backAt + _timeMove + 0.2;
    const glm::vec3 shake = tween::Shake(glm::vec3(0.1f), t - shakeAt, _shakeDuration, 7u);
    transform().SetLocalPosition(_restPos + shake);
    // The first term tips the platform and the second takes it back, so the value is 0 before the
    // tip, 1 during the hold and 0 after the return. This relies on Progress staying at its end
    // values outside its span.
    const float tipped = tween::Progress(t - tipAt, _timeMove) - tween::Progress(t - backAt, _timeMove);
    const glm::vec3 turns = _rotateAmount * tipped;
    transform().SetLocalRotation(_restRot * tween::Turns({1, 0, 0}, turns.x) * tween::Turns({0, 1, 0}, turns.y) *
                                 tween::Turns({0, 0, 1}, turns.z));
    // Sets the exact rest pose, so no rounding or leftover shake builds up from one run to the
    // next.
    if (t >= doneAt) {
        transform().SetLocalPosition(_restPos);
        transform().SetLocalRotation(_restRot);
        _isRotating = false;
    }
}

// ---- ToggleVFXOnCollision

void ToggleVFXOnCollision::OnStart() {
    _sfxSource = GetComponent<AudioSource>();
    SetEffects(false);
}

void ToggleVFXOnCollision::SetEffects(bool on) { PlayEffects(_toggledGO, on); }

void ToggleVFXOnCollision::OnTriggerEnter(Collider& other) {
    if (_isRunning || !other.gameObject().CompareTag("Player")) return;
    _isRunning = true;
    SetEffects(true);
    if (_sfxSource != nullptr) {
        if (_sfxSource->isPlaying()) {
            _sfxSource->Stop();
        } else {
            _sfxSource->Play();
        }
    }
    StartRoutine([](ToggleVFXOnCollision* self, float wait) -> Routine {
        co_await Wait(wait);
        self->_isRunning = false;
        self->SetEffects(false);
        if (self->_sfxSource != nullptr) self->_sfxSource->Stop();
    }(this, _timer));
}

// ---- MetalDetectorSFX

void MetalDetectorSFX::OnCreate() {
    if (_sfxSource == nullptr) _sfxSource = GetComponent<AudioSource>();
}

void MetalDetectorSFX::OnTriggerEnter(Collider& other) {
    if (_sfxSource == nullptr) return;
    // Carried means that the detector's own root is a character. A fixed detector answers to
    // colliders tagged Player, a carried one to untagged colliders that are part of a character.
    const bool carried = transform().root().gameObject().GetComponent<PlayerController>() != nullptr;
    if (other.gameObject().CompareTag("Player")) {
        if (!carried) _sfxSource->Play();
    } else if (other.gameObject().tag().empty() || other.gameObject().CompareTag("Untagged")) {
        if (carried && other.gameObject().transform().root().gameObject().GetComponent<PlayerController>() != nullptr) _sfxSource->Play();
    }
}

MIMICRY_REGISTER(BouncePad, Field("force", &BouncePad::force), Field("_jumpSmokeVFX", &BouncePad::_jumpSmokeVFX));
MIMICRY_REGISTER(SpeedBoostPad, Field("_duration", &SpeedBoostPad::_duration),
                 Field("_speedMultiplier", &SpeedBoostPad::_speedMultiplier), Field("_cooldown", &SpeedBoostPad::_cooldown),
                 Field("_bonusVFX", &SpeedBoostPad::_bonusVFX));
MIMICRY_REGISTER(GravityModifier, Field("_newGravityMultiplier", &GravityModifier::_newGravityMultiplier));
// Takes the type as a parameter so that the acid fog, which inherits these four fields, registers
// the same list under its own class.
#define HAZARD_FIELDS(Type)                                                                   \
    Field("_stopPlayerMovementDuration", &Type::_stopPlayerMovementDuration),                 \
        Field("_delayBeforeReleasingPlayerFromPrison", &Type::_delayBeforeReleasingPlayerFromPrison), \
        Field("_delayBeforeMovingPlayer", &Type::_delayBeforeMovingPlayer), Field("_destinationPos", &Type::_destinationPos)
MIMICRY_REGISTER(FallInWater, HAZARD_FIELDS(FallInWater));
MIMICRY_REGISTER(FallInAcidFog, HAZARD_FIELDS(FallInAcidFog));
MIMICRY_REGISTER(HazardCatch);
MIMICRY_REGISTER(RotatePlatformOnCollision, Field("_waitBeforeShakeTimer", &RotatePlatformOnCollision::_waitBeforeShakeTimer),
                 Field("_shakeDuration", &RotatePlatformOnCollision::_shakeDuration),
                 Field("_timeMove", &RotatePlatformOnCollision::_timeMove),
                 Field("_rotateAmount", &RotatePlatformOnCollision::_rotateAmount),
                 Field("_waitTimeBeforeComingBackUpTimer", &RotatePlatformOnCollision::_waitTimeBeforeComingBackUpTimer));
MIMICRY_REGISTER(ToggleVFXOnCollision, Field("_toggledGO", &ToggleVFXOnCollision::_toggledGO),
                 Field("_timer", &ToggleVFXOnCollision::_timer));
MIMICRY_REGISTER(MetalDetectorSFX, Field("_sfxSource", &MetalDetectorSFX::_sfxSource));
// The pads do not also call these methods themselves when they have a view, so the sending client
// depends on All to reach it too.
MIMICRY_RPC(BouncePad, RPCPlaySFX, RpcDelivery::All, RpcSender::Member);
MIMICRY_RPC(SpeedBoostPad, RPCStopFX, RpcDelivery::All, RpcSender::Member);
MIMICRY_RPC(SpeedBoostPad, RPCPlayFX, RpcDelivery::All, RpcSender::Member);

}  // namespace mimicry
