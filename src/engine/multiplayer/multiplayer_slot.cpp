// Where each world keeps its multiplayer client, and the table of the game's remote procedures.
#include <map>
#include <mutex>
#include <set>

#include "net/schema.h"
#include "net/schema_text.h"
#include "engine/multiplayer/net_multiplayer.h"
#include "platform/multiplayer.h"

namespace mimicry {
namespace {

// A client that is not connected and refuses every request: what a world has before the app
// installs a real one, so a call made too early fails softly instead of crashing.
class DisconnectedMultiplayer final : public Multiplayer {
public:
    void SetServer(const ServerSettings&) override {}
    // Kept so that authValues returns what was set, but it stays in this object: a client put in
    // its place by Install does not receive it.
    void SetAuthValues(const AuthValues& auth) override { auth_ = auth; }
    const AuthValues& authValues() const override { return auth_; }
    bool ConnectUsingSettings(const std::string&) override { return Refuse("connect"); }
    bool ReconnectAndRejoin() override { return Refuse("reconnect"); }
    void Disconnect() override {}
    ClientState state() const override { return ClientState::Disconnected; }
    bool IsConnected() const override { return false; }
    bool IsConnectedAndReady() const override { return false; }
    void SetOfflineMode(bool) override { Refuse("offline mode"); }
    bool offlineMode() const override { return false; }
    void SetNickName(const std::string& nickName) override { nick_ = nickName; }
    const std::string& nickName() const override { return nick_; }
    bool JoinLobby() override { return false; }
    bool LeaveLobby() override { return false; }
    bool InLobby() const override { return false; }
    bool CreateRoom(const std::string&, const RoomOptions&) override { return false; }
    bool JoinRoom(const std::string&) override { return false; }
    bool JoinOrCreateRoom(const std::string&, const RoomOptions&) override { return false; }
    bool JoinRandomRoom() override { return false; }
    bool RejoinRoom(const std::string&) override { return false; }
    bool LeaveRoom() override { return false; }
    bool InRoom() const override { return false; }
    std::string roomName() const override { return {}; }
    int roomMaxPlayers() const override { return 0; }
    int roomPlayerCount() const override { return 0; }
    bool roomIsOpen() const override { return false; }
    void SetRoomIsOpen(bool) override {}
    void SetRoomMaxPlayers(int) override {}
    void SetRoomIsVisible(bool) override {}
    void SetRoomPlayerTtl(int) override {}
    const Properties& roomProperties() const override { return empty_; }
    bool SetRoomProperties(const Properties&) override { return false; }
    const NetPlayer* localPlayer() const override { return nullptr; }
    const NetPlayer* masterClient() const override { return nullptr; }
    bool IsMasterClient() const override { return false; }
    const NetPlayer* FindPlayer(int) const override { return nullptr; }
    std::vector<const NetPlayer*> PlayerList() const override { return {}; }
    std::vector<const NetPlayer*> PlayerListWithInactive() const override { return {}; }
    bool SetPlayerProperties(int, const Properties&) override { return false; }
    GameObject* Instantiate(const std::string&, const glm::vec3&, const glm::quat&, const ValueList&) override {
        Refuse("instantiate");
        return nullptr;
    }
    void Destroy(GameObject&) override {}
    void DestroyPlayerObjects(int) override {}
    NetworkView* FindView(int) const override { return nullptr; }
    void AddCallbackTarget(MultiplayerCallbacks*) override {}
    void RemoveCallbackTarget(MultiplayerCallbacks*) override {}
    double serverTime() const override { return 0; }
    const RpcInfo& currentRpc() const override { return rpc_; }
    void SendRpc(NetworkView&, std::string_view, ValueList) override {}
    void RequestOwnership(NetworkView&) override {}
    void TransferOwnership(NetworkView&, int) override {}

private:
    // Logs the refusal and returns false, so a method can log and report failure in one return
    // statement.
    bool Refuse(const char* what) {
        LogLine(LogLevel::Warning, "net", std::string("no multiplayer client installed: ") + what + " refused");
        return false;
    }
    AuthValues auth_;
    std::string nick_;
    Properties empty_;
    RpcInfo rpc_;
};

struct MultiplayerSlot {
    std::shared_ptr<Multiplayer> client;
};

// A local static is built on first use, so a factory can be set during the static initialisation
// of another source file without depending on the order in which files are initialised.
MultiplayerFactory& Factory() {
    static MultiplayerFactory factory;
    return factory;
}

}  // namespace

void SetDefaultMultiplayerFactory(MultiplayerFactory factory) { Factory() = std::move(factory); }

// Gives the world's client and settles the choice on the first call: one set by Install, else what
// the default factory makes, else the disconnected one. The choice stays in the slot, so a default
// factory set later no longer affects this world.
Multiplayer& Multiplayer::Of(World& world) {
    auto& slot = world.Subsystem<MultiplayerSlot>();
    if (!slot.client) {
        if (Factory()) slot.client = Factory()(world);
        if (!slot.client) slot.client = std::make_shared<DisconnectedMultiplayer>();
    }
    return *slot.client;
}

// Gives up the slot's share of the previous client. A reference taken from Of before this dangles
// if nothing else owns that client, so callers must fetch it again.
void Multiplayer::Install(World& world, std::shared_ptr<Multiplayer> client) {
    world.Subsystem<MultiplayerSlot>().client = std::move(client);
}

namespace {

// The game's schema as built in, and what the components declared against it.
struct GameTable {
    net::Schema schema;
    std::vector<std::string> problems;
    std::set<std::string, std::less<>> declared;

