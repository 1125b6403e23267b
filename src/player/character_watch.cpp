/*
 * Sorts the match's characters into the local one and the others, both held in the owner's fields.
 * Start subscribes to the match controller, then passes characters already present through
 * Spawned, the same path new ones take. Destroyed undoes what Spawned recorded, and Stop drops the
 * subscriptions.
 */
#include "player/character_watch.h"

#include <algorithm>

#include "match/game_controller.h"
#include "platform/multiplayer.h"
#include "player/player_controller.h"

namespace mimicry {

bool CharacterWatch::IsLocalCharacter(PlayerController& p) {
    // Once the controller has a local player, identity alone decides; the flags and view below
    // count only without one.
    if (GameController* gc = GameController::InstanceIn(p.world());
        gc != nullptr && gc->localPlayer() != nullptr) {
        return gc->localPlayer() == &p;
    }
    const NetworkView* v = p.view();
    return !p._isDecoy && !p._offline && v != nullptr && v->isMine();
}

bool CharacterWatch::Start(const Component& owner, OnLocal onLocal) {
    if (match_) return true;
    GameController* gc = GameController::InstanceIn(owner.world());
    if (gc == nullptr) return false;
    onLocal_ = std::move(onLocal);
    gc->OnAnyPlayerSpawn.Subscribe([this](PlayerController& p) { Spawned(p); }, this);
    gc->OnAnyPlayerDestroyed.Subscribe([this](PlayerController& p) { Destroyed(p); }, this);
    // Doubles as the started flag that makes later calls return early.
    match_ = gc;
    // Characters that were there before us.
    for (GameObject* go : owner.world().FindAllWithTag("Player")) {
        PlayerController* p = go->GetComponent<PlayerController>();
        if (p != nullptr && p->_initialized && !go->destroyed()) Spawned(*p);
    }
    return true;
}

void CharacterWatch::Stop() {
    if (auto* gc = static_cast<GameController*>(match_.get())) {
        gc->OnAnyPlayerSpawn.Unsubscribe(this);
        gc->OnAnyPlayerDestroyed.Unsubscribe(this);
    }
    match_ = nullptr;
    if (PlayerController* pc = local_.get()) pc->OnTeamAssignment.Unsubscribe(teamToken_);
}

void CharacterWatch::Spawned(PlayerController& p) {
    if (!IsLocalCharacter(p)) {
        // A character reported twice must still be listed once.
        const bool known = std::any_of(others_.begin(), others_.end(),
                                       [&](const Ref<PlayerController>& o) { return o.get() == &p; });
        if (!known) others_.emplace_back(&p);
        return;
    }
    if (local_.get() == &p) return;
    // The token belongs to the old character's event, so release it before the new subscription
    // overwrites it.
    if (PlayerController* old = local_.get()) old->OnTeamAssignment.Unsubscribe(teamToken_);
    local_ = &p;
    localId_ = &p;
    teamToken_ = p.OnTeamAssignment.Subscribe(
        [this](std::optional<TEAM> t) {
            if (onLocal_) onLocal_(local_.get(), t);
        },
        this);
    // Reports the current team at once, since the subscription tells only of later changes.
    if (onLocal_) onLocal_(&p, p._team);
}

void CharacterWatch::Destroyed(PlayerController& p) {
    // Also sweeps out entries whose reference has already become null.
    std::erase_if(others_, [&](const Ref<PlayerController>& o) { return !o || o.get() == &p; });
    if (localId_ != &p) return;
    p.OnTeamAssignment.Unsubscribe(teamToken_);
    local_ = nullptr;
    localId_ = nullptr;
    if (onLocal_) onLocal_(nullptr, std::nullopt);
}

}  // namespace mimicry
