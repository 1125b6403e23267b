// Placement tickets: the lobby's word to a game server that it placed this player in this room.
//
// A ticket names the kind (join or create), the user, the room, the game server and when it
// runs out, and carries a MAC under the fleet's shared key (a setting of every server of the
// fleet, never built in). A game server serves a ticketed request without asking the directory;
// it checks every field against the request and itself first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mimicry::net {

enum class TicketKind : std::uint8_t { Join = 0, Create = 1 };

struct Ticket {
    TicketKind kind = TicketKind::Join;
    std::string userId;
    std::string room;
    std::string server;     // the game server's id in the directory
    std::int64_t expiresMs = 0;  // Unix milliseconds
};

using TicketKey = std::array<unsigned char, 32>;

// The ticket as text (URL-safe base64). Fields longer than 255 bytes are cut to fit.
std::string SignTicket(const TicketKey& key, const Ticket& ticket);

enum class TicketCheck { Valid, Malformed, BadSignature, Expired };
const char* TicketCheckName(TicketCheck check);
// Checks form, MAC and expiry; fills `out` when valid. The caller compares the fields.
TicketCheck VerifyTicket(const TicketKey& key, std::string_view text, std::int64_t nowMs, Ticket* out);

// Reads a key file of 64 hex digits (whitespace around them allowed). False with the reason.
bool LoadTicketKey(const std::string& path, TicketKey* key, std::string* error);

}  // namespace mimicry::net
