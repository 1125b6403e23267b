// Result codes the room service sends with Refused, JoinFailed and Error.
//
// The three the game tests for keep the numbers the game expects; the rest are our own.
#pragma once

#include <cstdint>
#include <string_view>

namespace mimicry::net {

enum ErrorCode : std::int32_t {
    kRoomDoesNotExist = 32758,        // join or rejoin of a room that is not there
    kRoomFull = 32765,                // every place is taken (active and inactive players)
    kInactiveUserHoldsSlot = 32749,   // an inactive player with the same user id holds a place: rejoin instead

    kNotAllowed = 1001,               // the sender may not write that property, call that RPC, touch that object
    kInvalidRequest = 1002,           // well-formed but meaningless (bad name, unknown player, wrong types)
    kRoomExists = 1003,               // create with a name in use
    kRoomClosed = 1004,               // join of a room that is not open
    kNoRandomRoom = 1005,             // join-random found nothing
    kAlreadyInRoom = 1006,            // create or join while in a room
    kNotInRoom = 1007,                // a room request outside any room
    kUserActiveInRoom = 1008,         // a join (not a rejoin) by a user who is active in the room
    kNoRejoinSlot = 1009,             // rejoin by a user the room does not hold
    kAuthFailed = 1010,               // the token does not verify
    kVersionRefused = 1011,           // application version not accepted
    kProtocolMismatch = 1012,         // message or RPC table differs from the server's
    kServerFull = 1013,               // room or connection limits reached
    kUnknownObject = 1014,            // no networked object with that view id
    kLimitsExceeded = 1015,           // too many properties or objects
    kServerShuttingDown = 1016,       // the operator stops the server: every client is told so
    kDirectoryUnavailable = 1017,     // the fleet's room directory cannot be reached: no placement now
    kServerUnavailable = 1018,        // the game server a room was placed on cannot be reached
};

// Every code with the name operators see it under (metrics labels): a fixed table, so the set of
// names cannot grow with what clients send.
struct ErrorCodeName {
    ErrorCode code;
    std::string_view name;
};
inline constexpr ErrorCodeName kErrorCodeNames[] = {
    {kRoomDoesNotExist, "room_does_not_exist"},
    {kRoomFull, "room_full"},
    {kInactiveUserHoldsSlot, "inactive_user_holds_slot"},
    {kNotAllowed, "not_allowed"},
    {kInvalidRequest, "invalid_request"},
    {kRoomExists, "room_exists"},
    {kRoomClosed, "room_closed"},
    {kNoRandomRoom, "no_random_room"},
    {kAlreadyInRoom, "already_in_room"},
    {kNotInRoom, "not_in_room"},
    {kUserActiveInRoom, "user_active_in_room"},
    {kNoRejoinSlot, "no_rejoin_slot"},
    {kAuthFailed, "auth_failed"},
    {kVersionRefused, "version_refused"},
    {kProtocolMismatch, "protocol_mismatch"},
    {kServerFull, "server_full"},
    {kUnknownObject, "unknown_object"},
    {kLimitsExceeded, "limits_exceeded"},
    {kServerShuttingDown, "server_shutting_down"},
    {kDirectoryUnavailable, "directory_unavailable"},
    {kServerUnavailable, "server_unavailable"},
};

// The name of a code; "other" for a number not in the table.
constexpr std::string_view ErrorName(std::int32_t code) {
    for (const auto& entry : kErrorCodeNames) {
        if (entry.code == code) return entry.name;
    }
    return "other";
}

}  // namespace mimicry::net
