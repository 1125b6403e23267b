// The smoke screen: a cloud at the user's feet that every client sees for ten seconds, and that
// frees the user from a hunter's beam holding it.
#pragma once

#include "platform/engine.h"
#include "skills/skill.h"

namespace mimicry {

class SmokeScreen : public Skill {
    MIMICRY_COMPONENT(SmokeScreen)
public:
    static constexpr const char* kEffectTemplate = "VFX/SmokeScreenVFXNew";
    float _duration = 10.f;  // seconds

    bool Execute(PlayerController& pc, float multiplier) override;
    void OnCreate() override;

private:
    Routine RemoveAfter(Ref<GameObject> effect, float seconds);
};

// On the smoke's own networked object: ends the cloud on every client once its lifetime has
// passed since it was made (the creation's server time is its first instantiation value). The
// owner removes it from the room as well, so a map reload or a late joiner never brings back
// an old cloud.
class SmokeScreenVFX : public Component {
    MIMICRY_COMPONENT(SmokeScreenVFX)
public:
    float _lifetime = 10.f;  // seconds
    int _startBurst = 40;    // particles at once, so the cloud hides its user from the first frame

    void OnStart() override;
    void OnUpdate() override;

private:
    double _createdAt = 0;
};

}  // namespace mimicry
