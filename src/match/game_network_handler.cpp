/*
 * Turns multiplayer callbacks into calls on the game controller, the level and the scene loader,
 * and brings the client back after a dropped connection. Targets are looked up when a callback
 * arrives, and a callback whose target does not exist is dropped; only scene loading has a
 * fallback, straight through the world. A disconnect starts a retry loop that ends in a rejoined
 * room or in the main menu. With the DEBUG build setting the same callbacks also chain into a
 * direct start: connect, join the private room, create it if joining fails.
 */
#include "match/game_network_handler.h"

#include "match/build_settings.h"
#include "match/game_controller.h"
#include "match/game_properties.h"
#include "match/game_state.h"
#include "match/level.h"
#include "match/routine_utils.h"
#include "match/scene_loader.h"

namespace mimicry {

void GameNetworkHandler::OnCreate() {}

void GameNetworkHandler::OnEnabled() {
    // The flag pairs each AddCallbackTarget with one RemoveCallbackTarget, so a repeated enable
    // does not register this object twice.
    if (_registered) return;
    net().AddCallbackTarget(this);
    _registered = true;
}

void GameNetworkHandler::OnDisabled() {
    if (!_registered) return;
    net().RemoveCallbackTarget(this);
    _registered = false;
}

void GameNetworkHandler::OnStart() {
    // A developer starting a map directly: connect with a throw-away identity and use the
    // private room.
    if (!world().Get<BuildSettings>().DEBUG || net().IsConnected()) return;
    Random& random = world().random();
    net().SetNickName("Debug_" + std::to_string(random.Range(0, 1000)));
    AuthValues auth;
    auth.userId = std::to_string(random.Range(0, 999999));
    auth.username = auth.userId;
    net().SetAuthValues(auth);
    // The debug start continues in OnConnectedToMaster once the connection stands.
    net().ConnectUsingSettings(world().Get<BuildType>().AnnouncedVersion());
}

void GameNetworkHandler::OnPlayerEnteredRoom(const NetPlayer& player) {
    if (GameController* controller = GameController::InstanceIn(world())) controller->OnNewPlayerEnteredRoom(player);
}

void GameNetworkHandler::OnPlayerLeftRoom(const NetPlayer& player) {
    // An inactive player may still come back, so score and team stay untouched until the departure
    // is final.
    if (player.isInactive) {
        Logger::Log("Player left, TTL starting:" + LogSafe(player.nickName));
        return;
    }
    if (GameController* controller = GameController::InstanceIn(world())) controller->OnPlayerLeftAndExpired(player);
    // The departure is final: nothing of the player's state should count any more.
    net().SetPlayerProperties(player.actorNumber, {{GameProperties::PLAYER_SCORE, Value(std::int32_t{0})},
                                                   {GameProperties::PLAYER_TEAM, Value()}});
}

void GameNetworkHandler::OnPlayerPropertiesUpdate(const NetPlayer& player, const Properties& changed) {
    if (GameController* controller = GameController::InstanceIn(world())) controller->OnPlayerTeamsUpdate(player, changed);
    auto team = changed.find(GameProperties::PLAYER_TEAM);
    // A null team comes with the zero score that OnPlayerLeftRoom writes for a departed player;
    // stopping here keeps that zero from reaching OnPlayerScored.
    if (team != changed.end() && team->second.IsNull()) return;
    if (changed.count(GameProperties::PLAYER_SCORE) == 0) return;
    if (GameController* controller = GameController::InstanceIn(world())) controller->OnPlayerScored(player, changed);
}

void GameNetworkHandler::OnRoomPropertiesUpdate(const Properties& changed) {
    // An update carrying this key ends here whether the value is true or false, so a map index in
    // the same update is not read.
    if (auto chosen = changed.find(GameProperties::ROUND_HUNTER_CHOSEN); chosen != changed.end()) {
        if (chosen->second.AsBool()) {
            if (GameController* controller = GameController::InstanceIn(world())) controller->OnHunterWasChosen();
        }
        return;
    }
    auto map = changed.find(GameProperties::CURRENT_MAP_INDEX);
    // Only an integer other than -1 names a scene to load.
    if (map == changed.end() || !map->second.IsInt() || map->second.AsInt() == -1) return;
    // The local character is removed before the scene change begins.
    if (GameController* controller = GameController::InstanceIn(world())) controller->DeleteLocalPlayer();
    const int index = map->second.AsInt();
    if (SceneLoader* loader = SceneLoader::InstanceIn(world())) {
        loader->LoadScene(index);
    } else {
        world().LoadScene(index);
    }
}

void GameNetworkHandler::OnMasterClientSwitched(const NetPlayer& newMaster) {
    if (!newMaster.isLocal) return;
    if (GameController* controller = GameController::InstanceIn(world())) controller->OnMasterClientSwitchedToMe();
}

void GameNetworkHandler::OnOwnershipTransferred(NetworkView& view, const NetPlayer* /*previousOwner*/) {
    const NetPlayer* me = net().localPlayer();
    // The view already carries its new owner here, so only the client that gained the object
    // informs its level.
    if (me == nullptr || view.ownerActorNumber != me->actorNumber) return;
    if (Level* level = Level::Find(world())) level->OnPropChangedOwnership(view.gameObject());
}

void GameNetworkHandler::OnJoinedRoom() {
    world().Get<GameState>().instantReconnected = false;
    // The controller is looked up after the delay rather than captured, because it may be gone or
    // replaced by then.
    RoutineUtils::Delay(*this, 0.5f, [this] {
        if (GameController* controller = GameController::InstanceIn(world())) controller->InitializeAfterJoin();
    });
}

void GameNetworkHandler::OnJoinRoomFailed(int code, const std::string& message) {
    Logger::LogError("Failed to join game: " + std::to_string(code) + ":" + message);
    if (world().Get<BuildSettings>().DEBUG) {
        RoomOptions options;
        options.maxPlayers = DEBUG_ROOM_SIZE;
        options.isVisible = false;
        net().CreateRoom(PRIVATE_ROOM_NAME, options);
        return;
    }
    // Outside debug the failure is recorded in GameState, which carries it over to the menu scene.
    GameState& state = world().Get<GameState>();
    state.errorMessage = message;
    state.failedJoinGame = true;
    LoadMainMenu();
}

void GameNetworkHandler::OnLeftRoom() { LoadMainMenu(); }

void GameNetworkHandler::OnDisconnected(DisconnectCause /*cause*/) {
    Logger::Log("Disconnect, trying to reconnect.");
    // Stopping the earlier loop first leaves at most one running; a new disconnect starts counting
    // attempts from zero again.
    StopRoutine(_reconnect);
    _reconnect = StartRoutine(ReconnectRoutine());
}

void GameNetworkHandler::OnConnectedToMaster() {
    if (!world().Get<BuildSettings>().DEBUG) return;
    // Debug start of a map: join the private room, creating it when the join fails.
    net().JoinRoom(PRIVATE_ROOM_NAME);
    if (GameController* controller = GameController::InstanceIn(world())) controller->Initialize();
}

// Tries to rejoin up to RECONNECT_ATTEMPTS times, waiting one second after each failure. If the
// calls return at once, the five tries fall at 0, 1, 2, 3 and 4 seconds, and the menu loads at
// about 5.
Routine GameNetworkHandler::ReconnectRoutine() {
    _reconnected = false;
    for (_attempt = 0; _attempt < RECONNECT_ATTEMPTS; ++_attempt) {
        if (net().ReconnectAndRejoin()) {
            Logger::Log("Reconnected");
            world().Get<GameState>().instantReconnected = true;
            _reconnected = true;
            break;
        }
        co_await Wait(1.0);
    }
    if (!_reconnected) LoadMainMenu();
    // Clearing the handle as the last step is what makes reconnecting() false again.
    _reconnect = {};
}

void GameNetworkHandler::LoadMainMenu() {
    if (SceneLoader* loader = SceneLoader::InstanceIn(world())) {
        loader->LoadMainMenu();
    } else {
        world().LoadScene(SceneLoader::MAIN_MENU);
    }
}

MIMICRY_REGISTER(GameNetworkHandler);

}  // namespace mimicry
