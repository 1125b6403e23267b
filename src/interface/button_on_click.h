// Base of every clickable control: sits next to a Button and runs OnClick when it is clicked.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class Button;

class ButtonOnClick : public Component {
public:
    // The click action; subclasses supply it.
    virtual void OnClick() {}

    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    void Bind();
    Ref<Button> _button;
};

}  // namespace mimicry
