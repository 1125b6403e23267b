// The skill a player carries: a component attached at run time to the local player's own
// character only. Concrete skills derive from it and register under their class name; the
// controller attaches one by the stored selection ("SelectedSkill").
#pragma once

#include <string>
#include <string_view>

#include "platform/engine.h"

namespace mimicry {

class PlayerController;

class Skill : public Component {
public:
    // Base cooldown; every concrete skill replaces it with its own when it becomes active.
    float _cooldown = 15.f;
    bool _onCooldown = false;

    // Fires the skill. The base refuses while cooling down; otherwise it starts the cooldown
    // (cooldown x multiplier seconds) and returns true. Concrete skills call it first.
    virtual bool Execute(PlayerController& pc, float multiplier);

    // Registered component type of the skill stored under `storedName`, empty when the name
    // names no skill (matching is exact and case-sensitive; nothing stored is the speed boost).
    static std::string_view ComponentNameFor(std::string_view storedName);

protected:
    Routine DoCooldown(float multiplier);
};

}  // namespace mimicry
