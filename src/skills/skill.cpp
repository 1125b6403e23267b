/*
 * Holds a skill back with a flag set on use and cleared by a timed routine, and maps stored names
 * to component types.
 */
#include "skills/skill.h"

namespace mimicry {

bool Skill::Execute(PlayerController& /*pc*/, float multiplier) {
    if (_onCooldown) return false;
    _onCooldown = true;
    StartRoutine(DoCooldown(multiplier));
    return true;
}

Routine Skill::DoCooldown(float multiplier) {
    // Base 15 with multiplier 0.5 waits 7.5 seconds.
    co_await Wait(_cooldown * multiplier);
    _onCooldown = false;
}

// Results view string literals, so they outlive `storedName`.
std::string_view Skill::ComponentNameFor(std::string_view storedName) {
    if (storedName.empty() || storedName == "Speed") return "SpeedBoost";
    if (storedName == "Smoke") return "SmokeScreen";
    if (storedName == "Stun") return "Freeze";
    if (storedName == "Decoy") return "DecoySkill";
    if (storedName == "Dive") return "Dive";
    if (storedName == "Grapple") return "Grapple";
    return {};
}

}  // namespace mimicry
