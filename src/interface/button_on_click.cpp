#include "interface/button_on_click.h"

#include "platform/ui.h"

namespace mimicry {

void ButtonOnClick::OnCreate() { Bind(); }

// A file may list the Button after us; by the first frame it exists.
void ButtonOnClick::OnStart() { Bind(); }

void ButtonOnClick::Bind() {
    if (_button) return;
    Button* button = GetComponent<Button>();
    if (button == nullptr) return;
    _button = button;
    button->onClick.Subscribe([this] { OnClick(); }, this);
}

void ButtonOnClick::OnDestroyed() {
    if (Button* button = _button.get()) button->onClick.Unsubscribe(this);
    _button = nullptr;
}

}  // namespace mimicry
