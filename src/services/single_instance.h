// "One instance per world; a later copy destroys its own object" for the services' managers.
#pragma once

#include "platform/engine.h"

namespace mimicry::services {

template <class T>
struct InstanceSlot {
    Ref<T> current;
};

// Makes `self` the world's instance of T, or destroys its object when another one lives.
// Returns false for the copy that goes.
template <class T>
bool ClaimInstance(T& self) {
    auto& slot = self.world().template Get<InstanceSlot<T>>();
    if (slot.current && slot.current.get() != &self) {
        self.world().Destroy(self.gameObject());
        return false;
    }
    slot.current = &self;
    return true;
}

// The instance of T in `world`, null when there is none (yet, or any more).
template <class T>
T* InstanceIn(World* world) {
    if (world == nullptr) return nullptr;
    auto* slot = world->TryGet<InstanceSlot<T>>();
    return slot != nullptr ? slot->current.get() : nullptr;
}

}  // namespace mimicry::services
