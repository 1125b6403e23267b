/*
 * Runs one client's side of a match: it ties the room's state to the level, spawns and replaces
 * the local character, gives sides to arrivals and keeps the score table. Initialization takes
 * effect once, when the client is in a room and a level exists; a delayed call then settles the
 * local player's side. Room events come in through the handlers further down, which update the
 * cached scores and sides. Side decisions travel as player properties, with a local map bridging
 * the time until a write is seen. Giving sides to others is left to the master client.
 */
#include "match/game_controller.h"

#include <algorithm>
#include <cctype>

#include "match/build_settings.h"
#include "match/game_state.h"
#include "match/level.h"
#include "match/routine_utils.h"
#include "match/scene_loader.h"
#include "platform/input.h"
#include "player/free_cam.h"
#include "player/hunter_capture.h"
#include "player/player_controller.h"

namespace mimicry {
namespace {

// Gives no value when the key is absent or holds another type, so callers can tell an unset
// property from a stored 0.
std::optional<int> PlayerInt(const NetPlayer& player, const char* key) {
    auto it = player.customProperties.find(key);
    if (it == player.customProperties.end() || !it->second.IsInt()) return std::nullopt;
    return it->second.AsInt();
}

// Case-insensitive first, then by the exact text, so "alice" and "Alice" still have an order.
bool NickLess(const std::string& a, const std::string& b) {
    // Taking the character as unsigned keeps bytes above 127 from reaching tolower as negative
    // numbers, for which its behaviour is undefined.
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [&](char x, char y) { return lower(x) < lower(y); });
    const bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                      [&](char x, char y) { return lower(x) < lower(y); });
    // When neither is less, the names differ at most in case and the plain comparison decides:
    // "Alice" comes before "alice", because 'A' is 65 and 'a' is 97.
    if (less || greater) return less;
    return a < b;
}

}  // namespace

// ---- ScoreTable

void ScoreTable::Set(const NetPlayer& player, int score) {
    // Removing the old entry first keeps one entry per actor and moves the player to its new place
    // if the nickname has changed.
    Remove(player.actorNumber);
    ScoreEntry entry{player.actorNumber, player.nickName, score};
    // The table is ordered by nickname, not by score. An entry whose name equals another goes in
    // after it.
    auto at = std::upper_bound(entries_.begin(), entries_.end(), entry, [](const ScoreEntry& a, const ScoreEntry& b) {
        return NickLess(a.nickName, b.nickName);
    });
    entries_.insert(at, std::move(entry));
}

void ScoreTable::Remove(int actorNumber) {
    std::erase_if(entries_, [&](const ScoreEntry& e) { return e.actorNumber == actorNumber; });
}

// The result points into the table's own storage, so do not keep it across Set or Remove, which
// insert and erase entries.
const ScoreEntry* ScoreTable::Find(int actorNumber) const {
    for (const auto& e : entries_) {
        if (e.actorNumber == actorNumber) return &e;
    }
    return nullptr;
}

// ---- creation and initialisation

PlayerController* GameController::localPlayer() const { return _localPlayer.get(); }

void GameController::OnCreate() {
    if (!ClaimInstance(*this)) return;
    _initialized = false;
    _scores.Clear();
}

void GameController::OnStart() {
    // If the room is not joined yet, nothing happens here and a later call has to initialize.
    if (net().InRoom()) Initialize();
}

void GameController::OnDestroyed() {
    // An instance that does not hold the claim must not clear the events or record a leave time on
    // behalf of the one that does.
    if (InstanceIn(world()) != this) return;
    if (_level != nullptr) {
        if (_preRoundToken != 0) _level->OnPreRoundStart.Unsubscribe(_preRoundToken);
        if (_roundStartToken != 0) _level->OnRoundStart.Unsubscribe(_roundStartToken);
    }
    OnLocalPlayerSpawn.Clear();
    OnAnyPlayerSpawn.Clear();
    OnScoreUpdate.Clear();
    world().Get<GameState>().SetLeaveTime();
    ReleaseInstance(*this);
}

