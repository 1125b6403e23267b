// The protocol-level client of the room service: connection, authentication, lobby, rooms,
// properties, RPCs, networked objects, ownership and transforms. No engine here: the game's
// bridge (engine/multiplayer/) and the load tool drive it.
//
// Single-threaded and clock-free: the owner calls Update(now) to move packets and
// Dispatch(handler) to apply what arrived, message by message in server order, calling the
// handler after each one is applied. So the state a handler reads (room properties, players,
// master) is the state as of that message, never ahead of it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "net/protocol.h"
#include "net/rpc_registry.h"
#include "net/session_key.h"
#include "net/transport.h"

namespace mimicry::net {

using TransportFactory = std::function<std::unique_ptr<Transport>()>;
// Opens a connection to another server of the fleet, named by a Redirect.
using AddressedTransportFactory = std::function<std::unique_ptr<Transport>(const std::string& host, std::uint16_t port)>;

struct ClientConfig {
    TransportFactory connect;          // opens a new connection to the server (a fleet's lobby)
    // Follows a fleet's Redirect to the game server that holds the room; without it a redirected
    // room request fails (kServerUnavailable).
    AddressedTransportFactory connectTo;
    const RpcRegistry* rpcs = nullptr;  // the game's table (its hash goes in the handshake)
    std::string appVersion;
    std::string userId;                // custom authentication "username"
    std::string token;                 // custom authentication "token" (a secret: never logged)
    // The key the token is bound to; the Hello signs each connection's challenge with it. A
    // secret: never logged. Empty for tokens that bind nothing (a development server, tests).
    SessionKey sessionKey;
    std::string nickname;
    double pingInterval = 2.0;
};

enum class ClientState { Disconnected, Connecting, Authenticating, Connected, InRoom };

// Why the connection ended.
enum class DisconnectReason { None, ClientRequest, Refused, Timeout, ServerClosed, ConnectFailed };

struct ClientEvent {
    enum class Kind {
        ConnectedToMaster, Disconnected, LobbyJoined, LobbyLeft, RoomList, JoinedRoom, JoinFailed, LeftRoom,
        PlayerEntered, PlayerLeft, RoomProps, PlayerProps, MasterSwitched, RoomOption, ObjectCreated,
        ObjectDestroyed, OwnershipRequested, OwnerChanged, OwnershipFailed, Rpc, Transforms, Error, Nickname
    };
    Kind kind = Kind::Error;
    Request request = Request::None;    // JoinFailed, Error
    std::int32_t code = 0;              // JoinFailed, Error, Disconnected (refusal code)
    std::string message;                // JoinFailed, Error, Disconnected
    DisconnectReason reason = DisconnectReason::None;
    bool created = false;               // JoinedRoom: this client created the room
    RoomInfos rooms;                    // RoomList: the changed rooms
    PlayerInfo player;                  // PlayerEntered/Left/Props, MasterSwitched (the new master), Nickname
    Properties changes;                 // RoomProps, PlayerProps
    std::int32_t actor = 0;             // sender of Rpc and property writes; requester of ownership
    std::int32_t viewId = 0;
    std::int32_t owner = 0, previousOwner = 0;
    std::int32_t option = 0, value = 0;  // RoomOption
    const RpcSpec* rpc = nullptr;
    ValueList args;
    ObjectInfo object;                  // ObjectCreated, ObjectDestroyed (as it was)
    TransformEntries transforms;
    double serverTime = 0;              // Transforms: server seconds of the batch
};

struct RoomState {
    std::string name;
    RoomOptions options;
    Properties properties;
    std::map<std::int32_t, PlayerInfo> players;  // by actor, inactive ones included
    std::int32_t localActor = 0;
    std::int32_t master = 0;
    std::map<std::int32_t, ObjectInfo> objects;  // created objects and touched scene objects
};

class Client {
public:
    explicit Client(ClientConfig config);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Opens a connection and authenticates; ConnectedToMaster or Disconnected follows. False if
    // already connected or connecting.
    bool Connect();
    void Disconnect();
    // After a drop: connects again and rejoins the last room. False if connected or no room to rejoin.
    bool ReconnectAndRejoin();

    // Moves packets; `now` is the caller's seconds.
    void Update(double now);
    // Applies queued messages in server order and calls `handler` after each. Returns how many.
    std::size_t Dispatch(const std::function<void(const ClientEvent&)>& handler);

    ClientState state() const { return state_; }
    bool InRoom() const { return state_ == ClientState::InRoom && room_.has_value(); }
    bool InLobby() const { return inLobby_; }
    const RoomState* room() const { return room_ ? &*room_ : nullptr; }
    const ClientConfig& config() const { return config_; }
    void SetCredentials(std::string userId, std::string token, const SessionKey& sessionKey = {});
    void SetAppVersion(std::string version) { config_.appVersion = std::move(version); }
    void SetNickname(std::string nickname);
    bool IsMaster() const { return room_ && room_->master == room_->localActor && room_->localActor != 0; }
    // Server clock in seconds (estimated from the handshake and pings).
    double ServerTime(double now) const { return now + serverOffset_; }
    double ServerTime() const { return ServerTime(now_); }
    double RoundTrip() const { return rtt_; }
    const std::string& lastRoomName() const { return lastRoom_; }

