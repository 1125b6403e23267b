// The round state machine of one map: the round state, the per-second clock, the goal cycle,
// the end of a round and of a game, and the reload between rounds.
//
// Only the master client decides: it alone writes "GameState", counts the authoritative clock,
// opens goals and ends rounds. Every client keeps a copy of the state (from the room), of the
// timer (overwritten every second by the master) and of the goals (from the master's calls).
// A round is one load of the map scene, so everything here starts fresh each round and reads
// the round index and state back from the room.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "match/game_properties.h"
#include "match/game_state.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace mimicry {

class LevelGoal;
class Podium;
class GameController;

class Level : public Component, public MultiplayerCallbacks {
    MIMICRY_COMPONENT(Level)
public:
    using GAMESTATE = ::mimicry::GAMESTATE;

    // The map's level: the Level on the object tagged "Level" (nullptr outside a map).
    static Level* Find(World& world);

    // ---- settings (per map, from the scene file)
    bool _tutorial = false;
    bool _reloadAfterRound = true;
    GameObject* _spawnCage = nullptr;
    std::vector<LevelGoal*> _levelGoals;
    Podium* _podium = nullptr;
    int _timeBeforeLevelStarts = 10;
    int _timeUntilGoalActivation = 60;
    int _timeBetweenEachPing = 60;
    int _goalCycleTime = 20;
    int _timeUntilLevelEnd = 60;
    int _nextGameDelay = 10;
    int _timeBeforePodium = 5;
    int _podiumTime = 20;
    int _totalRounds = 3;

    // ---- run-time state
    std::optional<GAMESTATE> _state;
    int _round = 0;
    bool _done = false;
    int _totalTime = 0;
    int _timer = 0;
    int _activeGoalIndex = -1;
    bool _propsReplaced = false;
    std::vector<Ref<GameObject>> _replacedGos;

    // ---- events
    Event<> OnWaitingForPlayers;
    Event<> OnGameStart;
    Event<int> OnPreRoundStart;  // round
    Event<int> OnRoundStart;     // round
    Event<int> OnGameTick;       // total seconds
    Event<int> OnCountdown;      // seconds left
    Event<> OnGoalPhase;
    Event<GameObject*, int> OnGoalActivated;  // goal object, cycle seconds
    Event<> OnGoalDeactivated;
    Event<> OnLevelPing;                      // on every client, when the master's clock pings
    // Raised twice at the end of a round that is not the last (state change and "RPCOnRoundEnd");
    // points for a prop still hidden go through ClaimHiddenPropPoints so they count once.
    Event<int, bool> OnRoundEnd;  // round, is last round
    Event<> OnGameEnd;
    Event<int, int, int> OnMidPodium;  // experience before, coins earned, experience earned
    Event<int, int> OnPodiumEnd;       // podium place, seconds until the next game
    Event<> OnPreReload;
    Event<> OnGameStateChanged;

    // ---- queries (each refreshes the state from the room first, except IsLastRound)
    bool IsWaitingForPlayers();
    bool IsStarting();
    bool RoundIsPreGame();
    bool RoundIsOnGoing();
    bool RoundHasEnded();
    bool IsLastRound() const { return _round >= _totalRounds - 1; }
    GameObject* GetActiveGoal() const;
    bool ShouldStart() const;
    std::optional<GAMESTATE> state() const { return _state; }

    // The end-of-round points of the local prop are given once per round, however many times
    // OnRoundEnd is delivered: the first call for a round returns true, later ones false.
    // The player controller asks before it scores a prop that is still hidden.
    bool ClaimHiddenPropPoints();

    // ---- commands
    void Initialize();
    bool StartGame(bool skipTimer);
    void StartRound();
    void EndRound();
    void GameFinished();
    void RoundEnd();
    void SetState(GAMESTATE state);
    void UpdateState();
    void SyncTime();
    void SyncUIState();
    void OpenGoal();
    void CloseGoal();
    void ForceNextRound() { ResetLevel(); }
    void ResetLevel();
    void OnPropChangedOwnership(GameObject& sceneObject);

    // ---- remote procedure calls (all clients; the sender runs its own copy at once)
    void RPCSyncTotalTime(int total);
    void RPCSyncTimer(int left);
    void RPCLevelPing();
    void RPCOnRoundEnd();
    void RPCOnGameEnd();
    void RPCReloadScene();
    void RPCActivateGoal(int goalIndex);
    void RPCDeactivateGoals();
    void RPCEnterGoalPhase();
    void RPCSetPodiumScore(int place, int score);
    // Each client's own score once its last points of the game are in the room.
    void RPCFinalScore(int score);

    // Place of a player in this game's final table: 1 + the players with a strictly higher final
    // score (an announced one where there is one, else the last known "PlayerScore").
    int FinalPlace(int actorNumber) const;
    // Where that player stands on the podium: its place, or after a tie the next one the tie
    // leaves free (two tied for first stand on the first and the second step).
    int PodiumSpot(int actorNumber) const;
    // Every player's last known score, with the announced final scores over it.
    std::map<int, int> FinalTable() const;
    struct FinalRank {
        int place = 1;       // 1 + how many scored more
        int tiedBefore = 0;  // players with the same score and a lower actor number
    };
    FinalRank RankOf(int actorNumber) const;
    // Longest wait for every player's final score before the places are taken as they stand.
    static constexpr double kFinalScoresTimeout = 4.0;
    std::map<int, int> _finalScores;  // actor number -> announced final score

    // ---- engine calls
    void OnCreate() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;
    void OnDestroyed() override;
    void OnRoomPropertiesUpdate(const Properties& changed) override;
    void OnMasterClientSwitched(const NetPlayer& newMaster) override;
    void OnPlayerPropertiesUpdate(const NetPlayer& player, const Properties& changed) override;

    // Master only: the checked step of the timer (tests drive it).
    int CheckNextStep(int t);

private:
    Multiplayer& net() const { return Multiplayer::Of(world()); }
    NetworkView* view() const;
    void SendToAll(const char* rpc);
    void ApplyRoomTimings();
    void UpdateSpawnCage();
    void InitTimer();
    void RestartTimerRoutine();
    void StopTimerRoutine();
    void StartGoalCycle();
    void StopGoalCycle();
    void StartEndRound(bool endGame);
    void StartCustomPropReplacement();

    Routine TimerRoutine();
    Routine GoalCycleRoutine();
    Routine EndRoundSequence(bool endGame);
    Routine EndGameSequence();

    RoutineHandle _timerRoutine;
    RoutineHandle _goalCycleRoutine;
    RoutineHandle _endRoutine;
    bool _firstStateSync = true;
    // Guards against a second end of the same round in the frames before the echo of "GameState".
    int _endedRound = -1;
    int _hiddenPointsRound = -1;
    // "GameState" values this client wrote whose echo has not come back yet.
    std::vector<int> _pendingStates;
    bool _registered = false;
    int _localScoreUpdates = 0;
};

}  // namespace mimicry
