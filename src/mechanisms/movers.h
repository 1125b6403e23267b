// The pressable mechanisms of the maps. Each follows the pattern of Mechanism: the master takes a
// press, everyone draws the movement from the time it began. Positions are local (in the
// parent's coordinates); relative rotations are in turns.
#pragma once

#include <string>
#include <vector>

#include "mechanisms/mechanism.h"

namespace mimicry {

class Animator;
class Collider;
class ParticleSystem;

// A hinged door: each accepted press swings it by rotAngle turns about its vertical axis, the
// first one the way startWithNegativeAngle says, the next one back. States: 0 shut, 1 open.
class DoorControl : public Mechanism {
    MIMICRY_COMPONENT(DoorControl)
public:
    float rotAngle = 0.3f;  // turns
    float rotTime = 2.f;
    bool startWithNegativeAngle = true;
    bool isOpen = false;
    std::string _openDoorSFX;   // clip paths, played on the door's sound source
    std::string _closeDoorSFX;

protected:
    int NextState(int state, int) const override { return 1 - state; }
    double BusyTime(int, int) const override { return rotTime; }
    void Pose(int from, int to, double elapsed) override;
    void MovementStarted(int from, int to, double elapsed) override;
    void MovementEnded(int to) override { Settle(to); }
    void Rest() override;

private:
    void Settle(int to);
    glm::quat Angle(int state) const;
    glm::quat _rest{1, 0, 0, 0};
    float _firstSign = -1.f;
};

// A platform or wall that slides to its left or right place by the button's code (2 left,
// 1 right). It starts at neither; a press for the side it is on still runs its sound, effect and
// cooldown. States: 0 where placed, 1 right, 2 left.
class MoveControl : public Mechanism {
    MIMICRY_COMPONENT(MoveControl)
public:
    float cooldown = 2.f;
    float timeMove = 2.f;
    glm::vec3 leftPos{0.f};
    glm::vec3 rightPos{0.f};
    GameObject* _vfx = nullptr;

protected:
    int NextState(int state, int code) const override;
    double BusyTime(int, int) const override { return timeMove + cooldown; }
    void Pose(int from, int to, double elapsed) override;
    void MovementStarted(int from, int to, double elapsed) override;
    void MovementEnded(int) override { StopSound(); }
    void Rest() override;

private:
    glm::vec3 Place(int state) const;
    glm::vec3 _rest{0.f};
};

// Goes down by moveAmount and, at the next press, back up (a loading dock, a drawbridge). With
// toggleGOs, it also switches those objects off at the press and on again after the cooldown.
// States: 0 up, 1 down (isItLow starts it down).
class MoveDownControl : public Mechanism {
    MIMICRY_COMPONENT(MoveDownControl)
public:
    float moveAmount = 5.f;
    float cooldown = 2.f;
    float timeMove = 2.f;
    bool isItLow = false;

protected:
    int NextState(int state, int) const override { return 1 - state; }
    double BusyTime(int, int) const override { return timeMove + cooldown; }
    void Pose(int from, int to, double elapsed) override;
    void MovementStarted(int, int, double) override { PlaySound(); }
    void MovementEnded(int) override { StopSound(); }
    void Rest() override;

    glm::vec3 Place(int state) const;
    glm::vec3 _rest{0.f};
};

class MoveAndToggleGO : public MoveDownControl {
    MIMICRY_COMPONENT(MoveAndToggleGO)
public:
    std::vector<GameObject*> toggleGOs;

protected:
    void Pose(int from, int to, double elapsed) override;
};

// The harvester: shakes, starts its animation and half a second later drives forward by
// _moveDirection; the next press drives it back. States: 0 back, 1 forward.
class MoveHarvesterControl : public Mechanism {
    MIMICRY_COMPONENT(MoveHarvesterControl)
public:
    glm::vec3 _moveDirection{0.f};
    float _timeMove = 2.f;
    float _cooldown = 2.f;
    bool _hasMovedForward = false;
    Animator* _animator = nullptr;  // found at creation