// Can be called repeatedly: it returns true at once when the work is done, and false while a
// condition is missing. The checks come before the scores, events and subscriptions are touched,
// so a failed try leaves only the level pointer updated.
bool GameController::Initialize() {
    if (_initialized) return true;
    if (_exiting) return false;
    _level = Level::Find(world());
    Multiplayer& mp = net();
    if (!mp.IsConnectedAndReady() || !mp.InRoom()) return false;
    // Not a map (yet): the callers try again.
    if (_level == nullptr) return false;

    _mutedPlayers.clear();
    _maxPlayers = mp.roomPlayerCount();
    for (const NetPlayer* player : mp.PlayerList()) {
        // Players without a score property get no entry, rather than an entry of 0.
        if (auto score = PlayerInt(*player, GameProperties::PLAYER_SCORE)) _scores.Set(*player, *score);
        OnScoreUpdate(_scores);
    }
    const Properties& room = mp.roomProperties();
    // A missing or non-integer ratio falls back to the default, and an integer outside the
    // permitted range is clamped to its nearer end.
    auto ratio = room.find(GameProperties::HUNTER_RATIO);
    _hunterRatio = ratio != room.end() && ratio->second.IsInt()
                       ? std::clamp(ratio->second.AsInt(), GameProperties::MIN_HUNTER_RATIO, GameProperties::MAX_HUNTER_RATIO)
                       : GameProperties::DEFAULT_HUNTER_RATIO;

    _level->Initialize();
    // The local player's side is settled a second later. Until a character is spawned, the free
    // camera made below is there to watch with.
    RoutineUtils::Delay(*this, 1.f, [this] { OnLocalPlayerLoaded(); });
    // Forced, so listeners get a first hunter count even if it equals the last one stored.
    UpdateTeamCounts(true);
    _initialized = true;
    OnInitialized();

    SpawnFreeCam(false);

    // The tokens are kept because the level is a separate object: OnDestroyed uses them to take
    // these handlers off it.
    _preRoundToken = _level->OnPreRoundStart.Subscribe([this](int round) { OnPreRoundStartPlacement(round); }, this);
    _roundStartToken = _level->OnRoundStart.Subscribe([this](int round) { OnRoundStartRelease(round); }, this);
    return true;
}

// Separates "try again" from "give up". Without a level it only returns false, but a level with no
// connection or no room ends the attempt through FailInitialization.
bool GameController::InitializeAfterJoin() {
    if (Initialize()) return true;
    // Initialize looks up the level before it checks the connection, so once _exiting is ruled
    // out, null here means that no level was found.
    if (_exiting || _level == nullptr) return false;
    // Joined half a second ago and already gone again: give up on this map.
    if (!net().IsConnectedAndReady()) {
        FailInitialization("Client is not connected when Initializing GameController.", false);
    } else if (!net().InRoom()) {
        FailInitialization("CurrentRoom is null when Initializing GameController.", true);
    }
    return false;
}

void GameController::FailInitialization(const std::string& error, bool missingRoom) {
    // From here on Initialize returns false, so a caller that keeps retrying cannot set up the
    // match while the menu is being loaded.
    _exiting = true;
    Logger::LogError(error);
    // In a debug build a missing room is only logged: the player stays in the scene and no error
    // is stored for the menu. A lost connection still leads to the menu.
    if (missingRoom && world().Get<BuildSettings>().DEBUG) return;
    GameState& state = world().Get<GameState>();
    state.failedJoinGame = true;
    // The menu shows the localized text of this key once the table is loaded.
    state.errorMessage = "error.gameconnection";
    if (SceneLoader* loader = SceneLoader::InstanceIn(world())) {
        loader->LoadMainMenu();
    } else {
        world().LoadScene(SceneLoader::MAIN_MENU);
    }
}

void GameController::SpawnFreeCam(bool hideDisplay) {
    if (_freeCamTemplate.empty()) return;
    // A template name with no file behind it means no free camera, and the match goes on without
    // one.
    if (!world().content().Exists("templates/" + _freeCamTemplate + ".json")) return;
    GameObject* cam = world().Instantiate(_freeCamTemplate, glm::vec3(0.f, 1.f, 0.f));
    if (cam == nullptr) return;
    _freeCam = cam;
    if (FreeCam* free = cam->GetComponent<FreeCam>()) free->Init();
    OnFreeCamSpawned(hideDisplay);
}

// ---- every frame

void GameController::OnUpdate() {
    if (!_initialized) return;
    UpdateTeamCounts(false);
    HandleKeys();
}

