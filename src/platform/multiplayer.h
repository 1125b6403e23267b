// The multiplayer service as the game calls it: connection, lobby, rooms, room and player
// properties, players and the master client, networked objects, remote procedure calls and
// ownership. Each World has its own client (Multiplayer::Of), so one process can run many.
//
// The room-service client of src/net/ implements this interface online and in offline mode.
// Everything here runs on the world's main thread. Callbacks are queued by the client and
// delivered to the registered MultiplayerCallbacks during the frame's network phase, in the
// order the server sent them. Requests that fail say so through their callback
// (OnJoinRoomFailed, OnCreateRoomFailed, ...) or return false when refused at once.
//
// Property writes: a write reaches every member, the writer included, when the server's echo
// arrives; until then the writer reads the old value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/rpc_registry.h"
#include "net/session_key.h"
#include "net/value.h"
#include "platform/engine.h"

namespace mimicry {

using net::Properties;
using net::RpcDelivery;
using net::RpcSender;
using net::Value;
using net::ValueList;

// Error codes the game reacts to (the service's own codes come through too).
namespace NetErrorCode {
inline constexpr int GAME_DOES_NOT_EXIST = 32758;
inline constexpr int GAME_FULL = 32765;
inline constexpr int JOIN_FAILED_FOUND_INACTIVE_JOINER = 32749;
inline constexpr int LIMITS_EXCEEDED = 1015;  // a request too soon or too many: ask again later
}  // namespace NetErrorCode

struct NetPlayer {
    int actorNumber = 0;
    std::string nickName;
    std::string userId;
    bool isLocal = false;
    bool isInactive = false;  // dropped, its time-to-live running
    bool isMasterClient = false;
    Properties customProperties;
};

struct RoomInfo {
    std::string name;
    bool isOpen = true;
    bool isVisible = true;
    int playerCount = 0;
    int maxPlayers = 0;
    bool removedFromList = false;
    Properties customProperties;  // only the lobby-listed ones
};

struct RoomOptions {
    int maxPlayers = 12;
    bool isOpen = true;
    bool isVisible = true;
    Properties customRoomProperties;
    std::vector<std::string> customRoomPropertiesForLobby;
    bool publishUserId = true;
    bool broadcastPropsChangeToAll = true;  // echo every property change to the writer too
    bool cleanupCacheOnLeave = false;       // remove a leaving player's objects
    int playerTtlMs = 0;
    int emptyRoomTtlMs = 0;
};

enum class DisconnectCause { None, ClientRequest, ServerTimeout, ClientTimeout, ExceptionOnConnect, Exception,
                             AuthenticationFailed, VersionMismatch, ServerRefused, KickedByServer };
const char* DisconnectCauseName(DisconnectCause cause);

enum class ClientState { Disconnected, Connecting, Authenticating, ConnectedToMaster, JoiningLobby, InLobby,
                         Joining, Joined, Leaving, Disconnecting };

// Custom authentication handed to the service: "username" and "token", and the session key the
// token is bound to (the back-end's BackendTokenResult; a secret, never logged).
struct AuthValues {
    std::string userId;
    std::string username;
    std::string token;
    net::SessionKey sessionKey;
};

struct ServerSettings {
    std::string host = "127.0.0.1";
    int port = 5055;
};

class NetworkView;

// Receives the service's callbacks. Register with Multiplayer::AddCallbackTarget (typically in
// OnEnabled) and remove in OnDisabled or OnDestroyed.
class MultiplayerCallbacks {
public:
    virtual ~MultiplayerCallbacks() = default;
    virtual void OnConnected() {}
    virtual void OnConnectedToMaster() {}
    virtual void OnDisconnected(DisconnectCause /*cause*/) {}
    virtual void OnCustomAuthenticationFailed(const std::string& /*message*/) {}
    virtual void OnJoinedLobby() {}
    // The service would not let this client into the lobby now (a join too soon after the last
    // one is refused with NetErrorCode::LIMITS_EXCEEDED); nothing is retried unless the receiver does so.
    virtual void OnJoinLobbyFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnLeftLobby() {}
    virtual void OnRoomListUpdate(const std::vector<RoomInfo>& /*changed*/) {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRoomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinRandomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEnteredRoom(const NetPlayer& /*player*/) {}
    // `player.isInactive` is true when it only dropped and its time-to-live started.
    virtual void OnPlayerLeftRoom(const NetPlayer& /*player*/) {}
    virtual void OnRoomPropertiesUpdate(const Properties& /*changed*/) {}
    virtual void OnPlayerPropertiesUpdate(const NetPlayer& /*player*/, const Properties& /*changed*/) {}
    virtual void OnMasterClientSwitched(const NetPlayer& /*newMaster*/) {}
    virtual void OnOwnershipRequest(NetworkView& /*view*/, const NetPlayer& /*requester*/) {}
    virtual void OnOwnershipTransferred(NetworkView& /*view*/, const NetPlayer* /*previousOwner*/) {}
    virtual void OnOwnershipTransferFailed(NetworkView& /*view*/, const NetPlayer* /*sender*/) {}
};

// Who sent the remote procedure call being run (valid only inside the call).
struct RpcInfo {
    int senderActor = 0;
    double sentServerTime = 0;
};

class Multiplayer {
public:
    virtual ~Multiplayer() = default;

