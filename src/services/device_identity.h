// The device's identity for the back-end's device login.
//
// A random 128-bit id made on first use and kept in the preference store under "DeviceSecret",
// so each installation (and each --profile) is one account. It is a login credential: it comes
// from the system's secure random source, not the world's seeded generator (whose seed is
// logged), and it is never logged nor shown. It is not the published multiplayer user id
// ("UserID"), which other players see.
#pragma once

#include <string>

#include "platform/engine.h"

namespace mimicry::services {

std::string DeviceUniqueIdentifier(World& world);

}  // namespace mimicry::services
