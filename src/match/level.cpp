/*
 * Runs the rounds of a match as a state machine that the master client drives and the room shares.
 * The master's timer routine ticks once a second, CheckNextStep picks the next state, and SetState
 * writes it to the room properties. Clients learn the state from OnRoomPropertiesUpdate, which
 * turns it into events, while RPCs carry the clock, goals, pings and round ends. Own writes stay
 * in _pendingStates until the room echoes them, so _state can be ahead of the room. Initialize
 * must run in a room before a round, and the end sequences lead to the next round or map.
 */
#include "match/level.h"

#include <algorithm>

#include "match/fade_panel.h"
#include "match/game_controller.h"
#include "match/game_utilities.h"
#include "match/level_goal.h"
#include "match/podium.h"
#include "match/scene_loader.h"
#include "platform/animation.h"
#include "player/player_camera_controller.h"
#include "player/player_controller.h"
#include "player/player_score.h"
#include "progression/customization.h"
#include "progression/economy.h"

namespace mimicry {
namespace {

// Seconds EndGameSequence waits before it announces the end of the game, and again after the
// fade-out starts.
constexpr float kMenuTransitionTime = 0.35f;
constexpr const char* kTutorialSceneName = "TutorialScene";

// A value of the wrong type counts as absent, so callers need only one fallback for both cases.
std::optional<int> RoomInt(const Properties& props, const char* key) {
    auto it = props.find(key);
    if (it == props.end() || !it->second.IsInt()) return std::nullopt;
    return it->second.AsInt();
}

}  // namespace

Level* Level::Find(World& world) {
    GameObject* root = world.FindWithTag("Level");
    return root != nullptr ? root->GetComponent<Level>() : nullptr;
}

NetworkView* Level::view() const { return GetComponent<NetworkView>(); }

// Without a NetworkView nothing is sent. The RPCs sent this way are registered for delivery to
// all, so the master acts on its own message through the same handler as everyone else.
void Level::SendToAll(const char* rpc) {
    if (NetworkView* v = view()) v->RPC(rpc);
}

// ---- engine calls

void Level::OnCreate() {
    // The state is unknown, not WAITINGFORPLAYERS, until the room supplies one or the master sets
    // it. Initialize relies on the difference to decide whether to write a first state.
    _state.reset();
    _activeGoalIndex = -1;
}

void Level::OnEnabled() {
    // The flag keeps adding and removing the callback target paired, because OnDestroyed calls
    // OnDisabled again after it may already have run.
    if (_registered) return;
    net().AddCallbackTarget(this);
    _registered = true;
}

void Level::OnDisabled() {
    if (!_registered) return;
    net().RemoveCallbackTarget(this);
    _registered = false;
}

void Level::OnDestroyed() {
    OnDisabled();
    StopAllRoutines();
    OnRoundStart.Clear();
    OnGameTick.Clear();
    OnCountdown.Clear();
    OnLevelPing.Clear();
    OnRoundEnd.Clear();
    OnGameEnd.Clear();
    OnGameStateChanged.Clear();
}

void Level::OnUpdate() {
    // Early end: no prop player left while the round runs.
    if (_tutorial || !net().IsMasterClient() || !net().InRoom()) return;
    UpdateState();
    if (_state != INGAME && _state != GOALACTIVE) return;
    GameController* controller = GameController::InstanceIn(world());
    // Before the controller is initialised its prop count says nothing about the round, and a
    // count of 0 would end the round at once.
    if (controller == nullptr || !controller->_initialized) return;
    // This can hold for many frames in a row; EndRound itself lets only the first call for a round
    // through.
    if (controller->_propCount <= 0) EndRound();
}

// ---- queries

bool Level::IsWaitingForPlayers() {
    UpdateState();
    return _state == WAITINGFORPLAYERS;
}

bool Level::IsStarting() {
    UpdateState();
    return _state == STARTING;
}

bool Level::RoundIsPreGame() {
    UpdateState();
    const bool yes = _state == PREGAME;
    if (yes) Logger::LogVerbose("ROUND PREGAME");
    return yes;
}

bool Level::RoundIsOnGoing() {
    UpdateState();
    const bool yes = _state == INGAME || _state == GOALACTIVE;
    if (yes) Logger::LogVerbose("ROUND ON GOING");
    return yes;
}

bool Level::RoundHasEnded() {
    UpdateState();
    return _state == ROUNDEND || _state == GAMEEND;
}

// Gives null when no goal has been chosen, when the index is outside the list, or when the list
// entry itself is empty.
GameObject* Level::GetActiveGoal() const {
    if (_activeGoalIndex < 0 || _activeGoalIndex >= int(_levelGoals.size())) return nullptr;
    LevelGoal* goal = _levelGoals[std::size_t(_activeGoalIndex)];
    return goal != nullptr ? &goal->gameObject() : nullptr;
}

bool Level::ShouldStart() const { return net().InRoom() && net().roomPlayerCount() > 1; }

// Only the first call in a round returns true, so the points are granted once. EndGameSequence
// reads the same mark to know whether a score update may still be on its way.
bool Level::ClaimHiddenPropPoints() {
    if (_hiddenPointsRound == _round) return false;
    _hiddenPointsRound = _round;
    return true;
}

// ---- state

void Level::SetState(GAMESTATE state) {
    Multiplayer& mp = net();
    // Other clients fall through silently, which lets EndRoundSequence call this on every client
    // and still have one writer.
    if (!mp.IsMasterClient() || !mp.InRoom() || mp.state() == ClientState::Leaving) return;
    _state = state;
    // Recorded before the write goes out, so the echo can be told from a state somebody else set.
    _pendingStates.push_back(int(state));
    mp.SetRoomProperties({{GameProperties::GAME_STATE, Value(std::int32_t(state))}});
}

void Level::UpdateState() {
    // Our own writes win until the room echoes them back: the room still holds the old value.
    if (!_pendingStates.empty()) return;
    if (!net().InRoom()) return;
    // If the room has no valid state, the last known one is kept; only OnRoomPropertiesUpdate
    // clears it.
    if (auto v = RoomInt(net().roomProperties(), GameProperties::GAME_STATE)) _state = GAMESTATE(*v);
}

void Level::OnRoomPropertiesUpdate(const Properties& changed) {
    auto it = changed.find(GameProperties::GAME_STATE);
    if (it == changed.end()) return;
    const Value& value = it->second;
    if (value.IsInt()) {
        // Echoes arrive for writes in order, and a later one settles the earlier ones too. With
        // PREGAME and INGAME pending, an echo of PREGAME leaves INGAME pending and _state stays
        // INGAME; an echo of INGAME empties the list.
        auto mine = std::find(_pendingStates.begin(), _pendingStates.end(), value.AsInt());
        if (mine != _pendingStates.end()) {
            _pendingStates.erase(_pendingStates.begin(), mine + 1);
        } else {
            // A state that is not among our pending writes came from elsewhere, so the room's
            // value wins over ours.
            _pendingStates.clear();
        }
    } else {
        _pendingStates.clear();
    }
    if (_pendingStates.empty()) {
        if (value.IsInt()) {
            _state = GAMESTATE(value.AsInt());
        } else {
            // The property was removed or is not an integer, so the state is unknown again.
            _state.reset();
        }
    }
    // The cage stays until the hunters are out, here as at the start of the scene.
    UpdateSpawnCage();
    // Runs on the first state update after the scene loads. Props are swapped only before play
    // begins; a client that joins mid-round leaves the map as it is, yet the step still counts as
    // done.
    if (_firstStateSync) {
        _firstStateSync = false;
        if (!_state || _state == WAITINGFORPLAYERS || _state == PREGAME) StartCustomPropReplacement();
        _propsReplaced = true;
    }
    SyncUIState();
}

void Level::UpdateSpawnCage() {
    // An unknown state counts as not under way, so the cage stays closed until the room says
    // otherwise.
    const bool underWay = _state == INGAME || _state == GOALACTIVE || _state == ROUNDEND || _state == GAMEEND;
    if (_spawnCage != nullptr) _spawnCage->SetActive(!underWay);
}

// Raises the events for the current state, both when a client initialises and when the room state
// changes. StartRound and the round-end RPCs raise some of the same events directly, so listeners
// have to accept a repeat.
void Level::SyncUIState() {
    if (!_state) return;
    OnGameStateChanged();
    switch (*_state) {
        case WAITINGFORPLAYERS: OnWaitingForPlayers(); break;
        case STARTING: OnGameStart(); break;
        case PREGAME: OnPreRoundStart(_round); break;
        case INGAME: OnRoundStart(_round); break;
        case GOALACTIVE:
            OnGoalPhase();
            // With no goal index yet, only the phase is announced; RPCActivateGoal raises this
            // event once the goal is known.
            if (_activeGoalIndex >= 0) OnGoalActivated(GetActiveGoal(), _goalCycleTime);
            break;
        case ROUNDEND: OnRoundEnd(_round, IsLastRound()); break;
        case GAMEEND: OnGameEnd(); break;
    }
}

// ---- start of the scene

void Level::ApplyRoomTimings() {
    const Properties& room = net().roomProperties();
    auto defaults = room.find(GameProperties::USE_MAP_DEFAULTS);
    // Custom timings apply only if the flag is present and is false; a missing or non-boolean flag
    // keeps the map's own values.
    if (defaults == room.end() || !defaults->second.IsBool() || defaults->second.AsBool()) return;
    // In this order, stopping at the first key that is missing.
    const std::pair<const char*, int*> timings[] = {
        {GameProperties::TIME_BEFORE_LEVEL_STARTS, &_timeBeforeLevelStarts},
        {GameProperties::TIME_BEFORE_GOAL_ACTIVATES, &_timeUntilGoalActivation},
        {GameProperties::TIME_TO_ESCAPE, &_timeUntilLevelEnd},
        {GameProperties::GOAL_CYCLE_TIME, &_goalCycleTime},
    };
    for (const auto& [key, field] : timings) {
        // A non-integer value ends the loop as well. If TIME_TO_ESCAPE is unusable, the first two
        // timings are still taken and GOAL_CYCLE_TIME is not read.
        auto v = RoomInt(room, key);
        if (!v) break;
        *field = *v;
    }
}

void Level::Initialize() {
    Multiplayer& mp = net();
    if (!mp.InRoom()) return;
    // The old routines stop first so they cannot tick on the values being replaced. The timings
    // must be read before InitTimer, which copies _timeBeforeLevelStarts, and the round before
    // SyncUIState, which passes it to listeners.
    StopTimerRoutine();
    StopGoalCycle();
    ApplyRoomTimings();
    _activeGoalIndex = -1;
    const Properties& room = mp.roomProperties();
    _totalRounds = RoomInt(room, GameProperties::GAME_ROUNDS).value_or(GameProperties::DEFAULT_ROUNDS);
    if (auto round = RoomInt(room, GameProperties::CURRENT_ROUND)) {
        _round = *round;
    } else {
        // No stored round means a fresh match, so the local score starts over as well.
        _round = 0;
        if (GameController* controller = GameController::InstanceIn(world())) {
            if (PlayerController* local = controller->localPlayer()) local->score().ResetScore();
        }
    }
    UpdateState();
    UpdateSpawnCage();
    SyncUIState();
    InitTimer();

    if (mp.IsMasterClient()) {
        if (ShouldStart()) {
            // StartGame picks hunters only from WAITINGFORPLAYERS and its result is not needed:
            // with two or more players the round starts either way.
            StartGame(true);
            StartRound();
        } else if (_state == PREGAME) {
            // Too few players for a new start, but the room was already in PREGAME, for example
            // after a round ended, so that phase is entered again.
            StartRound();
        } else if (!_state) {
            SetState(WAITINGFORPLAYERS);
        }
        // EndGameSequence sets the round back to 0, so the next map passes here too and everyone's
        // room score starts at zero.
        if (_round == 0) {
            for (const NetPlayer* player : mp.PlayerList()) {
                mp.SetPlayerProperties(player->actorNumber, {{GameProperties::PLAYER_SCORE, Value(std::int32_t{0})}});
            }
        }
    }
    if (_podium != nullptr) _podium->Show(false);
}

// Chooses hunters and, unless skipTimer is set, begins the start countdown. With skipTimer the
// state does not change here, and the caller must start the round itself.
bool Level::StartGame(bool skipTimer) {
    if (!net().IsMasterClient()) return false;
    UpdateState();
    if (_state != WAITINGFORPLAYERS) return false;
    GameController* controller = GameController::InstanceIn(world());
    MoppleUtilities::ChooseHunters(world(), controller != nullptr ? controller->_hunterRatio
                                                                  : GameProperties::DEFAULT_HUNTER_RATIO);
    if (skipTimer) return true;
    // Replaces whatever the clock was counting; when it reaches 0 in STARTING, CheckNextStep moves
    // to PREGAME and reloads the scene.
    _timer = GameProperties::GAME_START_DELAY;
    RestartTimerRoutine();
    SetState(STARTING);
    return true;
}

void Level::StartRound() {
    if (_tutorial) return;
    // Raised directly so that local listeners need not wait for the room's echo.
    OnPreRoundStart(_round);
    SetState(PREGAME);
}

// ---- the clock

void Level::InitTimer() {
    _totalTime = 0;
    _timer = _timeBeforeLevelStarts;
    RestartTimerRoutine();
}

void Level::RestartTimerRoutine() {
    // The old routine has to go first: two running together would take two seconds off the timer
    // each second.
    StopRoutine(_timerRoutine);
    _timerRoutine = StartRoutine(TimerRoutine());
}

void Level::StopTimerRoutine() { StopRoutine(_timerRoutine); }

Routine Level::TimerRoutine() {
    // Clears the mark left by the previous round's end, or the loop would never start.
    _done = false;
    while (!_done) {
        co_await Wait(1.0);
        // The round may have ended during the wait; without this second test one more tick could
        // move the state on.
        if (_done) break;
        _totalTime += 1;
        _timer -= 1;
        if (net().IsMasterClient()) {
            // The returned value becomes the timer, so a step both changes the state and sets how
            // long the new one lasts. Other clients only count down locally between the master's
            // messages.
            _timer = CheckNextStep(_timer);
            // Sent after the step, so clients receive the new phase's length and not the 0 that
            // ended the old one.
            SyncTime();
        }
    }
}

int Level::CheckNextStep(int t) {
    UpdateState();
    if (t <= 0 && _state) {
        switch (*_state) {
            case STARTING:
                // The state is written before the reload so that the reloaded scene finds PREGAME.
                SetState(PREGAME);
                SendToAll("RPCReloadScene");
                // Keeps the timer above 0, so the next tick does not run the PREGAME step while
                // the reload is still going on.
                return 100;
            case PREGAME:
                SetState(INGAME);
                return _timeUntilGoalActivation;
            case INGAME:
                SetState(GOALACTIVE);
                // Only one cycle may run, or two would keep switching each other's goal.
                StopGoalCycle();
                StartGoalCycle();
                return _timeUntilLevelEnd;
            case GOALACTIVE:
                EndRound();
                return 0;
            // The remaining states do not end by time; their timer just runs on below 0.
            default: break;
        }
    }
    // The positive test also guards the modulo against zero. With 10 s before the start and a ping
    // every 15 s, pings come at total times 25 and 40; at 10 the step to INGAME has already
    // returned, so none is sent.
    if ((_state == INGAME || _state == GOALACTIVE) && _timeBetweenEachPing > 0 &&
        (_totalTime - _timeBeforeLevelStarts) % _timeBetweenEachPing == 0) {
        // Every hunter's radar shows the props at a ping, not only the master's: the master's
        // clock decides the moment and tells everyone.
        SendToAll("RPCLevelPing");
    }
    return t;
}

void Level::SyncTime() {
    if (!net().IsMasterClient()) return;
    if (NetworkView* v = view()) {
        v->RPC("RPCSyncTotalTime", std::int32_t(_totalTime));
        v->RPC("RPCSyncTimer", std::int32_t(_timer));
    }
}

// The master raises the event but keeps its own count, which may have moved on by the time its
// message comes back. RPCSyncTimer follows the same rule.
void Level::RPCSyncTotalTime(int total) {
    OnGameTick(total);
    if (!net().IsMasterClient()) _totalTime = total;
}

void Level::RPCLevelPing() { OnLevelPing(); }

void Level::RPCSyncTimer(int left) {
    OnCountdown(left);
    if (!net().IsMasterClient()) _timer = left;
}

void Level::OnMasterClientSwitched(const NetPlayer& newMaster) {
    if (!newMaster.isLocal) return;
    UpdateState();
    // Carry on from the last synchronised timer; the old master's goal cycle is not restarted.
    if (_state != WAITINGFORPLAYERS) RestartTimerRoutine();
}

// ---- goals

void Level::StartGoalCycle() { _goalCycleRoutine = StartRoutine(GoalCycleRoutine()); }

void Level::StopGoalCycle() { StopRoutine(_goalCycleRoutine); }

Routine Level::GoalCycleRoutine() {
    // Only the master chooses goals. The time test also protects the division below.
    if (!net().IsMasterClient() || _levelGoals.empty() || _goalCycleTime <= 0) co_return;
    // The extra cycle covers the remainder: with 60 s to escape and 25 s per goal, 60 / 25 + 1 = 3
    // goals open at 0, 25 and 50 s, and the last would stay until 75 s, past the end of the phase.
    const int cycles = _timeUntilLevelEnd / _goalCycleTime + 1;
    // An index of -1 excludes nothing, so the first draw is free; later draws leave out the open
    // goal. With three goals and goal 1 open, a draw of 0 gives 0 and a draw of 1 is shifted to 2.
    for (int i = 0; i < cycles; ++i) {
        // A single goal has no other to move to: it stays open.
        _activeGoalIndex = _levelGoals.size() > 1 || _activeGoalIndex < 0
                               ? GameUtilities::RandomExceptList(world().random(), int(_levelGoals.size()),
                                                                 {_activeGoalIndex})
                               : _activeGoalIndex;
        if (NetworkView* v = view()) v->RPC("RPCActivateGoal", std::int32_t(_activeGoalIndex));
        co_await Wait(_goalCycleTime);
    }
    // Reached only if the cycle runs its full count without being stopped.
    SendToAll("RPCEnterGoalPhase");
}

void Level::RPCActivateGoal(int goalIndex) {
    // An index that does not fit this client's list leaves the goals as they are.
    if (goalIndex < 0 || goalIndex >= int(_levelGoals.size())) {
        Logger::LogWarning("goal index out of range: " + std::to_string(goalIndex));
        return;
    }
    _activeGoalIndex = goalIndex;
    // Every other goal is closed explicitly, so a client that missed an earlier message still ends
    // up with one open goal.
    for (std::size_t i = 0; i < _levelGoals.size(); ++i) {
        if (LevelGoal* goal = _levelGoals[i]) {
            if (int(i) == goalIndex) {
                goal->Activate();
            } else {
                goal->Deactivate();
            }
        }
    }
    OnGoalActivated(GetActiveGoal(), _goalCycleTime);
}

void Level::RPCDeactivateGoals() {
    // The index is left alone, so a cycle started later still avoids the goal that was last open
    // when there is a choice.
    OnGoalDeactivated();
    for (LevelGoal* goal : _levelGoals) {
        if (goal != nullptr) goal->Deactivate();
    }
}

void Level::RPCEnterGoalPhase() { OnGoalPhase(); }

void Level::OpenGoal() {
    // Sets the state on this client only, without writing it to the room, and starts the escape
    // time from its full length.
    _state = GOALACTIVE;
    _timer = _timeUntilLevelEnd;
    RestartTimerRoutine();
    StopGoalCycle();
    StartGoalCycle();
}

void Level::CloseGoal() {
    StopGoalCycle();
    SendToAll("RPCDeactivateGoals");
}

void Level::ResetLevel() {
    if (GameController* controller = GameController::InstanceIn(world())) controller->Reset();
    Initialize();
    // The scene is kept, so goals opened in the last round are still open and have to be closed
    // here; a reload would rebuild them.
    StopGoalCycle();
    SendToAll("RPCDeactivateGoals");
}

// ---- end of a round

void Level::EndRound() {
    if (!net().IsMasterClient()) return;
    // Once per round: the frames before the state's echo would otherwise end it again.
    if (_endedRound == _round) return;
    _endedRound = _round;
    Logger::Log("EndRound() triggered");
    // Stores the coming round, while _round keeps the finished one until Initialize reads the room
    // again. The end handlers and their events depend on that.
    net().SetRoomProperties({{GameProperties::CURRENT_ROUND, Value(std::int32_t(_round + 1))},
                             {GameProperties::ROUND_HUNTER_CHOSEN, Value(false)}});
    // Rounds count from 0: with three rounds, 0 and 1 end in RoundEnd and round 2 ends the game.
    if (_round < _totalRounds - 1) {
        RoundEnd();
    } else {
        GameFinished();
    }
}

static int HunterRatioOf(World& world) {
    GameController* controller = GameController::InstanceIn(world);
    return controller != nullptr ? controller->_hunterRatio : GameProperties::DEFAULT_HUNTER_RATIO;
}

void Level::RoundEnd() {
    if (!net().IsMasterClient()) return;
    Logger::Log("RoundEnd() triggered on MasterClient");
    // The teams for the next round are chosen before the state changes and before clients are told
    // to begin their end sequence.
    MoppleUtilities::ChooseHunters(world(), HunterRatioOf(world()));
    SetState(ROUNDEND);
    SendToAll("RPCOnRoundEnd");
}

void Level::GameFinished() {
    if (!net().IsMasterClient()) return;
    MoppleUtilities::ChooseHunters(world(), HunterRatioOf(world()));
    SetState(GAMEEND);
    SendToAll("RPCOnGameEnd");
}

void Level::RPCOnRoundEnd() {
    // Ends the timer loop on every client; each then runs its own EndRoundSequence.
    _done = true;
    StopTimerRoutine();
    StartEndRound(false);
    Logger::Log("RPCOnRoundEnd triggered");
    OnRoundEnd(_round, false);
}

void Level::RPCOnGameEnd() {
    OnRoundEnd(_round, IsLastRound());
    _done = true;
    StopTimerRoutine();
    StopRoutine(_endRoutine);
    _endRoutine = StartRoutine(EndGameSequence());
}

// Both end sequences share _endRoutine, so starting one stops the other and they cannot overlap.
void Level::StartEndRound(bool endGame) {
    StopRoutine(_endRoutine);
    _endRoutine = StartRoutine(EndRoundSequence(endGame));
}

void Level::RPCReloadScene() {
    // The local character is removed before the scene it belongs to is loaded again.
    if (GameController* controller = GameController::InstanceIn(world())) controller->DeleteLocalPlayer();
    if (SceneLoader* loader = SceneLoader::InstanceIn(world())) {
        loader->LocalReloadScene();
    } else {
        world().LoadScene(world().sceneIndex());
    }
}

// Runs on every client after a round, and with endGame after the podium. Each clears its own
// properties and objects, while the steps that affect the whole room are left to the master.
Routine Level::EndRoundSequence(bool endGame) {
    Multiplayer& mp = net();
    mp.SetLocalPlayerProperties({{GameProperties::PLAYER_TEAM, Value()}});
    co_await Wait(_nextGameDelay);
    if (endGame) mp.SetLocalPlayerProperties({{GameProperties::PLAYER_SCORE, Value(std::int32_t{0})}});
    OnPreReload();
    // Gives listeners of OnPreReload half a second, for example to cover the screen, before
    // objects disappear.
    co_await Wait(0.5);
    SetState(PREGAME);
    if (const NetPlayer* me = mp.localPlayer()) mp.DestroyPlayerObjects(me->actorNumber);
    Logger::Log("DoEndRound() triggered");
    if (!endGame) {
        // Without a reload each client resets its level in place; otherwise the master's message
        // reloads the scene for all.
        if (!_reloadAfterRound) {
            ResetLevel();
        } else if (mp.IsMasterClient()) {
            SendToAll("RPCReloadScene");
            Logger::Log("RPCReloadScene triggered on Masterclient");
        }
    } else if (mp.IsMasterClient()) {
        // The fallback draws among zero-based map numbers, leaves out the current one and adds
        // FIRST_MAP back. From a scene before the first map the excluded number is negative, which
        // allows every map.
        const int next = SceneLoader::InstanceIn(world()) != nullptr
                             ? SceneLoader::InstanceIn(world())->GetNewRandomLevel()
                             : GameUtilities::RandomExceptList(world().random(), GameProperties::NUMBER_OF_MAPS,
                                                               {world().sceneIndex() - SceneLoader::FIRST_MAP}) +
                                   SceneLoader::FIRST_MAP;
        mp.SetRoomProperties({{GameProperties::CURRENT_MAP_INDEX, Value(std::int32_t(next))}});
    }
}

// ---- end of a game and the podium

void Level::OnPlayerPropertiesUpdate(const NetPlayer& player, const Properties& changed) {
    // A running count, so EndGameSequence can notice a new score by comparing it with the number
    // it saw earlier.
    if (player.isLocal && changed.count(GameProperties::PLAYER_SCORE) != 0) ++_localScoreUpdates;
}

// Runs on every client: settle the scores, pay the reward, show the podium, then hand over to
// EndRoundSequence. Characters and players can vanish during the waits, so pointers are fetched
// again afterwards.
Routine Level::EndGameSequence() {
    Multiplayer& mp = net();
    // A prop still hidden has just added its end-of-round points, and the room has not echoed
    // them yet: the award counts them, so wait for the echo (a round trip, at most 2 s).
    if (_hiddenPointsRound == _round) {
        const int seen = _localScoreUpdates;
        const double until = world().time().time + 2.0;
        co_await WaitUntil([this, seen, until] { return _localScoreUpdates > seen || world().time().time >= until; });
    }
    Economy& economy = world().Get<Economy>();
    GameController* controller = GameController::InstanceIn(world());
    // Read before the reward is paid, because OnMidPodium needs the old amount next to the gain.
    const int beforeXp = economy.GetXP();
    int pos = 0;
    int earnedCoins = 0;
    int score = 0;
    PlayerController* local = controller != nullptr ? controller->localPlayer() : nullptr;
    if (const NetPlayer* me = mp.localPlayer(); me != nullptr && controller != nullptr) {
        // A spectator without a character still has its score from earlier rounds.
        if (local != nullptr) {
            score = local->score().GetScore();
        } else if (auto it = me->customProperties.find(GameProperties::PLAYER_SCORE);
                   it != me->customProperties.end()) {
            score = it->second.AsInt();
        }
        // Other players' last points may still be on their way: the places wait for everyone's
        // own word on its final score (or a few seconds, for a client that went quiet).
        if (NetworkView* v = view()) v->RPC("RPCFinalScore", std::int32_t(score));
        const double until = world().time().time + kFinalScoresTimeout;
        co_await WaitUntil([this, until] {
            if (world().time().time >= until) return true;
            for (const NetPlayer* player : net().PlayerList()) {
                // Inactive players cannot answer and are not waited for. Our own score comes back
                // through the same RPC, so it is in the table as well.
                if (!player->isInactive && _finalScores.count(player->actorNumber) == 0) return false;
            }
            return true;
        });
        me = mp.localPlayer();
        // If the local player is gone, pos stays 0, which means no place.
        if (me != nullptr) pos = FinalPlace(me->actorNumber);
        // The table every client shows at the end is the one the places came from.
        for (const auto& [actor, final] : _finalScores) {
            if (const NetPlayer* player = mp.FindPlayer(actor)) controller->_scores.Set(*player, final);
        }
        controller->OnScoreUpdate(controller->_scores);
        earnedCoins = GameProperties::EndOfGameCoins(controller->_maxPlayers, _totalRounds, score);
        economy.GiveCurrency(earnedCoins);
        if (_podium != nullptr) _podium->StartCoinShower();
        economy.GiveXP(earnedCoins);
    }
    co_await Wait(kMenuTransitionTime);

    OnGameEnd();
    co_await Wait(_timeBeforePodium);

    if (FadePanel* fade = FadePanel::InstanceIn(world())) fade->FadeSceneOut();
    co_await Wait(kMenuTransitionTime);

    // The character may have been destroyed during the waits above.
    local = controller != nullptr ? controller->localPlayer() : nullptr;
    if (local != nullptr) {
        if (PlayerCameraController* camera = local->GetComponent<PlayerCameraController>()) {
            camera->PauseMovement(true);
            // The player's camera controller would otherwise go on steering the camera that is
            // about to be attached to the podium.
            camera->SetEnabled(false);
        }
    }
    if (_podium != nullptr) {
        _podium->Show(true);
        if (GameObject* mainCamera = world().FindWithTag("MainCamera")) {
            Transform& mount = _podium->_cameraMount != nullptr ? _podium->_cameraMount->transform()
                                                                : _podium->transform();
            // Attached without keeping its world position, then zeroed with the identity rotation
            // (w comes first), so the camera sits exactly on the mount.
            mainCamera->transform().SetParent(&mount, false);
            mainCamera->transform().SetLocalPosition(glm::vec3(0.f));
            mainCamera->transform().SetLocalRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
            // The camera's own flight over the podium, where the map gives it one.
            if (Animator* flight = mainCamera->GetComponent<Animator>()) {
                flight->SetEnabled(true);
                flight->SetTrigger("Moving");
            }
        }
        _podium->PlayConfetti();
        if (local != nullptr) {
            const NetPlayer* me = mp.localPlayer();
            // pos is the place shared by tied players and is reported at the end; spot is unique,
            // so no two characters stand on the same ground.
            const int spot = me != nullptr && pos > 0 ? PodiumSpot(me->actorNumber) : pos;
            if (auto place = _podium->StandingPlace(spot)) local->Teleport(*place);
            if (spot >= 1 && spot <= 3) {
                if (NetworkView* v = view()) v->RPC("RPCSetPodiumScore", std::int32_t(spot), std::int32_t(score));
            }
            local->ShowMyLabel();
        }
    }
    // The podium time is split in two: with 20 s, the picture fades back in after 3 s and the
    // podium ends 17 s later.
    co_await Wait(_podiumTime * 0.15);

    if (FadePanel* fade = FadePanel::InstanceIn(world())) fade->FadeSceneIn(0.f);
    OnMidPodium(beforeXp, earnedCoins, earnedCoins);
    co_await Wait(_podiumTime * 0.85);

    OnPodiumEnd(pos, _nextGameDelay);
    // Reset before the next map loads, so its Initialize begins at round 0.
    mp.SetRoomProperties({{GameProperties::CURRENT_ROUND, Value(std::int32_t{0})}});
    // This stops _endRoutine, which is the routine running here, so it has to stay the last
    // statement.
    StartEndRound(true);
}

void Level::RPCSetPodiumScore(int place, int score) {
    // Each client announces its own place: the score must be the sender's own.
    if (const NetPlayer* sender = net().FindPlayer(net().currentRpc().senderActor)) {
        auto it = sender->customProperties.find(GameProperties::PLAYER_SCORE);
        // A player without a stored score counts as 0, so announcing 0 is accepted for it.
        const int own = it != sender->customProperties.end() ? it->second.AsInt() : 0;
        if (own != score) {
            Logger::LogWarning("match: podium score " + std::to_string(score) + " of actor " +
                               std::to_string(sender->actorNumber) + " is not its own (" + std::to_string(own) + ")");
            return;
        }
    }
    if (_podium != nullptr) _podium->SetPlaceScore(place, score);
}

void Level::RPCFinalScore(int score) {
    // The player is taken from the RPC's sender and not from an argument, so a client can report
    // only for itself. A repeated message replaces the earlier score.
    const int sender = net().currentRpc().senderActor;
    if (net().FindPlayer(sender) == nullptr) return;
    _finalScores[sender] = score;
}

std::map<int, int> Level::FinalTable() const {
    std::map<int, int> table;
    if (GameController* controller = GameController::InstanceIn(world())) {
        for (const ScoreEntry& entry : controller->_scores.entries()) table[entry.actorNumber] = entry.score;
    }
    // A player's own announcement overrides the scoreboard, which may lag behind: 40 on the board
    // and 55 announced gives 55. Players who sent nothing keep the board's value.
    for (const auto& [actor, final] : _finalScores) table[actor] = final;
    return table;
}

Level::FinalRank Level::RankOf(int actorNumber) const {
    const std::map<int, int> table = FinalTable();
    const auto it = table.find(actorNumber);
    // A player missing from the table is ranked with a score of 0.
    const int mine = it != table.end() ? it->second : 0;
    FinalRank rank;
    for (const auto& [actor, score] : table) {
        if (actor == actorNumber) continue;
        // Each higher score moves the place back by one, so with scores 50, 50 and 30 the first
        // two share a place and the third is two places behind.
        if (score > mine) ++rank.place;
        if (score == mine && actor < actorNumber) ++rank.tiedBefore;
    }
    return rank;
}

int Level::FinalPlace(int actorNumber) const { return RankOf(actorNumber).place; }

int Level::PodiumSpot(int actorNumber) const {
    // Tied players share their place, but each needs ground of its own: they take the place and
    // the ones after it, which the tie leaves free, in actor order.
    const FinalRank rank = RankOf(actorNumber);
    // With actors 3 and 5 tied on 50 and actor 7 on 30, actor 5 stands one spot after actor 3, and
    // actor 7 one spot after that.
    return rank.place + rank.tiedBefore;
}

// ---- custom prop replacement

void Level::StartCustomPropReplacement() {
    if (world().sceneName() == kTutorialSceneName) return;
    const std::string selected = world().Get<Customization>().GetSelectedPropName();
    if (selected == GameProperties::DEFAULT_PROP || selected.empty()) return;
    std::vector<GameObject*> props = world().FindAllWithTag("Prop");
    if (props.empty()) return;
    for (int i = 0; i < GameProperties::REPLACE_CUSTOM_PROPS; ++i) {
        // Draws are independent, so the same prop can come up twice and fewer props than
        // REPLACE_CUSTOM_PROPS may be replaced.
        GameObject* pick = props[std::size_t(world().random().Range(0, int(props.size())))];
        // Listed before ownership is requested, because OnPropChangedOwnership acts only on listed
        // objects. The swap itself waits for that call.
        _replacedGos.emplace_back(pick);
        if (NetworkView* v = pick->GetComponent<NetworkView>()) v->RequestOwnership();
    }
}

void Level::OnPropChangedOwnership(GameObject& sceneObject) {
    auto it = std::find_if(_replacedGos.begin(), _replacedGos.end(),
                           [&](const Ref<GameObject>& r) { return r.get() == &sceneObject; });
    if (it == _replacedGos.end()) return;
    // Taken off the list before the path is checked, so one request leads to at most one swap even
    // when the default prop makes this return early.
    _replacedGos.erase(it);
    // The stored choice is checked against the catalogue before it names a template.
    const std::string path = world().Get<Customization>().GetSelectedPropPath();
    if (path == "Items/Props/" + std::string(GameProperties::DEFAULT_PROP)) return;
    // Copied first, since the object is destroyed before its replacement is created.
    const glm::vec3 position = sceneObject.transform().position();
    const glm::quat rotation = sceneObject.transform().rotation();
    net().Destroy(sceneObject);
    net().Instantiate(path, position, rotation);
}

MIMICRY_REGISTER(Level, Field("_tutorial", &Level::_tutorial), Field("_reloadAfterRound", &Level::_reloadAfterRound),
                 Field("_spawnCage", &Level::_spawnCage), Field("_levelGoals", &Level::_levelGoals),
                 Field("_podium", &Level::_podium), Field("_timeBeforeLevelStarts", &Level::_timeBeforeLevelStarts),
                 Field("_timeUntilGoalActivation", &Level::_timeUntilGoalActivation),
                 Field("_timeBetweenEachPing", &Level::_timeBetweenEachPing),
                 Field("_goalCycleTime", &Level::_goalCycleTime),
                 Field("_timeUntilLevelEnd", &Level::_timeUntilLevelEnd),
                 Field("_nextGameDelay", &Level::_nextGameDelay),
                 Field("_timeBeforePodium", &Level::_timeBeforePodium), Field("_podiumTime", &Level::_podiumTime),
                 Field("_totalRounds", &Level::_totalRounds));

// These calls steer the match for everyone, so they are registered with the master as sender; the
// last two speak for single players and admit any member.
MIMICRY_RPC(Level, RPCSyncTotalTime, RpcDelivery::All, RpcSender::Master);
MIMICRY_RPC(Level, RPCSyncTimer, RpcDelivery::All, RpcSender::Master);
MIMICRY_RPC(Level, RPCLevelPing, RpcDelivery::All, RpcSender::Master);
MIMICRY_RPC(Level, RPCOnRoundEnd, RpcDelivery::All, RpcSender::Master);
MIMICRY_RPC(Level, RPCOnGameEnd, RpcDelivery::All, RpcSender::Master);
MIMICRY_RPC(Level, RPCReloadScene, RpcDelivery::All, RpcSender::Master);
MIMICRY_RPC(Level, RPCActivateGoal, RpcDelivery::All, RpcSender::Master);
MIMICRY_RPC(Level, RPCDeactivateGoals, RpcDelivery::All, RpcSender::Master);
MIMICRY_RPC(Level, RPCEnterGoalPhase, RpcDelivery::All, RpcSender::Master);
// Every client with a podium place announces its own score.
MIMICRY_RPC(Level, RPCSetPodiumScore, RpcDelivery::All, RpcSender::Member);
// Every client announces its own final score; the sender is the player it speaks for.
MIMICRY_RPC(Level, RPCFinalScore, RpcDelivery::All, RpcSender::Member);

}  // namespace mimicry
