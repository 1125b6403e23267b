#include "settings/localization.h"

#include <nlohmann/json.hpp>

namespace mimicry {

const std::vector<std::pair<std::string, std::string>>& Localization::SupportedLanguages() {
    static const std::vector<std::pair<std::string, std::string>> kLanguages = {
        {"en", "English"},       {"ru", "русский"},  {"it", "Italiano"},
        {"de", "German"},        {"pt", "Português"}, {"es", "Español"},
        {"fr", "Français"},      {"zh-CN", "简体中文"}, {"zh-TW", "繁體中文"}};
    return kLanguages;
}

Localization::Localization(World& world) : _world(world) {
    OnUserLogin();
    _englishText = _localizedText;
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

std::string Localization::Format(std::string pattern, const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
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
        Logger::LogWarning("localization: no table for \"" + code + "\"");
        return false;
    }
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
    _code = code;
    _world.prefs().SetString("Language", code);
    OnLanguageChange();
}

void Localization::OnUserLogin() {
    std::string code = _world.prefs().GetString("Language", "");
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
    const int n = _world.random().Range(1, NUMBER_OF_TIPS + 1);
    return Get("tips." + std::to_string(n));
}

}  // namespace mimicry
