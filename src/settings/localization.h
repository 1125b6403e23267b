// The interface texts of the current language: one flat table from keys ("ingame.round") to
// strings, read from the content file "Localization/<code>.json".
//
// One per world, reached through Localization::Of(world) or the static GetLocalized of the
// current world. English is always the fallback for keys a table lacks, whatever language the
// player chose first. A first start (no stored "Language") follows the system's language when
// the app told us one (SetSystemLocale) and we offer it, English otherwise. Main thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace mimicry {

class Localization {
public:
    static constexpr int NUMBER_OF_TIPS = 14;
    // Codes and display names of the offered languages, in menu order.
    static const std::vector<std::pair<std::string, std::string>>& SupportedLanguages();

    explicit Localization(World& world);
    static Localization& Of(World& world) { return world.Get<Localization>(); }

    // The code we offer for a system locale ("ru_RU.UTF-8" -> "ru", "zh_TW" -> "zh-TW",
    // "zh_Hans_CN" -> "zh-CN"); empty when we have no table for it.
    static std::string CodeForLocale(std::string_view locale);
    // The system's locale as the app read it; call before the world first asks for a text.
    static void SetSystemLocale(World& world, std::string locale);

    // Text of `key` in the current world's language; a missing key is logged and answered from
    // the fallback table, or empty.
    static std::string GetLocalized(std::string_view key);
    std::string Get(std::string_view key) const;
    // Whether the current table or the English one has `key` (asks without logging).
    bool Has(std::string_view key) const;
    // The text with "{0}", "{1}", ... replaced by the arguments in order.
    template <class... Args>
    static std::string GetLocalized(std::string_view key, const Args&... args) {
        return Format(GetLocalized(key), {ToText(args)...});
    }
    static std::string Format(std::string pattern, const std::vector<std::string>& args);

    // Loads "Localization/<code>" (English for an unknown code), stores the code under
    // "Language" and raises OnLanguageChange. A missing or broken file keeps the old table.
    void LoadLocalization(const std::string& code);
    // Re-loads the stored language (on a first start the system's, else "en").
    void OnUserLogin();
    // `language` is a display name of SupportedLanguages.
    void OnUserChangeLanguage(const std::string& language);
    std::string GetRandomTip();
    const std::string& languageCode() const { return _code; }
    // Display name of the current language ("Français"), English's for an unknown code.
    std::string languageName() const;
    // Every key of the current table, sorted.
    std::vector<std::string> Keys() const;

    Event<> OnLanguageChange;

private:
    static std::string ToText(const std::string& s) { return s; }
    static std::string ToText(const char* s) { return s; }
    static std::string ToText(std::string_view s) { return std::string(s); }
    template <class T>
    static std::string ToText(const T& v) { return std::to_string(v); }
    bool ReadTable(const std::string& code, std::map<std::string, std::string, std::less<>>& out) const;

    World& _world;
    std::map<std::string, std::string, std::less<>> _localizedText;
    std::map<std::string, std::string, std::less<>> _englishText;
    std::string _code;
};

}  // namespace mimicry