    void OnCreate() override;

protected:
    int NextState(int state, int) const override { return 1 - state; }
    // The drive starts half a second after the press; the cooldown counts from the press.
    double BusyTime(int, int) const override { return std::max(double(_timeMove) + 0.5, double(_timeMove + _cooldown)); }
    void Pose(int from, int to, double elapsed) override;
    void MovementStarted(int from, int to, double elapsed) override;
    void MovementEnded(int) override { StopSound(); }
    void Rest() override;

private:
    glm::vec3 _rest{0.f};
};

// A lift with a door pair on each floor: shut the doors of the floor the cabin is on, ride, open
// the doors of the arrival floor. Without doors it only rides. States: 0 at the floor it was
// placed on, 1 at the other.
class ElevatorControl : public Mechanism {
    MIMICRY_COMPONENT(ElevatorControl)
public:
    float _elevatorMoveAmount = 0.f;
    float _elevatorTimeMove = 2.f;
    float _doorsMoveAmount = 3.f;
    float _doorsTimeMove = 1.f;
    bool _isElevatorDownstairs = true;
    GameObject* _topDoor1 = nullptr;
    GameObject* _topDoor2 = nullptr;
    GameObject* _downDoor1 = nullptr;
    GameObject* _downDoor2 = nullptr;
    bool _doorsEquipped = true;

    bool downstairs() const;

protected:
    int NextState(int state, int) const override { return 1 - state; }
    double BusyTime(int, int) const override { return DoorTime() * 2 + _elevatorTimeMove; }
    void Pose(int from, int to, double elapsed) override;
    void MovementStarted(int from, int to, double elapsed) override;
    void MovementEnded(int to) override;
    void Rest() override;

private:
    double DoorTime() const { return _doorsEquipped ? _doorsTimeMove : 0.0; }
    bool Downstairs(int state) const { return state == 0 ? _startDownstairs : !_startDownstairs; }
    void PlaceDoors(float downShut, float topShut);
    void PlayDoorSound();
    bool _startDownstairs = true;
    glm::vec3 _cabinRest{0.f};
    glm::vec3 _doorRest[4]{};  // open places: down 1, down 2, top 1, top 2
    int _lastPhase = -1;
};

// Several objects move at once to their places and come back after the cooldown (a bridge of
// stepping stones). States count the runs.
class MoveObjectsInSequence : public Mechanism {
    MIMICRY_COMPONENT(MoveObjectsInSequence)
public:
    float cooldown = 2.f;
    float timeMove = 2.f;
    std::vector<GameObject*> objectsList;
    std::vector<glm::vec3> newPosList;

protected:
    int NextState(int state, int) const override { return state + 1; }
    double BusyTime(int, int) const override { return timeMove + cooldown + timeMove; }
    void Pose(int from, int to, double elapsed) override;
    void MovementStarted(int, int, double elapsed) override;
    void MovementEnded(int) override { StopSound(); }
    void Rest() override;

private:
    std::vector<glm::vec3> _rest;
};

// No button: a character entering its trigger sets an object moving (a trap door, a swinging
// plank), which comes back after the cooldown. Any client that sees the entry asks the master;
// repeats while it runs are dropped there. States count the runs.
class MoveObjectColliderTrigger : public Mechanism {
    MIMICRY_COMPONENT(MoveObjectColliderTrigger)
public:
    float cooldown = 2.f;
    float timeMove = 2.f;
    GameObject* _objectToMove = nullptr;
    glm::vec3 _pos1{0.f};
    bool _isRotation = false;
    glm::vec3 _rot1{0.f};  // degrees

    void OnTriggerEnter(Collider& other) override;

protected:
    int NextState(int state, int) const override { return state + 1; }
    double BusyTime(int, int) const override { return timeMove + cooldown + timeMove; }
    void Pose(int from, int to, double elapsed) override;
    void MovementStarted(int, int, double) override { PlaySound(); }
    void MovementEnded(int) override { StopSound(); }
    void Rest() override;

private:
    glm::vec3 _restPos{0.f};
    glm::quat _restRot{1, 0, 0, 0};
};

}  // namespace mimicry
