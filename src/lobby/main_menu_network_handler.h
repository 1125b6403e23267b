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
    // The service keeps refusing the lobby (joined too often): the notice for the player, raised
    // once the wait for the lobby would pass LOBBY_NOTICE_AFTER seconds; and, after such a
    // notice, the lobby reached at last.
    Event<const std::string&> OnLobbyBusy;
    Event<> OnLobbyJoined;

    // A refused lobby join is asked again after a wait that doubles from the first to the
    // longest, with a little jitter so that clients refused together do not return together.
    static constexpr double LOBBY_RETRY_FIRST = 1.0;
    static constexpr double LOBBY_RETRY_LONGEST = 10.0;
    static constexpr double LOBBY_NOTICE_AFTER = 5.0;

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
    void OnJoinedLobby() override;
    void OnJoinLobbyFailed(int code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnRoomListUpdate(const std::vector<RoomInfo>& list) override;
    void OnLeftLobby() override;
    void OnRoomPropertiesUpdate(const Properties& changed) override;

    static RoomOptions DefaultRoomOptions(int maxPlayers, bool quickplay);

private:
    Multiplayer& Net() const { return Multiplayer::Of(world()); }
    Routine JoinLobbyLater();
    Routine RetryLobbyLater(double seconds);
    void ServeQuickPlay(const std::vector<RoomInfo>& list);

    RoutineHandle _lobbyRejoin;
    RoutineHandle _lobbyRetry;
    int _lobbyRefusals = 0;           // in a row, since the lobby was last reached
    double _lobbyRefusedSince = 0;    // world time of the first of them
    bool _lobbyNoticeShown = false;
    // A typed name that no listed room has: the private room of that name is tried directly
    // (the service never lists private rooms), and its absence reads as "game not found".
    std::string _joiningPrivate;
    EventToken _loginToken = 0;
    bool _registered = false;
};

}  // namespace mimicry
