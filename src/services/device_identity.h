// The device's identity for the back-end's device login.
//
// A random 128-bit id made on first use, so each installation (and each --profile) is one
// account. It is a login credential: it comes from the system's secure random source, not the
// world's seeded generator (whose seed is logged); it is never logged nor shown, and it is not
// the published multiplayer user id ("UserID") that other players see. It is kept in the file
// "device_secret" beside the preference file, readable by its owner only; a world whose
// preferences live in memory (tests, bots) keeps it in memory too.
#pragma once

#include <string>

#include "platform/engine.h"

namespace mimicry::services {

std::string DeviceUniqueIdentifier(World& world);

}  // namespace mimicry::services
