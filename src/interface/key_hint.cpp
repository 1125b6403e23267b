#include "interface/key_hint.h"

#include <cctype>

#include "platform/input.h"
#include "platform/ui.h"
#include "settings/localization.h"

namespace mimicry {

namespace {
constexpr const char* kKeyboard = "<Keyboard>/";
constexpr const char* kAsset = "input/Tarvik";
}  // namespace

std::string KeyHint::KeyName(World& world, const std::string& action) {
    InputActionAsset* asset = InputSystem::Of(world).Asset(kAsset);
    InputAction* a = asset != nullptr ? asset->FindAction(action) : nullptr;
    if (a == nullptr) return "";
    const auto& bindings = a->bindings();
    for (int i = 0; i < int(bindings.size()); ++i) {
        const InputBinding& b = bindings[std::size_t(i)];
        if (b.isComposite || b.effectivePath().rfind(kKeyboard, 0) != 0) continue;
        const std::string shown = a->GetBindingDisplayString(i);
        // Keys with a name in words ("Space") read in the player's language; letters stay.
        std::string lower = shown;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        const Localization& l = Localization::Of(world);
        return l.Has("keys." + lower) ? l.Get("keys." + lower) : shown;
    }
    return "";
}

void KeyHint::Refresh() {
    if (_text == nullptr) _text = GetComponent<Text>();
    if (_text == nullptr || _action.empty()) return;
    const std::string key = KeyName(world(), _action);
    const std::string& language = Localization::Of(world()).languageCode();
    if (key == _shownKey && language == _shownLanguage && !_text->text.empty()) return;
    _shownKey = key;
    _shownLanguage = language;
    _text->SetText(_textKey.empty() ? key : Localization::GetLocalized(_textKey, key));
}

MIMICRY_REGISTER(KeyHint, Field("_action", &KeyHint::_action), Field("_textKey", &KeyHint::_textKey),
                 Field("_text", &KeyHint::_text));

}  // namespace mimicry
