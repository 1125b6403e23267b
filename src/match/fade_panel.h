// The full-screen fade between scenes: computes the opacity and hands it to the FadeOverlay on
// its object, which the renderer draws over everything.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class FadePanel : public Component, public SingleInstance<FadePanel> {
    MIMICRY_COMPONENT(FadePanel)
public:
    // The menu transition time.
    static constexpr float kFadeSeconds = 0.35f;

    // Fully opaque at once; after `delay` seconds fade to transparent.
    void FadeSceneIn(float delay);
    // From the current opacity to fully opaque, starting now.
    void FadeSceneOut();

    float opacity() const { return _opacity; }
    bool fading() const { return _mode != Mode::None; }

    void OnCreate() override;
    void OnUpdate() override;
    void OnLateUpdate() override;
    void OnDestroyed() override { ReleaseInstance(*this); }

private:
    enum class Mode { None, WaitingToFadeIn, FadingIn, FadingOut };
    Mode _mode = Mode::None;
    float _opacity = 1.f;
    float _from = 0.f;
    float _elapsed = 0.f;
    float _delay = 0.f;
};

}  // namespace mimicry