    // The world's client, made on first use (online, to the address set with SetServer).
    static Multiplayer& Of(World& world);
    // Replaces the world's client (tests put one on an in-memory transport).
    static void Install(World& world, std::shared_ptr<Multiplayer> client);

    // ---- connection
    virtual void SetServer(const ServerSettings& settings) = 0;
    virtual void SetAuthValues(const AuthValues& auth) = 0;
    virtual const AuthValues& authValues() const = 0;
    // Connects with the application version; false if a connection is already under way.
    virtual bool ConnectUsingSettings(const std::string& appVersion) = 0;
    // Reconnects after a drop and rejoins the last room; false if there is nothing to rejoin.
    virtual bool ReconnectAndRejoin() = 0;
    virtual void Disconnect() = 0;
    virtual ClientState state() const = 0;
    virtual bool IsConnected() const = 0;
    virtual bool IsConnectedAndReady() const = 0;
    // Offline: the same interface served inside the client, no server (the tutorial).
    virtual void SetOfflineMode(bool offline) = 0;
    virtual bool offlineMode() const = 0;
    virtual void SetNickName(const std::string& nickName) = 0;
    virtual const std::string& nickName() const = 0;

    // ---- lobby and rooms
    virtual bool JoinLobby() = 0;
    virtual bool LeaveLobby() = 0;
    virtual bool InLobby() const = 0;
    virtual bool CreateRoom(const std::string& name, const RoomOptions& options) = 0;
    virtual bool JoinRoom(const std::string& name) = 0;
    virtual bool JoinOrCreateRoom(const std::string& name, const RoomOptions& options) = 0;
    virtual bool JoinRandomRoom() = 0;
    virtual bool RejoinRoom(const std::string& name) = 0;
    virtual bool LeaveRoom() = 0;
    virtual bool InRoom() const = 0;

    // ---- the current room (valid while InRoom)
    virtual std::string roomName() const = 0;
    virtual int roomMaxPlayers() const = 0;
    virtual int roomPlayerCount() const = 0;  // active players
    virtual bool roomIsOpen() const = 0;
    virtual void SetRoomIsOpen(bool open) = 0;
    // The master client only; players already in stay when it drops below their number.
    virtual void SetRoomMaxPlayers(int maxPlayers) = 0;
    virtual void SetRoomIsVisible(bool visible) = 0;
    virtual void SetRoomPlayerTtl(int milliseconds) = 0;
    virtual const Properties& roomProperties() const = 0;
    // Writes room properties (master client); Null removes a key. False if refused at once.
    virtual bool SetRoomProperties(const Properties& changes) = 0;

