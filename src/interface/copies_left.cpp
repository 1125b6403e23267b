/*
 * Shows the local player's remaining copies and hides the button for anyone who is not a prop.
 * OnCreate binds the current player and each later spawn; Bind then listens to that player's team
 * and copy events. Unbind has to run before _localPlayer changes, since the old player is reached
 * through it.
 */
#include "interface/copies_left.h"

#include <string>

#include "match/game_controller.h"
#include "platform/ui.h"
#include "player/player_controller.h"

namespace mimicry {

void CopiesLeft::OnCreate() {
    GameController* gc = GameController::InstanceIn(world());
    if (gc == nullptr) return;
    if (PlayerController* local = gc->localPlayer()) Bind(*local);
    gc->OnLocalPlayerSpawn.Subscribe([this](PlayerController& p) { Bind(p); }, this);
    _subscribed = true;
}

void CopiesLeft::Bind(PlayerController& player) {
    Unbind();
    _localPlayer = &player;
    player.OnTeamAssignment.Subscribe([this](std::optional<TEAM> t) { OnLocalPlayerChangedTeam(t); }, this);
    player.OnCopied.Subscribe([this](int n) { OnCopied(n); }, this);
    // Both handlers are called once with the present values, so the button is right before the
    // first event arrives.
    OnLocalPlayerChangedTeam(player._team);
    OnCopied(player._copiesLeft);
}

void CopiesLeft::Unbind() {
    if (PlayerController* p = _localPlayer.get()) {
        p->OnTeamAssignment.Unsubscribe(this);
        p->OnCopied.Unsubscribe(this);
    }
    _localPlayer = nullptr;
}

void CopiesLeft::OnDestroyed() {
    Unbind();
    if (_subscribed) {
        if (GameController* gc = GameController::InstanceIn(world())) gc->OnLocalPlayerSpawn.Unsubscribe(this);
    }
}

void CopiesLeft::OnLocalPlayerChangedTeam(std::optional<TEAM> team) {
    if (_copiesLeftButton == nullptr) return;
    const bool tutorial = world().sceneName().find("Tutorial") != std::string::npos;
    // An empty team compares unequal to PROPS, so the button stays hidden until a team is
    // assigned. A scene whose name contains "Tutorial" hides it for props too.
    _copiesLeftButton->SetActive(team == GameProperties::PROPS && !tutorial);
}

void CopiesLeft::OnCopied(int copiesLeft) {
    if (_copiesLeftText != nullptr) _copiesLeftText->SetText(std::to_string(copiesLeft));
}

MIMICRY_REGISTER(CopiesLeft, Field("_copiesLeftText", &CopiesLeft::_copiesLeftText),
                 Field("_copiesLeftButton", &CopiesLeft::_copiesLeftButton));

}  // namespace mimicry
