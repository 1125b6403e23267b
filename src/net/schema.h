// The schema of a game the room service hosts: every remote procedure (name, argument types and
// limits, delivery, who may call it on which kind of object) and every room and player property
// key (type, limit, who may write it, which values others may write). The game and the server
// read the same declaration, a JSON document (content/net/schema.json for this game), so the
// server needs none of the game's code to check what members send.
//
// Keys the schema does not list are written under the room's general rules (the master for room
// properties, the player itself or the master for a player's), with any type.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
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
    // at the end of the podium, which every client sends), and the room property values during
    // which they may: {"GameState": [6]} allows them only while the game is over. No condition:
    // at any time.
    std::vector<Value> othersMayWrite;
    std::map<std::string, std::vector<Value>, std::less<>> othersMayWriteWhile;
    // How an int may change, whoever writes it: up by at most `maxRise`, down only to one of
    // `fallsTo` (a score climbs by single awards and is only ever reset). An absent key counts as 0.
    std::optional<std::int64_t> maxRise;
    std::vector<Value> fallsTo;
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

// Which of the scene's objects a member may take over by asking the room (the map's loose props:
// carried, pulled, swapped for a player's own). Scene view ids in these ranges, both ends
// included; every other scene object (the level, the match controller, mechanisms) stays the
// room's, so only the master acts for it.
struct ViewRange {
    std::int32_t first = 0, last = 0;
};

struct Schema {
    RpcRegistry rpcs;
    // Calls that may only be made on objects made from these templates (the characters): a
    // player's freeze, pull or capture request cannot be aimed at a prop copy or an effect.
    std::map<std::string, std::vector<std::string>, std::less<>> rpcTemplates;
    // Without the "ownership" section every scene object may be asked for.
    std::optional<std::vector<ViewRange>> requestableSceneViews;
    std::map<std::string, PropertyRule, std::less<>> roomProperties;
    std::map<std::string, PropertyRule, std::less<>> playerProperties;

    // Whether the writer may make these room property changes to the room's `current` ones.
    WriteVerdict CheckRoomWrite(bool writerIsMaster, const Properties& current, const Properties& changes) const;
    // Whether the writer may make these changes to a player's `current` properties, in a room
    // whose properties are `room`.
    WriteVerdict CheckPlayerWrite(bool writerIsTarget, bool writerIsMaster, const Properties& room,
                                  const Properties& current, const Properties& changes) const;
    // Whether a member may take over the scene object with this view id by asking.
    bool MayRequestSceneView(std::int32_t viewId) const;
    // Empty when the call may be made on an object of this template ("" for scene objects).
    std::string CheckRpcTemplate(const RpcSpec& decl, std::string_view templateName) const;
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
