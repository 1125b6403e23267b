// The room service protocol: one table declares every message, its id, its direction, the
// client state it is allowed in, its channel and each field with type and range. The structs,
// the encoder, the decoder and the protocol hash are all generated from that table, so a new
// field is one line and two builds that disagree refuse each other at the handshake.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "net/session_key.h"
#include "net/value.h"
#include "net/wire.h"

namespace mimicry::net {

// Limits of the wire format. The decoder refuses anything larger.
inline constexpr std::size_t kMaxKeyLength = 32;
inline constexpr std::size_t kMaxStringValue = 256;
inline constexpr std::size_t kMaxIntArray = 64;
inline constexpr std::size_t kMaxRpcArgs = 16;
inline constexpr std::size_t kMaxRoomName = 96;
inline constexpr std::size_t kMaxPlayersPerRoom = 32;
inline constexpr std::size_t kMaxObjectsPerRoom = 1024;
inline constexpr std::size_t kMaxTransformsPerBatch = 96;
inline constexpr std::size_t kMaxRoomsPerList = 256;
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;
// A room's join snapshot travels in as many messages as it needs (RoomSnapshot parts, then
// RoomJoined), each within kMaxMessageBytes. The server keeps a room's snapshot under this many
// bytes, so a member cannot make every later join cost megabytes: a full game of twelve on the
// map with the most networked objects needs about 3 KB, and twelve players at their object caps
// with small instantiation data about 100 KB. A client takes at most kMaxSnapshotParts parts.
inline constexpr std::size_t kMaxSnapshotBytes = 256 * 1024;
inline constexpr std::size_t kMaxSnapshotParts = 64;
inline constexpr float kMaxCoordinate = 1.0e5f;
// A placement ticket of the fleet (net/ticket.h), as it travels.
inline constexpr std::size_t kMaxTicket = 512;

// Creation options of a room.
struct RoomOptions {
    std::uint8_t maxPlayers = 12;           // 0: the service's maximum (kMaxPlayersPerRoom)
    bool isOpen = true;                     // closed rooms refuse joins (32764)
    bool isVisible = true;                  // listed in the lobby
    bool publishUserId = false;             // members see each other's user ids
    bool echoProperties = true;             // the writer receives its own property changes too
    bool keepObjectsOfLeaver = true;        // a leaving player's objects stay in the room
    std::int32_t playerTtlMs = 0;           // how long a dropped player stays inactive; -1 forever
    std::int32_t emptyRoomTtlMs = 0;        // how long an empty room survives
    Properties initialProperties;           // room properties at creation
    std::vector<std::string> lobbyProperties;  // keys listed in the lobby
    bool operator==(const RoomOptions&) const = default;
};

// One room as the lobby lists it.
struct RoomInfo {
    std::string name;
    bool isOpen = true;
    bool isVisible = true;
    bool removed = false;  // the room is gone or hidden: drop it from the cache
    std::uint8_t playerCount = 0;
    std::uint8_t maxPlayers = 0;
    Properties properties;  // lobby-listed properties only
    bool operator==(const RoomInfo&) const = default;
};

struct PlayerInfo {
    std::int32_t actor = 0;
    std::string nickname;
    std::string userId;  // empty unless the room publishes user ids (or it is the receiver itself)
    bool active = true;
    Properties properties;
};

// A networked object. Scene objects (view id below 1000) have creator 0 and no template.
struct ObjectInfo {
    std::int32_t viewId = 0;
    std::int32_t owner = 0;    // 0: the room (the master client acts for it)
    std::int32_t creator = 0;  // actor that created it; 0 for scene objects
    std::string templateName;
    glm::vec3 position{0.f};
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
    ValueList data;          // instantiation data
    bool destroyed = false;  // scene objects destroyed over the network (join snapshot only)
};

// One transform sample of an owned object: its root and, optionally, one extra child (the limp model).
struct TransformEntry {
    std::int32_t viewId = 0;
    std::uint8_t flags = 0;  // kTransformHasChild
    glm::vec3 position{0.f};
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
    glm::vec3 childPosition{0.f};
    glm::quat childRotation{1.f, 0.f, 0.f, 0.f};
};
inline constexpr std::uint8_t kTransformHasChild = 1;

using StringList = std::vector<std::string>;
using RoomInfos = std::vector<RoomInfo>;
using PlayerInfos = std::vector<PlayerInfo>;
using ObjectInfos = std::vector<ObjectInfo>;
using TransformEntries = std::vector<TransformEntry>;

// Transport channels.
enum class Channel : std::uint8_t { Reliable = 0, Unreliable = 1 };
inline constexpr int kChannelCount = 2;
// Who sends a message and in which session state the server accepts it.
enum class Direction : std::uint8_t { ToServer, ToClient };
enum class Stage : std::uint8_t { Handshake, Connected, InRoom, Any };

// How JoinRoom treats a missing room or an inactive slot.
enum class JoinMode : std::uint8_t { Join = 0, JoinOrCreate = 1, Rejoin = 2 };
// Room settings the master may change after creation.
enum class RoomOption : std::uint8_t { MaxPlayers = 0, Open = 1, Visible = 2, PlayerTtl = 3 };
// Which request an Error or JoinFailed answers.
enum class Request : std::uint8_t {
    None = 0, CreateRoom, JoinRoom, JoinRandom, SetRoomProps, SetPlayerProps, SetRoomOption, Instantiate,
    Destroy, Ownership, Rpc, Transform, Lobby
};

// The handshake: the server opens every connection with a Challenge; the client answers with a
// Hello whose proof is that challenge signed with its session key (net/session_key.h).
//
// The table. F(type, name, min, max): integers range over [min, max]; strings and lists take
// max as their length or count limit and min as the least length.
#define MIMICRY_NET_MESSAGES(M, F)                                                                            \
    M(Hello, 1, ToServer, Handshake, Reliable,                                                               \
      F(U32, protocolHash, 0, 0xFFFFFFFF) F(U32, rpcHash, 0, 0xFFFFFFFF) F(Str, appVersion, 1, 32)           \
      F(Str, userId, 1, 64) F(Str, token, 0, 2048) F(Str, nickname, 0, 32)                                   \
      F(Str, proof, 0, kSessionProofText))                                                                   \
    M(SetNickname, 2, ToServer, Connected, Reliable, F(Str, nickname, 0, 32))                                \
    M(JoinLobby, 3, ToServer, Connected, Reliable, )                                                         \
    M(LeaveLobby, 4, ToServer, Connected, Reliable, )                                                        \
    M(CreateRoom, 5, ToServer, Connected, Reliable,                                                          \
      F(Str, name, 1, kMaxRoomName) F(Options, options, 0, 0) F(Str, ticket, 0, kMaxTicket))                 \
    M(JoinRoom, 6, ToServer, Connected, Reliable,                                                            \
      F(Str, name, 1, kMaxRoomName) F(U8, mode, 0, 2) F(Options, options, 0, 0) F(Str, ticket, 0, kMaxTicket)) \
    M(JoinRandom, 7, ToServer, Connected, Reliable, F(Props, filter, 0, 16) F(U8, maxPlayers, 0, 255))       \
    M(LeaveRoom, 8, ToServer, InRoom, Reliable, F(Bool, willComeBack, 0, 1))                                 \
    M(SetRoomProps, 9, ToServer, InRoom, Reliable, F(Props, changes, 1, 32))                                 \
    M(SetPlayerProps, 10, ToServer, InRoom, Reliable, F(I32, actor, 1, 0x7FFFFFFF) F(Props, changes, 1, 32)) \
    M(SetRoomOption, 11, ToServer, InRoom, Reliable, F(U8, option, 0, 3) F(I32, value, -1, 86400000))        \
    M(Instantiate, 12, ToServer, InRoom, Reliable, F(Object, object, 0, 0))                                  \
    M(Destroy, 13, ToServer, InRoom, Reliable, F(I32, viewId, 1, 0x7FFFFFFF))                                \
    M(DestroyPlayerObjects, 14, ToServer, InRoom, Reliable, F(I32, actor, 1, 0x7FFFFFFF))                    \
    M(RequestOwnership, 15, ToServer, InRoom, Reliable, F(I32, viewId, 1, 0x7FFFFFFF))                       \
    M(TransferOwnership, 16, ToServer, InRoom, Reliable,                                                     \
      F(I32, viewId, 1, 0x7FFFFFFF) F(I32, owner, 0, 0x7FFFFFFF))                                            \
    M(RpcCall, 17, ToServer, InRoom, Reliable,                                                               \
      F(I32, viewId, 1, 0x7FFFFFFF) F(U16, rpc, 0, 0xFFFF) F(Args, args, 0, kMaxRpcArgs))                    \
    M(TransformUpdate, 18, ToServer, InRoom, Unreliable, F(Transforms, entries, 1, kMaxTransformsPerBatch))  \
    M(Ping, 19, ToServer, Any, Reliable, F(U32, time, 0, 0xFFFFFFFF))                                        \
    M(Welcome, 64, ToClient, Any, Reliable, F(Str, userId, 1, 64) F(U32, serverTime, 0, 0xFFFFFFFF))        \
    M(Refused, 65, ToClient, Any, Reliable, F(I32, code, -0x7FFFFFFF, 0x7FFFFFFF) F(Str, message, 0, 256))  \
    M(Error, 66, ToClient, Any, Reliable,                                                                    \
      F(U8, request, 0, 255) F(I32, code, -0x7FFFFFFF, 0x7FFFFFFF) F(Str, message, 0, 256))                  \
    M(LobbyJoined, 67, ToClient, Any, Reliable, )                                                            \
    M(LobbyLeft, 68, ToClient, Any, Reliable, )                                                              \
    M(RoomList, 69, ToClient, Any, Reliable, F(Rooms, rooms, 0, kMaxRoomsPerList))                           \
    M(JoinFailed, 70, ToClient, Any, Reliable,                                                               \
      F(U8, request, 0, 255) F(I32, code, -0x7FFFFFFF, 0x7FFFFFFF) F(Str, message, 0, 256))                  \
    M(RoomJoined, 71, ToClient, Any, Reliable,                                                               \
      F(Str, name, 1, kMaxRoomName) F(Options, options, 0, 0) F(Props, properties, 0, 128)                   \
      F(I32, actor, 1, 0x7FFFFFFF) F(I32, master, 0, 0x7FFFFFFF) F(Players, players, 0, kMaxPlayersPerRoom)  \
      F(Objects, objects, 0, kMaxObjectsPerRoom) F(Bool, created, 0, 1) F(U32, serverTime, 0, 0xFFFFFFFF)   \
      F(U16, parts, 0, kMaxSnapshotParts))                                                                   \
    M(RoomLeft, 72, ToClient, Any, Reliable, )                                                               \
    M(PlayerEntered, 73, ToClient, Any, Reliable, F(Player, player, 0, 0))                                   \
    M(PlayerLeft, 74, ToClient, Any, Reliable, F(I32, actor, 1, 0x7FFFFFFF) F(Bool, inactive, 0, 1))         \
    M(RoomPropsChanged, 75, ToClient, Any, Reliable, F(Props, changes, 1, 32) F(I32, sender, 0, 0x7FFFFFFF)) \
    M(PlayerPropsChanged, 76, ToClient, Any, Reliable,                                                       \
      F(I32, actor, 1, 0x7FFFFFFF) F(Props, changes, 1, 32) F(I32, sender, 0, 0x7FFFFFFF))                   \
    M(MasterChanged, 77, ToClient, Any, Reliable, F(I32, master, 0, 0x7FFFFFFF))                             \
    M(RoomOptionChanged, 78, ToClient, Any, Reliable, F(U8, option, 0, 3) F(I32, value, -1, 86400000))       \
    M(ObjectCreated, 79, ToClient, Any, Reliable, F(Object, object, 0, 0))                                   \
    M(ObjectDestroyed, 80, ToClient, Any, Reliable, F(I32, viewId, 1, 0x7FFFFFFF))                           \
    M(OwnershipRequested, 81, ToClient, Any, Reliable,                                                       \
      F(I32, viewId, 1, 0x7FFFFFFF) F(I32, requester, 1, 0x7FFFFFFF))                                        \
    M(OwnerChanged, 82, ToClient, Any, Reliable,                                                             \
      F(I32, viewId, 1, 0x7FFFFFFF) F(I32, owner, 0, 0x7FFFFFFF) F(I32, previous, 0, 0x7FFFFFFF))            \
    M(OwnershipFailed, 83, ToClient, Any, Reliable, F(I32, viewId, 1, 0x7FFFFFFF))                           \
    M(RpcRelay, 84, ToClient, Any, Reliable,                                                                 \
      F(I32, viewId, 1, 0x7FFFFFFF) F(U16, rpc, 0, 0xFFFF) F(I32, sender, 0, 0x7FFFFFFF)                     \
      F(Args, args, 0, kMaxRpcArgs))                                                                         \
    M(TransformBatch, 85, ToClient, Any, Unreliable,                                                         \
      F(U32, serverTime, 0, 0xFFFFFFFF) F(Transforms, entries, 0, kMaxTransformsPerBatch))                   \
    M(Pong, 86, ToClient, Any, Reliable, F(U32, time, 0, 0xFFFFFFFF) F(U32, serverTime, 0, 0xFFFFFFFF))     \
    M(NicknameChanged, 87, ToClient, Any, Reliable, F(I32, actor, 1, 0x7FFFFFFF) F(Str, nickname, 0, 32))  \
    M(Redirect, 88, ToClient, Any, Reliable,                                                                 \
      F(Str, host, 1, 253) F(U16, port, 1, 65535) F(Str, name, 1, kMaxRoomName) F(U8, kind, 0, 1)            \
      F(Str, ticket, 1, kMaxTicket))                                                                         \
    M(Challenge, 89, ToClient, Any, Reliable, F(Str, nonce, 1, kChallengeText))                              \
    M(RoomSnapshot, 90, ToClient, Any, Reliable,                                                             \
      F(Props, properties, 0, 128) F(Players, players, 0, kMaxPlayersPerRoom)                                \
      F(Objects, objects, 0, kMaxObjectsPerRoom))

// Field types and their C++ types.
namespace wire_types {
using U8 = std::uint8_t;
using U16 = std::uint16_t;
using U32 = std::uint32_t;
using I32 = std::int32_t;
using Bool = bool;
using Str = std::string;
using Props = Properties;
using Args = ValueList;
using Options = RoomOptions;
using Rooms = RoomInfos;
using Player = PlayerInfo;
using Players = PlayerInfos;
using Object = ObjectInfo;
using Objects = ObjectInfos;
using Transforms = TransformEntries;
}  // namespace wire_types

#define MIMICRY_NET_FIELD_DECL(type, name, lo, hi) wire_types::type name{};
#define MIMICRY_NET_STRUCT(name, id, dir, stage, channel, fields)            \
    struct Msg##name {                                                        \
        static constexpr std::uint8_t kId = id;                               \
        static constexpr Direction kDirection = Direction::dir;               \
        static constexpr Stage kStage = Stage::stage;                         \
        static constexpr Channel kChannel = Channel::channel;                 \
        static constexpr const char* kName = #name;                           \
        fields                                                                \
    };
