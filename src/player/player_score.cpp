#include "player/player_score.h"

#include "match/game_properties.h"
#include "platform/multiplayer.h"
#include "player/player_controller.h"

namespace mimicry {

MIMICRY_REGISTER(PlayerScore);

bool PlayerScore::OwnedHere() const {
    // A character counts as ours once its controller has taken it as ours; until then (and on
    // every remote copy) nobody here writes its owner's score.
    const PlayerController* pc = GetComponent<PlayerController>();
    const NetworkView* v = GetComponent<NetworkView>();
    return pc != nullptr && pc->_isMine && v != nullptr && v->isMine();
}

int PlayerScore::GetScore() const {
    const NetPlayer* owner = nullptr;
    if (NetworkView* v = GetComponent<NetworkView>()) owner = v->owner();
    if (owner == nullptr) owner = Multiplayer::Of(world()).localPlayer();
    if (owner == nullptr) return 0;
    auto it = owner->customProperties.find(GameProperties::PLAYER_SCORE);
    return it != owner->customProperties.end() ? it->second.AsInt() : 0;
}

void PlayerScore::IncrementScore(int inc) {
    if (!OwnedHere()) return;
    Multiplayer& net = Multiplayer::Of(world());
    int current = GetScore();
    // Until the echo of our last write arrives the property still shows the old value; two
    // increments in that gap must not lose one.
    if (_pendingScore) {
        if (current == *_pendingScore) {
            _pendingScore.reset();
        } else {
            current = *_pendingScore;
        }
    }
    const int next = current + inc;
    net.SetLocalPlayerProperties({{GameProperties::PLAYER_SCORE, Value(next)}});
    if (next != GetScore()) _pendingScore = next;
}

void PlayerScore::ResetScore() {
    NetworkView* v = GetComponent<NetworkView>();
    if (v == nullptr || !v->isMine()) return;
    _pendingScore.reset();
    Multiplayer::Of(world()).SetLocalPlayerProperties({{GameProperties::PLAYER_SCORE, Value(0)}});
    if (GetScore() != 0) _pendingScore = 0;
}

void PlayerScore::OnDestroyed() {
    OnLocalPlayerCapturedProp.Clear();
    OnLocalPlayerReachedGoal.Clear();
    OnPropRemainAtEndRound.Clear();
}

}  // namespace mimicry