    GameTable() {
        std::string error;
        // A schema that fails to parse does not stop the game here: the error is kept as a problem
        // for CheckGameRpcs to report.
        if (!net::ParseSchema(net::BuiltInSchemaText(), schema, &error)) problems.push_back("the built-in schema: " + error);
    }
};

GameTable& Table() {
    static GameTable table;
    return table;
}

// One table for the whole process, shared by its worlds and keyed by procedure name. The
// transparent comparison lets DispatchRpc search with a string_view without building a string.
std::map<std::string, std::vector<RpcHandler>, std::less<>>& Handlers() {
    static std::map<std::string, std::vector<RpcHandler>, std::less<>> handlers;
    return handlers;
}

}  // namespace

const net::RpcRegistry& GameRpcs() { return Table().schema.rpcs; }

namespace net {
const Schema& GameSchema() { return Table().schema; }
}  // namespace net

// Compares a component's declaration with the schema. A match returns true. A name the schema
// lacks also returns true if Declare accepts it, but leaves a problem behind. A declaration that
// Declare rejects returns false and leaves a problem as well.
bool DeclareGameRpc(std::string name, std::vector<net::ValueType> args, RpcDelivery delivery, RpcSender sender) {
    GameTable& t = Table();
    // Asked before Declare runs, since afterwards the name may be found whether or not the schema
    // had it.
    const bool known = t.schema.rpcs.Find(name) != nullptr;
    // Noted even when the declaration turns out to conflict, so CheckGameRpcs does not report the
    // same name as unanswered too.
    t.declared.insert(name);
    std::string types;
    for (auto type : args) types += std::string(types.empty() ? "" : ",") + net::ValueTypeName(type);
    const std::string signature =
        std::string(net::RpcDeliveryName(delivery)) + "|" + net::RpcSenderName(sender) + "|" + types;
    if (t.schema.rpcs.Declare(name, args, delivery, sender)) {
        if (!known) {
            t.problems.push_back(name + " (" + signature + ") is declared by the code but missing from the schema");
        }
        return true;
    }
    t.problems.push_back(name + " is declared by the code as " + signature + ", unlike the schema");
    return false;
}

std::vector<std::string> CheckGameRpcs() {
    GameTable& t = Table();
    // Works on a copy, so the unanswered names added below do not pile up in the table when the
    // check runs again.
    std::vector<std::string> out = t.problems;
    // The loop relies on ids running from 0 to size() - 1 without gaps, which is why the result of
    // Find is used without a null test.
    for (std::uint16_t id = 0; id < t.schema.rpcs.size(); ++id) {
        const std::string& name = t.schema.rpcs.Find(id)->name;
        if (t.declared.count(name) == 0) out.push_back(name + " is in the schema but no component answers it");
    }
    return out;
}

// Handlers of one name run in the order they were added, and adding the same one twice makes it
// run twice.
void AddRpcHandler(std::string_view name, RpcHandler handler) {
    Handlers()[std::string(name)].push_back(std::move(handler));
}

bool DispatchRpc(GameObject& target, std::string_view name, const ValueList& args) {
    auto it = Handlers().find(name);
    if (it == Handlers().end()) return false;
    bool handled = false;
    // The handler stands left of the || so that it runs each time. Written the other way round,
    // the first handler to return true would keep the later ones from being called.
    for (const auto& handler : it->second) handled = handler(target, args) || handled;
    return handled;
}

bool NetworkView::isMine() const {
    Multiplayer& mp = Multiplayer::Of(world());
    // Offline comes first, so a view counts as this client's own even before a room is joined and
    // a local player exists.
    if (mp.offlineMode()) return true;
    const NetPlayer* me = mp.localPlayer();
    if (me == nullptr) return false;
    // Owner 0 names no particular player: such a view belongs to whoever is master, so it changes
    // hands without its field being touched.
    if (ownerActorNumber == 0) return mp.IsMasterClient();
    return ownerActorNumber == me->actorNumber;
}

const NetPlayer* NetworkView::owner() const {
    Multiplayer& mp = Multiplayer::Of(world());
    return ownerActorNumber == 0 ? mp.masterClient() : mp.FindPlayer(ownerActorNumber);
}

const char* DisconnectCauseName(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::None: return "None";
        case DisconnectCause::ClientRequest: return "ClientRequest";
        case DisconnectCause::ServerTimeout: return "ServerTimeout";
        case DisconnectCause::ClientTimeout: return "ClientTimeout";
        case DisconnectCause::ExceptionOnConnect: return "ExceptionOnConnect";
        case DisconnectCause::Exception: return "Exception";
        case DisconnectCause::AuthenticationFailed: return "AuthenticationFailed";
        case DisconnectCause::VersionMismatch: return "VersionMismatch";
        case DisconnectCause::ServerRefused: return "ServerRefused";
        case DisconnectCause::KickedByServer: return "KickedByServer";
    }
    // Reached by a value outside the listed causes. Leaving out a default label lets the compiler
    // warn when a new cause has no case.
    return "Unknown";
}

MIMICRY_REGISTER(NetworkView, Field("viewId", &NetworkView::viewId),
                 Field("ownerActorNumber", &NetworkView::ownerActorNumber));
MIMICRY_REGISTER(TransformSync, Field("childPath", &TransformSync::childPath),
                 Field("sendRate", &TransformSync::sendRate));

}  // namespace mimicry
