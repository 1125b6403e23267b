// The game's single-instance managers: one instance per world, reached through Instance();
// the first one wins and a later copy destroys its own scene object at creation.
//
//   class SceneLoader : public Component, public SingleInstance<SceneLoader> {
//       void OnCreate() override { if (!ClaimInstance(*this)) return; ... }
//       void OnDestroyed() override { ReleaseInstance(*this); }
//   };
#pragma once

#include "platform/engine/world.h"

namespace mimicry {

template <class T>
class SingleInstance {
public:
    // The current world's instance, or nullptr.
    static T* Instance() {
        World* world = World::CurrentOrNull();
        return world != nullptr ? InstanceIn(*world) : nullptr;
    }
    static T* InstanceIn(World& world) {
        Slot* slot = world.TryGet<Slot>();
        return slot != nullptr ? slot->instance : nullptr;
    }

protected:
    // True when `self` became the instance; otherwise its object is destroyed and it must stop.
    bool ClaimInstance(T& self) {
        Slot& slot = self.world().template Get<Slot>();
        if (slot.instance != nullptr && slot.instance != &self) {
            self.world().Destroy(self.gameObject());
            return false;
        }
        slot.instance = &self;
        return true;
    }
    void ReleaseInstance(T& self) {
        if (Slot* slot = self.world().template TryGet<Slot>(); slot != nullptr && slot->instance == &self) {
            slot->instance = nullptr;
        }
    }

private:
    struct Slot {
        T* instance = nullptr;
    };
};

}  // namespace mimicry
