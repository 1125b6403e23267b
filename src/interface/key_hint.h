// A key hint on the HUD ("C  Copies", the skill's "Shift"): it names the key the player has bound
// to an action on the keyboard right now, so a rebinding in the settings shows at once, in the
// player's language.
#pragma once

#include <string>

#include "platform/engine.h"

namespace mimicry {

class Text;

class KeyHint : public Component {
    MIMICRY_COMPONENT(KeyHint)
public:
    std::string _action;   // "Player/Copy"
    std::string _textKey;  // language key whose {0} is the key; empty: the key alone
    Text* _text = nullptr;  // the Text on this object when unset

    // The keyboard key bound to `action` ("Map/Action") as a player reads it ("C", "Shift", in
    // the language of the moment); empty when the action has no keyboard binding.
    static std::string KeyName(World& world, const std::string& action);

    void OnStart() override { Refresh(); }
    // Cheap: the text is built again only when the key or the language has changed.
    void OnUpdate() override { Refresh(); }

private:
    void Refresh();
    std::string _shownKey;
    std::string _shownLanguage;
};

}  // namespace mimicry
