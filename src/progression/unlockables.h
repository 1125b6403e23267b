// Ownership of items and skills. The first-run grant is the entry point the start-up calls;
// the catalogue of what a new player owns comes with the progression screens.
#pragma once

#include "platform/engine.h"

namespace mimicry {

struct Unlockables {
    // Grants what every new installation owns. Hooks added by the progression code run here.
    static void UnlockFirstRun(World& world);
    // Progression code adds what a first run grants.
    static Event<World&>& OnFirstRunUnlocks();
};

}  // namespace mimicry