// Recounts from the player properties on each call. Inactive players are included, so someone who
// has dropped out but is still listed keeps counting for a side. The event goes out when the
// hunter count has changed or the caller forces it; a change in props alone raises nothing.
void GameController::UpdateTeamCounts(bool forceInvoke) {
    _propCount = 0;
    _hunterCount = 0;
    if (net().InRoom()) {
        for (const NetPlayer* player : net().PlayerListWithInactive()) {
            auto team = PlayerInt(*player, GameProperties::PLAYER_TEAM);
            if (!team) continue;
            if (*team == GameProperties::PROPS) ++_propCount;
            if (*team == GameProperties::HUNTERS) ++_hunterCount;
        }
    }
    if (_hunterCount != _lastHunterCount || forceInvoke) {
        _lastHunterCount = _hunterCount;
        OnHunterCountUpdate(_hunterCount);
    }
}

void GameController::HandleKeys() {
    InputDevice* keyboard = InputSystem::Of(world()).keyboard();
    if (keyboard == nullptr) return;
    const bool debug = world().Get<BuildSettings>().DEBUG;
    // The spectator keys are a debug-build tool. The "Freecam" unlock is only a flag in the
    // local preference file, which anyone can edit, so it opens nothing in a release build.
    if (debug && keyboard->WasPressedThisFrame("f10")) SpawnFreeCam(true);
    if (debug && keyboard->WasPressedThisFrame("f9")) OnToggleUI();
    if (!debug) return;
    if (keyboard->WasPressedThisFrame("f8")) {
        if (const NetPlayer* me = net().localPlayer()) net().DestroyPlayerObjects(me->actorNumber);
    }
    if (keyboard->WasPressedThisFrame("f6")) {
        if (PlayerController* local = localPlayer()) local->Pause(false);
    }
    if (keyboard->WasPressedThisFrame("f7")) {
        if (PlayerController* local = localPlayer()) local->TogglePlayerInput();
    }
    if (keyboard->WasPressedThisFrame("f5")) {
        if (PlayerController* local = localPlayer()) {
            Logger::Log(std::string("Local player paused: ") + (local->IsPaused() ? "true" : "false"));
        }
    }
    if (keyboard->WasPressedThisFrame("p") || keyboard->WasPressedThisFrame("h")) {
        // If both keys go down in the same frame, "p" wins.
        const TEAM team = keyboard->WasPressedThisFrame("p") ? GameProperties::PROPS : GameProperties::HUNTERS;
        net().SetLocalPlayerProperties({{GameProperties::PLAYER_TEAM, Value(std::int32_t(team))}});
        if (PlayerController* local = localPlayer()) {
            // The position is read before the character is destroyed. Spawning waits a frame so
            // that the old one is gone: if localPlayer() still found it, SpawnLocalPlayer would
            // take its respawn path and return false.
            const glm::vec3 at = local->transform().position();
            net().Destroy(local->gameObject());
            RoutineUtils::DelayOneFrame(*this, [this, team, at] {
                if (SpawnLocalPlayer(team) && localPlayer() != nullptr) localPlayer()->Teleport(at);
            });
        } else {
            SpawnLocalPlayer(team);
        }
    }
    if (keyboard->WasPressedThisFrame("f12")) {
        net().Disconnect();
        RoutineUtils::Delay(*this, 0.5f, [this] { net().ReconnectAndRejoin(); });
    }
    if (keyboard->WasPressedThisFrame("g") && _level != nullptr) _level->StartGame(false);
    if (keyboard->WasPressedThisFrame("b") && _level != nullptr) _level->EndRound();
    if (_level != nullptr && keyboard->WasPressedThisFrame("k") && net().IsMasterClient()) _level->StartGame(false);
}

// ---- spawning

