#include "match/level_goal.h"

#include "match/game_properties.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "player/player_controller.h"
#include "player/player_utilities.h"

namespace mimicry {

void LevelGoal::OnCreate() {
    _active = false;
    SetEffects(false);
}

void LevelGoal::Activate() {
    _active = true;
    SetEffects(true);
}

void LevelGoal::Deactivate() {
    _active = false;
    SetEffects(false);
}

void LevelGoal::SetEffects(bool on) {
    if (_activeParticleSystem != nullptr) _activeParticleSystem->SetActive(on);
}

void LevelGoal::OnTriggerStay(Collider& other) {
    if (!_active) return;
    PlayerController* character = PlayerUtilities::GetPlayerController(&other.gameObject());
    if (character == nullptr || character->_team != GameProperties::PROPS) return;
    NetworkView* view = character->view();
    if (view == nullptr || !view->isMine()) return;
    character->OnPropGoal();
}

MIMICRY_REGISTER(LevelGoal, Field("_activeParticleSystem", &LevelGoal::_activeParticleSystem));

}  // namespace mimicry
