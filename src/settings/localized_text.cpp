/*
 * Connects widgets to the Localization of their world. A LocalizedText remembers its key and
 * arguments and redraws itself on each OnLanguageChange. The drop-down lists the display names and
 * passes the chosen one to OnUserChangeLanguage, which in turn sets off those redraws. The tip
 * label picks its text once and does not follow later changes.
 */
#include "settings/localized_text.h"

#include "platform/ui.h"
#include "settings/localization.h"

namespace mimicry {

MIMICRY_REGISTER(LocalizedText, Field("_key", &LocalizedText::_key));
MIMICRY_REGISTER(LanguageSelector);
MIMICRY_REGISTER(TipLabel);

// Does nothing lasting until a Text or InputField exists, so a later call can try again.
void LocalizedText::Attach() {
    if (_subscribed) return;
    _txt = GetComponent<Text>();
    if (_txt == nullptr) _field = GetComponent<InputField>();
    if (_txt == nullptr && _field == nullptr) return;
    // Must come before the first Refresh, which overwrites the widget's text with the translation
    // and so loses the key.
    if (_key.empty()) _key = _txt != nullptr ? _txt->text : _field->placeholder;
    Localization::Of(world()).OnLanguageChange.Subscribe([this] { Refresh(); }, this);
    _subscribed = true;
}

void LocalizedText::OnStart() {
    Attach();
    Refresh();
}

void LocalizedText::Show(std::string key, std::vector<std::string> args) {
    _key = std::move(key);
    _args = std::move(args);
    Attach();
    Refresh();
}

void LocalizedText::ShowOn(GameObject& object, std::string key, std::vector<std::string> args) {
    LocalizedText* localized = object.GetComponent<LocalizedText>();
    if (localized == nullptr) localized = &object.AddComponent<LocalizedText>();
    localized->Show(std::move(key), std::move(args));
}

void LocalizedText::Refresh() {
    if (_key.empty()) return;
    const std::string shown = Localization::Format(Localization::Of(world()).Get(_key), _args);
    if (_txt != nullptr) {
        _txt->SetText(shown);
    } else if (_field != nullptr) {
        _field->placeholder = shown;
    }
}

void LocalizedText::OnDestroyed() {
    if (!_subscribed) return;
    // TryGet can answer null; then there is nothing to unsubscribe from.
    if (Localization* localization = world().TryGet<Localization>()) localization->OnLanguageChange.Unsubscribe(this);
}

void LanguageSelector::OnStart() {
    if (_dropdown == nullptr) _dropdown = GetComponent<Dropdown>();
    if (_dropdown == nullptr) return;
    Localization& localization = Localization::Of(world());
    _dropdown->ClearOptions();
    int current = 0;
    for (const auto& [code, name] : Localization::SupportedLanguages()) {
        // The size before the push is this entry's index: "fr" has six entries ahead of it and
        // gets 6. An unknown code leaves 0, English.
        if (code == localization.languageCode()) current = int(_dropdown->options.size());
        _dropdown->options.push_back(name);
    }
    // Set silently and before subscribing, so showing the current language does not load it again.
    _dropdown->SetValueWithoutNotify(current);
    _dropdown->onValueChanged.Subscribe(
        [this](int index) {
            if (index >= 0 && index < int(_dropdown->options.size())) {
                Localization::Of(world()).OnUserChangeLanguage(_dropdown->options[std::size_t(index)]);
            }
        },
        this);
}

void LanguageSelector::OnDestroyed() {
    if (_dropdown != nullptr) _dropdown->onValueChanged.Unsubscribe(this);
}

void TipLabel::OnStart() {
    if (Text* text = GetComponent<Text>()) text->SetText(Localization::Of(world()).GetRandomTip());
}

}  // namespace mimicry