void GameController::OnLocalPlayerLoaded() {
    Logger::Log("Local Player loaded.");
    Multiplayer& mp = net();
    const NetPlayer* me = mp.localPlayer();
    if (me == nullptr || _level == nullptr) return;
    if (PlayerController* existing = FindPlayerController(*me)) {
        _localPlayer = existing;
        Logger::LogWarning("OnLocalPlayerLoaded called when a player already exists.");
        RespawnPlayer(*existing);
        return;
    }
    // Someone alone in the room before a game becomes a prop, whatever side the properties name.
    if (mp.roomPlayerCount() <= 1 && (_level->IsWaitingForPlayers() || _level->IsStarting())) {
        SpawnLocalPlayer(GameProperties::PROPS);
        CheckForGameStart();
        return;
    }
    // Looked at before "PlayerTeam", which may still name the side of the character from an
    // earlier round.
    if (auto next = PlayerInt(*me, GameProperties::NEXT_PLAYER_TEAM)) {
        SpawnLocalPlayer(TEAM(*next));
        return;
    }
    if (auto team = PlayerInt(*me, GameProperties::PLAYER_TEAM)) {
        SpawnLocalPlayer(TEAM(*team));
        return;
    }
    if (!_level->RoundIsPreGame()) {
        // A spectator with the free camera until the next round's choice gives it a side.
        CheckForGameStart();
        return;
    }
    if (auto team = ChoosePreGameTeam()) SpawnLocalPlayer(*team);
}

// Returns no value when a local character exists, so the caller spawns nothing. Otherwise the
// choice is also written to the player's properties, where the other members can count it.
std::optional<TEAM> GameController::ChoosePreGameTeam() {
    if (localPlayer() != nullptr) return std::nullopt;
    UpdateTeamCounts(false);
    const NetPlayer* me = net().localPlayer();
    // The player's own actor is left out, so a side still recorded for it does not influence its
    // new choice.
    const TEAM choice = SideForNewcomer(me != nullptr ? me->actorNumber : 0);
    net().SetLocalPlayerProperties({{GameProperties::PLAYER_TEAM, Value(std::int32_t(choice))}});
    return choice;
}

// Counts the sides for the coming round and returns hunters first, then props. For each player the
// first source with a value wins: the side remembered here, then "NextPlayerTeam", then
// "PlayerTeam". A player with none of them counts for neither side.
std::pair<int, int> GameController::CountComingSides(int exceptActor) const {
    int hunters = 0;
    int props = 0;
    for (const NetPlayer* player : net().PlayerListWithInactive()) {
        if (player->actorNumber == exceptActor) continue;
        // "PlayerTeam" is last written by the character a player has now, which may be the prop it
        // waited alone as, while the side it gets for this round is already in "NextPlayerTeam".
        std::optional<int> side;
        // A side just given may not be readable as a property yet. With one prop in the room, two
        // quick arrivals would otherwise both see no hunter and both be made hunters.
        if (auto given = _givenSides.find(player->actorNumber); given != _givenSides.end()) side = given->second;
        if (!side) side = PlayerInt(*player, GameProperties::NEXT_PLAYER_TEAM);
        if (!side) side = PlayerInt(*player, GameProperties::PLAYER_TEAM);
        if (side == GameProperties::HUNTERS) ++hunters;
        if (side == GameProperties::PROPS) ++props;
    }
    return {hunters, props};
}

// An empty side is filled before the ratio matters, props first: with nobody counted the answer is
// props, and with one prop and no hunter it is hunters. After that, hunters are added up to the
// number wanted for the room's player count: if 2 are wanted, a newcomer who finds 1 becomes a
// hunter and one who finds 2 becomes a prop.
TEAM GameController::SideForNewcomer(int exceptActor) const {
    const auto [hunters, props] = CountComingSides(exceptActor);
    if (props == 0) return GameProperties::PROPS;
    if (hunters == 0) return GameProperties::HUNTERS;
    const int needed = MoppleUtilities::HunterCountFor(net().roomPlayerCount(), _hunterRatio);
    return hunters >= needed ? GameProperties::PROPS : GameProperties::HUNTERS;
}

// Only names the side; it spawns nothing. The arrival's own client reads the property in
// OnLocalPlayerLoaded and creates the character itself.
void GameController::GiveArrivalItsSide(const NetPlayer& player) {
    Multiplayer& mp = net();
    if (!mp.IsMasterClient() || player.isLocal || _level == nullptr) return;
    // Before the choice the arrival is part of it; once the hunt runs it watches until the next.
    // The level's state is the master's own at once, while the room's "HunterChosen" may still
    // be on its way back when players come in right behind the one who started the game.
    if (!_level->IsStarting() && !_level->RoundIsPreGame() && !_level->RoundHasEnded()) return;
    // One who comes back with a side keeps it, and one the choice has just named keeps that.
    if (PlayerInt(player, GameProperties::NEXT_PLAYER_TEAM) || PlayerInt(player, GameProperties::PLAYER_TEAM)) return;
    // The property may still be on its way, so the map is checked as well, to avoid choosing twice
    // for the same actor.
    if (_givenSides.count(player.actorNumber) != 0) return;
    const TEAM side = SideForNewcomer(player.actorNumber);
    // Remembered before the write, so the next count includes this player at once and the property
    // update finds an entry to erase when it arrives.
    RememberSideGiven(player.actorNumber, side);
    mp.SetPlayerProperties(player.actorNumber, {{GameProperties::NEXT_PLAYER_TEAM, Value(std::int32_t(side))}});
    Logger::Log("Player " + LogSafe(player.nickName) + (side == GameProperties::HUNTERS ? " is a Hunter" : " is a Prop"));
}

