// The main menu's link to the multiplayer service: connecting after login, the room list
// cache, quick play, joining by name, room creation and the start of a game.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace mimicry {

// Static values of the lobby.
struct NetworkStatus {
    int maxPlayers = 8;  // the fallback room size of the in-game handler
    bool inGame = false;
    static constexpr const char* GAME_VERSION = "0.1";  // not what the game announces
    static NetworkStatus& Instance() { return World::Current().Get<NetworkStatus>(); }
};

class MainMenuNetworkHandler : public Component,
                               public SingleInstance<MainMenuNetworkHandler>,
                               public MultiplayerCallbacks {
    MIMICRY_COMPONENT(MainMenuNetworkHandler)
public:
    Event<> OnConnectedToNetwork;
    Event<> OnRoomListUpdated;
    // What the main menu shows: the connection-error text (and whether to show the panel),
    // an error panel, and the room panel. The menu subscribes; without a menu they go unheard.
    Event<const std::string&, bool> OnAuthenticationError;
    Event<const std::string&> OnDisplayErrorPanel;
    Event<> OnEnterRoomLobby;
    Event<> OnReachedMaster;  // the menu joins the lobby on it

    bool _quickplay = false;
    std::string _joinRoomOnRefresh;
    std::map<std::string, RoomInfo> _cachedRoomList;

    void Connect(const std::string& playerName);
    void JoinNamedRoom(const std::string& roomName);
    void JoinNamedRoom(const RoomInfo& room);
    void CreateRoom(std::string name, int maxPlayers, bool visible, bool quickplay);
    void StartGame(int rounds, const std::string& mapName);
    static std::string GetErrorMessage(int errorCode, const std::string& errorMessage);
    // Room names are lower case everywhere.
    static std::string LowerName(std::string name);
    void UpdateCachedRoomList(const std::vector<RoomInfo>& list);
    void OnLogin();

    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

    void OnConnectedToMaster() override;
    void OnDisconnected(DisconnectCause cause) override;
    void OnCreateRoomFailed(int code, const std::string& message) override;
    void OnJoinRandomFailed(int code, const std::string& message) override;
    void OnJoinRoomFailed(int code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnRoomListUpdate(const std::vector<RoomInfo>& list) override;
    void OnLeftLobby() override;
    void OnRoomPropertiesUpdate(const Properties& changed) override;

    static RoomOptions DefaultRoomOptions(int maxPlayers, bool quickplay);

private:
    Multiplayer& Net() const { return Multiplayer::Of(world()); }
    Routine JoinLobbyLater();
    void ServeQuickPlay(const std::vector<RoomInfo>& list);

    RoutineHandle _lobbyRejoin;
    // A typed name that no listed room has: the private room of that name is tried directly
    // (the service never lists private rooms), and its absence reads as "game not found".
    std::string _joiningPrivate;
    EventToken _loginToken = 0;
    bool _registered = false;
};

}  // namespace mimicry
