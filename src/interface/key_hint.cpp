/*
 * Looks up the keyboard keys behind action names and writes them into a Text. A refresh splits the
 * action list into places, resolves each place through KeyName, and compares the keys and the
 * language with those last shown, so that the Text is set only when something differs. The keys
 * then fill a localized sentence or, without a text key, stand side by side.
 */
#include "interface/key_hint.h"

#include <algorithm>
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
        // A composite entry is passed over as it stands for a group, and rfind from position 0 is
        // a prefix test, so the first plain keyboard binding wins.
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

namespace {

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
// Later places therefore keep their number in the sentence.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at = text.find(separator); ; at = text.find(separator, from)) {
        out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + 1;
    }
}

// The keys of one place of the list: its actions' keys, each once, in order.
std::string PlaceKeys(World& world, const std::string& place) {
    std::string out;
    std::vector<std::string> seen;
    for (const std::string& action : Split(place, '|')) {
        const std::string key = KeyHint::KeyName(world, action);
        // Comparing the shown names, not the actions, is what folds two actions on one key into
        // one entry.
        if (key.empty() || std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        out += (out.empty() ? "" : " / ") + key;
    }
    return out.empty() ? "\u2013" : out;  // nothing on the keyboard: a dash, not a gap
}

}  // namespace

void KeyHint::Refresh() {
    if (_text == nullptr) _text = GetComponent<Text>();
    if (_text == nullptr || _action.empty()) return;
    std::vector<std::string> keys;
    for (const std::string& place : Split(_action, ',')) keys.push_back(PlaceKeys(world(), place));
    const std::string& language = Localization::Of(world()).languageCode();
    // The language counts as well, since the sentence can change while "C" stays "C". The key list
    // has at least one entry, so the first refresh differs from the empty stored list and writes.
    // A Text emptied from outside is filled again.
    if (keys == _shownKeys && language == _shownLanguage && !_text->text.empty()) return;
    _shownKeys = keys;
    _shownLanguage = language;
    if (_textKey.empty()) {
        std::string joined;
        for (const std::string& key : keys) joined += (joined.empty() ? "" : " ") + key;
        _text->SetText(joined);
    } else {
        _text->SetText(Localization::Format(Localization::GetLocalized(_textKey), keys));
    }
}

MIMICRY_REGISTER(KeyHint, Field("_action", &KeyHint::_action), Field("_textKey", &KeyHint::_textKey),
                 Field("_text", &KeyHint::_text));

}  // namespace mimicry
