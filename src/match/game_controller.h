// The per-map hub of a match on each client: initialises the map once the client is in the
// room, spawns the local character on the right side, counts the teams every frame, keeps the
// score table and ranking, and relays the match-wide capture and escape announcements.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "match/game_properties.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace mimicry {

class Level;
class PlayerController;

// The last known "PlayerScore" of each player, ordered by nickname (case-insensitive first, as a
// person reads a list).
struct ScoreEntry {
    int actorNumber = 0;
    std::string nickName;
    int score = 0;
};
class ScoreTable {
public:
    void Set(const NetPlayer& player, int score);
    void Remove(int actorNumber);
    const ScoreEntry* Find(int actorNumber) const;
    const std::vector<ScoreEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

private:
    std::vector<ScoreEntry> entries_;
};

class GameController : public Component, public SingleInstance<GameController> {
    MIMICRY_COMPONENT(GameController)
public:
    // Wire name of the match-wide capture announcement (see the .cpp for why it is not the
    // handler's own name).
    static constexpr const char* kPropCapturedRpc = "RPCAnnouncePropCaptured";

    // ---- settings
    float _spawnPointRadius = 1.f;
    std::string _freeCamTemplate;  // template path of the spectator camera; empty: none

    // ---- state
    Ref<PlayerController> _localPlayer;
    Level* _level = nullptr;
    int _propCount = 0;
    int _hunterCount = 0;
    int _hunterRatio = GameProperties::DEFAULT_HUNTER_RATIO;
    int _maxPlayers = 0;
    bool _initialized = false;
    std::vector<int> _mutedPlayers;  // actor numbers
    ScoreTable _scores;
    Ref<GameObject> _freeCam;
    bool _exiting = false;

    // ---- events
    Event<> OnInitialized;
    Event<PlayerController&> OnLocalPlayerSpawn;
    Event<PlayerController&> OnAnyPlayerSpawn;
    Event<PlayerController&> OnAnyPlayerDestroyed;
    Event<const ScoreTable&> OnScoreUpdate;
    Event<int> OnHunterCountUpdate;
    Event<> OnHunterWasChosen;
    Event<bool> OnFreeCamSpawned;  // hide the display
    Event<> OnToggleUI;
    Event<const std::string&, const std::string&> OnPropCaptured;  // capturer, captured
    Event<const std::string&> OnPropReachedGoal;
    Event<const std::string&> OnLocalPlayerWasCaptured;  // capturer
    Event<> OnPlayerInstantReconnect;

    // ---- operations
    bool Initialize();
    // Initialize, half a second after a room was (re)joined: a client that lost the room or
    // the connection in between goes back to the menu with "error.gameconnection".
    bool InitializeAfterJoin();
    bool SpawnLocalPlayer(TEAM team);
    void RespawnPlayer(PlayerController& character);
    void SpawnPlayerFallback();
    std::optional<TEAM> ChoosePreGameTeam();
    void OnLocalPlayerLoaded();
    void UpdateTeamCounts(bool forceInvoke);
    void CheckForGameStart();
    // 1 + the number of players with a strictly higher score than the local player's.
    int GetPosition(const NetPlayer* player = nullptr) const;
    PlayerController* FindPlayerController(const NetPlayer& player) const;
    void NotifyPlayerSpawned(PlayerController& character);
    void NotifyPlayerDestroyed(PlayerController& character);
    void DoRPCOnPropWasCaptured(const std::string& capturerName, const std::string& capturedPropName);
    void DoRPCOnPropReachedGoal(const std::string& propName);
    void OnNewPlayerEnteredRoom(const NetPlayer& player);
    // The master's record of the sides it gave, counted until each player's "NextPlayerTeam"
    // comes back from the room (the hunter choice and the arrivals' sides).
    void RememberSideGiven(int actorNumber, TEAM side);
    void OnPlayerTeamsUpdate(const NetPlayer& player, const Properties& changed);
    void OnPlayerLeftAndExpired(const NetPlayer& player);
    void OnPlayerLeftAndExpired(int actorNumber);
    void OnMasterClientSwitchedToMe();
    void OnPlayerScored(const NetPlayer& player, const Properties& changed);
    void LocalPlayerWillLeaveGame();
    void Reset();
    void DeleteLocalPlayer();
    void OnPlayerInstantReconnected();
    PlayerController* localPlayer() const;
    int hunterCount() const { return _hunterCount; }
    int propCount() const { return _propCount; }

    // ---- remote procedure calls
    void RPCOnPropWasCaptured(std::string capturerName, std::string capturedPropName);
    void RPCOnPropReachedGoal(std::string propName);

    // ---- engine calls
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroyed() override;

private:
    Multiplayer& net() const { return Multiplayer::Of(world()); }
    // The character (not a decoy) of the player with this actor number, or null.
    PlayerController* CharacterOfActor(int actor) const;
    void SpawnFreeCam(bool hideDisplay);
    void HandleKeys();
    void FailInitialization(const std::string& error, bool missingRoom);
    void OnPreRoundStartPlacement(int round);
    void OnRoundStartRelease(int round);
    Transform* SpawnPoint(const char* child) const;
    // The spawn point of `group` (one of its children) where the local player `me` starts.
    const Transform* SpawnSpot(const Transform* group, const NetPlayer& me) const;
    // Hunters and props of the coming hunt among the players but `exceptActor`: each counted by
    // its "NextPlayerTeam" (the side it will spawn with), else its "PlayerTeam".
    std::pair<int, int> CountComingSides(int exceptActor) const;
    // The side of a player entering once the hunters are chosen, from the sides of the others.
    TEAM SideForNewcomer(int exceptActor) const;
    // Master client: gives a player who came in after the hunter choice, before the hunt, its
    // side in "NextPlayerTeam". Arrivals reach the master one at a time, so several players
    // coming in together cannot all take the side that looked short.
    void GiveArrivalItsSide(const NetPlayer& player);

    int _lastHunterCount = -1;
    std::map<int, TEAM> _givenSides;  // actor -> side given, until its "NextPlayerTeam" echoes
    EventToken _preRoundToken = 0;
    EventToken _roundStartToken = 0;
};

// Hunter choice and a straight-line pull.
struct MoppleUtilities {
    // Master client only: writes every player's "NextPlayerTeam" and "HunterChosen" = true.
    static void ChooseHunters(World& world, int hunterRatio);
    static void ChooseHunters(int hunterRatio) { ChooseHunters(World::Current(), hunterRatio); }
    // How many hunters a room of n players gets: clamp(n / (ratio + 1), 1, n - 1), at least 1.
    static int HunterCountFor(int players, int hunterRatio);
    // Moves `target` in a straight line to `position` over `time` seconds, at the end of every
    // frame, as a routine of `owner`; ends exactly on the position.
    static RoutineHandle PullObject(Component& owner, Transform& target, const glm::vec3& position, float time);
};

}  // namespace mimicry
