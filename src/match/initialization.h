// The first-run set-up of a new installation (one per preference store): default unlocks and
// the starting graphics quality.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class Initialization : public Component, public SingleInstance<Initialization> {
    MIMICRY_COMPONENT(Initialization)
public:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override { ReleaseInstance(*this); }

    // Runs when "FirstRun" is 0 or absent.
    static void RunFirstRunSetup(World& world);
    // Quality level 0, 1 or 2 for the device.
    static int InitialQuality(const SystemInfo& system);
};

}  // namespace mimicry