void GameController::RememberSideGiven(int actorNumber, TEAM side) { _givenSides[actorNumber] = side; }

void GameController::OnPlayerTeamsUpdate(const NetPlayer& player, const Properties& changed) {
    // The property itself can now be read, so the bridging entry is dropped. Changes to other keys
    // leave it in place.
    if (changed.count(GameProperties::NEXT_PLAYER_TEAM) != 0) _givenSides.erase(player.actorNumber);
}

// Null when the map has no object tagged "SpawnPoints" or that object has no such child; callers
// must handle both.
Transform* GameController::SpawnPoint(const char* child) const {
    GameObject* spawns = world().FindWithTag("SpawnPoints");
    return spawns != nullptr ? spawns->transform().Find(child) : nullptr;
}

// Returns the group itself when it has no active children, so a single plain point works as a
// group too. The result is null only for a null group.
const Transform* GameController::SpawnSpot(const Transform* group, const NetPlayer& me) const {
    if (group == nullptr) return nullptr;
    std::vector<const Transform*> spots;
    for (const Transform* child : group->children()) {
        if (child->gameObject().activeSelf()) spots.push_back(child);
    }
    if (spots.empty()) return group;
    // The group's points spread the side over the map: each player takes its own by its place in
    // the room, moved on by one each round so nobody always starts in the same corner.
    int rank = 0;
    // The rank is the number of players with a lower actor number, so gaps do not matter: actors
    // 2, 5 and 9 get ranks 0, 1 and 2.
    for (const NetPlayer* other : net().PlayerList()) {
        if (other->actorNumber < me.actorNumber) ++rank;
    }
    // A negative round counts as 0, because the sum is cast to an unsigned type below, where a
    // negative number would wrap.
    const int round = _level != nullptr ? std::max(0, _level->_round) : 0;
    // With 4 spots in round 3, ranks 0, 1 and 2 take spots 3, 0 and 1. Players share spots once
    // there are more of them than points.
    return spots[std::size_t(rank + round) % spots.size()];
}

// Returns true only when a new character was created here. If a local one exists, a respawn is
// started that finishes a frame later, and the result is false, so false does not mean that no
// character will follow.
bool GameController::SpawnLocalPlayer(TEAM team) {
    if (PlayerController* existing = localPlayer()) {
        Logger::LogWarning("Trying to spawn a player when one already exists.");
        RespawnPlayer(*existing);
        return false;
    }
    if (GameObject* cam = _freeCam.get()) {
        world().Destroy(*cam);
        _freeCam = nullptr;
    }
    Multiplayer& mp = net();
    const NetPlayer* me = mp.localPlayer();
    if (me == nullptr) return false;
    // The room can hold a character of this actor that _localPlayer does not refer to, for example
    // one kept across a scene load. It is removed so that the actor does not end up with two.
    if (PlayerController* stale = FindPlayerController(*me)) mp.Destroy(stale->gameObject());
    Logger::Log("Spawning Local player.");

    const bool prop = team == GameProperties::PROPS;
    if (prop) Logger::Log("Spawning as PROP");
    Transform* group = SpawnPoint(prop ? "Props" : "Hunters");
    // Hunters are placed within a quarter of the distance used for props: a radius of 4 becomes 1.
    const float radius = prop ? _spawnPointRadius : _spawnPointRadius * 0.25f;

    // Once the level is past waiting and starting, the given side is being used, so the property
    // is cleared. Before that it stays, since the round it was given for is still to come.
    if (_level != nullptr && !_level->IsWaitingForPlayers() && !_level->IsStarting()) {
        mp.SetLocalPlayerProperties({{GameProperties::NEXT_PLAYER_TEAM, Value()}});
    }

    glm::vec3 onSphere = world().random().InsideUnitSphere();
    const float length = glm::length(onSphere);
    // Dividing by the length puts the offset on the sphere's surface, so the character appears
    // exactly one radius from the spot. A vector of almost no length has no usable direction, and
    // straight up replaces it.
    onSphere = length > 1e-4f ? onSphere / length : glm::vec3(0.f, 1.f, 0.f);
    const Transform* spot = SpawnSpot(group, *me);
    const glm::vec3 position = (spot != nullptr ? spot->position() : glm::vec3(0.f)) + radius * onSphere;
    // The facing comes from the group, not from the single spot chosen inside it.
    const glm::quat rotation = group != nullptr ? group->rotation() : glm::quat(1.f, 0.f, 0.f, 0.f);
    // The team travels with the creation, so no member ever sees the new character with last
    // round's team while the property write is on its way.
    GameObject* made = mp.Instantiate("Player", position, rotation, {Value(std::int32_t(team))});
    PlayerController* character = made != nullptr ? made->GetComponent<PlayerController>() : nullptr;
    if (character == nullptr) {
        Logger::LogError("Could not create the local player from \"Player\".");
        return false;
    }
    // Set before the event goes out, so a handler that asks for localPlayer() already gets the new
    // character.
    _localPlayer = character;
    character->PreInitialize(team, false);
    OnLocalPlayerSpawn(*character);
    return true;
}