    // Requests. Each returns false when it cannot be sent in the current state.
    bool JoinLobby();
    bool LeaveLobby();
    bool CreateRoom(const std::string& name, const RoomOptions& options);
    bool JoinRoom(const std::string& name, JoinMode mode = JoinMode::Join, const RoomOptions& options = {});
    bool JoinRandomRoom(const Properties& filter = {}, std::uint8_t maxPlayers = 0);
    bool LeaveRoom(bool willComeBack = false);
    bool SetRoomProperties(const Properties& changes);
    bool SetPlayerProperties(std::int32_t actor, const Properties& changes);
    bool SetRoomOption(RoomOption option, std::int32_t value);

    // A fresh view id for an object of the local player (actor x 1000 + n); 0 when all 999 are in use.
    std::int32_t AllocateViewId();
    // Announces an object made locally; the local state holds it at once.
    bool Instantiate(const ObjectInfo& object);
    bool Destroy(std::int32_t viewId);
    bool DestroyPlayerObjects(std::int32_t actor);
    bool RequestOwnership(std::int32_t viewId);
    bool TransferOwnership(std::int32_t viewId, std::int32_t actor);
    // Sends a declared RPC; the caller runs its own copy for RpcDelivery::All (and Owner when it
    // owns the target). Null when the name is unknown, the arguments do not match, or not in a room.
    const RpcSpec* SendRpc(std::int32_t viewId, std::string_view name, const ValueList& args, std::string* error = nullptr);
    // Streams samples of owned objects (unreliable, sequenced).
    bool SendTransforms(const TransformEntries& entries);

    std::uint64_t bytesSent() const;
    std::uint64_t bytesReceived() const;
    std::uint64_t datagramsSent() const;
    std::uint64_t datagramsReceived() const;
    // The connection's descriptor for poll/epoll, -1 when none.
    int pollHandle() const { return transport_ ? transport_->PollHandle() : -1; }

private:
    template <class M>
    bool Send(const M& m);
    void Apply(AnyMessage& message, const std::function<void(const ClientEvent&)>& handler);
    void Hold(AnyMessage message);
    void Closed(DisconnectReason reason, std::int32_t code, std::string message);
    // A fleet placed the room elsewhere: leave this server quietly and ask there, with the ticket.
    void FollowRedirect(MsgRedirect redirect);
    // Repeats the room request where the redirect points, with its ticket.
    void SendRedirectedRequest();
    // The redirected server could not be reached: the request fails and the client goes back to
    // the server it came from, as if nothing had happened to its connection.
    void RedirectFailed(std::int32_t code, std::string message);
    void RetireTransport();

    // The room request last sent, to repeat it where a Redirect points.
    struct RoomRequest {
        Request request = Request::None;
        std::string name;
        JoinMode mode = JoinMode::Join;
        RoomOptions options;
    };
    RoomRequest lastRequest_;
    std::optional<MsgRedirect> redirect_;
    bool quietWelcome_ = false;
    bool helloSent_ = false;  // on this connection: the server's challenge is answered

    ClientConfig config_;
    std::unique_ptr<Transport> transport_;
    ClientState state_ = ClientState::Disconnected;
    bool inLobby_ = false;
    bool rejoinOnWelcome_ = false;
    bool leaving_ = false;
    std::optional<RoomState> room_;
    // A join snapshot in parts: gathered here, unseen by the game, until RoomJoined completes it.
    // What else arrives meanwhile waits in `held_` and is applied after it, in order.
    struct PendingSnapshot {
        Properties properties;
        PlayerInfos players;
        ObjectInfos objects;
        std::size_t parts = 0;
    };
    std::optional<PendingSnapshot> pending_;
    std::deque<AnyMessage> held_;
    bool quietRoomLeft_ = false;  // leaving a room whose snapshot came broken: the game never entered it
    std::string lastRoom_;
    // What arrived, and events of our own making (a drop), in one order.
    std::deque<std::variant<AnyMessage, ClientEvent>> queue_;
    double now_ = 0;
    double serverOffset_ = 0;
    double rtt_ = 0;
    double nextPing_ = 0;
    std::int32_t nextView_ = 1;
    std::int32_t refusedCode_ = 0;
    std::string refusedMessage_;
    std::uint64_t retiredSent_ = 0, retiredReceived_ = 0, retiredDgSent_ = 0, retiredDgReceived_ = 0;
};

}  // namespace mimicry::net
