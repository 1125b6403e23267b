// Keeps the persistent managers (scene loader, fade panel, ...) alive for the whole run: the
// first instance's object survives scene loads; a later copy destroys its own object.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class Singleton : public Component, public SingleInstance<Singleton> {
    MIMICRY_COMPONENT(Singleton)
public:
    void OnCreate() override {
        if (!ClaimInstance(*this)) return;
        world().KeepAcrossLoads(gameObject());
    }
    void OnDestroyed() override { ReleaseInstance(*this); }
};

}  // namespace mimicry