// Replaces the character with a new one in the same place. The reference is cleared at once;
// otherwise SpawnLocalPlayer, a frame later, could find the old character and come straight back
// here.
void GameController::RespawnPlayer(PlayerController& character) {
    const glm::vec3 at = character.transform().position();
    net().Destroy(character.gameObject());
    _localPlayer = nullptr;
    RoutineUtils::DelayOneFrame(*this, [this, at] {
        // Props is the side used when the player has no team property.
        TEAM team = GameProperties::PROPS;
        if (const NetPlayer* me = net().localPlayer()) {
            if (auto t = PlayerInt(*me, GameProperties::PLAYER_TEAM)) team = TEAM(*t);
        }
        if (SpawnLocalPlayer(team)) {
            if (PlayerController* fresh = localPlayer()) fresh->Teleport(at);
        }
    });
}

// For a character that exists, only the spawn event is raised again, so its subscribers run once
// more for the same character. Otherwise one is spawned from the team property, or as a prop if
// there is none.
void GameController::SpawnPlayerFallback() {
    Logger::LogWarning("USING SPAWN FALLBACK");
    if (PlayerController* local = localPlayer()) {
        OnLocalPlayerSpawn(*local);
        return;
    }
    TEAM team = GameProperties::PROPS;
    if (const NetPlayer* me = net().localPlayer()) {
        if (auto t = PlayerInt(*me, GameProperties::PLAYER_TEAM)) {
            team = *t != 0 ? GameProperties::PROPS : GameProperties::HUNTERS;
        }
    }
    SpawnLocalPlayer(team);
}

// Works as a pair with OnRoundStartRelease: a hunter is put at "Hunters" before the round and
// moved to "HuntersStart" when it begins. Each client moves only its own character, and props stay
// where they are.
void GameController::OnPreRoundStartPlacement(int /*round*/) {
    PlayerController* local = localPlayer();
    if (local == nullptr || local->_team != GameProperties::HUNTERS) return;
    if (Transform* cage = SpawnPoint("Hunters")) local->Teleport(cage->position());
}

void GameController::OnRoundStartRelease(int /*round*/) {
    PlayerController* local = localPlayer();
    if (local == nullptr || local->_team != GameProperties::HUNTERS) return;
    if (Transform* out = SpawnPoint("HuntersStart")) local->Teleport(out->position());
}

// Callers need no checks of their own: nothing happens unless this client is the master, a level
// is known and at least two players are in the room.
void GameController::CheckForGameStart() {
    if (!net().IsMasterClient() || net().roomPlayerCount() <= 1 || _level == nullptr) return;
    _level->StartGame(false);
}

// ---- scores and players

