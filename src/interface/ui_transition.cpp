#include "interface/ui_transition.h"

#include "interface/scale_tween.h"

namespace mimicry {

void UITransition::OnCreate() { _scale = transform().localScale(); }

void UITransition::OnStart() {
    // A panel shown by TransitionIn before its first frame has grown in already.
    if (!_played) TransitionIn();
}

void UITransition::TransitionIn() {
    _played = true;
    gameObject().SetActive(true);
    transform().SetLocalScale(_scale);
    ScaleTween::On(gameObject()).Play(glm::vec3(0.f), _scale, kTransitionTime, Ease::OutBack);
}

void UITransition::TransitionOut() {
    _played = true;
    ScaleTween::On(gameObject()).Play(transform().localScale(), glm::vec3(0.f), kTransitionTime, Ease::InBack);
    // Not cancelled by a later TransitionIn: every exit ends with the panel off, so the next
    // entrance always starts from nothing.
    StartRoutine(DeactivateAfter(kTransitionTime));
}

void UITransition::Hide() {
    StopAllRoutines();  // only exits run here
    gameObject().SetActive(false);
}

Routine UITransition::DeactivateAfter(float seconds) {
    co_await Wait(seconds);
    gameObject().SetActive(false);
}

void UITransition::TransitionIn(GameObject& go) {
    if (auto* t = go.GetComponent<UITransition>()) {
        t->TransitionIn();
    } else {
        go.SetActive(true);
    }
}

void UITransition::TransitionOut(GameObject& go) {
    if (auto* t = go.GetComponent<UITransition>()) {
        t->TransitionOut();
    } else {
        go.SetActive(false);
    }
}

void UITransition::Hide(GameObject& go) {
    if (auto* t = go.GetComponent<UITransition>()) {
        t->Hide();
    } else {
        go.SetActive(false);
    }
}

MIMICRY_REGISTER(UITransition);

}  // namespace mimicry
