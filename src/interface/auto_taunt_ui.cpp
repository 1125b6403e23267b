/*
 * Drives a countdown ring from the events of the local player's PlayerAutoTaunt. OnCreate finds
 * the GameController and binds the player that exists now and each one spawned later. Toggle
 * events then show or hide the widgets, and cooldown events set the ring's fill and colour. One
 * component is followed at a time through _autoTaunt, and OnDestroyed undoes both layers of
 * subscription.
 */
#include "interface/auto_taunt_ui.h"

#include <algorithm>

#include "match/game_controller.h"
#include "player/player_controller.h"
#include "skills/player_auto_taunt.h"

namespace mimicry {

MIMICRY_REGISTER(AutoTauntUI, Field("_widgets", &AutoTauntUI::_widgets),
                 Field("_cooldownImage", &AutoTauntUI::_cooldownImage), Field("_beginColor", &AutoTauntUI::_beginColor),
                 Field("_endColor", &AutoTauntUI::_endColor));

void AutoTauntUI::OnCreate() {
    // The ring empties as the countdown runs: it is drawn by its fill, whatever the template says.
    if (_cooldownImage != nullptr) _cooldownImage->type = ImageType::Filled;
    OnToggle(false);
    GameController* gc = GameController::InstanceIn(world());
    if (gc == nullptr) return;
    // A player that spawned before this component existed is bound here; the subscription below
    // covers later spawns.
    if (PlayerController* local = gc->localPlayer()) OnLocalPlayerSpawn(*local);
    gc->OnLocalPlayerSpawn.Subscribe([this](PlayerController& p) { OnLocalPlayerSpawn(p); }, this);
    _subscribed = true;
}

void AutoTauntUI::OnLocalPlayerSpawn(PlayerController& player) {
    // The old handlers go first, so a new player without a PlayerAutoTaunt leaves the ring hidden
    // and unbound.
    Unbind();
    PlayerAutoTaunt* autoTaunt = player.GetComponent<PlayerAutoTaunt>();
    if (autoTaunt == nullptr) return;
    _autoTaunt = autoTaunt;
    autoTaunt->OnToggle.Subscribe([this](bool b) { OnToggle(b); }, this);
    autoTaunt->OnCooldownUpdate.Subscribe([this](float p) { OnCooldownUpdate(p); }, this);
}

void AutoTauntUI::Unbind() {
    if (PlayerAutoTaunt* autoTaunt = _autoTaunt.get()) {
        autoTaunt->OnToggle.Unsubscribe(this);
        autoTaunt->OnCooldownUpdate.Unsubscribe(this);
    }
    _autoTaunt = nullptr;
    OnToggle(false);
}

void AutoTauntUI::OnToggle(bool visible) {
    if (_widgets != nullptr) _widgets->SetActive(visible);
}

void AutoTauntUI::OnCooldownUpdate(float progress) {
    if (_cooldownImage == nullptr) return;
    // With the default colours, p = 0.5 gives red 0.93 + (0.47 - 0.93) * 0.5 = 0.70.
    const float p = std::clamp(progress, 0.f, 1.f);
    _cooldownImage->fillAmount = progress;
    _cooldownImage->color = _endColor + (_beginColor - _endColor) * p;  // calm when full, warning when about to taunt
}

void AutoTauntUI::OnDestroyed() {
    Unbind();
    if (_subscribed) {
        if (GameController* gc = GameController::InstanceIn(world())) gc->OnLocalPlayerSpawn.Unsubscribe(this);
    }
}

}  // namespace mimicry