int GameController::GetPosition(const NetPlayer* /*player*/) const {
    int mine = 0;
    if (const NetPlayer* me = net().localPlayer()) mine = PlayerInt(*me, GameProperties::PLAYER_SCORE).value_or(0);
    int better = 0;
    for (const auto& entry : _scores.entries()) {
        // Only strictly higher scores count, so equal scores share a place: with 5, 3 and 3, both
        // players on 3 are second.
        if (entry.score > mine) ++better;
    }
    return 1 + better;
}

PlayerController* GameController::FindPlayerController(const NetPlayer& player) const {
    for (GameObject* object : world().FindAllWithTag("Player")) {
        // Objects already marked as destroyed are passed over, so a character that is being
        // replaced is not returned in place of its successor.
        if (object->destroyed()) continue;
        NetworkView* view = object->GetComponent<NetworkView>();
        PlayerController* character = object->GetComponent<PlayerController>();
        // A decoy belongs to its maker too, but it is not the maker's character.
        if (view == nullptr || character == nullptr || character->_offline || character->_isDecoy) continue;
        if (view->ownerActorNumber == player.actorNumber) return character;
    }
    return nullptr;
}

void GameController::NotifyPlayerSpawned(PlayerController& character) { OnAnyPlayerSpawn(character); }

void GameController::NotifyPlayerDestroyed(PlayerController& character) { OnAnyPlayerDestroyed(character); }

void GameController::DoRPCOnPropWasCaptured(const std::string& capturerName, const std::string& capturedPropName) {
    if (NetworkView* view = GetComponent<NetworkView>()) view->RPC(kPropCapturedRpc, capturerName, capturedPropName);
}

void GameController::DoRPCOnPropReachedGoal(const std::string& propName) {
    if (NetworkView* view = GetComponent<NetworkView>()) view->RPC("RPCOnPropReachedGoal", propName);
}

// Differs from FindPlayerController in what it leaves out: objects that belong to the scene, but
// not offline characters. The announcement handlers use it to get from a sender to its character.
PlayerController* GameController::CharacterOfActor(int actor) const {
    for (GameObject* object : world().FindAllWithTag("Player")) {
        if (object->destroyed()) continue;
        NetworkView* view = object->GetComponent<NetworkView>();
        PlayerController* character = object->GetComponent<PlayerController>();
        if (view == nullptr || character == nullptr || character->_isDecoy || view->isSceneObject()) continue;
        if (view->ownerActorNumber == actor) return character;
    }
    return nullptr;
}

// The capturer and the escaping prop announce themselves. Who they are is the sender's actor,
// never the name in the call (two players may share a name), and what they claim must agree
// with what this client saw of the sender's character: a capture it saw that hunter win.
void GameController::RPCOnPropWasCaptured(std::string capturerName, std::string capturedPropName) {
    // Offline, the names in the call are used as they stand and no capture is looked up.
    if (net().offlineMode()) return OnPropCaptured(capturerName, capturedPropName);
    const NetPlayer* sender = net().FindPlayer(net().currentRpc().senderActor);
    PlayerController* hunter = sender != nullptr ? CharacterOfActor(sender->actorNumber) : nullptr;
    HunterCapture* beam = hunter != nullptr ? hunter->GetComponent<HunterCapture>() : nullptr;
    // Each capture this client saw the sender's hunter win is announced once.
    PlayerController* prop = beam != nullptr ? beam->TakeUnannouncedCapture() : nullptr;
    // Null covers each step that can fail: an unknown sender, no character, no capture component,
    // or no capture left to announce.
    if (prop == nullptr) {
        Logger::LogWarning("match: a capture announcement of actor " + std::to_string(net().currentRpc().senderActor) +
                           " that no held link explains is dropped");
        return;
    }
    // Both names come from the objects found here; the ones in the call are used only offline.
    OnPropCaptured(sender->nickName, prop->OwnerNickName());
}

void GameController::RPCOnPropReachedGoal(std::string propName) {
    if (net().offlineMode()) return OnPropReachedGoal(propName);
    const NetPlayer* sender = net().FindPlayer(net().currentRpc().senderActor);
    PlayerController* prop = sender != nullptr ? CharacterOfActor(sender->actorNumber) : nullptr;
    // Its owner has already made it a hunter; everyone else still has it as a prop.
    if (prop == nullptr || (prop->_team != GameProperties::PROPS && !prop->_escaped)) {
        Logger::LogWarning("match: an escape announcement of actor " + std::to_string(net().currentRpc().senderActor) +
                           " that is no prop is dropped");
        return;
    }
    OnPropReachedGoal(sender->nickName);
}

