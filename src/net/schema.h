// The schema of a game the room service hosts: every remote procedure (name, argument types and
// limits, delivery, who may call it on which kind of object) and every room and player property
// key (type, limit, who may write it, which values others may write). The game and the server
// read the same declaration, a JSON document (content/net/schema.json for this game), so the
// server needs none of the game's code to check what members send.
//
// Keys the schema does not list are written under the room's general rules (the master for room
// properties, the player itself or the master for a player's), with any type.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "net/rpc_registry.h"
#include "net/value.h"

namespace mimicry::net {

enum class PropertyWriter : std::uint8_t {
    Master,        // only the master client
    Self,          // only the player the property belongs to (player properties)
    SelfOrMaster,  // the player itself or the master (player properties)
    Member,        // any member of the room
};

struct PropertyRule {
    std::string key;
    ValueType type = ValueType::Null;  // the one type it holds; Null is always allowed (removes it)
    ValueLimit limit;
    bool removable = true;  // whether a write of Null (removal) is allowed
    PropertyWriter writer = PropertyWriter::Master;
    // Values any member may write although the writer rule says otherwise (the round reset to 0
    // at the end of the podium, which every client sends).
    std::vector<Value> othersMayWrite;
    // Values any member may write for a player who has left the room for good: they change
    // nothing and are dropped (the clean-up every client sends when a departure becomes final).
    std::vector<Value> afterLeaving;
};

// The answer to a property write: allowed, or refused for the writer's rights or for the value.
struct WriteVerdict {
    enum Kind { Allowed, NotAllowed, BadValue } kind = Allowed;
    std::string reason;
    explicit operator bool() const { return kind == Allowed; }
};

struct Schema {
    RpcRegistry rpcs;
    std::map<std::string, PropertyRule, std::less<>> roomProperties;
    std::map<std::string, PropertyRule, std::less<>> playerProperties;

    // Whether the writer may make these room property changes.
    WriteVerdict CheckRoomWrite(bool writerIsMaster, const Properties& changes) const;
    // Whether the writer may make these changes to a player's properties.
    WriteVerdict CheckPlayerWrite(bool writerIsTarget, bool writerIsMaster, const Properties& changes) const;
    // Whether every change is a clean-up value any member may send for a departed player.
    bool IsDepartureCleanUp(const Properties& changes) const;
    // Type and limit of each listed key (initial room properties: no writer rule applies).
    std::string CheckValues(const Properties& changes, bool room) const;

    // The properties as text for operators, one line per key:
    //   "room GameState int[0..6] master" / "player PlayerTeam int[0..1] self|master, may be removed".
    std::string FormatProperties() const;
};

// Reads and checks a schema document. On any fault (unknown type or writer, a limit whose
// minimum exceeds its maximum, a name given twice, a listed value of the wrong type) returns
// false with the reason, naming the entry.
bool ParseSchema(std::string_view json, Schema& out, std::string* error);

const char* PropertyWriterName(PropertyWriter w);

}  // namespace mimicry::net
