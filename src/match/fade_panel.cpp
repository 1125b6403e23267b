/*
 * Runs a small state machine that turns elapsed time into an overlay opacity. The two fade calls
 * only set the mode and the starting values; the update step advances the opacity, and the late
 * hook copies it to the overlay. A finished fade goes back to the idle mode and holds its last
 * opacity.
 */
#include "match/fade_panel.h"

#include <algorithm>

#include "platform/graphics.h"

namespace mimicry {

void FadePanel::OnCreate() {
    if (!ClaimInstance(*this)) return;
    FadeSceneIn(0.f);
}

void FadePanel::FadeSceneIn(float delay) {
    _opacity = 1.f;
    _elapsed = 0.f;
    _delay = delay;
    _mode = delay > 0.f ? Mode::WaitingToFadeIn : Mode::FadingIn;
}

void FadePanel::FadeSceneOut() {
    // From wherever a fade-in left it, so a quick scene change never flashes.
    _from = _opacity;
    _elapsed = 0.f;
    _mode = Mode::FadingOut;
}

void FadePanel::OnLateUpdate() {
    // The renderer draws the overlay on this object with the opacity computed here.
    if (auto* overlay = GetComponent<FadeOverlay>()) overlay->opacity = _opacity;
}

void FadePanel::OnUpdate() {
    const float dt = world().time().deltaTime;
    switch (_mode) {
        case Mode::None: return;
        case Mode::WaitingToFadeIn:
            _delay -= dt;
            if (_delay > 0.f) return;
            _mode = Mode::FadingIn;
            // The fade starts counting on the next update, so time by which the wait was overshot
            // is dropped.
            _elapsed = 0.f;
            return;
        case Mode::FadingIn: {
            _elapsed += dt;
            const float t = std::clamp(_elapsed / kFadeSeconds, 0.f, 1.f);
            _opacity = 1.f - t;
            if (t >= 1.f) {
                _opacity = 0.f;
                _mode = Mode::None;
            }
            return;
        }
        case Mode::FadingOut: {
            _elapsed += dt;
            const float t = std::clamp(_elapsed / kFadeSeconds, 0.f, 1.f);
            // Interpolates from the captured start to 1: from 0.4, half way gives 0.4 + 0.6 x 0.5
            // = 0.7.
            _opacity = _from + (1.f - _from) * t;
            if (t >= 1.f) {
                _opacity = 1.f;
                _mode = Mode::None;
            }
            return;
        }
    }
}

MIMICRY_REGISTER(FadePanel);

}  // namespace mimicry
