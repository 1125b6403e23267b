/*
 * Takes the player from login to a running match: it connects under the stored nickname, keeps a
 * cache of the listed rooms, joins or creates a room, and starts the game. A join by name does not
 * act at once: the name waits in `_joinRoomOnRefresh` while the lobby is left and joined again,
 * and the next room list decides what becomes of it. Starting a game is a write of room
 * properties; the map load follows in OnRoomPropertiesUpdate when that change comes back. Results
 * and errors leave as events for the menu to show.
 */
#include "lobby/main_menu_network_handler.h"

#include <algorithm>
#include <cmath>

#include "match/build_settings.h"
#include "match/game_properties.h"
#include "match/game_state.h"
#include "match/scene_loader.h"
#include "services/authentication.h"
#include "services/steam.h"
#include "settings/localization.h"

namespace mimicry {
namespace {

// Works byte by byte, so the bytes of a multi-byte UTF-8 character pass through unchanged:
// "MyRoom" becomes "myroom", an accented capital stays as it is.
std::string Lower(std::string text) {
    // ASCII only, whatever the system locale says: a name typed in any case finds its room.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return text;
}

// Searching backwards from position 0 can match at the very start and nowhere else: "p_den" is
// private, "map_p_1" is not.
bool IsPrivateName(const std::string& name) { return name.rfind("p_", 0) == 0; }

}  // namespace

std::string MainMenuNetworkHandler::LowerName(std::string name) { return Lower(std::move(name)); }

RoomOptions MainMenuNetworkHandler::DefaultRoomOptions(int maxPlayers, bool quickplay) {
    RoomOptions options;
    options.maxPlayers = maxPlayers;
    options.isOpen = true;
    options.isVisible = true;  // private rooms too: privacy rests on the "p_" prefix
    // Read back in OnRoomPropertiesUpdate, where it decides how the host loads the map.
    options.customRoomProperties[GameProperties::QUICKPLAY] = Value(quickplay);
    // JoinNamedRoom reads both of these from a listed room to choose between joining at once and
    // loading the map first, so they have to be part of the listing.
    options.customRoomPropertiesForLobby = {GameProperties::GAME_STARTED, GameProperties::CURRENT_MAP_INDEX};
    options.publishUserId = true;
    options.broadcastPropsChangeToAll = true;
    options.cleanupCacheOnLeave = false;
    options.playerTtlMs = 0;  // raised to GAME_TTL when the game starts
    options.emptyRoomTtlMs = 0;
    return options;
}

void MainMenuNetworkHandler::OnCreate() {
    // An instance that fails the claim stays unregistered; `_registered` remains false, so its
    // OnDestroyed does not remove a callback target it never added.
    if (!ClaimInstance(*this)) return;
    Net().AddCallbackTarget(this);
    _registered = true;
}

void MainMenuNetworkHandler::OnDestroyed() {
    if (_registered) Net().RemoveCallbackTarget(this);
    if (Authentication* auth = Authentication::Instance(); auth != nullptr && _loginToken != 0) {
        auth->OnLogin.Unsubscribe(_loginToken);
    }
    ReleaseInstance(*this);
}

void MainMenuNetworkHandler::OnStart() {
    Authentication* auth = Authentication::Instance();
    // Back in the menu after a game: the login is done already.
    if (auth != nullptr && auth->_connected) {
        // The connection still stands, so the connected step is run by hand here. If it was lost
        // in between, OnLogin connects again with the stored name.
        if (Net().IsConnectedAndReady()) {
            OnConnectedToMaster();
        } else {
            OnLogin();
        }
    }
    if (auth != nullptr) _loginToken = auth->OnLogin.Subscribe([this] { OnLogin(); }, this);
    _cachedRoomList.clear();
}

void MainMenuNetworkHandler::OnLogin() { Connect(world().prefs().GetString("last_player_name", "")); }

// An empty name is logged and no connection is attempted; OnLogin passes one when no name has been
// stored yet. A usable name is stored again here, which is what the next login reads.
void MainMenuNetworkHandler::Connect(const std::string& playerName) {
    if (playerName.empty()) {
        Logger::LogError("Player Name is invalid.");
        return;
    }
    Net().SetNickName(playerName);
    world().prefs().SetString("last_player_name", playerName);
    // Offline mode has to end before the connect call, since the tutorial is played offline.
    Net().SetOfflineMode(false);
    Net().ConnectUsingSettings(world().Get<BuildType>().AnnouncedVersion());
}

void MainMenuNetworkHandler::OnConnectedToMaster() {
    // A new connection starts with a clean slate of lobby refusals.
    StopRoutine(_lobbyRetry);
    _lobbyRetry = {};
    _lobbyRefusals = 0;
    (void)world().Get<GameState>().userID();  // makes and stores the persistent id on first use
    OnReachedMaster.Invoke();
    OnConnectedToNetwork.Invoke();
}

// Stores the request and asks for a fresh room list; OnRoomListUpdate does the actual joining. The
// name "-1" stands for quick play. Without a connection the request is dropped.
void MainMenuNetworkHandler::JoinNamedRoom(const std::string& roomName) {
    if (!Net().IsConnected()) return;
    _joinRoomOnRefresh = roomName;
    if (Net().InLobby()) Net().LeaveLobby();
    // A second request within the wait replaces the first: one lobby join follows, and the name
    // stored last is the one served.
    StopRoutine(_lobbyRejoin);
    _lobbyRejoin = StartRoutine(JoinLobbyLater());
}

Routine MainMenuNetworkHandler::JoinLobbyLater() {
    co_await Wait(1.0);
    Net().JoinLobby();  // the service answers with a fresh room list
}

void MainMenuNetworkHandler::JoinNamedRoom(const RoomInfo& room) {
    auto started = room.customProperties.find(GameProperties::GAME_STARTED);
    if (started != room.customProperties.end() && started->second.AsBool()) {
        // A game in progress: load its map first, join once it has loaded.
        if (SceneLoader* loader = SceneLoader::InstanceIn(world())) {
            // The loader gets the room name before the load begins, so that it knows which room to
            // join once the map is there.
            loader->JoinRoomOnLoad(room.name);
            auto map = room.customProperties.find(GameProperties::CURRENT_MAP_INDEX);
            if (map != room.customProperties.end() && map->second.IsInt()) {
                loader->LoadSceneImmediate(map->second.AsInt());
            }
        }
        return;
    }
    // Changes nothing for rooms made by CreateRoom, whose names are lower case already.
    Net().JoinRoom(Lower(room.name));
}

void MainMenuNetworkHandler::OnRoomListUpdate(const std::vector<RoomInfo>& list) {
    // A copy, because the member is cleared before the name is used for the last time.
    const std::string request = _joinRoomOnRefresh;
    if (request.empty()) {
        _joinRoomOnRefresh.clear();
        UpdateCachedRoomList(list);
        return;
    }
    if (request == "-1") {
        _joinRoomOnRefresh.clear();
        ServeQuickPlay(list);
        return;
    }
    for (const RoomInfo& room : list) {
        // A typed "den" finds a listed "den" as well as a listed "p_den".
        if (room.name == request || room.name == "p_" + request) {
            _joinRoomOnRefresh.clear();
            JoinNamedRoom(room);
            return;
        }
    }
    _joinRoomOnRefresh.clear();
    UpdateCachedRoomList(list);
    // The typed name carries the prefix already, so trying it once more as "p_p_den" would make no
    // sense; the player gets the error right away.
    if (IsPrivateName(request)) {
        OnDisplayErrorPanel.Invoke(Localization::GetLocalized("error.gameconnection"));
        return;
    }
    // Lets OnJoinRoomFailed tell this attempt from the join of a listed room.
    _joiningPrivate = request;
    Net().JoinRoom("p_" + request);
}

// Takes the first public room with a free place: 7 of 8 players will do, 8 of 8 will not. A
// running game qualifies too, and JoinNamedRoom then loads its map first. When nothing fits, a
// quick play room is created, which its host starts on joining.
void MainMenuNetworkHandler::ServeQuickPlay(const std::vector<RoomInfo>& list) {
    for (const RoomInfo& room : list) {
        if (room.isOpen && room.isVisible && room.playerCount < room.maxPlayers && !IsPrivateName(room.name)) {
            JoinNamedRoom(room);
            return;
        }
    }
    CreateRoom("", GameProperties::MAX_PLAYERS, true, true);
}

// Treats the list as a set of changes: rooms it does not mention stay in the cache, while closed,
// hidden or removed ones are dropped. The event is raised after the whole list is merged, so
// listeners see the finished cache.
void MainMenuNetworkHandler::UpdateCachedRoomList(const std::vector<RoomInfo>& list) {
    for (const RoomInfo& room : list) {
        if (room.isOpen && room.isVisible && !room.removedFromList) {
            _cachedRoomList[room.name] = room;
        } else {
            _cachedRoomList.erase(room.name);
        }
    }
    OnRoomListUpdated.Invoke();
}

void MainMenuNetworkHandler::CreateRoom(std::string name, int maxPlayers, bool visible, bool quickplay) {
    // A nameless room gets a random number, such as "room4711".
    if (name.empty()) name = "room" + std::to_string(world().random().Range(100, 99000));
    name = Lower(name);
    // The prefix is the whole mark of a private room: "Den" turns into "p_den".
    if (!visible) name = "p_" + name;
    // Set before the create call, because OnJoinedRoom reads it to decide whether to start at
    // once.
    _quickplay = quickplay;
    Net().CreateRoom(name, DefaultRoomOptions(maxPlayers, quickplay));
    if (Steam* steam = Steam::Instance()) steam->JoinOrCreateLobby(name);
}

void MainMenuNetworkHandler::OnJoinedRoom() {
    // The attempt has succeeded; a name left here would make a later failure look like that of a
    // private room.
    _joiningPrivate.clear();
    if (Steam* steam = Steam::Instance()) steam->JoinOrCreateLobby(Net().roomName());
    const Properties& props = Net().roomProperties();
    auto started = props.find(GameProperties::GAME_STARTED);
    if (started != props.end() && started->second.AsBool()) {
        Logger::Log("Game already started, but OnJoinRoom callback was called in MainMenu");
        return;
    }
    // The host of a quick play room skips the room panel and starts; the -1 means the default
    // number of rounds. A guest who gets in before the start sees the panel.
    if (Net().IsMasterClient() && _quickplay) {
        StartGame(-1, "");
        return;
    }
    OnEnterRoomLobby.Invoke();
    Logger::Log("Joined Room. Name: " + LogSafe(Net().roomName()));
}

// Writes the start values in one call, so receivers get rounds, flag and map together. Negative
// rounds mean DEFAULT_ROUNDS, while 3 stays 3. Without a scene loader the index is -1, which
// OnRoomPropertiesUpdate ignores.
void MainMenuNetworkHandler::StartGame(int rounds, const std::string& mapName) {
    Net().SetRoomPlayerTtl(GameProperties::GAME_TTL);
    SceneLoader* loader = SceneLoader::InstanceIn(world());
    const int index = loader != nullptr ? loader->GetIndexFromName(mapName) : -1;
    Properties start;
    start[GameProperties::GAME_ROUNDS] = Value(std::int32_t(rounds < 0 ? GameProperties::DEFAULT_ROUNDS : rounds));
    start[GameProperties::CURRENT_ROUND] = Value(std::int32_t{0});
    start[GameProperties::GAME_STARTED] = Value(true);
    start[GameProperties::CURRENT_MAP_INDEX] = Value(std::int32_t(index));
    Net().SetRoomProperties(start);
}

// The map index is the signal to load: a change without it, of another type or of -1 loads
// nothing. The host gets here by the same way as the guests, as rooms are created with property
// changes sent to everyone.
void MainMenuNetworkHandler::OnRoomPropertiesUpdate(const Properties& changed) {
    auto it = changed.find(GameProperties::CURRENT_MAP_INDEX);
    if (it == changed.end() || !it->second.IsInt() || it->second.AsInt() == -1) return;
    SceneLoader* loader = SceneLoader::InstanceIn(world());
    if (loader == nullptr) return;
    // Read from the room and not from `changed`: the flag was set at creation and is not among the
    // values StartGame writes.
    const auto quick = Net().roomProperties().find(GameProperties::QUICKPLAY);
    const bool quickplayRoom = quick != Net().roomProperties().end() && quick->second.AsBool();
    if (Net().IsMasterClient() && quickplayRoom) {
        loader->LoadSceneImmediate(it->second.AsInt());
    } else {
        loader->LoadScene(it->second.AsInt());
    }
}

void MainMenuNetworkHandler::OnDisconnected(DisconnectCause cause) {
    // A disconnect the client asked for still raises the event, but with false, so the menu knows
    // not to show the error.
    OnAuthenticationError.Invoke(DisconnectCauseName(cause), cause != DisconnectCause::ClientRequest);
}

void MainMenuNetworkHandler::OnCreateRoomFailed(int code, const std::string& message) {
    // CreateRoom entered the Steam lobby without waiting for the service's answer, so a refusal
    // has to undo that.
    if (Steam* steam = Steam::Instance()) steam->LeaveLobby();
    Logger::Log("Failed to CREATE Room: " + LogSafe(message) + "..." + std::to_string(code));
    OnDisplayErrorPanel.Invoke(Localization::GetLocalized("error.createroom", code, message));
}

void MainMenuNetworkHandler::OnJoinRandomFailed(int /*code*/, const std::string& /*message*/) {
    Logger::LogError("Shouldnt join a random room. We do this manually");
    CreateRoom("", GameProperties::MAX_PLAYERS, true, true);
}

// The mark of a private attempt is read and cleared first, so it counts for this one failure
// whichever branch follows.
void MainMenuNetworkHandler::OnJoinRoomFailed(int code, const std::string& message) {
    const bool privateByName = !_joiningPrivate.empty();
    _joiningPrivate.clear();
    if (code == NetErrorCode::JOIN_FAILED_FOUND_INACTIVE_JOINER) return;
    if (privateByName && code == NetErrorCode::GAME_DOES_NOT_EXIST) {
        OnDisplayErrorPanel.Invoke(Localization::GetLocalized("error.gameconnection"));
        return;
    }
    Logger::Log("Failed to JOIN Room: " + LogSafe(message) + "..." + std::to_string(code));
    OnDisplayErrorPanel.Invoke(GetErrorMessage(code, message));
}

// A missing room has a text of its own. A full room gets a translated reason in place of the
// service's message, and other codes pass that message on.
std::string MainMenuNetworkHandler::GetErrorMessage(int errorCode, const std::string& errorMessage) {
    if (errorCode == NetErrorCode::GAME_DOES_NOT_EXIST) return Localization::GetLocalized("error.roomgone");
    return Localization::GetLocalized(
        "error.joinroom", errorCode,
        errorCode == NetErrorCode::GAME_FULL ? Localization::GetLocalized("error.gamefull") : errorMessage);
}

void MainMenuNetworkHandler::OnJoinedLobby() {
    StopRoutine(_lobbyRetry);
    _lobbyRetry = {};
    _lobbyRefusals = 0;
    // The event goes out if the busy notice was raised before, so an ordinary lobby join stays
    // silent.
    if (_lobbyNoticeShown) {
        _lobbyNoticeShown = false;
        OnLobbyJoined.Invoke();
    }
}

void MainMenuNetworkHandler::OnJoinLobbyFailed(int code, const std::string& message) {
    // Only "too soon" passes with time; any other refusal would come back the same.
    if (code != NetErrorCode::LIMITS_EXCEEDED) return;
    // A second join of the same moment may have been the refused one while the first got in.
    if (Net().InLobby() || Net().InRoom() || _lobbyRetry) return;
    const double now = world().time().time;
    // The first refusal in a row fixes the moment from which the notice below is reckoned.
    if (_lobbyRefusals++ == 0) _lobbyRefusedSince = now;
    // Before jitter the waits run 1, 2, 4, 8 and then 10 seconds, where the cap holds. The jitter
    // is applied after the cap, so a wait can exceed the longest value.
    const double wait = std::min(LOBBY_RETRY_FIRST * std::pow(2.0, _lobbyRefusals - 1), LOBBY_RETRY_LONGEST) *
                        (1.0 + 0.25 * world().random().Value());
    Logger::Log("Lobby refused: " + LogSafe(message) + "; asking again in " + std::to_string(std::lround(wait)) + " s");
    _lobbyRetry = StartRoutine(RetryLobbyLater(wait));
    // Looks ahead to the next attempt. Leaving out jitter and reply times, refusals at 0, 1 and 3
    // seconds reach to 1, 3 and 7, so the third one raises the notice.
    if (!_lobbyNoticeShown && now + wait - _lobbyRefusedSince >= LOBBY_NOTICE_AFTER) {
        _lobbyNoticeShown = true;
        OnLobbyBusy.Invoke(Localization::GetLocalized("error.lobbybusy"));
    }
}

Routine MainMenuNetworkHandler::RetryLobbyLater(double seconds) {
    co_await Wait(seconds);
    // Cleared before asking, because OnJoinLobbyFailed ignores a refusal while a retry is still
    // held here.
    _lobbyRetry = {};
    // Checked anew after the wait: in the meantime the player may have reached the lobby, entered
    // a room or lost the connection.
    if (Net().IsConnected() && !Net().InLobby() && !Net().InRoom()) Net().JoinLobby();
}

void MainMenuNetworkHandler::OnLeftLobby() {
    if (Steam* steam = Steam::Instance()) steam->LeaveLobby();
    // Rooms from the old visit must not mix with the next list, which is merged into the cache.
    _cachedRoomList.clear();
}

MIMICRY_REGISTER(MainMenuNetworkHandler);

}  // namespace mimicry
