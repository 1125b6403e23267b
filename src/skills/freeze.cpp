/*
 * Sends one remote call for the burst effect, then one freeze request to each other character in
 * range; it changes no target's state itself.
 */
#include "skills/freeze.h"

#include <algorithm>
#include <vector>

#include <glm/glm.hpp>

#include "platform/multiplayer.h"
#include "player/player_controller.h"
#include "player/player_utilities.h"

namespace mimicry {

MIMICRY_REGISTER(Freeze);

void Freeze::OnCreate() { _cooldown = 20.f; }

bool Freeze::Execute(PlayerController& pc, float multiplier) {
    if (!Skill::Execute(pc, multiplier)) return false;
    if (!IsCharacterOwner(*this)) return false;

    SendCharacterRpc(pc, "RPCFreezeBurstFX");

    const glm::vec3 centre = pc.transform().position();
    std::vector<PlayerController*> sent;
    for (GameObject* go : world().FindAllWithTag("Player")) {
        // Measured to the tagged object, which may be just a part of a character, so one part in
        // reach is enough. With a radius of 8, exactly 8 still counts.
        if (glm::distance(go->transform().position(), centre) > _radius) continue;
        PlayerController* target = PlayerUtilities::GetPlayerController(go);
        if (target == nullptr || target == &pc) continue;
        // Parts of a character may carry the tag too: one call per character.
        if (std::find(sent.begin(), sent.end(), target) != sent.end()) continue;
        sent.push_back(target);
        if (NetworkView* view = target->view()) view->RPC("RPCFreezeIfMoving", _duration);
    }
    // Also true when nobody was in range.
    return true;
}

}  // namespace mimicry
