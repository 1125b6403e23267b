#include "skills/player_auto_taunt.h"

#include <algorithm>

#include "match/game_controller.h"
#include "platform/multiplayer.h"
#include "player/player_controller.h"

namespace mimicry {

MIMICRY_REGISTER(PlayerAutoTaunt, Field("_resetThreshold", &PlayerAutoTaunt::_resetThreshold));

bool PlayerAutoTaunt::Init() {
    GameController* gc = GameController::InstanceIn(world());
    if (gc == nullptr) return false;
    PlayerController* pc = GetComponent<PlayerController>();
    NetworkView* v = GetComponent<NetworkView>();
    if (pc == nullptr || v == nullptr || !v->isMine()) return false;
    // A decoy taunts once when it comes to life; it does not keep a countdown of its own.
    if (pc->_isDecoy) {
        SetEnabled(false);
        return false;
    }
    _playerController = pc;
    const Properties& room = Multiplayer::Of(world()).roomProperties();
    _enableAutoTaunt = true;
    if (auto it = room.find(GameProperties::DISABLE_AUTO_TAUNT); it != room.end() && it->second.IsBool()) {
        _enableAutoTaunt = !it->second.AsBool();
    }
    if (_enableAutoTaunt) {
        _tauntDelay = kDefaultTauntDelay;
        if (auto it = room.find(GameProperties::AUTO_TAUNT_TIMER); it != room.end() && it->second.IsInt()) {
            _tauntDelay = static_cast<float>(it->second.AsInt());
        }
        // A taunt locks the next one for a while; a shorter delay would only fire into the lock
        // (and a delay of 0 would restart itself without end).
        _tauntDelay = std::max(_tauntDelay, PlayerController::TAUNT_LOCK);
        if (!_subscribed) {
            pc->OnTeamAssignment.Subscribe([this](std::optional<TEAM> t) { OnTeamChanged(t); }, this);
            pc->OnTaunt.Subscribe([this] { OnPlayerTaunt(); }, this);
            gc->OnLocalPlayerWasCaptured.Subscribe([this](const std::string&) { OnPlayerTaunt(); }, this);
            _subscribed = true;
        }
        OnToggle(pc->_team == GameProperties::PROPS);
        // The team may have been given before we were ready: a prop starts counting now.
        if (pc->_team == GameProperties::PROPS && !_counting) RestartCountdown();
    } else {
        OnToggle(false);
    }
    _initialized = true;
    return true;
}

bool PlayerAutoTaunt::Active() const {
    const PlayerController* pc = _playerController.get();
    if (pc == nullptr || !_enableAutoTaunt) return false;
    const NetworkView* v = pc->view();
    return v != nullptr && v->isMine();
}

void PlayerAutoTaunt::OnUpdate() {
    if (!_initialized) {
        Init();
        return;
    }
    if (!_enableAutoTaunt) return;
    PlayerController* pc = _playerController.get();
    if (pc == nullptr) return;
    if (glm::distance(pc->transform().position(), _lastResetPosition) > _resetThreshold) OnPlayerTaunt();
}

void PlayerAutoTaunt::OnPlayerTaunt() {
    if (!Active()) return;
    if (_playerController->_team == GameProperties::HUNTERS) return;
    RestartCountdown();
    _lastResetPosition = _playerController->transform().position();
}

void PlayerAutoTaunt::RestartCountdown() {
    StopRoutine(_countdown);
    _counting = true;
    _countdown = StartRoutine(StartTauntLoop());
}

void PlayerAutoTaunt::OnTeamChanged(std::optional<TEAM> team) {
    if (!Active()) return;
    StopRoutine(_countdown);
    _counting = false;
    if (team == GameProperties::PROPS) {
        OnToggle(true);
        RestartCountdown();
    } else {
        OnToggle(false);
    }
}

void PlayerAutoTaunt::EnableAutoTaunt() {
    _initialized = false;
    if (!Init()) return;
    _enableAutoTaunt = true;
    if (!_subscribed) {
        // The room had it off: subscribe as an enabled start would have.
        _tauntDelay = kDefaultTauntDelay;
        PlayerController* pc = _playerController.get();
        pc->OnTeamAssignment.Subscribe([this](std::optional<TEAM> t) { OnTeamChanged(t); }, this);
        pc->OnTaunt.Subscribe([this] { OnPlayerTaunt(); }, this);
        if (GameController* gc = GameController::InstanceIn(world())) {
            gc->OnLocalPlayerWasCaptured.Subscribe([this](const std::string&) { OnPlayerTaunt(); }, this);
        }
        _subscribed = true;
        OnToggle(pc->_team == GameProperties::PROPS);
    }
    OnPlayerTaunt();
}

Routine PlayerAutoTaunt::StartTauntLoop() {
    for (float r = _tauntDelay; r > 0.f; r -= world().time().deltaTime) {
        co_await EndOfFrame();
        OnCooldownUpdate(std::clamp(r / _tauntDelay, 0.f, 1.f));
    }
    PlayerController* pc = _playerController.get();
    if (pc == nullptr) co_return;
    // Ran out while the last taunt still plays: taunt as soon as it is over.
    while (pc->_taunting) {
        co_await NextFrame();
        pc = _playerController.get();
        if (pc == nullptr) co_return;
    }
    _counting = false;
    // The taunt raises OnTaunt, which starts the next countdown at once.
    pc->OnPlayerTaunt(true);
}

void PlayerAutoTaunt::Unsubscribe() {
    if (!_subscribed) return;
    if (PlayerController* pc = _playerController.get()) {
        pc->OnTeamAssignment.Unsubscribe(this);
        pc->OnTaunt.Unsubscribe(this);
    }
    if (GameController* gc = GameController::InstanceIn(world())) gc->OnLocalPlayerWasCaptured.Unsubscribe(this);
    _subscribed = false;
}

void PlayerAutoTaunt::OnDestroyed() {
    Unsubscribe();
    OnToggle.Clear();
    OnCooldownUpdate.Clear();
}

}  // namespace mimicry
