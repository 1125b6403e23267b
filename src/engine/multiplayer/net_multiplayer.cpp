/*
 * Carries the game's multiplayer calls over a network client, or imitates a room of one player in
 * offline mode. Once a frame the network phase updates the client and turns its events into
 * changes to players and views, followed by callbacks to the registered targets; offline, it plays
 * back callbacks queued by earlier calls. Players are mirrored in players_, while views_ finds
 * networked objects by id and holds their received transform samples. Build passes an object's
 * identity through pendingIdentity_ while the world creates it. Owned objects are streamed out,
 * and those of others are drawn slightly in the past.
 */
#include "engine/multiplayer/net_multiplayer.h"

#include <algorithm>

#include "net/enet_transport.h"
#include "net/errors.h"

namespace mimicry::net {

// Failure codes from the client go to the callbacks unchanged, so the game's constant must equal
// the one of the network layer.
static_assert(mimicry::NetErrorCode::LIMITS_EXCEEDED == kLimitsExceeded, "the game reads the service's code");
namespace {

// Remote copies are drawn this far behind the newest sample, so two samples bracket the time.
constexpr double kInterpolationDelay = 0.1;
// Eight samples span seven intervals: 0.35 s at 20 samples a second and 0.7 s at 10, well beyond
// the 0.1 s delay.
constexpr std::size_t kMaxSamples = 8;

RoomOptions ToWire(const mimicry::RoomOptions& o) {
    RoomOptions w;
    // The wire field has one byte. Without the clamp 300 would wrap to 44 and -1 to 255; with it
    // they become 255 and 0.
    w.maxPlayers = static_cast<std::uint8_t>(std::clamp(o.maxPlayers, 0, 255));
    w.isOpen = o.isOpen;
    w.isVisible = o.isVisible;
    w.publishUserId = o.publishUserId;
    w.echoProperties = o.broadcastPropsChangeToAll;
    w.keepObjectsOfLeaver = !o.cleanupCacheOnLeave;
    w.playerTtlMs = o.playerTtlMs;
    w.emptyRoomTtlMs = o.emptyRoomTtlMs;
    w.initialProperties = o.customRoomProperties;
    w.lobbyProperties = o.customRoomPropertiesForLobby;
    return w;
}

mimicry::RoomInfo FromWire(const RoomInfo& r) {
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

DisconnectCause CauseOf(const ClientEvent& e) {
    switch (e.reason) {
        case DisconnectReason::ClientRequest: return DisconnectCause::ClientRequest;
        case DisconnectReason::Timeout: return DisconnectCause::ClientTimeout;
        case DisconnectReason::ServerClosed: return DisconnectCause::ServerTimeout;
        case DisconnectReason::ConnectFailed: return DisconnectCause::ExceptionOnConnect;
        case DisconnectReason::Refused:
            // A refusal is told apart by the words in its message, and "version" is tried before
            // "auth". Rewording those messages changes which cause the game sees.
            return e.message.find("version") != std::string::npos ? DisconnectCause::VersionMismatch
                   : e.message.find("auth") != std::string::npos  ? DisconnectCause::AuthenticationFailed
                                                                  : DisconnectCause::ServerRefused;
        default: return DisconnectCause::None;
    }
}

}  // namespace

NetMultiplayer::NetMultiplayer(World& world, TransportFactory connect)
    : world_(world), connect_(std::move(connect)) {
    // The hook and the subscription below capture this, so the destructor must take both back
    // before the object goes.
    hook_ = world_.AddPhaseHook(FramePhase::Network, [this] { NetworkPhase(); });
    sceneToken_ = world_.OnSceneLoaded.Subscribe([this](int) {
        // Scene views are registered first, because RestoreRoomObjects looks in views_ for the
        // scene objects it has to destroy or give a new owner.
        RegisterSceneViews();
        RestoreRoomObjects();
    });
}

NetMultiplayer::~NetMultiplayer() {
    world_.RemovePhaseHook(hook_);
    world_.OnSceneLoaded.Unsubscribe(sceneToken_);
    // Events are handed on from NetworkPhase, whose hook is already gone, so targets are not told
    // of this disconnect.
    if (client_) client_->Disconnect();
}

NetMultiplayer& NetMultiplayer::Install(World& world, TransportFactory connect) {
    auto client = std::make_shared<NetMultiplayer>(world, std::move(connect));
    NetMultiplayer& ref = *client;
    Multiplayer::Install(world, std::move(client));
    return ref;
}

// ---- connection ------------------------------------------------------------------------------

bool NetMultiplayer::ConnectUsingSettings(const std::string& appVersion) {
    if (offline_) return false;
    // A live session must be disconnected first; a client that is already disconnected is replaced
    // by a new one below.
    if (client_ && client_->state() != ClientState::Disconnected) return false;
    ClientConfig config;
    config.connect = connect_;
    if (!config.connect) {
        // Copied into the lambda, so a later change to server_ takes effect with the next
        // ConnectUsingSettings and not for this client.
        const ServerSettings server = server_;
        config.connect = [server]() -> std::unique_ptr<Transport> {
            std::string error;
            auto transport = CreateEnetClient(server.host, static_cast<std::uint16_t>(server.port), EnetSettings{}, &error);
            if (!transport) LogLine(LogLevel::Warning, "net", "cannot connect: " + error);
            return transport;
        };
    }
    // A fleet's lobby sends the client on to the game server that holds its room.
    config.connectTo = [](const std::string& host, std::uint16_t port) -> std::unique_ptr<Transport> {
        std::string error;
        auto transport = CreateEnetClient(host, port, EnetSettings{}, &error);
        if (!transport) LogLine(LogLevel::Warning, "net", "cannot connect to the room's game server: " + error);
        return transport;
    };
    config.rpcs = &GameRpcs();
    config.appVersion = appVersion;
    config.userId = auth_.userId.empty() ? auth_.username : auth_.userId;
    config.token = auth_.token;
    config.sessionKey = auth_.sessionKey;
    config.nickname = nick_;
    client_ = std::make_unique<Client>(std::move(config));
    return client_->Connect();
}

bool NetMultiplayer::ReconnectAndRejoin() { return !offline_ && client_ && client_->ReconnectAndRejoin(); }

void NetMultiplayer::Disconnect() {
    if (client_) client_->Disconnect();
}

mimicry::ClientState NetMultiplayer::state() const {
    // Offline play has no disconnected state: outside a room it reports itself as connected to the
    // master.
    if (offline_) return offlineInRoom_ ? mimicry::ClientState::Joined : mimicry::ClientState::ConnectedToMaster;
    if (!client_) return mimicry::ClientState::Disconnected;
    switch (client_->state()) {
        case ClientState::Disconnected: return mimicry::ClientState::Disconnected;
        case ClientState::Connecting: return mimicry::ClientState::Connecting;
        case ClientState::Authenticating: return mimicry::ClientState::Authenticating;
        case ClientState::Connected:
            // The network client has no separate state for the lobby, so its Connected is split in
            // two by InLobby.
            return client_->InLobby() ? mimicry::ClientState::InLobby : mimicry::ClientState::ConnectedToMaster;
        case ClientState::InRoom: return mimicry::ClientState::Joined;
    }
    return mimicry::ClientState::Disconnected;
}

bool NetMultiplayer::IsConnected() const {
    // A connection still being set up counts here, whereas IsConnectedAndReady waits for Connected
    // or InRoom.
    return offline_ || (client_ && client_->state() != ClientState::Disconnected);
}

bool NetMultiplayer::IsConnectedAndReady() const {
    return offline_ || (client_ && (client_->state() == ClientState::Connected || client_->state() == ClientState::InRoom));
}

void NetMultiplayer::SetOfflineMode(bool offline) {
    if (offline == offline_) return;
    if (offline && client_) client_->Disconnect();
    offline_ = offline;
    offlineInRoom_ = false;
    // Queued instead of called, so that the callback arrives in the next network phase, as it
    // would online, and not inside this call.
    if (offline) Queue([this] { ForEachTarget([](MultiplayerCallbacks& t) { t.OnConnectedToMaster(); }); });
}

void NetMultiplayer::SetNickName(const std::string& nickName) {
    nick_ = nickName;
    if (client_ && !offline_) client_->SetNickname(nickName);
    // Offline no server sends the name back, so the local record is updated here.
    if (offline_) RefreshPlayers();
}

// ---- lobby and rooms -----------------------------------------------------------------------

bool NetMultiplayer::JoinLobby() {
    if (offline_) {
        Queue([this] { ForEachTarget([](MultiplayerCallbacks& t) { t.OnJoinedLobby(); }); });
        return true;
    }
    return client_ && client_->JoinLobby();
}
bool NetMultiplayer::LeaveLobby() { return !offline_ && client_ && client_->LeaveLobby(); }
bool NetMultiplayer::InLobby() const { return !offline_ && client_ && client_->InLobby(); }

bool NetMultiplayer::CreateRoom(const std::string& name, const mimicry::RoomOptions& options) {
    // OfflineJoin returns nothing; the comma makes the whole expression true.
    if (offline_) return OfflineJoin(name, options), true;
    return client_ && client_->CreateRoom(name, ToWire(options));
}
bool NetMultiplayer::JoinRoom(const std::string& name) {
    if (offline_) return OfflineJoin(name, {}), true;
    return client_ && client_->JoinRoom(name);
}
bool NetMultiplayer::JoinOrCreateRoom(const std::string& name, const mimicry::RoomOptions& options) {
    if (offline_) return OfflineJoin(name, options), true;
    return client_ && client_->JoinRoom(name, JoinMode::JoinOrCreate, ToWire(options));
}
bool NetMultiplayer::JoinRandomRoom() {
    if (offline_) return OfflineJoin("offline", {}), true;
    return client_ && client_->JoinRandomRoom();
}
bool NetMultiplayer::RejoinRoom(const std::string& name) {
    if (offline_) return false;
    return client_ && client_->JoinRoom(name, JoinMode::Rejoin);
}
bool NetMultiplayer::LeaveRoom() {
    if (offline_) {
        if (!offlineInRoom_) return false;
        offlineInRoom_ = false;
        Queue([this] { ForEachTarget([](MultiplayerCallbacks& t) { t.OnLeftRoom(); }); });
        return true;
    }
    return client_ && client_->LeaveRoom();
}
bool NetMultiplayer::InRoom() const { return offline_ ? offlineInRoom_ : (client_ && client_->InRoom()); }

// The state changes at once, so InRoom is true when the call returns, while the callbacks follow
// in the next network phase. An offline room is always a new one, so OnCreatedRoom is raised even
// for JoinRoom, ahead of OnJoinedRoom as online.
void NetMultiplayer::OfflineJoin(const std::string& name, const mimicry::RoomOptions& options) {
    offlineInRoom_ = true;
    offlineRoomName_ = name;
    offlineOptions_ = options;
    offlineProperties_ = options.customRoomProperties;
    // Needs offlineInRoom_ to be set already, or no record for player 1 would be made.
    RefreshPlayers();
    Queue([this] {
        ForEachTarget([](MultiplayerCallbacks& t) { t.OnCreatedRoom(); });
        ForEachTarget([](MultiplayerCallbacks& t) { t.OnJoinedRoom(); });
    });
}

// ---- the room --------------------------------------------------------------------------------

std::string NetMultiplayer::roomName() const {
    if (offline_) return offlineInRoom_ ? offlineRoomName_ : std::string();
    return client_ && client_->room() ? client_->room()->name : std::string();
}
int NetMultiplayer::roomMaxPlayers() const {
    if (offline_) return offlineOptions_.maxPlayers;
    return client_ && client_->room() ? client_->room()->options.maxPlayers : 0;
}
int NetMultiplayer::roomPlayerCount() const { return int(PlayerList().size()); }
bool NetMultiplayer::roomIsOpen() const {
    if (offline_) return offlineOptions_.isOpen;
    return client_ && client_->room() && client_->room()->options.isOpen;
}
void NetMultiplayer::SetRoomIsOpen(bool open) {
    if (offline_) offlineOptions_.isOpen = open;
    else if (OnlineRoom()) client_->SetRoomOption(RoomOption::Open, open ? 1 : 0);
}
void NetMultiplayer::SetRoomMaxPlayers(int maxPlayers) {
    if (offline_) offlineOptions_.maxPlayers = maxPlayers;
    else if (OnlineRoom()) client_->SetRoomOption(RoomOption::MaxPlayers, maxPlayers);
}
void NetMultiplayer::SetRoomIsVisible(bool visible) {
    if (offline_) offlineOptions_.isVisible = visible;
    else if (OnlineRoom()) client_->SetRoomOption(RoomOption::Visible, visible ? 1 : 0);
}
void NetMultiplayer::SetRoomPlayerTtl(int milliseconds) {
    if (offline_) offlineOptions_.playerTtlMs = milliseconds;
    else if (OnlineRoom()) client_->SetRoomOption(RoomOption::PlayerTtl, milliseconds);
}
const Properties& NetMultiplayer::roomProperties() const {
    if (offline_) return offlineProperties_;
    // Falls back to an empty member because the result is a reference and must outlive the call.
    return client_ && client_->room() ? client_->room()->properties : emptyProperties_;
}

bool NetMultiplayer::SetRoomProperties(const Properties& changes) {
    if (offline_) {
        if (!offlineInRoom_) return false;
        // As online: the change shows once its echo is delivered, between frames.
        Queue([this, changes] {
            ApplyChanges(offlineProperties_, changes);
            ForEachTarget([&](MultiplayerCallbacks& t) { t.OnRoomPropertiesUpdate(changes); });
        });
        return true;
    }
    return OnlineRoom() && client_->SetRoomProperties(changes);
}

// ---- players --------------------------------------------------------------------------------

int NetMultiplayer::LocalActor() const {
    // 0 stands for no actor; in an offline room the player is always actor 1.
    if (offline_) return offlineInRoom_ ? 1 : 0;
    return client_ && client_->room() ? client_->room()->localActor : 0;
}

// Brings players_ in line with the current room: drops records whose actor is gone, creates those
// that are new and overwrites the fields of the rest in place. Outside a room the current list is
// empty, so all records go.
void NetMultiplayer::RefreshPlayers() {
    // Records are kept, not rebuilt: pointers handed out stay valid while the player is there.
    std::map<int, PlayerInfo> current;
    int master = 0;
    if (offline_) {
        if (offlineInRoom_) {
            PlayerInfo me;
            me.actor = 1;
            me.nickname = nick_;
            me.userId = auth_.userId;
            if (auto it = players_.find(1); it != players_.end()) me.properties = it->second->customProperties;
            current[1] = me;
            master = 1;
        }
    } else if (client_ && client_->room()) {
        current = client_->room()->players;
        master = client_->room()->master;
    }
    for (auto it = players_.begin(); it != players_.end();) {
        // A pointer to a dropped player dangles from here on, so game code must not keep one past
        // the player's departure.
        it = current.count(it->first) ? std::next(it) : players_.erase(it);
    }
    const int local = LocalActor();
    for (const auto& [actor, info] : current) {
        auto& record = players_[actor];
        if (!record) record = std::make_unique<NetPlayer>();
        record->actorNumber = actor;
        record->nickName = info.nickname;
        record->userId = info.userId;
        record->isLocal = actor == local;
        record->isInactive = !info.active;
        record->isMasterClient = actor == master;
        // Offline, the record is where the player's properties live, written by
        // SetPlayerProperties, so it must not be overwritten.
        if (!offline_) record->customProperties = info.properties;
    }
}

const NetPlayer* NetMultiplayer::localPlayer() const { return FindPlayer(LocalActor()); }

const NetPlayer* NetMultiplayer::masterClient() const {
    for (const auto& [actor, p] : players_) {
        if (p->isMasterClient) return p.get();
    }
    return nullptr;
}

bool NetMultiplayer::IsMasterClient() const {
    const NetPlayer* me = localPlayer();
    return me != nullptr && me->isMasterClient;
}

const NetPlayer* NetMultiplayer::FindPlayer(int actorNumber) const {
    auto it = players_.find(actorNumber);
    return it == players_.end() ? nullptr : it->second.get();
}

std::vector<const NetPlayer*> NetMultiplayer::PlayerList() const {
    std::vector<const NetPlayer*> out;
    for (const auto& [actor, p] : players_) {
        if (!p->isInactive) out.push_back(p.get());
    }
    return out;
}

std::vector<const NetPlayer*> NetMultiplayer::PlayerListWithInactive() const {
    std::vector<const NetPlayer*> out;
    for (const auto& [actor, p] : players_) out.push_back(p.get());
    return out;
}

bool NetMultiplayer::SetPlayerProperties(int actorNumber, const Properties& changes) {
    if (offline_) {
        if (!offlineInRoom_ || actorNumber != 1) return false;
        Queue([this, changes] {
            // Looked up again when the callback runs, because the record may have been dropped
            // since the call was made.
            auto it = players_.find(1);
            if (it == players_.end()) return;
            ApplyChanges(it->second->customProperties, changes);
            const NetPlayer& me = *it->second;
            ForEachTarget([&](MultiplayerCallbacks& t) { t.OnPlayerPropertiesUpdate(me, changes); });
        });
        return true;
    }
    return OnlineRoom() && client_->SetPlayerProperties(actorNumber, changes);
}

// ---- callbacks ---------------------------------------------------------------------------------

void NetMultiplayer::AddCallbackTarget(MultiplayerCallbacks* target) {
    // Adding a target twice has no effect, so it hears each event once.
    if (std::find(targets_.begin(), targets_.end(), target) == targets_.end()) targets_.push_back(target);
}

void NetMultiplayer::RemoveCallbackTarget(MultiplayerCallbacks* target) { std::erase(targets_, target); }

void NetMultiplayer::ForEachTarget(const std::function<void(MultiplayerCallbacks&)>& call) {
    // A callback may add or remove targets (a scene load destroys handlers): skip removed ones.
    const std::vector<MultiplayerCallbacks*> snapshot = targets_;
    // Targets added during the walk are not in the snapshot and first hear the next event.
    // Searching the live list before each call keeps a removed pointer from being followed.
    for (MultiplayerCallbacks* t : snapshot) {
        if (std::find(targets_.begin(), targets_.end(), t) != targets_.end()) call(*t);
    }
}

double NetMultiplayer::serverTime() const {
    if (offline_ || !client_) return world_.time().time;
    return client_->ServerTime(world_.time().time);
}

// ---- the frame ---------------------------------------------------------------------------------

void NetMultiplayer::NetworkPhase() {
    if (offline_) {
        // Callbacks queued by calls made during the last frame, in the order they were made.
        std::deque<std::function<void()>> due;
        // Taking the queue out whole leaves offlineQueue_ empty, so what a callback queues waits
        // for the next frame, and the deque being walked does not change under the loop.
        due.swap(offlineQueue_);
        for (auto& callback : due) callback();
        return;
    }
    if (!client_) return;
    client_->Update(world_.time().time);
    client_->Dispatch([this](const ClientEvent& e) { Handle(e); });
    // Tested after Dispatch, since the events may just have entered or ended the room. Samples
    // that arrived this frame are already stored when the poses are worked out.
    if (client_->InRoom()) {
        ApplyRemoteTransforms();
        StreamTransforms();
    }
}

void NetMultiplayer::Handle(const ClientEvent& e) {
    using K = ClientEvent::Kind;
    // Done before the switch so that callbacks see the new player list, which is also why Nickname
    // needs no work of its own.
    RefreshPlayers();
    switch (e.kind) {
        case K::ConnectedToMaster:
            ForEachTarget([](MultiplayerCallbacks& t) { t.OnConnected(); });
            ForEachTarget([](MultiplayerCallbacks& t) { t.OnConnectedToMaster(); });
            break;
        case K::Disconnected: {
            const DisconnectCause cause = CauseOf(e);
            if (cause == DisconnectCause::AuthenticationFailed) {
                ForEachTarget([&](MultiplayerCallbacks& t) { t.OnCustomAuthenticationFailed(e.message); });
            }
            ForEachTarget([&](MultiplayerCallbacks& t) { t.OnDisconnected(cause); });
            break;
        }
        case K::LobbyJoined: ForEachTarget([](MultiplayerCallbacks& t) { t.OnJoinedLobby(); }); break;
        case K::LobbyLeft: ForEachTarget([](MultiplayerCallbacks& t) { t.OnLeftLobby(); }); break;
        case K::RoomList: {
            std::vector<mimicry::RoomInfo> rooms;
            for (const auto& r : e.rooms) rooms.push_back(FromWire(r));
            ForEachTarget([&](MultiplayerCallbacks& t) { t.OnRoomListUpdate(rooms); });
            break;
        }
        case K::JoinedRoom:
            // The order matters. Entries from an earlier room go first; then the scene's own views
            // are entered, then objects that survived a drop, and last the room's remaining
            // objects are built. Were RestoreRoomObjects to run before KeepLocalObjects, it would
            // build second copies of objects already there. The callbacks come at the end, when
            // the objects can be found by id.
            views_.clear();
            unknownViewsLogged_.clear();
            RegisterSceneViews();
            KeepLocalObjects();
            RestoreRoomObjects();
            if (e.created) ForEachTarget([](MultiplayerCallbacks& t) { t.OnCreatedRoom(); });
            ForEachTarget([](MultiplayerCallbacks& t) { t.OnJoinedRoom(); });
            break;
        case K::JoinFailed:
            if (e.request == Request::CreateRoom) {
                ForEachTarget([&](MultiplayerCallbacks& t) { t.OnCreateRoomFailed(e.code, e.message); });
            } else if (e.request == Request::JoinRandom) {
                ForEachTarget([&](MultiplayerCallbacks& t) { t.OnJoinRandomFailed(e.code, e.message); });
            } else {
                ForEachTarget([&](MultiplayerCallbacks& t) { t.OnJoinRoomFailed(e.code, e.message); });
            }
            break;
        case K::LeftRoom:
            // Clears the index alone; the game objects stay in the scene, and KeepLocalObjects
            // sorts them out at the next join.
            views_.clear();
            ForEachTarget([](MultiplayerCallbacks& t) { t.OnLeftRoom(); });
            break;
        case K::PlayerEntered:
            if (const NetPlayer* p = FindPlayer(e.player.actor)) {
                ForEachTarget([&](MultiplayerCallbacks& t) { t.OnPlayerEnteredRoom(*p); });
            }
            break;
        case K::PlayerLeft: {
            // The record of a player who left for good is gone from the room: hand out a copy.
            NetPlayer left;
            left.actorNumber = e.player.actor;
            left.nickName = e.player.nickname;
            left.userId = e.player.userId;
            left.customProperties = e.player.properties;
            // RefreshPlayers has already run, so a record still present means that the room keeps
            // the player's place, and the departure is reported as inactive.
            const NetPlayer* still = FindPlayer(e.player.actor);
            left.isInactive = still != nullptr;
            ForEachTarget([&](MultiplayerCallbacks& t) { t.OnPlayerLeftRoom(left); });
            break;
        }
        case K::RoomProps: ForEachTarget([&](MultiplayerCallbacks& t) { t.OnRoomPropertiesUpdate(e.changes); }); break;
        case K::PlayerProps:
            if (const NetPlayer* p = FindPlayer(e.player.actor)) {
                ForEachTarget([&](MultiplayerCallbacks& t) { t.OnPlayerPropertiesUpdate(*p, e.changes); });
            }
            break;
        case K::MasterSwitched:
            if (const NetPlayer* p = FindPlayer(e.player.actor)) {
                ForEachTarget([&](MultiplayerCallbacks& t) { t.OnMasterClientSwitched(*p); });
            }
            break;
        case K::ObjectCreated:
            // Instantiate has already built and registered this client's own objects, so their
            // event is ignored while the view exists.
            if (e.object.creator != LocalActor() || FindView(e.object.viewId) == nullptr) Build(e.object);
            break;
        case K::ObjectDestroyed: {
            auto it = views_.find(e.viewId);
            if (it != views_.end()) {
                // The object may already be gone from the world; its entry is erased all the same.
                if (NetworkView* view = it->second.view.get()) world_.Destroy(view->gameObject());
                views_.erase(it);
            }
            break;
        }
        case K::OwnershipRequested:
            if (NetworkView* view = FindView(e.viewId)) {
                const NetPlayer* requester = FindPlayer(e.actor);
                if (requester != nullptr) ForEachTarget([&](MultiplayerCallbacks& t) { t.OnOwnershipRequest(*view, *requester); });
            }
            break;
        case K::OwnerChanged:
            if (NetworkView* view = FindView(e.viewId)) {
                view->ownerActorNumber = e.owner;
                // Samples from the previous owner would otherwise be blended with those of the new
                // one.
                views_[e.viewId].samples.clear();
                const NetPlayer* previous = FindPlayer(e.previousOwner);
                ForEachTarget([&](MultiplayerCallbacks& t) { t.OnOwnershipTransferred(*view, previous); });
            }
            break;
        case K::OwnershipFailed:
            if (NetworkView* view = FindView(e.viewId)) {
                ForEachTarget([&](MultiplayerCallbacks& t) { t.OnOwnershipTransferFailed(*view, nullptr); });
            }
            break;
        case K::Rpc: {
            NetworkView* view = FindView(e.viewId);
            if (view == nullptr) {
                // A call for an object we do not have (gone, or not built yet): dropped, logged once.
                if (unknownViewsLogged_.insert(e.viewId).second) {
                    Logger::LogVerbose("net: dropped " + e.rpc->name + " for unknown view " + std::to_string(e.viewId));
                }
                break;
            }
            RunRpc(*view, *e.rpc, e.args, e.actor);
            break;
        }
        case K::Transforms: {
            for (const auto& entry : e.transforms) {
                auto it = views_.find(entry.viewId);
                if (it == views_.end() || !it->second.view) continue;
                auto& samples = it->second.samples;
                // Keeps the samples strictly rising in time, as ApplyRemoteTransforms needs. With
                // 5.10 stored last, a late 5.05 and a repeated 5.10 are both skipped.
                if (!samples.empty() && e.serverTime <= samples.back().time) continue;
                samples.push_back({e.serverTime, entry.position, entry.rotation,
                                   (entry.flags & kTransformHasChild) != 0, entry.childPosition, entry.childRotation});
                while (samples.size() > kMaxSamples) samples.pop_front();
            }
            break;
        }
        case K::RoomOption:
        case K::Error:
            LogLine(LogLevel::Warning, "net", "refused: " + LogSafe(e.message));
            if (e.request == Request::Lobby) {
                ForEachTarget([&](MultiplayerCallbacks& t) { t.OnJoinLobbyFailed(e.code, e.message); });
            }
            break;
        case K::Nickname: break;
    }
}

// ---- networked objects -----------------------------------------------------------------------

void NetMultiplayer::AssignPendingIdentity(NetworkView& view) {
    // Gives the identity set up by Build to the first view that asks, then clears it, so that
    // further views created along with the same object keep their own values.
    if (!pendingIdentity_) return;
    view.viewId = pendingIdentity_->viewId;
    view.ownerActorNumber = pendingIdentity_->owner;
    view.creatorActorNumber = pendingIdentity_->creator;
    view.templateName = pendingIdentity_->templateName;
    view.instantiationData = pendingIdentity_->data;
    pendingIdentity_.reset();
}

GameObject* NetMultiplayer::Build(const ObjectInfo& info) {
    // An entry without a template describes an object of the scene itself, so there is nothing to
    // create it from.
    if (info.templateName.empty() || info.destroyed) return nullptr;
    // Set before the world creates the object, so that the view can pick up its id and owner
    // during creation.
    pendingIdentity_ = info;
    GameObject* object = world_.Instantiate(info.templateName, info.position, info.rotation);
    // Clears what no view collected; otherwise the next view to ask, perhaps an unrelated one,
    // would take this identity.
    pendingIdentity_.reset();
    if (object == nullptr) return nullptr;
    NetworkView* view = object->GetComponent<NetworkView>();
    if (view == nullptr) {
        Logger::LogError("Networked template " + LogSafe(info.templateName) + " has no NetworkView on its root");
        world_.Destroy(*object);
        return nullptr;
    }
    Register(*view);
    return object;
}

void NetMultiplayer::Register(NetworkView& view) {
    // Id 0 marks a view without a network identity. Registering an id again points its entry to
    // the new view and forgets the old samples.
    if (view.viewId == 0) return;
    auto& state = views_[view.viewId];
    state.view = &view;
    state.samples.clear();
}

void NetMultiplayer::RegisterSceneViews() {
    for (NetworkView* view : world_.FindObjectsOfType<NetworkView>(true)) {
        if (view->isSceneObject() && view->viewId > 0) Register(*view);
    }
}

void NetMultiplayer::KeepLocalObjects() {
    // After a rejoin this client still has the objects it built before the drop: those the room
    // still holds are the same objects again; the rest were destroyed while it was away.
    if (!client_ || !client_->room()) return;
    const auto& objects = client_->room()->objects;
    for (NetworkView* view : world_.FindObjectsOfType<NetworkView>(true)) {
        if (view->isSceneObject() || view->viewId == 0) continue;
        auto it = objects.find(view->viewId);
        if (it == objects.end() || it->second.destroyed) {
            world_.Destroy(view->gameObject());
            continue;
        }
        // Ownership may have passed to another player during the absence, so the room's value
        // wins.
        view->ownerActorNumber = it->second.owner;
        Register(*view);
    }
}

void NetMultiplayer::RestoreRoomObjects() {
    if (!client_ || !client_->room() || offline_) return;
    // Objects the room holds that this scene does not have yet: everyone's characters after a
    // load, and the scene objects others changed.
    for (const auto& [id, info] : client_->room()->objects) {
        // No template means an object of the scene: it is destroyed or given its current owner,
        // but never built.
        if (info.templateName.empty()) {
            if (NetworkView* view = FindView(id)) {
                if (info.destroyed) {
                    world_.Destroy(view->gameObject());
                } else {
                    view->ownerActorNumber = info.owner;
                }
            }
            continue;
        }
        // The lookup keeps an object that already has a view from being built a second time.
        if (FindView(id) == nullptr) Build(info);
    }
}

NetworkView* NetMultiplayer::FindView(int viewId) const {
    auto it = views_.find(viewId);
    // Null has two causes: an id that is not registered, or a view whose object has since gone
    // from the world.
    return it == views_.end() ? nullptr : it->second.view.get();
}

// Builds the object here at once and tells the room afterwards. Returns null outside a room, when
// no view id is left, or when the build fails; offline it needs no room.
GameObject* NetMultiplayer::Instantiate(const std::string& templateName, const glm::vec3& position,
                                        const glm::quat& rotation, const ValueList& data) {
    ObjectInfo info;
    info.templateName = templateName;
    info.position = position;
    info.rotation = rotation;
    info.data = data;
    if (offline_) {
        // With the counter at 5 this object gets id 1005 and the next one 1006.
        info.viewId = 1000 + offlineNextView_++;
        info.owner = info.creator = 1;
        return Build(info);
    }
    if (!OnlineRoom()) {
        Logger::LogError("Instantiate " + templateName + " outside a room");
        return nullptr;
    }
    // The id is needed before building, since the view receives it during creation.
    info.viewId = client_->AllocateViewId();
    if (info.viewId == 0) {
        Logger::LogError("No view id left for " + templateName);
        return nullptr;
    }
    info.owner = info.creator = LocalActor();
    GameObject* object = Build(info);
    // Sent after a successful build, so a template that cannot be built here is not announced to
    // the others.
    if (object != nullptr) client_->Instantiate(info);
    return object;
}

void NetMultiplayer::Destroy(GameObject& object) {
    NetworkView* view = object.GetComponent<NetworkView>();
    if (view == nullptr || view->viewId == 0) {
        world_.Destroy(object);
        return;
    }
    // Read before the object is destroyed, as the view goes with it. The entry is erased too, so
    // an ObjectDestroyed event for this id finds nothing left to do.
    const int id = view->viewId;
    views_.erase(id);
    world_.Destroy(object);
    if (OnlineRoom()) client_->Destroy(id);
}

void NetMultiplayer::DestroyPlayerObjects(int actorNumber) {
    // Ids are collected first because erasing from views_ while walking it would invalidate the
    // loop's iterator.
    std::vector<int> ids;
    for (const auto& [id, state] : views_) {
        // The creator decides, not the present owner: an object since handed to another player
        // still goes, while one received from someone else stays.
        if (state.view && state.view->creatorActorNumber == actorNumber && !state.view->isSceneObject()) ids.push_back(id);
    }
    for (int id : ids) {
        if (NetworkView* view = FindView(id)) world_.Destroy(view->gameObject());
        views_.erase(id);
    }
    if (OnlineRoom()) client_->DestroyPlayerObjects(actorNumber);
}

// ---- calls -----------------------------------------------------------------------------------

void NetMultiplayer::RunRpc(NetworkView& view, const RpcSpec& decl, const ValueList& args, int sender) {
    // A handler may itself call SendRpc, which can run another procedure inside this one.
    // Restoring the saved value lets the outer handler go on seeing its own sender and time.
    const RpcInfo saved = rpc_;
    rpc_ = {sender, serverTime()};
    if (!DispatchRpc(view.gameObject(), decl.name, args)) {
        Logger::LogVerbose("net: no component of " + view.gameObject().name() + " answers " + decl.name);
    }
    rpc_ = saved;
}

void NetMultiplayer::SendRpc(NetworkView& view, std::string_view name, ValueList args) {
    const RpcSpec* decl = GameRpcs().Find(name);
    if (decl == nullptr) {
        Logger::LogError("Remote procedure " + std::string(name) + " is not declared");
        return;
    }
    // Checked before anything runs or is sent, so a local run is held to the same declaration as a
    // remote one.
    if (const std::string problem = RpcRegistry::CheckArgs(*decl, args); !problem.empty()) {
        Logger::LogError("Remote procedure " + decl->name + ": " + problem);
        return;
    }
    const int me = LocalActor();
    if (offline_ || !OnlineRoom()) {
        // Alone (offline, or before joining): every delivery reaches only this client, now.
        RunRpc(view, *decl, args, me);
        return;
    }
    std::string error;
    // A null result means the call was not sent, and then the local copy does not run either.
    if (client_->SendRpc(view.viewId, decl->name, args, &error) == nullptr) {
        LogLine(LogLevel::Warning, "net", decl->name + " not sent: " + error);
        return;
    }
    // "All" runs the sender's copy at once; "all via server" waits for the relay like everyone.
    if (decl->delivery == RpcDelivery::All || (decl->delivery == RpcDelivery::Owner && view.isMine())) {
        // An Owner call runs here when the view is this client's own. With the other deliveries, a
        // run on this client waits for an Rpc event.
        RunRpc(view, *decl, args, me);
    }
}

void NetMultiplayer::RequestOwnership(NetworkView& view) {
    if (offline_) return;
    if (OnlineRoom()) client_->RequestOwnership(view.viewId);
}

void NetMultiplayer::TransferOwnership(NetworkView& view, int actorNumber) {
    if (offline_) {
        // Offline the field changes at once and without a callback; online it changes when
        // OwnerChanged arrives.
        view.ownerActorNumber = actorNumber;
        return;
    }
    if (OnlineRoom()) client_->TransferOwnership(view.viewId, actorNumber);
}

// ---- transforms ------------------------------------------------------------------------------

void NetMultiplayer::StreamTransforms() {
    const double now = world_.time().time;
    // Every owned object goes out in one message, at most 20 times a second: objects made at
    // different moments must not each start their own message stream (the server cuts off a
    // client above 60 transform messages a second).
    if (now < nextStream_) return;
    // Counted from now and not from the last due time, so a long frame is not followed by a burst
    // of messages.
    nextStream_ = now + 1.0 / 20.0;
    TransformEntries entries;
    for (auto& [id, state] : views_) {
        NetworkView* view = state.view.get();
        if (view == nullptr || !view->isMine() || !view->gameObject().activeInHierarchy()) continue;
        TransformSync* sync = view->GetComponent<TransformSync>();
        // The slack of 0.025 s, half the 0.05 s between messages, fits an object's rate to the
        // message grid. At 15 a second the next send is due after 0.067 s; 0.05 s later the sum is
        // 0.075, so the object goes out in every message. At 12 it is due after 0.083 s and waits
        // until 0.10 s, so it goes out in every second one.
        if (sync == nullptr || now + 0.025 < state.nextSend) continue;
        // 10 to 20 a second, whatever the template asks.
        state.nextSend = now + 1.0 / std::clamp(double(sync->sendRate), 10.0, 20.0);
        TransformEntry entry;
        entry.viewId = id;
        entry.position = view->transform().position();
        entry.rotation = view->transform().rotation();
        if (sync->syncChild && !sync->childPath.empty()) {
            if (Transform* child = view->transform().Find(sync->childPath)) {
                entry.flags |= kTransformHasChild;
                entry.childPosition = child->position();
                entry.childRotation = child->rotation();
            }
        }
        entries.push_back(entry);
        // A full batch leaves at once and the list starts afresh; the remainder follows after the
        // loop.
        if (entries.size() == kMaxTransformsPerBatch) {
            client_->SendTransforms(entries);
            entries.clear();
        }
    }
    if (!entries.empty()) client_->SendTransforms(entries);
}

void NetMultiplayer::ApplyRemoteTransforms() {
    // At server time 10.0 the copies show the moment 9.9.
    const double renderTime = serverTime() - kInterpolationDelay;
    for (auto& [id, state] : views_) {
        NetworkView* view = state.view.get();
        // Owned objects are moved by this client, so received samples must not pull them back.
        if (view == nullptr || view->isMine() || state.samples.empty()) continue;
        const auto& s = state.samples;
        // The two samples around the render time; past the newest, hold the newest.
        const Sample* a = &s.front();
        const Sample* b = &s.back();
        for (std::size_t i = 0; i + 1 < s.size(); ++i) {
            // With samples at 9.85 and 9.95 and a render time of 9.90, this pair is chosen and t
            // becomes 0.05 / 0.10 = 0.5.
            if (s[i].time <= renderTime && renderTime <= s[i + 1].time) {
                a = &s[i];
                b = &s[i + 1];
                break;
            }
        }
        // Stays 1 when a and b are the same sample, so a lone sample older than the render time is
        // shown as it is. Past the newest sample a and b are still the first and the last; the
        // ratio then exceeds 1 and the clamp yields the last.
        float t = 1.f;
        // Before the oldest sample there is nothing to blend, so the oldest is held.
        if (renderTime <= s.front().time) {
            b = a;
        } else if (b->time > a->time) {
            t = float(std::clamp((renderTime - a->time) / (b->time - a->time), 0.0, 1.0));
        }
        auto apply = [](Transform& transform, AppliedPose& applied, const glm::vec3& p, const glm::quat& r) {
            if (applied.Holds(transform, p, r)) return;  // a copy standing still
            transform.SetPositionAndRotation(p, r);
            applied = {transform.version(), p, r};
        };
        Transform& root = view->transform();
        apply(root, state.root, glm::mix(a->position, b->position, t), glm::slerp(a->rotation, b->rotation, t));
        if (b->hasChild) {
            // The path comes from this copy's own TransformSync; the message carries the child's
            // pose but not its path.
            if (TransformSync* sync = view->GetComponent<TransformSync>(); sync != nullptr && !sync->childPath.empty()) {
                if (Transform* child = root.Find(sync->childPath)) {
                    // Placed after the root, because moving the root later would carry the child
                    // along with it.
                    apply(*child, state.child, glm::mix(a->childPosition, b->childPosition, t),
                          glm::slerp(a->childRotation, b->childRotation, t));
                }
            }
        }
    }
}

}  // namespace mimicry::net
