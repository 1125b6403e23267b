// One exit of a map. The master opens the goals one at a time; a prop that stands in an open
// goal escapes.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class AudioSource;
class ParticleSystem;

class LevelGoal : public Component {
    MIMICRY_COMPONENT(LevelGoal)
public:
    // The effect that shows the goal is open. A map without one fails the map check.
    GameObject* _activeParticleSystem = nullptr;
    AudioSource* _sfxSource = nullptr;  // found on the same object at creation
    bool _active = false;

    void Activate();
    void Deactivate();
    bool active() const { return _active; }

    void OnCreate() override;
    // A prop character owned by this client standing in the open goal escapes.
    void OnTriggerStay(Collider& other) override;

private:
    void SetEffects(bool on);
};

}  // namespace mimicry
