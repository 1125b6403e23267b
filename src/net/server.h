// The room server: sessions, the lobby, rooms, properties, networked objects, RPC relay and
// transform streaming, over any transport.
//
// Single-threaded: the owner calls Update with the time, as often as it likes (the server
// program does so every millisecond or so). The server never trusts a client: every message is
// decoded against the protocol table, checked against the sender's rights, and rate limited; a
// client that sends malformed data or exceeds its limits is cut off with a logged reason.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/directory.h"
#include "net/protocol.h"
#include "net/rpc_registry.h"
#include "net/schema.h"
#include "net/session_key.h"
#include "net/ticket.h"
#include "net/transport.h"

namespace mimicry::net {

struct AuthResult {
    AuthResult() = default;
    AuthResult(bool accepted, std::string why, std::optional<SessionPublicKey> key = std::nullopt)
        : ok(accepted), reason(std::move(why)), sessionKey(key) {}

    bool ok = false;
    std::string reason;  // why not (never holds the token)
    // The session key the token is bound to: the Hello must then prove it holds the secret half
    // by signing this connection's challenge. Empty for a verifier whose tokens bind nothing
    // (a development server that lets everyone in, tests).
    std::optional<SessionPublicKey> sessionKey;
};
// Checks a client's custom authentication ("username" = userId, "token").
using TokenVerifier = std::function<AuthResult(std::string_view userId, std::string_view token)>;

// One server of many behind a shared room directory. Every server of a fleet answers lobby
// requests from the directory: the room list of every game server, joins by name found there, and
// new rooms placed on the least-loaded game server. A request for a room elsewhere is answered
// with a Redirect (that server's address and a placement ticket); a ticketed request is served
// here without asking the directory again.
struct FleetOptions {
    RoomDirectory* directory = nullptr;  // null: a server of its own, as the game's embedded one
    std::string serverId;                // unique in the fleet; "host:port" when empty
    std::string publicHost;              // where clients reach this server
    std::uint16_t publicPort = 0;
    bool hostsRooms = true;              // false: a lobby, which places every room elsewhere
    TicketKey ticketKey{};               // the fleet's shared key (a setting; all servers alike)
    std::function<std::int64_t()> unixMs;  // wall clock for ticket expiry (required with a directory)
    double heartbeatInterval = 1.0;
    double ticketLife = 30.0;            // seconds a placement ticket stays good
    // Per client: placements and directory look-ups it may ask for (each reserves a name or
    // costs a directory round trip), sustained and burst.
    double placementsPerSecond = 1.0, placementBurst = 5.0;
};

struct ServerOptions {
    TokenVerifier verifier;                    // required: without one every client is refused
    const RpcRegistry* rpcs = nullptr;         // required: the calls the game declares
    // The game's property keys: who may write them, their types and limits. Without one, room
    // properties are the master's and a player's its own or the master's, of any type.
    const Schema* schema = nullptr;
    std::vector<std::string> appVersions;      // accepted application versions; empty accepts any
    double lobbyListInterval = 1.0;            // seconds between room list updates (changes only)
    double fullListInterval = 0.5;             // seconds a client waits between two full lists (lobby joins)
    double transformInterval = 0.05;           // seconds between transform batches (20 Hz)
    double handshakeTimeout = 3.0;             // a connection that does not say Hello in time is cut
    std::size_t maxRooms = 5000;
    // Rooms one account, and one address, may have made that are still open: a squatter cannot
    // fill the table. When the table is full, the room empty the longest is closed for a new one.
    std::size_t maxRoomsPerUser = 4;
    std::size_t maxRoomsPerAddress = 32;
    // The longest a room may stay when empty, and keep a dropped player's place (ms). Asked-for
    // times above these (or "forever", -1) are cut to them; the game asks for 0 and 5000.
    std::int32_t maxEmptyRoomTtlMs = 60000;
    std::int32_t maxPlayerTtlMs = 60000;
    // Objects one member may have created in a room that are still there.
    std::size_t maxObjectsPerMember = 64;
    // The templates a client may instantiate from; empty accepts any name.
    std::vector<std::string> templates;
    std::size_t maxSessions = 4000;
    std::size_t maxRoomProperties = 128;
    std::size_t maxPlayerProperties = 64;
    // The most a room's join snapshot may hold (at most kMaxSnapshotBytes): a write or an object
    // that would make it larger is refused. A joiner gets it in as many messages as it needs.
    std::size_t maxSnapshotBytes = kMaxSnapshotBytes;
    // Per client: join snapshot bytes the server sends it, sustained and burst (at least two of
    // the largest snapshots), so joining and leaving in a loop cannot make it send megabytes.
    double snapshotBytesPerSecond = 64 * 1024, snapshotBytesBurst = 2.0 * kMaxSnapshotBytes;
    // Per client: sustained rate and burst of reliable messages, of transform messages, and of bytes.
    double reliablePerSecond = 200, reliableBurst = 400;
    double unreliablePerSecond = 60, unreliableBurst = 120;
    double bytesPerSecond = 64 * 1024, bytesBurst = 256 * 1024;
    // Rooms whose name begins so are private: joined by their typed name only, never listed in
    // the lobby nor given to a random join, so no lobby client ever learns the name.
    std::string privateRoomPrefix = "p_";
    FleetOptions fleet;
};

// Why a client was cut off, as operators count it: a small fixed set, chosen where it happens.
enum class CutOffReason : std::uint8_t {
    Protocol,   // malformed, misdirected or unexpected messages
    Rate,       // over its byte, message or transform rate
    Handshake,  // no Hello in time, a request before it, or a second one
};
inline constexpr std::array<std::string_view, 3> kCutOffReasonNames = {"protocol", "rate", "handshake"};

struct ServerStats {
    std::uint64_t messagesIn = 0;
    std::uint64_t messagesOut = 0;
    std::uint64_t refused = 0;       // Error answers
    std::uint64_t cutOff = 0;        // clients disconnected for a protocol or limit breach
    std::map<std::int32_t, std::uint64_t> refusedByCode;  // the Error answers by their code
    std::array<std::uint64_t, kCutOffReasonNames.size()> cutOffByReason{};  // by CutOffReason
    std::uint64_t refusedHellos = 0; // connections refused at the handshake
    std::uint64_t logLinesHeld = 0;  // refusal and cut-off lines not written (over the log budget)
    std::uint64_t transformBatches = 0;
    std::uint64_t placements = 0;    // rooms placed through the directory (here or elsewhere)
    std::uint64_t redirects = 0;     // clients sent to another server
    std::uint64_t directoryRefusals = 0;  // placements refused because the directory was away
};

class RoomServer {
public:
    RoomServer(std::unique_ptr<Transport> transport, ServerOptions options);
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // Receives, handles, runs timers (time-to-live, lobby lists, transform ticks) and sends.
    void Update(double now);
    // Tells every client the server is going away (a refusal with kServerShuttingDown and the
    // message) and lets go of it; new connections are refused from now on. Keep calling Update
    // until SessionCount() is 0 (or a deadline) so the messages leave.
    void Shutdown(const std::string& message);

    // Takes this server's registration and rooms out of the directory (a clean stop).
    void Withdraw();

    std::size_t SessionCount() const;
    std::size_t RoomCount() const;
    const ServerStats& stats() const { return stats_; }
    Transport& transport() { return *transport_; }

    struct Impl;

private:
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<Impl> impl_;
    ServerStats stats_;
};

}  // namespace mimicry::net
