// A player's score, kept in the owner's "PlayerScore" player property and written by the owner
// only, and the announcements of the points it earns for the HUD.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace mimicry {

class NetworkView;

class PlayerScore : public Component {
    MIMICRY_COMPONENT(PlayerScore)

public:
    // The owner's "PlayerScore" as this client sees it (the local player's for an offline character).
    int GetScore() const;
    // Owner only: read-modify-write of "PlayerScore". Two increments before the echo of the
    // first arrives both count.
    void IncrementScore(int inc);
    void ResetScore();

    // Raised on the owner as points are earned.
    Event<int, std::string, std::vector<int>> OnLocalPlayerCapturedProp;  // score, name, [score]
    // score, [base, per-hunter points, hunter count, never-transformed bonus]
    Event<int, std::vector<int>> OnLocalPlayerReachedGoal;
    // score, [finish points, per-hunter points, hunter count]
    Event<int, std::vector<int>> OnPropRemainAtEndRound;

    void OnDestroyed() override;

private:
    bool OwnedHere() const;

    std::optional<int> _pendingScore;  // our last write, until its echo arrives
};

}  // namespace mimicry
