// A map button that players press with the action key or the capture beam. Pressing raises
// OnPress on the presser's client (the mechanisms that listen ask the master to move), and every
// client hears the click and sees the button jolt down and spring back.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class AudioSource;

class ButtonPress : public Component {
    MIMICRY_COMPONENT(ButtonPress)
public:
    static constexpr int RIGHT = 1;
    static constexpr int LEFT = 2;

    int leftOrRight = RIGHT;          // the code passed with OnPress (only MoveControl reads it)
    GameObject* _button = nullptr;    // the visible part that is pushed in
    AudioSource* _sfxSource = nullptr;  // found on the same object at creation
    Event<int> OnPress;

    virtual void Press();
    void RPCPlayPressSFX();

    void OnCreate() override;
    void OnUpdate() override;

private:
    glm::vec3 _buttonRest{0.f};
    double _punchStarted = -1.0;
};

}  // namespace mimicry
