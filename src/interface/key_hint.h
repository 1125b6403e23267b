// A key hint on the HUD ("C  Copies", the skill's "Shift"): it names the key the player has bound
// to an action on the keyboard right now, so a rebinding in the settings shows at once, in the
// player's language.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace mimicry {

class Text;

//
// One hint may name several keys (the help card's list): `_action` then lists the actions with
// commas, and {0}, {1}, ... of the text are their keys in that order. "Player/Hide|Player/Startle"
// is one place for two actions: "R", or "R / T" once they are bound apart.
class KeyHint : public Component {
    MIMICRY_COMPONENT(KeyHint)
public:
    std::string _action;   // "Player/Copy", or "Player/Jump,Player/Copy,..."
    std::string _textKey;  // language key whose {0}, {1}, ... are the keys; empty: the keys alone
    Text* _text = nullptr;  // the Text on this object when unset

    // The keyboard key bound to `action` ("Map/Action") as a player reads it ("C", "Shift", in
    // the language of the moment); empty when the action has no keyboard binding.
    static std::string KeyName(World& world, const std::string& action);

    void OnStart() override { Refresh(); }
    // Cheap: the text is built again only when the key or the language has changed.
    void OnUpdate() override { Refresh(); }

private:
    void Refresh();
    std::vector<std::string> _shownKeys;
    std::string _shownLanguage;
};

}  // namespace mimicry