MIMICRY_NET_MESSAGES(MIMICRY_NET_STRUCT, MIMICRY_NET_FIELD_DECL)
#undef MIMICRY_NET_STRUCT
#undef MIMICRY_NET_FIELD_DECL

#define MIMICRY_NET_VARIANT_ENTRY(name, id, dir, stage, channel, fields) , Msg##name
using AnyMessage = std::variant<std::monostate MIMICRY_NET_MESSAGES(MIMICRY_NET_VARIANT_ENTRY, )>;
#undef MIMICRY_NET_VARIANT_ENTRY

// Hash of the message table; the handshake carries it.
std::uint32_t ProtocolHash();

// Encodes one message (its id byte first). Values outside the table's ranges are a programmer
// error on our side, so the encoder does not check them; the receiver's decoder does.
#define MIMICRY_NET_ENCODE_DECL(name, id, dir, stage, channel, fields) void Encode(const Msg##name& m, Bytes& out);
MIMICRY_NET_MESSAGES(MIMICRY_NET_ENCODE_DECL, )
#undef MIMICRY_NET_ENCODE_DECL

template <class M>
Bytes Encode(const M& m) {
    Bytes out;
    Encode(m, out);
    return out;
}

struct DecodeResult {
    AnyMessage message;  // monostate on failure
    std::string error;   // "Message.field: reason" on failure
    bool ok() const { return message.index() != 0; }
};