void GameController::OnNewPlayerEnteredRoom(const NetPlayer& player) {
    // Keeps the highest player count seen, so the value does not fall when somebody leaves.
    _maxPlayers = std::max(_maxPlayers, net().roomPlayerCount());
    // The side is given before the start check, because it depends on the level's state, which
    // starting a game may change.
    GiveArrivalItsSide(player);
    CheckForGameStart();
}

void GameController::OnPlayerScored(const NetPlayer& player, const Properties& changed) {
    auto it = changed.find(GameProperties::PLAYER_SCORE);
    // Property changes that leave the score alone raise no score event.
    if (it == changed.end()) return;
    _scores.Set(player, it->second.AsInt());
    OnScoreUpdate(_scores);
}

void GameController::OnPlayerLeftAndExpired(const NetPlayer& player) { OnPlayerLeftAndExpired(player.actorNumber); }

// Forgets the side and the score kept for this actor on each client. The networked objects are
// destroyed by the master alone, so the request goes out once and not from each member.
void GameController::OnPlayerLeftAndExpired(int actorNumber) {
    _givenSides.erase(actorNumber);
    if (net().IsMasterClient()) net().DestroyPlayerObjects(actorNumber);
    _scores.Remove(actorNumber);
    OnScoreUpdate(_scores);
}

// A new master takes over choosing the hunters when the room does not say that it has been done.
// After the end of a round there is nothing to choose.
void GameController::OnMasterClientSwitchedToMe() {
    Logger::Log("Master Server switched to me.");
    if (_level != nullptr && _level->RoundHasEnded()) return;
    const Properties& room = net().roomProperties();
    auto chosen = room.find(GameProperties::ROUND_HUNTER_CHOSEN);
    if (chosen != room.end() && chosen->second.AsBool()) return;
    MoppleUtilities::ChooseHunters(world(), _hunterRatio);
}

void GameController::LocalPlayerWillLeaveGame() {
    Multiplayer& mp = net();
    const NetPlayer* me = mp.localPlayer();
    if (me == nullptr) return;
    const int actor = me->actorNumber;
    // The score and team are reset before the character goes, so the room does not keep a side for
    // a player who has left the match. The shared cleanup below then drops the local score entry.
    mp.SetLocalPlayerProperties({{GameProperties::PLAYER_SCORE, Value(std::int32_t{0})},
                                 {GameProperties::PLAYER_TEAM, Value()}});
    mp.DestroyPlayerObjects(actor);
    OnPlayerLeftAndExpired(actor);
}

void GameController::Reset() {
    if (PlayerController* local = localPlayer()) world().Destroy(local->gameObject());
    _localPlayer = nullptr;
    Initialize();
}

void GameController::DeleteLocalPlayer() {
    PlayerController* local = localPlayer();
    if (local == nullptr) return;
    NetworkView* view = local->GetComponent<NetworkView>();
    // Without a view, or with one owned by someone else, nothing is destroyed and the reference is
    // kept.
    if (view == nullptr || !view->isMine()) return;
    // Over the network, not only here: the room keeps networked objects across scene loads and
    // would bring the old character back next to the one this client spawns after the load.
    net().Destroy(local->gameObject());
    _localPlayer = nullptr;
}

void GameController::OnPlayerInstantReconnected() {
    if (world().Get<BuildSettings>().DEBUG) return;
    // Listeners hear of the reconnect before Initialize runs, which returns at once if this
    // controller is already set up.
    OnPlayerInstantReconnect();
    Initialize();
}

MIMICRY_REGISTER(GameController, Field("_spawnPointRadius", &GameController::_spawnPointRadius),
                 Field("_freeCamTemplate", &GameController::_freeCamTemplate));

MIMICRY_RPC(GameController, RPCOnPropReachedGoal, RpcDelivery::All, RpcSender::Member);
// The character's own capture call already has the name "RPCOnPropWasCaptured" (with view ids),
// and one name carries one signature in the call table, so the match-wide announcement travels
// under a name of its own.
static const bool kRpc_GameController_PropCaptured =
    DeclareRpc(GameController::kPropCapturedRpc, &GameController::RPCOnPropWasCaptured, RpcDelivery::All,
               RpcSender::Member);

}  // namespace mimicry
