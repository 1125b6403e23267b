#include "services/device_identity.h"

#include <sodium.h>

#include <cstdlib>

namespace mimicry::services {
namespace {
constexpr const char* kKey = "DeviceSecret";
}

std::string DeviceUniqueIdentifier(World& world) {
    std::string id = world.prefs().GetString(kKey);
    // Anything else than our own 32 hex digits (an edited file) is replaced.
    if (id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos) return id;
    if (sodium_init() < 0) std::abort();  // no secure random source: nothing sound to do
    unsigned char raw[16];
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    id = hex;
    world.prefs().SetString(kKey, id);
    return id;
}

}  // namespace mimicry::services
