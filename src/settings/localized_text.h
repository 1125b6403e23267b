// Widgets that speak the player's language: a text that shows the table's text for the key
// written in it, the language drop-down, and a label with a random loading tip.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace mimicry {

class Dropdown;
class InputField;
class Text;

// Put next to a Text whose text is a key ("ingame.paused"), or an InputField whose placeholder is
// one: at its first frame the key is taken from it, and it follows every language change from
// then on. Code that fills in numbers or names calls Show, so a later language change keeps them.
class LocalizedText : public Component {
    MIMICRY_COMPONENT(LocalizedText)
public:
    std::string _key;  // empty until the first frame (or set by code before it)
    std::vector<std::string> _args;  // what "{0}", "{1}", ... of the text stand for
    Text* _txt = nullptr;
    InputField* _field = nullptr;  // used when there is no Text

    // Shows the current language's text of `_key`.
    void Refresh();
    // Shows `key` with its arguments now and after every language change.
    void Show(std::string key, std::vector<std::string> args = {});
    // The LocalizedText of `object` (added when it has none) showing `key` with `args`.
    static void ShowOn(GameObject& object, std::string key, std::vector<std::string> args = {});

    void OnStart() override;
    void OnDestroyed() override;

private:
    // Finds the Text (or field) and follows language changes; once.
    void Attach();
    bool _subscribed = false;
};

// A drop-down of the offered languages (display names); choosing one loads it.
class LanguageSelector : public Component {
    MIMICRY_COMPONENT(LanguageSelector)
public:
    Dropdown* _dropdown = nullptr;

    void OnStart() override;
    void OnDestroyed() override;
};

// Shows one of the loading tips, picked at its first frame.
class TipLabel : public Component {
    MIMICRY_COMPONENT(TipLabel)
public:
    void OnStart() override;
};

}  // namespace mimicry
