#include "player/prop_capture.h"

#include <algorithm>

namespace mimicry {

MIMICRY_REGISTER(PropCapture, Field("_delayAfterCapture", &PropCapture::_delayAfterCapture));

void PropCapture::OnLinkStarted(int hunterViewID, float seconds, bool owner) {
    if (owner) {
        _catchingHunterID = hunterViewID;
        _isBeingCaptured = true;
        _catchingHunterCount += 1;
    }
    _timeToCatchProps = seconds;
    _catchTimer = 0.f;
}

void PropCapture::OnLinkEnded() {
    _catchingHunterID = -1;
    // A stop whose start was dropped during our initialisation must not go below zero.
    _catchingHunterCount = std::max(0, _catchingHunterCount - 1);
    if (_catchingHunterCount <= 0) _isBeingCaptured = false;
}

void PropCapture::Reset() {
    _isBeingCaptured = false;
    _catchingHunterID = -1;
}

}  // namespace mimicry
