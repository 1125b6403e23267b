/*
 * Concrete mechanisms, written as hooks that the Mechanism base calls. Rest stores the placed pose
 * before any movement, and Pose then sets the parts from the two states and the elapsed time, so a
 * client can enter a movement at any point. MovementStarted comes before the first Pose of a
 * movement seen under way and MovementEnded after the last one; a movement learnt of too late gets
 * only Pose and MovementEnded. Positions and rotations are local to the parent.
 */
#include "mechanisms/movers.h"

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/physics.h"
#include "platform/tween.h"
#include "player/player_utilities.h"

namespace mimicry {

namespace {

using tween::Progress;

// Switching off stops the particle system but leaves its object active; a null effect is ignored.
void SetEffect(GameObject* effect, bool on) {
    if (effect == nullptr) return;
    effect->SetActive(true);
    if (ParticleSystem* particles = effect->GetComponent<ParticleSystem>()) {
        if (on) {
            particles->Play();
        } else {
            particles->Stop();
        }
    }
}

}  // namespace

// ---- DoorControl

void DoorControl::Rest() {
    _rest = transform().localRotation();
    // Kept apart from the flag because Settle rewrites startWithNegativeAngle on later movements.
    // If Angle read the flag itself, the open pose would change sides.
    _firstSign = startWithNegativeAngle ? -1.f : 1.f;
}

glm::quat DoorControl::Angle(int state) const {
    // The turn stands to the left of _rest, so the door swings about its parent's y axis, however
    // the door itself was placed.
    return state == 0 ? _rest : tween::Turns(glm::vec3(0, 1, 0), _firstSign * rotAngle) * _rest;
}

void DoorControl::Pose(int from, int to, double elapsed) {
    transform().SetLocalRotation(glm::slerp(Angle(from), Angle(to), Progress(elapsed, rotTime)));
}

// A door that first swings the negative way has the flag true while shut and false while open; one
// that first swings the positive way has the reverse.
void DoorControl::Settle(int to) {
    // Opening swings the first way; the flag says which way the next press goes.
    startWithNegativeAngle = (to == 0) == (_firstSign < 0);
    isOpen = to == 1;
}

void DoorControl::MovementStarted(int, int to, double) {
    // Settles first, because the choice of clip below reads isOpen for the state being entered.
    Settle(to);
    if (_sfxSource == nullptr) return;
    const std::string& clip = isOpen ? _openDoorSFX : _closeDoorSFX;
    // With no clip named, the source plays its own sound; a named clip that fails to load leaves
    // the door silent.
    if (clip.empty()) {
        _sfxSource->Play();
    } else if (auto sound = AudioSystem::Of(world()).TryLoadClip(clip)) {
        _sfxSource->PlayOneShot(sound);
    }
}

// ---- MoveControl

int MoveControl::NextState(int state, int code) const {
    // The code is itself the new state. A press for the side it already stands on is still taken:
    // it stays put while the sound and the cooldown run.
    if (code == 2) return 2;
    if (code == 1) return 1;
    return state;
}

void MoveControl::Rest() { _rest = transform().localPosition(); }

// State 0 is the placed position, and once left no press leads back to it. rightPos and leftPos
// are local positions, not offsets from _rest.
glm::vec3 MoveControl::Place(int state) const {
    if (state == 1) return rightPos;
    if (state == 2) return leftPos;
    return _rest;
}

void MoveControl::Pose(int from, int to, double elapsed) {
    transform().SetLocalPosition(tween::Lerp(Place(from), Place(to), Progress(elapsed, timeMove)));
}

void MoveControl::MovementStarted(int, int, double) {
    PlaySound();
    SetEffect(_vfx, true);
}

// ---- MoveDownControl

void MoveDownControl::Rest() {
    _rest = transform().localPosition();
    // Placed low: state 0 is then the low place and a press brings it up.
    if (isItLow) _rest += glm::vec3(0, moveAmount, 0);
}

glm::vec3 MoveDownControl::Place(int state) const {
    // The comparison flips the meaning of the state for an object placed low: state 1 lowers one
    // placed high and raises one placed low.
    const bool low = (state == 1) != isItLow;
    return low ? _rest - glm::vec3(0, moveAmount, 0) : _rest;
}

void MoveDownControl::Pose(int from, int to, double elapsed) {
    transform().SetLocalPosition(tween::Lerp(Place(from), Place(to), Progress(elapsed, timeMove)));
}

void MoveAndToggleGO::Pose(int from, int to, double elapsed) {
    MoveDownControl::Pose(from, to, elapsed);
    // The objects are hidden until cooldown seconds after the start, whatever timeMove is. Pose
    // runs every frame, so SetActive is called only when the state has to change.
    const bool off = elapsed < cooldown;
    for (GameObject* object : toggleGOs) {
        if (object != nullptr && object->activeSelf() == off) object->SetActive(!off);
    }
}

// ---- MoveHarvesterControl

void MoveHarvesterControl::OnCreate() {
    // The base finds the sound source that PlaySound uses, so it has to run as well.
    Mechanism::OnCreate();
    _animator = GetComponent<Animator>();
}

void MoveHarvesterControl::Rest() { _rest = transform().localPosition(); }

void MoveHarvesterControl::Pose(int from, int to, double elapsed) {
    const glm::vec3 a = from == 1 ? _rest + _moveDirection : _rest;
    const glm::vec3 b = to == 1 ? _rest + _moveDirection : _rest;
    // The seed comes from the shared start time, so clients showing the same movement draw the
    // same shake; a start of 123.4 gives 1234.
    const glm::vec3 shake = tween::Shake(glm::vec3(0.1f), elapsed, 0.5, std::uint32_t(movementStart() * 10.0));
    // The ride's clock starts 0.5 s late, so the machine shakes on the spot before it sets off.
    transform().SetLocalPosition(tween::Lerp(a, b, Progress(elapsed - 0.5, _timeMove)) + shake);
}

void MoveHarvesterControl::MovementStarted(int, int to, double elapsed) {
    _hasMovedForward = to == 1;
    PlaySound();
    // The trigger belongs to the opening shake: a client that joins later than that hears the
    // sound but skips the animation.
    if (_animator != nullptr && elapsed < 0.5) _animator->SetTrigger("Move");
}

// ---- ElevatorControl

void ElevatorControl::Rest() {
    // The flag changes with every ride, while the cabin offsets in Pose need the floor the lift
    // was placed on.
    _startDownstairs = _isElevatorDownstairs;
    _cabinRest = transform().localPosition();
    // Where each door stands open: the pair on the cabin's floor is placed open, the other shut
    // (door 1 shuts towards +x, door 2 towards -x).
    GameObject* doors[4] = {_downDoor1, _downDoor2, _topDoor1, _topDoor2};
    for (int i = 0; i < 4; ++i) {
        const glm::vec3 placed = doors[i] != nullptr ? doors[i]->transform().localPosition() : glm::vec3(0.f);
        // With the cabin placed downstairs, doors 0 and 1 count as open and 2 and 3 as shut. With
        // _doorsMoveAmount 2, a shut door 2 placed at x 5 is stored at 3, and a shut door 3 placed
        // at x 5 is stored at 7.
        const bool placedShut = (i < 2) != _startDownstairs;
        const float sign = i % 2 == 0 ? 1.f : -1.f;
        _doorRest[i] = placedShut ? placed - glm::vec3(sign * _doorsMoveAmount, 0, 0) : placed;
    }
}

bool ElevatorControl::downstairs() const { return _isElevatorDownstairs; }

// Takes 0 as open and 1 as shut for each pair, whose doors slide in opposite directions. With
// _doorsMoveAmount 2 and a value of 0.5, one door stands 1 towards +x from its open place and the
// other 1 towards -x.
void ElevatorControl::PlaceDoors(float downShut, float topShut) {
    auto place = [&](GameObject* door, int index, float sign, float shut) {
        if (door == nullptr) return;
        door->transform().SetLocalPosition(_doorRest[index] + glm::vec3(sign * _doorsMoveAmount * shut, 0, 0));
    };
    place(_downDoor1, 0, 1.f, downShut);
    place(_downDoor2, 1, -1.f, downShut);
    place(_topDoor1, 2, 1.f, topShut);
    place(_topDoor2, 3, -1.f, topShut);
}

void ElevatorControl::Pose(int from, int to, double elapsed) {
    const bool startDown = Downstairs(from), endDown = Downstairs(to);
    const double doors = DoorTime();
    const float up = _elevatorMoveAmount;
    // The floor it was placed on has offset 0. A cabin placed downstairs goes to +up for the upper
    // floor; one placed upstairs goes to -up for the lower.
    auto cabinAt = [&](bool down) { return _cabinRest + glm::vec3(0, (down == _startDownstairs) ? 0.f : (down ? -up : up), 0); };
    // Without a change of state the cabin is only put in place: no door moves and no phase sound
    // plays.
    if (from == to) {
        transform().SetLocalPosition(cabinAt(endDown));
        return;
    }
    // Doors stand open on the floor the cabin is at; the others stay shut.
    const float closing = Progress(elapsed, doors);
    // The three phases follow one another. With a door time of 1 and a ride of 4, the doors close
    // from 0 to 1, the cabin rides from 1 to 5 and the doors on arrival open from 5 to 6.
    const float riding = Progress(elapsed - doors, _elevatorTimeMove);
    const float opening = Progress(elapsed - doors - _elevatorTimeMove, doors);
    const float leaveShut = closing;
    // Stays 1 until the ride is over, which keeps the doors of the arrival floor shut while the
    // cabin is away.
    const float arriveShut = 1.f - opening;
    if (_doorsEquipped) {
        if (startDown) {
            PlaceDoors(leaveShut, arriveShut);
        } else {
            PlaceDoors(arriveShut, leaveShut);
        }
    }
    transform().SetLocalPosition(tween::Lerp(cabinAt(startDown), cabinAt(endDown), riding));
    // The door sounds mark the phases as they begin.
    const int phase = elapsed < doors ? 0 : (elapsed < doors + _elevatorTimeMove ? 1 : 2);
    // A negative _lastPhase means the movement was met midway: the current phase is then recorded
    // without a sound, and later changes are heard as usual.
    if (phase != _lastPhase && _lastPhase >= 0) {
        if (phase == 1) {
            PlaySound();
        } else if (phase == 2) {
            PlayDoorSound();
        }
    }
    _lastPhase = phase;
}

void ElevatorControl::PlayDoorSound() {
    if (!_doorsEquipped) return;
    // The base sets state() to the target before it draws the movement, so this picks the doors of
    // the arrival floor. MovementStarted uses `from` instead, for the doors that close.
    GameObject* first = Downstairs(state()) ? _downDoor1 : _topDoor1;
    if (first == nullptr) return;
    if (AudioSource* sound = first->GetComponent<AudioSource>()) sound->Play();
}

void ElevatorControl::MovementStarted(int from, int, double elapsed) {
    // A movement met while the doors still close starts at phase 0 and gets their sound; one met
    // later starts at -1.
    _lastPhase = elapsed < DoorTime() ? 0 : -1;
    if (_lastPhase == 0 && _doorsEquipped) {
        GameObject* first = Downstairs(from) ? _downDoor1 : _topDoor1;
        if (first != nullptr) {
            if (AudioSource* sound = first->GetComponent<AudioSource>()) sound->Play();
        }
    }
    if (!_doorsEquipped) {
        // Without doors there is no closing to wait for, so the ride sound plays at once and phase
        // 1 is recorded as already begun.
        _lastPhase = 1;
        PlaySound();
    }
}

void ElevatorControl::MovementEnded(int to) {
    // The flag follows the ride whatever the doors: a lift without doors is not busy for ever.
    _isElevatorDownstairs = Downstairs(to);
    // The base poses a movement that is long over without calling MovementStarted. After an
    // earlier ride, the -1 left here keeps that pose silent.
    _lastPhase = -1;
}

// ---- MoveObjectsInSequence

void MoveObjectsInSequence::Rest() {
    _rest.clear();
    // Null objects get an entry too, so one index means the same object in objectsList, _rest and
    // newPosList.
    for (GameObject* object : objectsList) _rest.push_back(object != nullptr ? object->transform().localPosition() : glm::vec3(0.f));
}

// The states are ignored because one press is a full round trip. With timeMove 2 and cooldown 3,
// the objects go out from 0 to 2, wait until 5 and are back at 7.
void MoveObjectsInSequence::Pose(int, int, double elapsed) {
    // Out over timeMove, held for the cooldown, back over timeMove.
    const float out = Progress(elapsed, timeMove);
    const float back = Progress(elapsed - timeMove - cooldown, timeMove);
    for (std::size_t i = 0; i < objectsList.size() && i < _rest.size(); ++i) {
        // An object with no entry in newPosList stays where it is.
        if (objectsList[i] == nullptr || i >= newPosList.size()) continue;
        const glm::vec3 there = tween::Lerp(_rest[i], newPosList[i], out);
        // The two blends are nested: while back is 0 the result is `there`, and by the time back
        // rises, out is 1 and `there` is the far position.
        objectsList[i]->transform().SetLocalPosition(tween::Lerp(there, _rest[i], back));
    }
}

void MoveObjectsInSequence::MovementStarted(int, int, double elapsed) {
    // A client that joins during the way back gets no sound.
    if (elapsed < timeMove + cooldown) PlaySound();
}

// ---- MoveObjectColliderTrigger

void MoveObjectColliderTrigger::Rest() {
    if (_objectToMove == nullptr) return;
    _restPos = _objectToMove->transform().localPosition();
    _restRot = _objectToMove->transform().localRotation();
}

// A player's collider entering acts as a press with code 0; trigger colliders and other objects
// are ignored.
void MoveObjectColliderTrigger::OnTriggerEnter(Collider& other) {
    if (other.isTrigger() || PlayerUtilities::GetPlayerController(&other.gameObject()) == nullptr) return;
    // The check spares a message while busy. The master checks again in RPCPress, so if several
    // clients report entries together, the first one taken makes the others drop out.
    if (!isMoving()) OnPress(0);
}

void MoveObjectColliderTrigger::Pose(int, int, double elapsed) {
    if (_objectToMove == nullptr) return;
    Transform& t = _objectToMove->transform();
    const float out = Progress(elapsed, timeMove);
    const float back = Progress(elapsed - timeMove - cooldown, timeMove);
    if (_isRotation) {
        // The turn stands to the right of _restRot, so _rot1 is applied about the object's own
        // axes as placed.
        const glm::quat turned = _restRot * EulerToQuat(_rot1);
        t.SetLocalRotation(glm::slerp(glm::slerp(_restRot, turned, out), _restRot, back));
        // The collider is off while the object is turned away, on again once it is back.
        const bool away = elapsed > 0.0 && elapsed < BusyTime(0, 0);
        for (Collider* collider : _objectToMove->GetComponentsInChildren<Collider>(true)) {
            // Triggers are left alone, and a solid collider is switched only when its state
            // differs. The base's last Pose has an elapsed time of at least BusyTime, so that call
            // turns the colliders on again.
            if (!collider->isTrigger() && collider->enabled() == away) collider->SetEnabled(!away);
        }
    } else {
        t.SetLocalPosition(tween::Lerp(tween::Lerp(_restPos, _pos1, out), _restPos, back));
    }
}

// buttonList is a field of the base, which has no registration of its own, so each type operated
// by buttons lists it through this macro.
#define MECHANISM_FIELDS(Type) Field("buttonList", &Type::buttonList)

MIMICRY_REGISTER(DoorControl, MECHANISM_FIELDS(DoorControl), Field("rotAngle", &DoorControl::rotAngle),
                 Field("rotTime", &DoorControl::rotTime), Field("startWithNegativeAngle", &DoorControl::startWithNegativeAngle),
                 Field("isOpen", &DoorControl::isOpen), Field("_openDoorSFX", &DoorControl::_openDoorSFX),
                 Field("_closeDoorSFX", &DoorControl::_closeDoorSFX));
MIMICRY_REGISTER(MoveControl, MECHANISM_FIELDS(MoveControl), Field("cooldown", &MoveControl::cooldown),
                 Field("timeMove", &MoveControl::timeMove), Field("leftPos", &MoveControl::leftPos),
                 Field("rightPos", &MoveControl::rightPos), Field("_vfx", &MoveControl::_vfx));
MIMICRY_REGISTER(MoveDownControl, MECHANISM_FIELDS(MoveDownControl), Field("moveAmount", &MoveDownControl::moveAmount),
                 Field("cooldown", &MoveDownControl::cooldown), Field("timeMove", &MoveDownControl::timeMove),
                 Field("isItLow", &MoveDownControl::isItLow));
MIMICRY_REGISTER(MoveAndToggleGO, MECHANISM_FIELDS(MoveAndToggleGO), Field("moveAmount", &MoveAndToggleGO::moveAmount),
                 Field("cooldown", &MoveAndToggleGO::cooldown), Field("timeMove", &MoveAndToggleGO::timeMove),
                 Field("isItLow", &MoveAndToggleGO::isItLow), Field("toggleGOs", &MoveAndToggleGO::toggleGOs));
MIMICRY_REGISTER(MoveHarvesterControl, MECHANISM_FIELDS(MoveHarvesterControl),
                 Field("_moveDirection", &MoveHarvesterControl::_moveDirection),
                 Field("_timeMove", &MoveHarvesterControl::_timeMove), Field("_cooldown", &MoveHarvesterControl::_cooldown));
MIMICRY_REGISTER(ElevatorControl, MECHANISM_FIELDS(ElevatorControl),
                 Field("_elevatorMoveAmount", &ElevatorControl::_elevatorMoveAmount),
                 Field("_elevatorTimeMove", &ElevatorControl::_elevatorTimeMove),
                 Field("_doorsMoveAmount", &ElevatorControl::_doorsMoveAmount),
                 Field("_doorsTimeMove", &ElevatorControl::_doorsTimeMove),
                 Field("_isElevatorDownstairs", &ElevatorControl::_isElevatorDownstairs),
                 Field("_topDoor1", &ElevatorControl::_topDoor1), Field("_topDoor2", &ElevatorControl::_topDoor2),
                 Field("_downDoor1", &ElevatorControl::_downDoor1), Field("_downDoor2", &ElevatorControl::_downDoor2),
                 Field("_doorsEquipped", &ElevatorControl::_doorsEquipped));
MIMICRY_REGISTER(MoveObjectsInSequence, MECHANISM_FIELDS(MoveObjectsInSequence),
                 Field("cooldown", &MoveObjectsInSequence::cooldown), Field("timeMove", &MoveObjectsInSequence::timeMove),
                 Field("objectsList", &MoveObjectsInSequence::objectsList),
                 Field("newPosList", &MoveObjectsInSequence::newPosList));
// buttonList is left out here, as this mechanism is set off by its trigger collider.
MIMICRY_REGISTER(MoveObjectColliderTrigger, Field("cooldown", &MoveObjectColliderTrigger::cooldown),
                 Field("timeMove", &MoveObjectColliderTrigger::timeMove),
                 Field("_objectToMove", &MoveObjectColliderTrigger::_objectToMove),
                 Field("_pos1", &MoveObjectColliderTrigger::_pos1), Field("_isRotation", &MoveObjectColliderTrigger::_isRotation),
                 Field("_rot1", &MoveObjectColliderTrigger::_rot1));

}  // namespace mimicry
