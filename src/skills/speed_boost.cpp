#include "skills/speed_boost.h"

#include "player/player_audio.h"
#include "player/player_controller.h"
#include "player/player_movement.h"

namespace mimicry {

// No fields: the skill is attached at run time, so nothing on a template may tune it.
MIMICRY_REGISTER(SpeedBoost);

void SpeedBoost::OnCreate() { _cooldown = 13.f; }

bool SpeedBoost::Execute(PlayerController& pc, float multiplier) {
    if (!Skill::Execute(pc, multiplier)) return false;
    if (pc._playerAudio != nullptr) pc._playerAudio->PlayPlayerSkillSFX(1);
    // A weaker or shorter boost never cuts a running one short (the movement keeps the best).
    if (pc._movement) pc._movement->SpeedUpFor(_duration, _speedMultiplier);
    return true;
}

}  // namespace mimicry
