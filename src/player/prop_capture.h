// The prop's side of a capture: which hunters hold this character and how far the capture has
// come, kept on the prop's owning client (the hunters' links start and end it through their
// remote procedures), and shown on its crosshair.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class PropCapture : public Component {
    MIMICRY_COMPONENT(PropCapture)

public:
    // How long a captured prop watches its hunter before it plays on as one.
    float _delayAfterCapture = 3.f;

    bool IsBeingCaptured() const { return _isBeingCaptured; }
    // View id of the hunter whose link started last, -1 when it ended (any ending link clears it).
    int CatchingHunterID() const { return _catchingHunterID; }
    int CatchingHunterCount() const { return _catchingHunterCount; }
    // 0 to 1 of the capture in progress, as the prop's own crosshair shows it.
    float Progress() const { return _timeToCatchProps > 0.f ? _catchTimer / _timeToCatchProps : 0.f; }
    float TimeToCatch() const { return _timeToCatchProps; }

    // A hunter's link on this character began; seconds is what it takes. Every client learns
    // the time; only the owner counts the hunters (owner says whether this client owns the prop).
    void OnLinkStarted(int hunterViewID, float seconds, bool owner);
    // A link on this character ended (owner only).
    void OnLinkEnded();
    // The owner's progress bar moves on while held.
    void Advance(float dt) { _catchTimer += dt; }
    // A fresh character, or a new round: nobody holds it.
    void Reset();

private:
    bool _isBeingCaptured = false;
    int _catchingHunterID = -1;
    int _catchingHunterCount = 0;
    float _catchTimer = 0.f;
    float _timeToCatchProps = 0.f;
};

}  // namespace mimicry
