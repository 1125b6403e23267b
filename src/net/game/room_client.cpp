/*
 * Joins the game's multiplayer interface to the network client: requests go down to client_, and
 * what the server answers comes back as events that update the world and call the registered
 * targets. Pump runs in the world's network phase and drives it: work queued offline first, then
 * client events through OnEvent, then sending our transforms and smoothing those of others.
 * OnEvent refreshes players_ from the client's room state before it handles an event, so targets
 * see current players. views_ maps view ids to objects and sync_ holds their transform samples;
 * the paths that remove an object by its view id clear both. In offline mode a one-player room is
 * imitated here, with most results delayed to the next phase as a server's answer would be.
 */
#include "net/game/room_client.h"

#include <algorithm>

#include "net/enet_transport.h"
#include "net/errors.h"

namespace mimicry::net {
namespace {

constexpr const char* kLog = "net";

// Translates the game's room options to the wire's. Two fields don't map one to one: the player
// limit is narrowed to a byte and the clean-up flag is turned round.
net::RoomOptions ToWire(const mimicry::RoomOptions& o) {
    net::RoomOptions w;
    // Clamped before the cast: without it 257 would wrap to 1 as a byte, and -1 would become 255.
    w.maxPlayers = static_cast<std::uint8_t>(std::clamp(o.maxPlayers, 0, static_cast<int>(kMaxPlayersPerRoom)));
    w.isOpen = o.isOpen;
    w.isVisible = o.isVisible;
    w.publishUserId = o.publishUserId;
    w.echoProperties = o.broadcastPropsChangeToAll;
    // The sense is inverted: the game says whether to clean up after a leaver, the wire whether to
    // keep the leaver's objects.
    w.keepObjectsOfLeaver = !o.cleanupCacheOnLeave;
    w.playerTtlMs = o.playerTtlMs;
    w.emptyRoomTtlMs = o.emptyRoomTtlMs;
    w.initialProperties = o.customRoomProperties;
    w.lobbyProperties = o.customRoomPropertiesForLobby;
    return w;
}

mimicry::RoomInfo FromWire(const net::RoomInfo& r) {
    mimicry::RoomInfo info;
    info.name = r.name;
    info.isOpen = r.isOpen;
    info.isVisible = r.isVisible;
    info.playerCount = r.playerCount;
    info.maxPlayers = r.maxPlayers;
    info.removedFromList = r.removed;
    info.customProperties = r.properties;
    return info;
}

// Reduces the client's reason, and for a refusal also its error code, to the cause the game knows.
// A refusal code without a case of its own, a full server for example, becomes ServerRefused.
DisconnectCause CauseOf(const ClientEvent& e) {
    switch (e.reason) {
        case DisconnectReason::ClientRequest: return DisconnectCause::ClientRequest;
        case DisconnectReason::Refused:
            if (e.code == kAuthFailed) return DisconnectCause::AuthenticationFailed;
            if (e.code == kVersionRefused || e.code == kProtocolMismatch) return DisconnectCause::VersionMismatch;
            return DisconnectCause::ServerRefused;
        case DisconnectReason::Timeout: return DisconnectCause::ClientTimeout;
        case DisconnectReason::ServerClosed: return DisconnectCause::ServerTimeout;
        case DisconnectReason::ConnectFailed: return DisconnectCause::ExceptionOnConnect;
        case DisconnectReason::None: break;
    }
    return DisconnectCause::None;
}

}  // namespace

// The hook and the subscription both capture this, so the object must stay at one address and the
// world must outlive it; the destructor takes both back.
RoomClient::RoomClient(World& world, RoomClientOptions options) : world_(world), options_(std::move(options)) {
    hook_ = world_.AddPhaseHook(FramePhase::Network, [this] { Pump(); });
    // A scene load replaces the scene objects and drops what the network made: bring the new
    // scene in line with the room (scene objects destroyed or owned elsewhere, objects that exist).
    sceneToken_ = world_.OnSceneLoaded.Subscribe([this](int) {
        // The cached views belonged to the old scene. Clearing them first makes FindView search
        // the new scene, and makes ApplyRoomObjects build the room's created objects again.
        views_.clear();
        ApplyRoomObjects();
    });
}

// Both registrations go here; a frame or scene load after this would otherwise call into a
// destroyed object.
RoomClient::~RoomClient() {
    world_.RemovePhaseHook(hook_);
    world_.OnSceneLoaded.Unsubscribe(sceneToken_);
}

const RpcRegistry& RoomClient::rpcs() const { return options_.rpcs != nullptr ? *options_.rpcs : GameRpcs(); }

std::shared_ptr<Multiplayer> MakeRoomClient(World& world) { return std::make_shared<RoomClient>(world); }

// ---- connection -----------------------------------------------------------------------------

bool RoomClient::ConnectUsingSettings(const std::string& appVersion) {
    if (offline_) {
        LogLine(LogLevel::Warning, kLog, "connect refused: offline mode is on");
        return false;
    }
    // A second connect is refused while a client is still in use. One that has reached
    // Disconnected is replaced below, and the room it could have rejoined goes with it.
    if (client_ && client_->state() != net::ClientState::Disconnected) return false;
    ClientConfig c;
    c.rpcs = &rpcs();
    c.appVersion = appVersion;
    // The username wins over the user id when both are set. ReconnectAndRejoin picks in the same
    // way, so the server sees the same user again.
    c.userId = !auth_.username.empty() ? auth_.username : auth_.userId;
    c.token = auth_.token;
    c.nickname = nickName_;
    if (options_.transport) {
        c.connect = options_.transport;
    } else {
        // The lambda holds its own copy of the settings: it is stored in the client and may run
        // later, and changes to server_ made after this call do not reach it.
        const ServerSettings server = server_;
        c.connect = [server] {
            std::string error;
            // Null comes back when the host does not resolve or no socket can be opened; the
            // reason is logged here because only the pointer is passed on.
            auto t = CreateEnetClient(server.host, static_cast<std::uint16_t>(server.port), EnetSettings{}, &error);
            if (!t) LogLine(LogLevel::Warning, kLog, "cannot connect: " + error);
            return t;
        };
    }
    client_ = std::make_unique<Client>(std::move(c));
    disconnecting_ = false;
    return client_->Connect();
}

// Works only on a client that exists and has disconnected, since the room to return to is
// remembered there and not here.
bool RoomClient::ReconnectAndRejoin() {
    if (offline_ || !client_ || client_->state() != net::ClientState::Disconnected) return false;
    // Credentials are handed over again because auth_ may have changed since the client was made,
    // for example with a renewed token.
    client_->SetCredentials(!auth_.username.empty() ? auth_.username : auth_.userId, auth_.token);
    joining_ = true;
    return client_->ReconnectAndRejoin();
}

void RoomClient::Disconnect() {
    if (offline_) {
        // Offline there is no connection to close, so disconnecting means leaving offline mode,
        // which also removes the offline room's objects.
        SetOfflineMode(false);
        return;
    }
    if (!client_) return;
    // Remembered until the Disconnected event clears it. state() consults it only while the client
    // itself reports Connected.
    disconnecting_ = true;
    client_->Disconnect();
}

// The client's state knows nothing of requests under way, so the local flags refine it. Offline
// counts as ConnectedToMaster outside a room and Joined inside one.
mimicry::ClientState RoomClient::state() const {
    if (offline_) return offlineInRoom_ ? mimicry::ClientState::Joined : mimicry::ClientState::ConnectedToMaster;
    if (!client_) return mimicry::ClientState::Disconnected;
    switch (client_->state()) {
        case net::ClientState::Disconnected: return mimicry::ClientState::Disconnected;
        case net::ClientState::Connecting: return mimicry::ClientState::Connecting;
        case net::ClientState::Authenticating: return mimicry::ClientState::Authenticating;
        case net::ClientState::Connected:
            // The order ranks the flags: a disconnect hides a pending join, and a pending room
            // join hides a pending lobby join.
            if (disconnecting_) return mimicry::ClientState::Disconnecting;
            if (joining_) return mimicry::ClientState::Joining;
            if (joiningLobby_) return mimicry::ClientState::JoiningLobby;
            return client_->InLobby() ? mimicry::ClientState::InLobby : mimicry::ClientState::ConnectedToMaster;
        case net::ClientState::InRoom: return leaving_ ? mimicry::ClientState::Leaving : mimicry::ClientState::Joined;
    }
    return mimicry::ClientState::Disconnected;
}

bool RoomClient::IsConnected() const {
    return offline_ || (client_ && client_->state() != net::ClientState::Disconnected);
}

// Stricter than IsConnected: a room or lobby request still waiting for its answer makes it false,
// so a caller can use it to hold back the next request.
bool RoomClient::IsConnectedAndReady() const {
    if (offline_) return true;
    return client_ && (client_->state() == net::ClientState::Connected || client_->state() == net::ClientState::InRoom) &&
           !joining_ && !leaving_ && !joiningLobby_;
}

void RoomClient::SetOfflineMode(bool offline) {
    if (offline == offline_) return;
    // The two modes never overlap: a live connection must end before offline mode starts, as both
    // use players_, views_ and the actor numbers.
    if (offline && client_ && client_->state() != net::ClientState::Disconnected) {
        LogLine(LogLevel::Warning, kLog, "offline mode refused: still connected");
        return;
    }
    // Runs before offline_ changes, while the offline room still counts as entered; its created
    // objects would otherwise stay in the world with no room behind them.
    if (!offline && offlineInRoom_) {
        RemoveNetworkObjects();
        offlineInRoom_ = false;
    }
    offline_ = offline;
    players_.clear();
    localActor_ = masterActor_ = 0;
    if (offline) {
        // Delayed to the next network phase, so the caller's own code finishes before the callback
        // arrives, as it would with a real server.
        Later([this] { ForTargets([](MultiplayerCallbacks& t) { t.OnConnectedToMaster(); }); });
    }
}

void RoomClient::SetNickName(const std::string& nickName) {
    nickName_ = nickName;
    // Online, players_ is not touched here: the local entry takes the name from the client's room
    // state at the next event, through RebuildPlayers.
    if (client_) client_->SetNickname(nickName);
    if (offline_) {
        if (auto it = players_.find(localActor_); it != players_.end()) it->second.nickName = nickName;
    }
}

// ---- lobby and rooms ------------------------------------------------------------------------

bool RoomClient::JoinLobby() {
    if (offline_ || !client_ || !client_->JoinLobby()) return false;
    // Set only once the client has accepted the request. The LobbyJoined event clears it, as does
    // a disconnect.
    joiningLobby_ = true;
    return true;
}

bool RoomClient::LeaveLobby() { return !offline_ && client_ && client_->LeaveLobby(); }
bool RoomClient::InLobby() const { return !offline_ && client_ && client_->InLobby(); }

bool RoomClient::CreateRoom(const std::string& name, const mimicry::RoomOptions& options) {
    if (offline_) return OfflineEnter(name, options, true);
    if (!client_ || !client_->CreateRoom(name, ToWire(options))) return false;
    // From here state() can report Joining. JoinedRoom, JoinFailed or Disconnected ends it; the
    // other ways into a room use the flag alike.
    joining_ = true;
    return true;
}

bool RoomClient::JoinRoom(const std::string& name) {
    if (offline_) return false;  // nothing to join but our own room
    if (!client_ || !client_->JoinRoom(name)) return false;
    joining_ = true;
    return true;
}

bool RoomClient::JoinOrCreateRoom(const std::string& name, const mimicry::RoomOptions& options) {
    // No other room can exist offline, so this always creates one, and OnCreatedRoom comes before
    // OnJoinedRoom.
    if (offline_) return OfflineEnter(name, options, true);
    if (!client_ || !client_->JoinRoom(name, JoinMode::JoinOrCreate, ToWire(options))) return false;
    joining_ = true;
    return true;
}

bool RoomClient::JoinRandomRoom() {
    if (offline_) return OfflineEnter("offline room", {}, true);
    if (!client_ || !client_->JoinRandomRoom()) return false;
    joining_ = true;
    return true;
}

bool RoomClient::RejoinRoom(const std::string& name) {
    if (offline_ || !client_ || !client_->JoinRoom(name, JoinMode::Rejoin)) return false;
    joining_ = true;
    return true;
}

bool RoomClient::LeaveRoom() {
    if (offline_) {
        if (!offlineInRoom_) return false;
        // Until the next phase InRoom stays true, so calls made later in this frame still work on
        // the room. The state is cleared before the targets run, so OnLeftRoom already sees no
        // room and may enter a new one.
        Later([this] {
            RemoveNetworkObjects();
            offlineInRoom_ = false;
            players_.clear();
            localActor_ = masterActor_ = 0;
            ForTargets([](MultiplayerCallbacks& t) { t.OnLeftRoom(); });
        });
        return true;
    }
    if (!client_ || !client_->LeaveRoom(false)) return false;
    leaving_ = true;
    return true;
}

bool RoomClient::InRoom() const { return offline_ ? offlineInRoom_ : (client_ && client_->InRoom()); }

std::string RoomClient::roomName() const {
    if (offline_) return offlineInRoom_ ? offlineRoomName_ : std::string();
    // InRoom is the guard for reading through room(); the other room getters rely on the same
    // check.
    return InRoom() ? client_->room()->name : std::string();
}

int RoomClient::roomMaxPlayers() const {
    if (offline_) return offlineInRoom_ ? offlineOptions_.maxPlayers : 0;
    return InRoom() ? client_->room()->options.maxPlayers : 0;
}

// Counts active players only, because PlayerList leaves out the inactive ones. Those still hold a
// place in the room, so a full room can show fewer than its maximum.
int RoomClient::roomPlayerCount() const { return static_cast<int>(PlayerList().size()); }

bool RoomClient::roomIsOpen() const {
    if (offline_) return offlineInRoom_ && offlineOptions_.isOpen;
    return InRoom() && client_->room()->options.isOpen;
}

void RoomClient::SetRoomIsOpen(bool open) {
    if (offline_) {
        // Offline the option changes at once and no callback is sent; online it is a request to
        // the server.
        offlineOptions_.isOpen = open;
    } else if (client_) {
        client_->SetRoomOption(RoomOption::Open, open ? 1 : 0);
    }
}

void RoomClient::SetRoomIsVisible(bool visible) {
    if (offline_) {
        offlineOptions_.isVisible = visible;
    } else if (client_) {
        client_->SetRoomOption(RoomOption::Visible, visible ? 1 : 0);
    }
}

void RoomClient::SetRoomPlayerTtl(int milliseconds) {
    if (offline_) {
        offlineOptions_.playerTtlMs = milliseconds;
    } else if (client_) {
        client_->SetRoomOption(RoomOption::PlayerTtl, milliseconds);
    }
}

const Properties& RoomClient::roomProperties() const {
    if (offline_) return offlineProperties_;
    // A reference is returned, so outside a room it needs something that lives on after the call:
    // the member noProperties_ serves for that.
    return InRoom() ? client_->room()->properties : noProperties_;
}

bool RoomClient::SetRoomProperties(const Properties& changes) {
    // The whole set is checked before anything is applied or sent, so one bad entry refuses all of
    // it and no half of a change can show.
    for (const auto& [k, v] : changes) {
        if (k.empty() || k.size() > kMaxKeyLength || !ValidPropertyValue(v)) {
            LogLine(LogLevel::Error, kLog, "room property \"" + k + "\" refused: bad key or value type");
            return false;
        }
    }
    if (offline_) {
        if (!offlineInRoom_ || changes.empty()) return false;
        // As online: the change shows when the "echo" comes, in the next network phase.
        Later([this, changes] {
            // The lambda carries its own copy of the changes, since the caller's may be gone by
            // the time it runs.
            ApplyChanges(offlineProperties_, changes);
            ForTargets([&](MultiplayerCallbacks& t) { t.OnRoomPropertiesUpdate(changes); });
        });
        return true;
    }
    return client_ && client_->SetRoomProperties(changes);
}

// ---- players --------------------------------------------------------------------------------

void RoomClient::RebuildPlayers() {
    // Without a room there are no players; zero in both actor numbers stands for nobody.
    if (!client_ || !client_->room()) {
        players_.clear();
        localActor_ = masterActor_ = 0;
        return;
    }
    const RoomState& r = *client_->room();
    localActor_ = r.localActor;
    masterActor_ = r.master;
    // Drops the players the room no longer has. Inactive ones are still in r.players and stay, so
    // a pointer from FindPlayer holds until its player is really gone.
    std::erase_if(players_, [&](const auto& kv) { return r.players.count(kv.first) == 0; });
    for (const auto& [actor, p] : r.players) {
        NetPlayer& n = players_[actor];  // updated in place: pointers handed out stay valid
        n.actorNumber = actor;
        n.nickName = p.nickname;
        n.userId = p.userId;
        n.isLocal = actor == r.localActor;
        n.isInactive = !p.active;
        n.isMasterClient = actor == r.master;
        n.customProperties = p.properties;
    }
}

const NetPlayer* RoomClient::localPlayer() const { return FindPlayer(localActor_); }
const NetPlayer* RoomClient::masterClient() const { return FindPlayer(masterActor_); }
// Outside a room both actor numbers are 0 and would compare equal, hence the test against 0.
bool RoomClient::IsMasterClient() const { return InRoom() && localActor_ != 0 && localActor_ == masterActor_; }

// The pointer is into players_ and must not be kept past the player's removal; null for an unknown
// actor, 0 included.
const NetPlayer* RoomClient::FindPlayer(int actorNumber) const {
    auto it = players_.find(actorNumber);
    return it == players_.end() ? nullptr : &it->second;
}

std::vector<const NetPlayer*> RoomClient::PlayerList() const {
    std::vector<const NetPlayer*> out;
    for (const auto& [a, p] : players_) {
        if (!p.isInactive) out.push_back(&p);
    }
    return out;
}

std::vector<const NetPlayer*> RoomClient::PlayerListWithInactive() const {
    std::vector<const NetPlayer*> out;
    for (const auto& [a, p] : players_) out.push_back(&p);
    return out;
}

bool RoomClient::SetPlayerProperties(int actorNumber, const Properties& changes) {
    for (const auto& [k, v] : changes) {
        if (k.empty() || k.size() > kMaxKeyLength || !ValidPropertyValue(v)) {
            LogLine(LogLevel::Error, kLog, "player property \"" + k + "\" refused: bad key or value type");
            return false;
        }
    }
    if (offline_) {
        // An actor the offline room does not hold is refused; in practice only actor 1 exists
        // there.
        if (!offlineInRoom_ || changes.empty() || players_.count(actorNumber) == 0) return false;
        Later([this, actorNumber, changes] {
            // Looked up again because the player may have gone between the call and this phase,
            // for example by leaving the room earlier in the queue.
            auto it = players_.find(actorNumber);
            if (it == players_.end()) return;
            ApplyChanges(it->second.customProperties, changes);
            // Targets get a copy: one that ends offline mode in its callback empties players_,
            // which would leave a reference dangling for the targets after it.
            const NetPlayer copy = it->second;
            ForTargets([&](MultiplayerCallbacks& t) { t.OnPlayerPropertiesUpdate(copy, changes); });
        });
        return true;
    }
    return client_ && client_->SetPlayerProperties(actorNumber, changes);
}

// ---- offline room ---------------------------------------------------------------------------

bool RoomClient::OfflineEnter(const std::string& name, const mimicry::RoomOptions& options, bool created) {
    // A second room cannot be entered before the first is left. As LeaveRoom acts in the next
    // phase, leaving and entering within one frame fails here.
    if (offlineInRoom_) return false;
    // The room is in place as soon as this returns, so objects can be made in the same frame; only
    // the callbacks wait for the next phase.
    offlineInRoom_ = true;
    offlineRoomName_ = name;
    offlineOptions_ = options;
    offlineProperties_ = options.customRoomProperties;
    // Numbering restarts with the room: Instantiate adds 1000, so the first object gets view id
    // 1001.
    offlineNextView_ = 1;
    players_.clear();
    NetPlayer me;
    me.actorNumber = 1;
    me.nickName = nickName_;
    me.userId = auth_.userId;
    me.isLocal = true;
    me.isMasterClient = true;
    players_[1] = me;
    localActor_ = masterActor_ = 1;
    Later([this, created] {
        if (created) ForTargets([](MultiplayerCallbacks& t) { t.OnCreatedRoom(); });
        ForTargets([](MultiplayerCallbacks& t) { t.OnJoinedRoom(); });
    });
    return true;
}

// ---- objects --------------------------------------------------------------------------------

void RoomClient::RegisterView(NetworkView& view) { views_[view.viewId] = &view; }

NetworkView* RoomClient::FindView(int viewId) const {
    // A cached entry counts only if its object still exists and still carries this id. Otherwise
    // it is dropped, and a scene id goes on to the search below.
    if (auto it = views_.find(viewId); it != views_.end()) {
        if (NetworkView* v = it->second.get(); v != nullptr && v->viewId == viewId) return v;
        views_.erase(it);
    }
    // Scene views are found the first time they are asked for; made ones are always registered.
    if (viewId >= 1000) return nullptr;
    // The result is cached, but a miss is not: repeated lookups of an absent scene id walk the
    // views again each time. An object already destroyed can still turn up here, hence the second
    // test.
    for (NetworkView* v : world_.FindObjectsOfType<NetworkView>(true)) {
        if (v->viewId == viewId && !v->gameObject().destroyed()) {
            views_[viewId] = v;
            return v;
        }
    }
    return nullptr;
}

// Makes the object here first and tells the server afterwards, so the caller gets it at once and a
// missing template never becomes an announced object.
GameObject* RoomClient::Instantiate(const std::string& templateName, const glm::vec3& position,
                                    const glm::quat& rotation, const ValueList& data) {
    if (!InRoom()) {
        LogLine(LogLevel::Error, kLog, "Instantiate(\"" + templateName + "\") outside a room");
        return nullptr;
    }
    int viewId = 0;
    if (offline_) {
        // Offline ids start above 1000 for the same reason FindView splits there: lower ids belong
        // to scene objects.
        viewId = 1000 + offlineNextView_++;
    } else {
        viewId = client_->AllocateViewId();
    }
    // 0 is never a usable id: it means the client had none to give.
    if (viewId == 0) {
        LogLine(LogLevel::Error, kLog, "Instantiate(\"" + templateName + "\"): no view id left");
        return nullptr;
    }
    ObjectInfo info;
    info.viewId = viewId;
    // The maker starts as owner too. The owner may change later, while the creator stays and
    // decides what DestroyPlayerObjects removes.
    info.owner = info.creator = localActor_;
    info.templateName = templateName;
    info.position = position;
    info.rotation = rotation;
    info.data = data;
    NetworkView* view = Materialize(info);
    if (view == nullptr) return nullptr;
    if (!offline_) client_->Instantiate(info);
    return &view->gameObject();
}

// The one place where networked objects are built: for our own Instantiate, for those others
// create, and for those already in a room on joining or after a scene load.
NetworkView* RoomClient::Materialize(const ObjectInfo& info) {
    GameObject* object = world_.Instantiate(info.templateName, info.position, info.rotation);
    if (object == nullptr) return nullptr;  // the engine logged the missing template
    NetworkView* view = object->GetComponent<NetworkView>();
    // A template need not carry a view; one is added so that the object can be addressed.
    if (view == nullptr) view = &object->AddComponent<NetworkView>();
    view->viewId = info.viewId;
    view->ownerActorNumber = info.owner;
    view->creatorActorNumber = info.creator;
    view->templateName = info.templateName;
    view->instantiationData = info.data;
    // Comes after the id is set, because the view is filed under its viewId.
    RegisterView(*view);
    return view;
}

// Brings the world in line with the room's object list. Scene objects already exist, so they are
// destroyed or given their owner; created ones are built when missing. Running it again does not
// duplicate a created object whose view is still found.
void RoomClient::ApplyRoomObjects() {
    if (!Online() || !client_->room()) return;
    for (const auto& [id, info] : client_->room()->objects) {
        NetworkView* view = FindView(id);
        if (id < 1000) {
            // The room may list an object that the scene loaded now does not have; there is
            // nothing to change then.
            if (view == nullptr) continue;
            if (info.destroyed) {
                world_.Destroy(view->gameObject());
                views_.erase(id);
            } else {
                view->ownerActorNumber = info.owner;
            }
        } else if (view == nullptr && !info.templateName.empty()) {
            // The record holds the template, pose, owner and data, so the object can be made
            // without its creation event.
            Materialize(info);
        }
    }
}

void RoomClient::RemoveNetworkObjects() {
    for (auto& [id, ref] : views_) {
        // Objects placed in the scene stay, since they belong to the scene and not to the room. A
        // null reference means the object has already gone.
        if (NetworkView* v = ref.get(); v != nullptr && !v->isSceneObject()) world_.Destroy(v->gameObject());
    }
    views_.clear();
    sync_.clear();
}

void RoomClient::Destroy(GameObject& object) {
    NetworkView* view = object.GetComponent<NetworkView>();
    // Without a view, or outside a room, this is a plain local destroy and the server is not told.
    if (view != nullptr && InRoom()) {
        if (!offline_) client_->Destroy(view->viewId);
        // The id is forgotten before the object goes, so later events for it find no view and
        // Interpolate has no samples to apply.
        views_.erase(view->viewId);
        sync_.erase(view->viewId);
    }
    world_.Destroy(object);
}

void RoomClient::DestroyPlayerObjects(int actorNumber) {
    if (!InRoom()) return;
    if (!offline_) client_->DestroyPlayerObjects(actorNumber);
    for (NetworkView* v : world_.FindObjectsOfType<NetworkView>(true)) {
        // Matched by creator, not owner: an object that player 2 made and player 3 now owns goes
        // with player 2's. The walk covers the world, so a view missing from views_ is found too.
        if (!v->isSceneObject() && v->creatorActorNumber == actorNumber) {
            views_.erase(v->viewId);
            sync_.erase(v->viewId);
            world_.Destroy(v->gameObject());
        }
    }
}

void RoomClient::RequestOwnership(NetworkView& view) {
    if (offline_) return;  // everything is ours already
    // Only asks: ownerActorNumber changes when the OwnerChanged event arrives, so view.isMine must
    // not be expected to change on return.
    if (client_) client_->RequestOwnership(view.viewId);
}

void RoomClient::TransferOwnership(NetworkView& view, int actorNumber) {
    if (offline_) return;
    if (client_) client_->TransferOwnership(view.viewId, actorNumber);
}

// ---- RPCs -----------------------------------------------------------------------------------

void RoomClient::RunRpc(NetworkView& view, const std::string& name, const ValueList& args, int sender) {
    // Saved because calls nest: a handler answering actor 3 may send an All call, which runs here
    // at once with us as sender. Restoring lets the rest of that handler still see 3.
    const RpcInfo previous = currentRpc_;
    currentRpc_.senderActor = sender;
    currentRpc_.sentServerTime = serverTime();
    if (!DispatchRpc(view.gameObject(), name, args)) {
        // The key holds the RPC name alone, so the warning names the first object that failed to
        // answer and later ones stay quiet.
        LogOnce("nohandler:" + name, "no component of \"" + view.gameObject().name() + "\" answers RPC " + name);
    }
    currentRpc_ = previous;
}

void RoomClient::SendRpc(NetworkView& view, std::string_view name, ValueList args) {
    // The name and arguments are checked before the offline branch, so a wrong call fails the same
    // way with and without a server.
    const RpcSpec* spec = rpcs().Find(name);
    if (spec == nullptr) {
        LogLine(LogLevel::Error, kLog, "RPC " + std::string(name) + " is not declared");
        return;
    }
    if (auto why = RpcRegistry::CheckArgs(*spec, args); !why.empty()) {
        LogLine(LogLevel::Error, kLog, "RPC " + std::string(name) + ": " + why);
        return;
    }
    const std::string n(name);
    if (offline_) {
        // With no server to relay them, every delivery runs at once, in call order.
        if (offlineInRoom_) RunRpc(view, n, args, localActor_);
        return;
    }
    if (!InRoom()) {
        LogLine(LogLevel::Warning, kLog, "RPC " + n + " outside a room dropped");
        return;
    }
    // A call to the owner that owns it itself never leaves the client.
    if (spec->delivery == RpcDelivery::Owner && view.isMine()) {
        // The owner check uses the owner known here, and the handler has run by the time SendRpc
        // returns.
        RunRpc(view, n, args, localActor_);
        return;
    }
    std::string error;
    // Null means the client refused the call; error then holds the reason, and the local copy
    // below does not run either.
    if (client_->SendRpc(view.viewId, name, args, &error) == nullptr) {
        LogLine(LogLevel::Error, kLog, error);
        return;
    }
    // For All, our own copy runs here at once, without waiting for the server, so it can come
    // before calls that other players sent earlier.
    if (spec->delivery == RpcDelivery::All) RunRpc(view, n, args, localActor_);
}

// ---- the network phase ----------------------------------------------------------------------

void RoomClient::AddCallbackTarget(MultiplayerCallbacks* target) {
    // Null and repeated targets are ignored, so each gets an event once. The pointer is not owned:
    // a target must be removed before it is destroyed.
    if (target != nullptr && std::find(targets_.begin(), targets_.end(), target) == targets_.end()) targets_.push_back(target);
}

void RoomClient::RemoveCallbackTarget(MultiplayerCallbacks* target) { std::erase(targets_, target); }

template <class F>
void RoomClient::ForTargets(F&& f) {
    // Copy: a target may remove itself (or another) while it runs; removed ones are skipped.
    const auto targets = targets_;
    // Targets added during the loop are not in the copy and first hear the next event.
    for (MultiplayerCallbacks* t : targets) {
        if (std::find(targets_.begin(), targets_.end(), t) != targets_.end()) f(*t);
    }
}

double RoomClient::serverTime() const {
    // Offline, or before a client exists, the world's own clock stands in, so time-based code
    // keeps working.
    if (offline_ || !client_) return world_.time().time;
    return client_->ServerTime(world_.time().time);
}

void RoomClient::LogOnce(const std::string& key, const std::string& line) {
    // insert reports whether the key is new, so each key logs once in this object's life, across
    // rooms and reconnects.
    if (loggedOnce_.insert(key).second) LogLine(LogLevel::Warning, kLog, line);
}

void RoomClient::Pump() {
    World::Scope scope(world_);
    // Offline work queued by the last frame's calls (echoes, relayed calls), in call order.
    for (std::size_t n = later_.size(); n > 0 && !later_.empty(); --n) {
        // The count was taken before the loop, so work queued by f waits for the next frame and a
        // callback that queues again cannot keep the loop running. The entry is removed before it
        // runs because f may itself add to later_.
        auto f = std::move(later_.front());
        later_.pop_front();
        f();
    }
    if (Online()) {
        // Events come before the transforms, so an ownership change received now already decides
        // below which objects we send and which we smooth.
        client_->Update(world_.time().time);
        client_->Dispatch([this](const ClientEvent& e) { OnEvent(e); });
        StreamTransforms();
        Interpolate();
    }
}

void RoomClient::OnEvent(const ClientEvent& e) {
    using K = ClientEvent::Kind;
    // Must come first: the callbacks below hand out players from players_. The room state is the
    // current one, so a player named by an event may already be missing; hence the null checks in
    // the cases.
    RebuildPlayers();
    switch (e.kind) {
        case K::ConnectedToMaster:
            ForTargets([](MultiplayerCallbacks& t) {
                t.OnConnected();
                t.OnConnectedToMaster();
            });
            break;
        case K::Disconnected: {
            // Flags and objects are cleared before the targets run, so a callback sees a finished
            // disconnect and none of the room's created objects.
            joining_ = joiningLobby_ = leaving_ = false;
            disconnecting_ = false;
            RemoveNetworkObjects();
            const DisconnectCause cause = CauseOf(e);
            if (cause == DisconnectCause::AuthenticationFailed) {
                // An authentication failure brings two callbacks: this one with the server's
                // message, then OnDisconnected with the cause.
                ForTargets([&](MultiplayerCallbacks& t) { t.OnCustomAuthenticationFailed(e.message); });
            }
            if (e.reason == DisconnectReason::Refused) LogLine(LogLevel::Warning, kLog, "refused by the server: " + e.message);
            ForTargets([&](MultiplayerCallbacks& t) { t.OnDisconnected(cause); });
            break;
        }
        case K::LobbyJoined:
            joiningLobby_ = false;
            ForTargets([](MultiplayerCallbacks& t) { t.OnJoinedLobby(); });
            break;
        case K::LobbyLeft: ForTargets([](MultiplayerCallbacks& t) { t.OnLeftLobby(); }); break;
        case K::RoomList: {
            std::vector<mimicry::RoomInfo> rooms;
            for (const auto& r : e.rooms) rooms.push_back(FromWire(r));
            ForTargets([&](MultiplayerCallbacks& t) { t.OnRoomListUpdate(rooms); });
            break;
        }
        case K::JoinedRoom:
            joining_ = false;
            // Cached views may predate the room. The room's objects are set up before the
            // callbacks, so OnJoinedRoom can already find them.
            views_.clear();
            ApplyRoomObjects();
            if (e.created) ForTargets([](MultiplayerCallbacks& t) { t.OnCreatedRoom(); });
            ForTargets([](MultiplayerCallbacks& t) { t.OnJoinedRoom(); });
            break;
        case K::JoinFailed:
            joining_ = false;
            // The failed request picks the callback; whatever is neither a create nor a random
            // join ends in OnJoinRoomFailed.
            if (e.request == Request::CreateRoom) {
                ForTargets([&](MultiplayerCallbacks& t) { t.OnCreateRoomFailed(e.code, e.message); });
            } else if (e.request == Request::JoinRandom) {
                ForTargets([&](MultiplayerCallbacks& t) { t.OnJoinRandomFailed(e.code, e.message); });
            } else {
                ForTargets([&](MultiplayerCallbacks& t) { t.OnJoinRoomFailed(e.code, e.message); });
            }
            break;
        case K::LeftRoom:
            leaving_ = false;
            RemoveNetworkObjects();
            ForTargets([](MultiplayerCallbacks& t) { t.OnLeftRoom(); });
            break;
        case K::PlayerEntered: {
            const NetPlayer* p = FindPlayer(e.player.actor);
            if (p != nullptr) ForTargets([&](MultiplayerCallbacks& t) { t.OnPlayerEnteredRoom(*p); });
            break;
        }
        case K::PlayerLeft: {
            // A player who is gone for good has already been dropped by RebuildPlayers, so the
            // value is put together from the event and passed as a copy.
            NetPlayer left;
            if (const NetPlayer* p = FindPlayer(e.player.actor)) left = *p;
            left.actorNumber = e.player.actor;
            left.nickName = e.player.nickname;
            left.userId = e.player.userId;
            left.customProperties = e.player.properties;
            left.isInactive = players_.count(e.player.actor) != 0;  // still listed: only dropped
            left.isMasterClient = false;
            ForTargets([&](MultiplayerCallbacks& t) { t.OnPlayerLeftRoom(left); });
            break;
        }
        case K::RoomProps: ForTargets([&](MultiplayerCallbacks& t) { t.OnRoomPropertiesUpdate(e.changes); }); break;
        case K::PlayerProps: {
            const NetPlayer* p = FindPlayer(e.player.actor);
            if (p != nullptr) ForTargets([&](MultiplayerCallbacks& t) { t.OnPlayerPropertiesUpdate(*p, e.changes); });
            break;
        }
        case K::MasterSwitched: {
            const NetPlayer* p = FindPlayer(e.player.actor);
            if (p != nullptr) ForTargets([&](MultiplayerCallbacks& t) { t.OnMasterClientSwitched(*p); });
            break;
        }
        case K::RoomOption: break;
        case K::ObjectCreated:
            // The check keeps an object from being built twice, for example one that
            // ApplyRoomObjects has already made from the room's list.
            if (FindView(e.object.viewId) == nullptr) Materialize(e.object);
            break;
        case K::ObjectDestroyed:
            if (NetworkView* v = FindView(e.viewId)) {
                views_.erase(e.viewId);
                sync_.erase(e.viewId);
                world_.Destroy(v->gameObject());
            }
            break;
        case K::OwnershipRequested: {
            NetworkView* v = FindView(e.viewId);
            const NetPlayer* requester = FindPlayer(e.actor);
            if (v != nullptr && requester != nullptr) {
                ForTargets([&](MultiplayerCallbacks& t) { t.OnOwnershipRequest(*v, *requester); });
            }
            break;
        }
        case K::OwnerChanged: {
            NetworkView* v = FindView(e.viewId);
            if (v == nullptr) break;
            // Set before the callbacks, so isMine is already right inside OnOwnershipTransferred.
            v->ownerActorNumber = e.owner;
            sync_.erase(e.viewId);  // a new owner streams from its own pose
            // Null when the previous owner has left or there was none; targets must expect that.
            const NetPlayer* previous = FindPlayer(e.previousOwner);
            ForTargets([&](MultiplayerCallbacks& t) { t.OnOwnershipTransferred(*v, previous); });
            break;
        }
        case K::OwnershipFailed:
            if (NetworkView* v = FindView(e.viewId)) {
                ForTargets([&](MultiplayerCallbacks& t) { t.OnOwnershipTransferFailed(*v, localPlayer()); });
            }
            break;
        case K::Rpc: {
            NetworkView* v = FindView(e.viewId);
            if (v == nullptr) {
                // One rule for calls on objects we do not have: drop, and say so once per view.
                LogOnce("view:" + std::to_string(e.viewId),
                        "RPC " + e.rpc->name + " for unknown view " + std::to_string(e.viewId) + " dropped");
                break;
            }
            RunRpc(*v, e.rpc->name, e.args, e.actor);
            break;
        }
        case K::Transforms:
            for (const auto& t : e.transforms) {
                // Creates the entry if needed, so samples for a view we do not have yet are kept;
                // Interpolate passes over them until the view exists.
                auto& samples = sync_[t.viewId].samples;
                // Samples are added in order of arrival and not sorted; Interpolate takes them as
                // rising in time. The cap of 32 holds about 1.6 seconds at 20 a second.
                samples.push_back({e.serverTime, t.position, t.rotation, (t.flags & kTransformHasChild) != 0,
                                   t.childPosition, t.childRotation});
                while (samples.size() > 32) samples.pop_front();
            }
            break;
        case K::Error:
            LogLine(LogLevel::Warning, kLog, "the server refused a request: " + e.message);
            break;
        case K::Nickname: break;
    }
}

void RoomClient::StreamTransforms() {
    if (!InRoom()) return;
    const double now = world_.time().time;
    // All owned objects go out together, at most 20 times a second: one message per send, well
    // inside the server's rate limit however many objects there are.
    if (now < nextStream_) return;
    nextStream_ = now + 1.0 / 20.0;
    TransformEntries out;
    for (TransformSync* sync : world_.FindObjectsOfType<TransformSync>()) {
        NetworkView* view = sync->GetComponent<NetworkView>();
        // Id 0 marks a view that was never given one. Objects owned by others are skipped: their
        // pose comes from the network, and sending it back would compete with the owner.
        if (view == nullptr || view->viewId == 0 || !view->isMine()) continue;
        // sync_ serves both directions: nextSend for objects we own, samples for those of others.
        SyncState& state = sync_[view->viewId];
        // The slack of half a stream step rounds to the nearer step. At rate 15 the next send is
        // due 0.067 s later, and the step at 0.05 already passes (0.075). At rate 12 it is due
        // after 0.083 s, so that step is skipped and the one at 0.1 sends.
        if (now + 0.025 < state.nextSend) continue;
        // 10 to 20 a second, whatever the template asks.
        state.nextSend = now + 1.0 / std::clamp(sync->sendRate, 10.f, 20.f);
        TransformEntry t;
        t.viewId = view->viewId;
        t.position = sync->transform().position();
        t.rotation = sync->transform().rotation();
        if (sync->syncChild && !sync->childPath.empty()) {
            // If the path leads to no child, the flag stays unset and the receiver leaves its
            // child alone.
            if (Transform* child = sync->transform().Find(sync->childPath)) {
                t.flags = kTransformHasChild;
                t.childPosition = child->localPosition();
                t.childRotation = child->localRotation();
            }
        }
        out.push_back(t);
    }
    if (!out.empty()) client_->SendTransforms(out);
}

void RoomClient::Interpolate() {
    // Drawn a little in the past, so that there is usually a later sample to move towards, even
    // when datagrams arrive unevenly.
    const double renderTime = serverTime() - options_.interpolationDelay;
    for (auto& [viewId, state] : sync_) {
        if (state.samples.empty()) continue;
        NetworkView* view = FindView(viewId);
        // Our own objects move by local play; old samples must not pull them back.
        if (view == nullptr || view->isMine()) continue;
        auto& s = state.samples;
        while (s.size() > 2 && s[1].time <= renderTime) s.pop_front();
        // The loop above leaves the pair around renderTime. With samples at 10.00, 10.05, 10.10
        // and 10.15 and a render time of 10.12, the first two go and k becomes 0.02 / 0.05 = 0.4.
        const Sample& a = s.front();
        const Sample& b = s.size() > 1 ? s[1] : s.front();
        // Stays 1 for a single sample or two with equal times, which also avoids dividing by zero;
        // the pose is then b's.
        float k = 1.f;
        // The clamp means no guessing ahead: when no newer sample has come, the object rests at b,
        // and before a's time it waits at a.
        if (b.time > a.time) k = static_cast<float>(std::clamp((renderTime - a.time) / (b.time - a.time), 0.0, 1.0));
        Transform& tr = view->transform();
        tr.SetPositionAndRotation(glm::mix(a.position, b.position, k), glm::slerp(a.rotation, b.rotation, k));
        TransformSync* sync = view->GetComponent<TransformSync>();
        if (sync != nullptr && b.hasChild && !sync->childPath.empty()) {
            if (Transform* child = tr.Find(sync->childPath)) {
                // If only the newer sample has a child pose, it is used for both ends, so the
                // child goes straight there and does not slide in from an unset position.
                child->SetLocalPosition(glm::mix(a.hasChild ? a.childPosition : b.childPosition, b.childPosition, k));
                child->SetLocalRotation(glm::slerp(a.hasChild ? a.childRotation : b.childRotation, b.childRotation, k));
            }
        }
    }
}

}  // namespace mimicry::net