// Decodes one message. Fails, naming the message and the field, on an unknown id, short data,
// out-of-range numbers, over-long strings or lists, non-finite floats, disallowed value types or
// bytes left over.
DecodeResult Decode(std::span<const std::uint8_t> data);

// Name and channel of a message by id (nullptr / Reliable when unknown).
const char* MessageName(std::uint8_t id);
Channel MessageChannel(const AnyMessage& m);
Stage MessageStage(const AnyMessage& m);
Direction MessageDirection(const AnyMessage& m);

// Validation shared by the decoder and the server: a property change set (keys and value types).
bool ValidPropertyValue(const Value& v);

// Encoded sizes, as Encode writes them: for budgets checked often, without encoding to measure.
std::size_t WireSize(const Properties& p);
std::size_t WireSize(const PlayerInfo& p);
std::size_t WireSize(const ObjectInfo& o);

// A join snapshot cut into messages of at most `limit` bytes each: the parts go first, in order,
// and `joined` last; it carries what is left beside the room's header and the number of parts
// before it. A room that fits one message is `joined` alone, as before there were parts.
struct SnapshotMessages {
    std::vector<MsgRoomSnapshot> parts;
    MsgRoomJoined joined;
};
SnapshotMessages SplitSnapshot(MsgRoomJoined whole, std::size_t limit = kMaxMessageBytes);

// Packs a unit quaternion into 32 bits (largest component dropped, three 10-bit components).
std::uint32_t PackQuat(const glm::quat& q);
glm::quat UnpackQuat(std::uint32_t packed);

}  // namespace mimicry::net
