/*
 * Keeps an exit's open flag, its effect and its sound in step, and turns contact with an open exit
 * into an escape. The flag starts cleared, so a touch does nothing until Activate has run.
 */
#include "match/level_goal.h"

#include "match/game_properties.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "player/player_controller.h"
#include "player/player_utilities.h"

namespace mimicry {

// The audio source is looked up before SetEffects runs, because SetEffects skips a sound it has no
// pointer to.
void LevelGoal::OnCreate() {
    _sfxSource = GetComponent<AudioSource>();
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
    if (_activeParticleSystem != nullptr) {
        // The object is switched on before its effect is played.
        _activeParticleSystem->SetActive(on);
        if (ParticleSystem* effect = _activeParticleSystem->GetComponent<ParticleSystem>()) {
            if (on) {
                effect->Play();
            } else {
                effect->Stop();
            }
        }
    }
    if (_sfxSource != nullptr) {
        if (on) {
            _sfxSource->Play();
        } else {
            _sfxSource->Stop();
        }
    }
}

void LevelGoal::OnTriggerStay(Collider& other) {
    // A character's startle sphere reaching into the exit is not the character in it.
    if (!_active || other.isTrigger()) return;
    PlayerController* character = PlayerUtilities::GetPlayerController(&other.gameObject());
    if (character == nullptr || character->_team != GameProperties::PROPS) return;
    NetworkView* view = character->view();
    // Only the owning client reports the escape, so one prop in the goal is not reported by every
    // client's copy of the scene.
    if (view == nullptr || !view->isMine()) return;
    character->OnPropGoal();
}

MIMICRY_REGISTER(LevelGoal, Field("_activeParticleSystem", &LevelGoal::_activeParticleSystem));

}  // namespace mimicry
