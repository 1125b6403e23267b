/*
 * Prepares a new installation: OnStart tests the stored flag, and the set-up then marks it, grants
 * the unlocks and saves a quality level chosen from memory size.
 */
#include "match/initialization.h"

#include "progression/unlockables.h"

namespace mimicry {

void Initialization::OnCreate() { ClaimInstance(*this); }

void Initialization::OnStart() {
    if (world().prefs().GetInt("FirstRun", 0) == 0) RunFirstRunSetup(world());
}

// On desktop 4096 MB gives 0 and 4097 gives 2; elsewhere 2049 to 8191 gives 1.
int Initialization::InitialQuality(const SystemInfo& system) {
    if (system.isDesktop()) return system.systemMemoryMB > 4096 ? 2 : 0;
    if (system.systemMemoryMB <= 2048) return 0;
    if (system.systemMemoryMB < 8192) return 1;
    return 2;
}

void Initialization::RunFirstRunSetup(World& world) {
    world.prefs().SetInt("FirstRun", 1);
    Unlockables::UnlockFirstRun(world);
    const int quality = InitialQuality(world.Get<SystemInfo>());
    world.prefs().SetInt("Quality", quality);
    Logger::Log("First run: quality " + std::to_string(quality));
}

MIMICRY_REGISTER(Initialization);

}  // namespace mimicry
