#include "mechanisms/mechanism.h"

#include <cmath>

#include "match/game_properties.h"
#include "mechanisms/button_press.h"
#include "platform/audio.h"

namespace mimicry {

namespace {
// A flood of requests costs the room at most two replies a second per mechanism.
constexpr double kReplyInterval = 0.5;
constexpr double kNoMovement = -1e9;
}  // namespace

void Mechanism::OnCreate() { _sfxSource = GetComponent<AudioSource>(); }

void Mechanism::OnStart() {
    for (ButtonPress* button : buttonList) {
        if (button == nullptr) continue;
        Ref<Mechanism> self(this);
        _subscriptions.emplace_back(Ref<ButtonPress>(button), button->OnPress.Subscribe([self](int code) {
            if (self) self->OnPress(code);
        }));
    }
    Rest();
    _rested = true;
    Multiplayer& net = Multiplayer::Of(world());
    net.AddCallbackTarget(this);
    if (net.InRoom()) {
        const Properties& room = net.roomProperties();
        if (auto round = room.find(GameProperties::CURRENT_ROUND); round != room.end() && round->second.IsInt()) {
            _sceneRound = round->second.AsInt();
        }
    }
    OnJoinedRoom();
}

void Mechanism::OnJoinedRoom() {
    Multiplayer& net = Multiplayer::Of(world());
    if (!net.InRoom() || net.offlineMode() || net.IsMasterClient()) return;
    if (NetworkView* v = view()) v->RPC("RPCRequestMechanismState", _sceneRound);
}

void Mechanism::OnDestroyed() {
    for (auto& [button, token] : _subscriptions) {
        // A button destroyed with the scene before us has gone with its event.
        if (button) button->OnPress.Unsubscribe(token);
    }
    _subscriptions.clear();
    Multiplayer::Of(world()).RemoveCallbackTarget(this);
}

double Mechanism::Now() const {
    Multiplayer& net = Multiplayer::Of(const_cast<World&>(world()));
    return net.InRoom() ? net.serverTime() : world().time().time;
}

bool Mechanism::isMoving() const { return _startedAt > kNoMovement && Now() < _startedAt + BusyTime(_fromState, _state); }

void Mechanism::OnPress(int code) {
    if (NetworkView* v = view()) {
        v->RPC("RPCPress", code);
    } else {
        RPCPress(code);  // a mechanism outside the network (a test bench): decide here
    }
}

void Mechanism::RPCPress(int code) {
    Multiplayer& net = Multiplayer::Of(world());
    if (net.InRoom() && !net.offlineMode() && !net.IsMasterClient()) return;  // only the master decides
    if (isMoving()) return;
    // Sent as a 32-bit float: the master keeps the same rounded start as everyone else.
    const double start = double(float(Now()));
    const int from = _state;
    const int to = NextState(from, code);
    if (to < 0) return;
    Apply(from, to, start);
    SendState();
    Accepted(from, to);
}

void Mechanism::SendState() {
    _lastReply = Now();
    _replyPending = false;
    if (NetworkView* v = view(); v != nullptr && Multiplayer::Of(world()).InRoom()) {
        v->RPC("RPCMechanismState", _state, float(_startedAt), _sceneRound);
    }
}

void Mechanism::RPCMechanismState(int state, float startTime, int round) {
    if (round != _sceneRound) return;  // a scene of another round
    if (state == _state && std::abs(double(startTime) - _startedAt) < 1e-3) return;  // already shown
    if (double(startTime) < _startedAt) return;  // older than what we show
    Apply(_state, state, double(startTime));
}

void Mechanism::RPCRequestMechanismState(int round) {
    if (!Multiplayer::Of(world()).IsMasterClient() || round != _sceneRound || _startedAt <= kNoMovement) return;
    if (Now() - _lastReply < kReplyInterval) {
        _replyPending = true;
        return;
    }
    SendState();
}

void Mechanism::Apply(int from, int to, double startTime) {
    if (!_rested) {
        Rest();
        _rested = true;
    }
    if (_running) {
        // A newer movement replaces one still under way: finish the old one where it ends.
        Pose(_fromState, _state, 1e9);
        MovementEnded(_state);
        _running = false;
    }
    _fromState = from;
    _state = to;
    _startedAt = startTime;
    const double elapsed = std::max(0.0, Now() - startTime);
    if (elapsed < BusyTime(from, to)) {
        _running = true;
        MovementStarted(from, to, elapsed);
        Pose(from, to, elapsed);
    } else {
        // Long over (a joiner catching up): the end pose and state, no sound.
        Pose(from, to, elapsed);
        MovementEnded(to);
    }
}

void Mechanism::OnUpdate() {
    if (_replyPending && Now() - _lastReply >= kReplyInterval) SendState();
    if (!_running) return;
    const double elapsed = Now() - _startedAt;
    Pose(_fromState, _state, elapsed);
    if (elapsed >= BusyTime(_fromState, _state)) {
        _running = false;
        MovementEnded(_state);
    }
}

void Mechanism::PlaySound() {
    if (_sfxSource != nullptr) _sfxSource->Play();
}

void Mechanism::StopSound() {
    if (_sfxSource != nullptr) _sfxSource->Stop();
}

MIMICRY_RPC(Mechanism, RPCPress, RpcDelivery::Owner, RpcSender::Member);
MIMICRY_RPC(Mechanism, RPCMechanismState, RpcDelivery::All, RpcSender::Master);
MIMICRY_RPC(Mechanism, RPCRequestMechanismState, RpcDelivery::Owner, RpcSender::Member);

}  // namespace mimicry