    // ---- players
    virtual const NetPlayer* localPlayer() const = 0;
    virtual const NetPlayer* masterClient() const = 0;
    virtual bool IsMasterClient() const = 0;
    virtual const NetPlayer* FindPlayer(int actorNumber) const = 0;
    virtual std::vector<const NetPlayer*> PlayerList() const = 0;              // active, by actor number
    virtual std::vector<const NetPlayer*> PlayerListWithInactive() const = 0;  // the same, with dropped ones
    // Writes a player's properties: its own client, or the master for anyone.
    virtual bool SetPlayerProperties(int actorNumber, const Properties& changes) = 0;
    bool SetLocalPlayerProperties(const Properties& changes) {
        const NetPlayer* me = localPlayer();
        return me != nullptr && SetPlayerProperties(me->actorNumber, changes);
    }

    // ---- networked objects
    // Builds the template here at once and on every other member; the local player owns it.
    virtual GameObject* Instantiate(const std::string& templateName, const glm::vec3& position,
                                    const glm::quat& rotation, const ValueList& data = {}) = 0;
    // Destroys a networked object everywhere (its owner or the master).
    virtual void Destroy(GameObject& object) = 0;
    virtual void DestroyPlayerObjects(int actorNumber) = 0;
    virtual NetworkView* FindView(int viewId) const = 0;
    virtual void AddCallbackTarget(MultiplayerCallbacks* target) = 0;
    virtual void RemoveCallbackTarget(MultiplayerCallbacks* target) = 0;
    // Server time in seconds, the same on every member.
    virtual double serverTime() const = 0;
    // Valid while a remote procedure call runs.
    virtual const RpcInfo& currentRpc() const = 0;

