// The table of remote procedures: each is declared once by name with its argument types, its
// delivery and who may send it. Names travel as small numbers: the index of the name in sorted
// order, so two builds with the same declarations agree whatever order they declared them in.
// The server checks every call against the same table; the handshake carries its hash.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/value.h"

namespace mimicry::net {

enum class RpcDelivery : std::uint8_t {
    All,           // every member; the sender runs its own copy at once, before the call returns
    AllViaServer,  // every member, the sender included, when the server relays it: one order for all
    Owner,         // the owner of the target object only (the master client for room-owned objects)
};
enum class RpcSender : std::uint8_t {
    Owner,   // only the owner of the target object (the master for room-owned objects)
    Master,  // only the master client
    Member,  // any member of the room
};
// Which objects the call may be made on.
enum class RpcTarget : std::uint8_t {
    Any,
    Scene,    // objects of the map's scene, which belong to the room
    Spawned,  // objects a player made with Instantiate (characters and what they place)
};

// The range an argument (or a property) must keep to. Bounds apply to ints and floats, the
// length to strings and int arrays; an unset field leaves that side open.
struct ValueLimit {
    std::optional<double> min, max;
    std::optional<std::size_t> maxLength;
    bool operator==(const ValueLimit&) const = default;
    bool IsOpen() const { return !min && !max && !maxLength; }
};
// Empty when `v` keeps to `limit`, else the reason ("7 is above 5").
std::string CheckLimit(const ValueLimit& limit, const Value& v);

struct RpcSpec {
    std::string name;
    std::vector<ValueType> args;
    RpcDelivery delivery = RpcDelivery::All;
    RpcSender sender = RpcSender::Member;
    std::uint16_t id = 0;  // assigned by the registry
    std::vector<ValueLimit> limits;  // one per argument, or empty for none
    RpcTarget target = RpcTarget::Any;
};

class RpcRegistry {
public:
    // Declares an RPC. Declaring the same name twice with the same signature is harmless (several
    // components may answer one name); a different signature is a programmer error and returns false.
    bool Declare(std::string name, std::vector<ValueType> args, RpcDelivery delivery, RpcSender sender);
    // The same with argument limits and a target kind (the id is assigned here).
    bool Declare(RpcSpec decl);

    const RpcSpec* Find(std::string_view name) const;
    const RpcSpec* Find(std::uint16_t id) const;
    std::size_t size() const { return byId_.size(); }
    // Hash of every declaration (name, argument types and limits, delivery, sender, target).
    std::uint32_t Hash() const;

    // Checks a call's arguments against its declaration; empty when they match, else the reason
    // ("argument 2: expected int, got string").
    static std::string CheckArgs(const RpcSpec& decl, const ValueList& args);

    // The table as text, one line per RPC ("name delivery|sender|type,type"), and back. A limited
    // argument reads "int[0..6]" or "string[..64]"; a call bound to a kind of object ends in
    // "|scene" or "|spawned". The server prints it (--list-rpcs) so tools outside the game build
    // can speak to it.
    std::string FormatTable() const;
    static bool ParseTable(std::string_view text, RpcRegistry& out, std::string* error);

private:
    void Reindex();
    std::map<std::string, RpcSpec, std::less<>> byName_;
    std::vector<const RpcSpec*> byId_;
};

// Adds the probe procedures the load tool and the end-to-end tests call: "ProbeAll" (int, float;
// all; any member), "ProbeViaServer" (int; all via server; any member), "ProbeOwner" (float; owner;
// any member). Only a server started with --probe-rpcs has them, and since they change the
// table's hash, game clients cannot use such a server.
void DeclareProbeRpcs(RpcRegistry& registry);

const char* RpcDeliveryName(RpcDelivery d);
const char* RpcSenderName(RpcSender s);
const char* RpcTargetName(RpcTarget t);

}  // namespace mimicry::net
