// The pattern every pressable mechanism of a map follows (doors, sliding platforms and walls,
// lifts, the harvester, torches).
//
// A button press on any client goes to the master client ("RPCPress"), which alone decides
// whether the mechanism takes it: not while the last movement and its cooldown still run. An
// accepted press becomes the mechanism's new state and the server time its movement began,
// sent to everyone ("RPCMechanismState"); every client draws the movement as a function of the
// time since that start, so all of them show the same pose at the same moment and none can drop
// a press that another took. A client that joins (or rejoins) late asks the master for the
// current state ("RPCRequestMechanismState") and catches up on the movement where it stands.
//
// States are small integers each mechanism gives a meaning (0 = as placed in the map). Messages
// carry the round their scene was loaded for, so a reply from a scene of the last round never
// moves a mechanism of the next one.
#pragma once

#include <vector>

#include "mechanisms/button_press.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace mimicry {

class AudioSource;

class Mechanism : public Component, public MultiplayerCallbacks {
public:
    std::vector<ButtonPress*> buttonList;  // the buttons that operate it
    AudioSource* _sfxSource = nullptr;     // its own sound, found at creation

    int state() const { return _state; }
    int fromState() const { return _fromState; }
    // The last accepted movement began at this server time (negative: none yet).
    double movementStart() const { return _startedAt; }
    // True while the last accepted movement and its cooldown run (the master drops presses then).
    bool isMoving() const;
    // Server time, the same on every member of the room (the world's clock offline).
    double Now() const;

    // A button of ours was pressed on this client (the code is the button's leftOrRight).
    void OnPress(int code);
    // On the master: takes the press unless the mechanism is busy.
    void RPCPress(int code);
    // From the master to everyone: the mechanism moved to `state` at server time `startTime`.
    void RPCMechanismState(int state, float startTime, int round);
    // A late joiner asks the master for the current state of this mechanism.
    void RPCRequestMechanismState(int round);

    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroyed() override;
    void OnJoinedRoom() override;

protected:
    // The state an accepted press with `code` leads to from `state` (may be the same: the
    // mechanism still runs its sound and cooldown; negative: the press is refused).
    virtual int NextState(int state, int code) const = 0;
    // On the master, once it has taken a press and sent the new state.
    virtual void Accepted(int /*from*/, int /*to*/) {}
    // How long a movement from `from` to `to` keeps the mechanism busy.
    virtual double BusyTime(int from, int to) const = 0;
    // Places the moving parts `elapsed` seconds into the movement from `from` to `to` (elapsed
    // may be past its end: then the end pose). Called every frame while it runs, once after.
    virtual void Pose(int from, int to, double elapsed) = 0;
    // Sounds and one-off effects of a movement seen from its start (a joiner who arrives in the
    // middle of one gets `elapsed` > 0; one long over is only posed).
    virtual void MovementStarted(int /*from*/, int /*to*/, double /*elapsed*/) {}
    // The movement is over (also for one a joiner only catches the end of).
    virtual void MovementEnded(int /*to*/) {}
    // Called once at the first frame, before any movement: remember where the parts rest.
    virtual void Rest() {}
    // The round the scene was loaded for ("CurrentRound" at the first frame).
    int sceneRound() const { return _sceneRound; }
    void PlaySound();
    void StopSound();

private:
    void Apply(int from, int to, double startTime);
    void SendState();
    NetworkView* view() const { return GetComponent<NetworkView>(); }

    int _state = 0;
    int _fromState = 0;
    double _startedAt = -1e9;
    bool _running = false;
    bool _rested = false;
    int _sceneRound = 0;
    double _lastReply = -1e9;
    bool _replyPending = false;
    std::vector<std::pair<Ref<ButtonPress>, EventToken>> _subscriptions;
};

}  // namespace mimicry
