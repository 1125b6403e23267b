// The game's multiplayer client: the Multiplayer interface on top of the room-service client,
// for one world. It delivers the service's callbacks in the world's network phase in server
// order, builds networked objects from their templates on every member, runs remote procedure
// calls on the target object's components, streams owned transforms and interpolates remote
// ones. In offline mode the same interface is served inside the client with no server.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/client.h"
#include "net/schema.h"
#include "platform/multiplayer.h"

namespace mimicry::net {

// The game's schema as built in (the one GameRpcs() comes from): servers in the game's process
// and in tests check members against it.
const Schema& GameSchema();

class NetMultiplayer final : public Multiplayer {
public:
    // `connect` opens a connection to the server (ENet to SetServer's address when empty).
    NetMultiplayer(World& world, TransportFactory connect = {});
    ~NetMultiplayer() override;

    // Makes the world's client talk through `connect` (tests: an in-memory network).
    static NetMultiplayer& Install(World& world, TransportFactory connect = {});

    void SetServer(const ServerSettings& settings) override { server_ = settings; }
    void SetAuthValues(const AuthValues& auth) override { auth_ = auth; }
    const AuthValues& authValues() const override { return auth_; }
    bool ConnectUsingSettings(const std::string& appVersion) override;
    bool ReconnectAndRejoin() override;
    void Disconnect() override;
    mimicry::ClientState state() const override;
    bool IsConnected() const override;
    bool IsConnectedAndReady() const override;
    void SetOfflineMode(bool offline) override;
    bool offlineMode() const override { return offline_; }
    void SetNickName(const std::string& nickName) override;
    const std::string& nickName() const override { return nick_; }

    bool JoinLobby() override;
    bool LeaveLobby() override;
    bool InLobby() const override;
    bool CreateRoom(const std::string& name, const mimicry::RoomOptions& options) override;
    bool JoinRoom(const std::string& name) override;
    bool JoinOrCreateRoom(const std::string& name, const mimicry::RoomOptions& options) override;
    bool JoinRandomRoom() override;
    bool RejoinRoom(const std::string& name) override;
    bool LeaveRoom() override;
    bool InRoom() const override;

    std::string roomName() const override;
    int roomMaxPlayers() const override;
    int roomPlayerCount() const override;
    bool roomIsOpen() const override;
    void SetRoomIsOpen(bool open) override;
    void SetRoomMaxPlayers(int maxPlayers) override;
    void SetRoomIsVisible(bool visible) override;
    void SetRoomPlayerTtl(int milliseconds) override;
    const Properties& roomProperties() const override;
    bool SetRoomProperties(const Properties& changes) override;

    const NetPlayer* localPlayer() const override;
    const NetPlayer* masterClient() const override;
    bool IsMasterClient() const override;
    const NetPlayer* FindPlayer(int actorNumber) const override;
    std::vector<const NetPlayer*> PlayerList() const override;
    std::vector<const NetPlayer*> PlayerListWithInactive() const override;
    bool SetPlayerProperties(int actorNumber, const Properties& changes) override;

    GameObject* Instantiate(const std::string& templateName, const glm::vec3& position, const glm::quat& rotation,
                            const ValueList& data = {}) override;
    void Destroy(GameObject& object) override;
    void DestroyPlayerObjects(int actorNumber) override;
    NetworkView* FindView(int viewId) const override;
    void AddCallbackTarget(MultiplayerCallbacks* target) override;
    void RemoveCallbackTarget(MultiplayerCallbacks* target) override;
    double serverTime() const override;
    const RpcInfo& currentRpc() const override { return rpc_; }

    void SendRpc(NetworkView& view, std::string_view name, ValueList args) override;
    void RequestOwnership(NetworkView& view) override;
    void TransferOwnership(NetworkView& view, int actorNumber) override;
    void AssignPendingIdentity(NetworkView& view) override;

    Client* client() { return client_.get(); }

private:
    struct Sample {
        double time;
        glm::vec3 position;
        glm::quat rotation;
        bool hasChild;
        glm::vec3 childPosition;
        glm::quat childRotation;
    };
    // A pose this client set on a remote copy, and the transform's version right after: while
    // both hold, setting it again would change nothing but wake every collider under it.
    struct AppliedPose {
        std::uint64_t version = 0;
        glm::vec3 position{0.f};
        glm::quat rotation{1.f, 0.f, 0.f, 0.f};
        bool Holds(const Transform& t, const glm::vec3& p, const glm::quat& r) const {
            return version != 0 && t.version() == version && p == position && r == rotation;
        }
    };
    struct ViewState {
        Ref<NetworkView> view;
        std::deque<Sample> samples;  // remote copies: the owner's recent poses, oldest first
        double nextSend = 0;
        AppliedPose root, child;
    };

    void NetworkPhase();
    void Handle(const ClientEvent& e);
    void RefreshPlayers();
    void ForEachTarget(const std::function<void(MultiplayerCallbacks&)>& call);
    GameObject* Build(const ObjectInfo& info);
    void RegisterSceneViews();
    void RestoreRoomObjects();
    void KeepLocalObjects();
    void Register(NetworkView& view);
    void RunRpc(NetworkView& view, const RpcSpec& decl, const ValueList& args, int sender);
    void StreamTransforms();
    void ApplyRemoteTransforms();
    int LocalActor() const;
    bool OnlineRoom() const { return !offline_ && client_ && client_->InRoom(); }

    // Offline mode: a room of one, served here.
    void OfflineJoin(const std::string& name, const mimicry::RoomOptions& options);
    void Queue(std::function<void()> callback) { offlineQueue_.push_back(std::move(callback)); }

    World& world_;
    TransportFactory connect_;
    ServerSettings server_;
    AuthValues auth_;
    std::string nick_;
    std::unique_ptr<Client> client_;
    bool offline_ = false;
    bool wantLobby_ = false;
    World::HookId hook_ = 0;
    EventToken sceneToken_ = 0;

    std::vector<MultiplayerCallbacks*> targets_;
    std::map<int, std::unique_ptr<NetPlayer>> players_;
    std::map<int, ViewState> views_;
    double nextStream_ = 0;
    std::set<int> unknownViewsLogged_;
    RpcInfo rpc_;
    std::optional<ObjectInfo> pendingIdentity_;

    // Offline room.
    bool offlineInRoom_ = false;
    std::string offlineRoomName_;
    mimicry::RoomOptions offlineOptions_;
    Properties offlineProperties_;
    int offlineNextView_ = 1;
    std::deque<std::function<void()>> offlineQueue_;
    Properties emptyProperties_;
};

}  // namespace mimicry::net