    // ---- used by NetworkView
    virtual void SendRpc(NetworkView& view, std::string_view name, ValueList args) = 0;
    virtual void RequestOwnership(NetworkView& view) = 0;
    virtual void TransferOwnership(NetworkView& view, int actorNumber) = 0;
    // Called by a NetworkView at its creation: a view being built for the network receives its
    // id, owner and data here, before any other component of its object is created.
    virtual void AssignPendingIdentity(NetworkView& /*view*/) {}
};

// Makes a world's client on first use of Multiplayer::Of; the app sets it to the online client.
using MultiplayerFactory = std::function<std::shared_ptr<Multiplayer>(World&)>;
void SetDefaultMultiplayerFactory(MultiplayerFactory factory);

// The table of every remote procedure of the game: the game's schema (content/net/schema.json,
// the same document the server reads), plus any call a component declares that the schema
// lacks (test programs declare their own; in the game that is a fault CheckGameRpcs reports).
const net::RpcRegistry& GameRpcs();

// Records a component's declaration of a call; false when the schema declares it otherwise.
bool DeclareGameRpc(std::string name, std::vector<net::ValueType> args, RpcDelivery delivery, RpcSender sender);

// Where the code and the schema disagree: a call declared with other types, delivery or sender
// than the schema's, a call the schema lacks, a schema entry no component answers. Empty when
// they agree; the game refuses to start otherwise.
std::vector<std::string> CheckGameRpcs();

namespace rpc_detail {
template <class T>
struct ArgType;
template <> struct ArgType<int> { static constexpr net::ValueType value = net::ValueType::Int; static int From(const Value& v) { return v.AsInt(); } };
template <> struct ArgType<bool> { static constexpr net::ValueType value = net::ValueType::Bool; static bool From(const Value& v) { return v.AsBool(); } };
template <> struct ArgType<float> { static constexpr net::ValueType value = net::ValueType::Float; static float From(const Value& v) { return v.AsFloat(); } };
template <> struct ArgType<std::string> { static constexpr net::ValueType value = net::ValueType::String; static std::string From(const Value& v) { return v.AsString(); } };
template <> struct ArgType<glm::vec3> { static constexpr net::ValueType value = net::ValueType::Vec3; static glm::vec3 From(const Value& v) { return v.AsVec3(); } };
template <> struct ArgType<glm::quat> { static constexpr net::ValueType value = net::ValueType::Quat; static glm::quat From(const Value& v) { return v.AsQuat(); } };
template <> struct ArgType<std::vector<int>> { static constexpr net::ValueType value = net::ValueType::IntArray; static std::vector<int> From(const Value& v) { return v.AsIntArray(); } };
template <class C, class... A, std::size_t... I>
void Call(C& component, void (C::*method)(A...), const ValueList& args, std::index_sequence<I...>) {
    (component.*method)(ArgType<std::decay_t<A>>::From(args[I])...);
}
}  // namespace rpc_detail

// How a received call reaches a component: the handlers of every component type that declared it.
using RpcHandler = std::function<bool(GameObject& target, const ValueList& args)>;
void AddRpcHandler(std::string_view name, RpcHandler handler);
// Runs a received call on the target object's components; false if none answers the name.
bool DispatchRpc(GameObject& target, std::string_view name, const ValueList& args);

// Declares `Type::Method` as the remote procedure named `name` (usually the method's own name),
// with its argument types taken from the method. In the component's .cpp:
//   MIMICRY_RPC(PlayerController, RPCStartCapture, RpcDelivery::All, RpcSender::Owner);
template <class C, class... A>
bool DeclareRpc(std::string name, void (C::*method)(A...), RpcDelivery delivery, RpcSender sender) {
    std::vector<net::ValueType> types{rpc_detail::ArgType<std::decay_t<A>>::value...};
    AddRpcHandler(name, [method](GameObject& target, const ValueList& args) {
        if (args.size() != sizeof...(A)) return false;
        bool handled = false;
        for (C* component : target.GetComponents<C>()) {
            rpc_detail::Call(*component, method, args, std::index_sequence_for<A...>{});
            handled = true;
        }
        return handled;
    });
    return DeclareGameRpc(std::move(name), std::move(types), delivery, sender);
}

#define MIMICRY_RPC(Type, Method, Delivery, Sender) \
    static const bool kRpc_##Type##_##Method = ::mimicry::DeclareRpc(#Method, &Type::Method, Delivery, Sender)

// The networked identity of an object: view id, owner and the calls made on it.
// Scene objects carry a fixed "viewId" in their scene file and belong to the master client;
// objects made with Multiplayer::Instantiate get actor x 1000 + n.
class NetworkView : public Component {
    MIMICRY_COMPONENT(NetworkView)
public:
    int viewId = 0;
    int ownerActorNumber = 0;  // 0: the room (the master client acts for it)
    int creatorActorNumber = 0;
    std::string templateName;  // empty for scene objects
    ValueList instantiationData;

    void OnCreate() override { Multiplayer::Of(world()).AssignPendingIdentity(*this); }

    bool isMine() const;       // owned by the local player (the master for room objects; always offline)
    bool isSceneObject() const { return templateName.empty(); }
    const NetPlayer* owner() const;

    // Calls the named procedure with its declared delivery.
    template <class... A>
    void RPC(std::string_view name, A&&... args) {
        Multiplayer::Of(world()).SendRpc(*this, name, ValueList{Value(std::forward<A>(args))...});
    }
    void RequestOwnership() { Multiplayer::Of(world()).RequestOwnership(*this); }
    void TransferOwnership(int actorNumber) { Multiplayer::Of(world()).TransferOwnership(*this, actorNumber); }
};

// Streams its object's transform (and optionally one child's, such as the limp model) from the
// owner to every other member 10 to 20 times a second; remote copies interpolate.
class TransformSync : public Component {
    MIMICRY_COMPONENT(TransformSync)
public:
    std::string childPath;      // extra child transform to stream, empty for none
    bool syncChild = false;     // the child's pose is streamed only while this is set
    float sendRate = 15.f;      // per second
};

}  // namespace mimicry
