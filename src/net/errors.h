// Result codes the room service sends with Refused, JoinFailed and Error.
//
// The three the game tests for keep the numbers the game expects; the rest are our own.
#pragma once

#include <cstdint>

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

}  // namespace mimicry::net
