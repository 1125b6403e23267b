#include "progression/unlockables.h"

namespace mimicry {

Event<World&>& Unlockables::OnFirstRunUnlocks() {
    // Filled by static registration of the progression code before main: read-only after that.
    static Event<World&> grants;
    return grants;
}

void Unlockables::UnlockFirstRun(World& world) { OnFirstRunUnlocks().Invoke(world); }

}  // namespace mimicry
