/*
 * Chooses a language, loads its table of texts and answers lookups from it, with a separate
 * English table behind it. Construction reads English and then goes through OnUserLogin, which
 * settles on a code and hands it to LoadLocalization. Every later change passes through
 * LoadLocalization too: it swaps the table, stores the code in the preferences and raises
 * OnLanguageChange, on which listeners fetch their texts again.
 */
#include "settings/localization.h"

#include <cctype>

#include <nlohmann/json.hpp>

namespace mimicry {

const std::vector<std::pair<std::string, std::string>>& Localization::SupportedLanguages() {
    // English must stay first: languageName falls back to the front entry. The codes also name the
    // content files and are what the "Language" preference holds.
    static const std::vector<std::pair<std::string, std::string>> kLanguages = {
        {"en", "English"},       {"ru", "русский"},  {"it", "Italiano"},
        {"de", "German"},        {"pt", "Português"}, {"es", "Español"},
        {"fr", "Français"},      {"zh-CN", "简体中文"}, {"zh-TW", "繁體中文"}};
    return kLanguages;
}

namespace {
// What the app read from the system; lives in the world like every other per-client state.
struct SystemLocale {
    std::string locale;
};
}  // namespace

Localization::Localization(World& world) : _world(world) {
    // English first, so a French player's missing key still has a text.
    if (!ReadTable("en", _englishText)) Logger::LogWarning("localization: no English table, missing keys stay empty");
    // Start from English, so the current table has texts even when the player's own table cannot
    // be read.
    _localizedText = _englishText;
    OnUserLogin();
}

std::string Localization::CodeForLocale(std::string_view locale) {
    // Drops the encoding and modifier: "ru_RU.UTF-8" becomes "ru_RU", then "ru_ru" below, and "ru"
    // is looked up.
    std::string s(locale.substr(0, locale.find_first_of(".@")));
    // The cast matters: std::tolower is undefined for a negative char other than EOF.
    for (char& c : s) c = c == '-' ? '_' : char(std::tolower(static_cast<unsigned char>(c)));
    const std::string lang = s.substr(0, s.find('_'));
    if (lang == "zh") {
        // Traditional characters in Taiwan, Hong Kong and Macau, or where the script says so.
        const bool traditional = s.find("hant") != std::string::npos || s.ends_with("_tw") || s.ends_with("_hk") ||
                                 s.ends_with("_mo");
        return traditional ? "zh-TW" : "zh-CN";
    }
    // Chinese has returned above, so a bare language code is enough to match here. A locale such
    // as "C" finds nothing and gives an empty code, which OnUserLogin turns into "en".
    for (const auto& [code, name] : SupportedLanguages()) {
        if (code == lang) return code;
    }
    return {};
}

void Localization::SetSystemLocale(World& world, std::string locale) { world.Get<SystemLocale>().locale = std::move(locale); }

std::string Localization::languageName() const {
    for (const auto& [code, name] : SupportedLanguages()) {
        if (code == _code) return name;
    }
    return SupportedLanguages().front().second;
}

std::vector<std::string> Localization::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(_localizedText.size());
    for (const auto& [key, text] : _localizedText) keys.push_back(key);
    return keys;
}

std::string Localization::GetLocalized(std::string_view key) {
    World* world = World::CurrentOrNull();
    if (world == nullptr) return {};
    return Of(*world).Get(key);
}

std::string Localization::Get(std::string_view key) const {
    if (auto it = _localizedText.find(key); it != _localizedText.end()) return it->second;
    Logger::Log("Error: key doens't exist: " + std::string(key));
    if (auto it = _englishText.find(key); it != _englishText.end()) return it->second;
    return {};
}

bool Localization::Has(std::string_view key) const {
    return _localizedText.find(key) != _localizedText.end() || _englishText.find(key) != _englishText.end();
}

// Takes the arguments in order and replaces each occurrence of their mark. "Round {0} of {1}" with
// "3" and "10" becomes "Round 3 of {1}", then "Round 3 of 10". Marks without an argument stay in
// the text.
std::string Localization::Format(std::string pattern, const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
        // The search resumes behind the inserted text, so an argument that contains its own mark
        // cannot loop forever.
        for (std::size_t at = pattern.find(mark); at != std::string::npos;
             at = pattern.find(mark, at + args[i].size())) {
            pattern.replace(at, mark.size(), args[i]);
        }
    }
    return pattern;
}

bool Localization::ReadTable(const std::string& code, std::map<std::string, std::string, std::less<>>& out) const {
    const nlohmann::json* table = _world.content().Json("Localization/" + code);
    if (table == nullptr || !table->is_object()) {
        Logger::LogWarning("localization: no readable table for \"" + code + "\", keeping the texts we have");
        return false;
    }
    // Cleared only once the file has proved to be an object, so a failed read leaves the caller's
    // table as it was.
    out.clear();
    for (const auto& [key, value] : table->items()) {
        // Only strings are texts; anything else in the file is skipped.
        if (value.is_string()) out[key] = value.get<std::string>();
    }
    return true;
}

void Localization::LoadLocalization(const std::string& code) {
    bool supported = false;
    for (const auto& [c, name] : SupportedLanguages()) supported = supported || c == code;
    std::map<std::string, std::string, std::less<>> table;
    if (ReadTable(supported ? code : "en", table)) _localizedText = std::move(table);
    // Kept as requested, even when the English table was used or the read failed.
    _code = code;
    _world.prefs().SetString("Language", code);
    // Last, so that listeners calling Get already see the new table and code.
    OnLanguageChange();
}

void Localization::OnUserLogin() {
    // A stored choice wins over the system's locale, and "en" is the last resort.
    std::string code = _world.prefs().GetString("Language", "");
    if (code.empty()) {
        const SystemLocale* system = _world.TryGet<SystemLocale>();
        if (system != nullptr) code = CodeForLocale(system->locale);
    }
    if (code.empty()) code = "en";
    LoadLocalization(code);
}

void Localization::OnUserChangeLanguage(const std::string& language) {
    for (const auto& [code, name] : SupportedLanguages()) {
        if (name == language) {
            LoadLocalization(code);
            return;
        }
    }
}

std::string Localization::GetRandomTip() {
    // The upper bound is exclusive: with 14 tips this draws 1 to 14, for the keys "tips.1" to
    // "tips.14".
    const int n = _world.random().Range(1, NUMBER_OF_TIPS + 1);
    return Get("tips." + std::to_string(n));
}

}  // namespace mimicry
