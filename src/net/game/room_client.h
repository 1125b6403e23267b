// The game's multiplayer client: the Multiplayer interface over the room-service client, and
// offline mode served inside it (no server).
//
// One per World (install it with Multiplayer::Install, or let the app's factory make it). It
// hooks the world's network phase: each frame it moves packets, applies what arrived in server
// order and calls the callbacks, builds and destroys networked objects, runs received RPCs on
// their components, streams owned TransformSync objects and interpolates remote ones.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/client.h"
#include "platform/multiplayer.h"

namespace mimicry::net {

struct RoomClientOptions {
    TransportFactory transport;                  // null: ENet to the address set with SetServer
    const RpcRegistry* rpcs = nullptr;           // null: the game's table (GameRpcs)
    double interpolationDelay = 0.1;             // remote copies show the owner's pose this long ago
};

class RoomClient final : public Multiplayer {
public:
    RoomClient(World& world, RoomClientOptions options = {});
    ~RoomClient() override;

    // ---- Multiplayer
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
    const std::string& nickName() const override { return nickName_; }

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
    const RpcInfo& currentRpc() const override { return currentRpc_; }

    void SendRpc(NetworkView& view, std::string_view name, ValueList args) override;
    void RequestOwnership(NetworkView& view) override;
    void TransferOwnership(NetworkView& view, int actorNumber) override;

    // The protocol client (null before the first connect or in offline mode).
    Client* protocolClient() { return client_.get(); }
    // Runs the network phase now (the world's hook calls it every frame).
    void Pump();

private:
    struct Sample {
        double time;
        glm::vec3 position;
        glm::quat rotation;
        bool hasChild;
        glm::vec3 childPosition;
        glm::quat childRotation;
    };
    struct SyncState {
        std::deque<Sample> samples;  // remote: received, oldest first
        double nextSend = 0;         // owner: when to send next
    };

    const RpcRegistry& rpcs() const;
    void OnEvent(const ClientEvent& e);
    template <class F>
    void ForTargets(F&& f);
    void RebuildPlayers();
    void RegisterView(NetworkView& view);
    NetworkView* Materialize(const ObjectInfo& info);
    void ApplyRoomObjects();
    void RemoveNetworkObjects();
    void RunRpc(NetworkView& view, const std::string& name, const ValueList& args, int sender);
    void StreamTransforms();
    void Interpolate();
    void LogOnce(const std::string& key, const std::string& line);
    bool Online() const { return client_ != nullptr && !offline_; }

    // Offline mode: one local room with this client as actor 1 and master.
    bool OfflineEnter(const std::string& name, const mimicry::RoomOptions& options, bool created);
    void Later(std::function<void()> f) { later_.push_back(std::move(f)); }

    World& world_;
    RoomClientOptions options_;
    World::HookId hook_ = 0;
    EventToken sceneToken_ = 0;
    ServerSettings server_;
    AuthValues auth_;
    std::string nickName_;
    std::unique_ptr<Client> client_;
    bool offline_ = false;
    bool joiningLobby_ = false, joining_ = false, leaving_ = false, disconnecting_ = false;
    std::vector<MultiplayerCallbacks*> targets_;
    std::map<int, NetPlayer> players_;
    int localActor_ = 0, masterActor_ = 0;
    mutable std::map<int, Ref<NetworkView>> views_;
    std::map<int, SyncState> sync_;
    double nextStream_ = 0;
    RpcInfo currentRpc_;
    std::set<std::string> loggedOnce_;
    Properties noProperties_;
    // Offline room.
    bool offlineInRoom_ = false;
    std::string offlineRoomName_;
    mimicry::RoomOptions offlineOptions_;
    Properties offlineProperties_;
    int offlineNextView_ = 1;
    std::deque<std::function<void()>> later_;
};

// The factory the app hands to SetDefaultMultiplayerFactory: an online client per world.
std::shared_ptr<Multiplayer> MakeRoomClient(World& world);

}  // namespace mimicry::net
