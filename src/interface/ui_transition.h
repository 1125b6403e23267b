// A panel's entrance and exit: it grows in from nothing and shrinks away again, and is switched
// off once it has shrunk.
#pragma once

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace mimicry {

class UITransition : public Component {
    MIMICRY_COMPONENT(UITransition)
public:
    // The menu transition time.
    static constexpr float kTransitionTime = 0.35f;

    void TransitionIn();
    void TransitionOut();
    // Switches the panel off at once, ending an exit under way: that exit's own switch-off,
    // due later, would otherwise hide an entrance started after this.
    void Hide();
    // The same on an object's own UITransition; without one the object is simply switched.
    static void TransitionIn(GameObject& go);
    static void TransitionOut(GameObject& go);
    static void Hide(GameObject& go);

    void OnCreate() override;
    void OnStart() override;

private:
    Routine DeactivateAfter(float seconds);
    glm::vec3 _scale{1.f};
    bool _played = false;
};

}  // namespace mimicry
