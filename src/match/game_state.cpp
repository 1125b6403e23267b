/*
 * Keeps the player's id and the leave time in the preference store, so both outlast the process.
 * userID() returns the ephemeral id while its flag is set; otherwise it reads the stored id,
 * creating and saving one if none exists.
 */
#include "match/game_state.h"

#include <cstdio>
#include <cstdlib>

namespace mimicry {

std::string GameState::NewGuid(Random& random) {
    const std::uint64_t hi = random.Next();
    const std::uint64_t lo = random.Next();
    unsigned char b[16];
    // Byte 0 is the lowest byte of hi, byte 8 the lowest of lo.
    for (int i = 0; i < 8; ++i) {
        b[i] = static_cast<unsigned char>(hi >> (8 * i));
        b[8 + i] = static_cast<unsigned char>(lo >> (8 * i));
    }
    // The mask keeps four random bits: 0xa7 becomes 0x47.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4: random
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // the standard variant
    // 32 hex digits, four hyphens and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string GameState::userID() {
    if (_useEphemeralID) return _ephemeralID;
    std::string id = world_.prefs().GetString("UserID");
    if (id.empty()) {
        id = NewGuid(world_.random());
        world_.prefs().SetString("UserID", id);
    }
    return id;
}

void GameState::GenerateEphemeralUserID() {
    _useEphemeralID = true;
    _ephemeralID = NewGuid(world_.random());
}

void GameState::SetLeaveTime() {
    world_.prefs().SetString("LeaveTime", std::to_string(static_cast<long long>(world_.time().NowUnix())));
}

double GameState::leaveTime() const {
    const std::string text = world_.prefs().GetString("LeaveTime", "0");
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Trailing text such as "12x" gives 0, as does an empty string.
    return end != nullptr && *end == 0 ? double(value) : 0.0;
}

}  // namespace mimicry
