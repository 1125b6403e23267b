// The language tables and the component that serves them: every table complete against English,
// English as the fallback whatever the first language, broken files kept out, the first start
// following the system's language, and the widgets that follow a change of language.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/ui.h"
#include "settings/localization.h"
#include "settings/localized_text.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// A multiset ignores order but counts repeats: "{0} of {1}" matches "{1} / {0}", while "{0} {0}"
// does not match "{0}". A translation may move its placeholders but not drop or double one.
std::multiset<std::string> Placeholders(const std::string& text) {
    static const std::regex kMark(R"(\{\d+\})");
    std::multiset<std::string> marks;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kMark); it != std::sregex_iterator(); ++it) {
        marks.insert(it->str());
    }
    return marks;
}

// Whether the UTF-8 text holds a code point in [lo, hi].
bool HasCodePointIn(const std::string& text, char32_t lo, char32_t hi) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the sequence: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, otherwise four. This expects well-formed UTF-8.
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload, 0x1F for two bytes, 0x0F for three, 0x07 for
        // four. "П" is D0 9F: 0xD0 gives 0x10, and shifting by six and adding 0x1F makes 0x41F.
        // The bound in the loop stops a sequence cut off at the end of the text.
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n && i + std::size_t(k) < text.size(); ++k) cp = (cp << 6) | (text[i + std::size_t(k)] & 0x3F);
        if (cp >= lo && cp <= hi) return true;
        i += std::size_t(n);
    }
    return false;
}

bool HasLatinLetter(const std::string& text) {
    // The cast is needed because std::isalpha is undefined for negative values, which the bytes of
    // non-ASCII text are where char is signed.
    return std::any_of(text.begin(), text.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// The parameter is a language code, which is also the name of its table file.
class LanguageTables : public ::testing::TestWithParam<std::string> {};

TEST_P(LanguageTables, HaveEveryEnglishKeyWithItsPlaceholders) {
    const Content& content = *Content::Default();
    const nlohmann::json* english = content.Json("Localization/en");
    const nlohmann::json* table = content.Json("Localization/" + GetParam());
    ASSERT_NE(english, nullptr);
    ASSERT_NE(table, nullptr) << "Localization/" << GetParam() << ".json is missing or not JSON";
    ASSERT_TRUE(table->is_object());
    for (const auto& [key, text] : english->items()) {
        const auto it = table->find(key);
        // Gaps are recorded and skipped rather than asserted, so one run lists everything a
        // language lacks.
        if (it == table->end()) {
            ADD_FAILURE() << GetParam() << " lacks " << key;
            continue;
        }
        if (!it->is_string() || it->get<std::string>().empty()) {
            ADD_FAILURE() << GetParam() << " has no text for " << key;
            continue;
        }
        const std::string own = it->get<std::string>();
        EXPECT_EQ(Placeholders(own), Placeholders(text.get<std::string>())) << GetParam() << " " << key;
        // A text left in English in the Cyrillic and Chinese tables shows up as Latin letters
        // with none of the table's own script. Key caps ("keys.") are printed in Latin everywhere.
        const bool cyrillic = GetParam() == "ru";
        const bool chinese = GetParam().starts_with("zh");
        if ((cyrillic || chinese) && !key.starts_with("keys.") && HasLatinLetter(own)) {
            // The ranges are the Cyrillic block and the common Chinese characters. One character
            // of the table's own script is enough, so a translated sentence may still hold a Latin
            // product name.
            const bool ownScript = cyrillic ? HasCodePointIn(own, 0x0400, 0x04FF) : HasCodePointIn(own, 0x3400, 0x9FFF);
            // Removes runs of up to five capitals or digits that end a word. "WASD" or "F1" leaves
            // no letter and passes, while "Play" stays whole and is reported.
            const bool onlyKeysOrNumbers = !HasLatinLetter(std::regex_replace(own, std::regex("[A-Z0-9]{1,5}\\b"), ""));
            EXPECT_TRUE(ownScript || onlyKeysOrNumbers) << GetParam() << " " << key << " reads as English: " << own;
        }
    }
    // The reverse of the loop above; together they require the same set of keys in both tables.
    for (const auto& [key, text] : table->items()) EXPECT_TRUE(english->contains(key)) << GetParam() << " has a stray " << key;
}

INSTANTIATE_TEST_SUITE_P(EveryOffered, LanguageTables,
                         ::testing::Values("en", "fr", "es", "it", "pt", "ru", "de", "zh-CN", "zh-TW"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "zh-CN" becomes "zhCN".
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

TEST(LanguageTables, EveryOfferedLanguageHasATable) {
    std::vector<std::string> offered;
    for (const auto& [code, name] : Localization::SupportedLanguages()) {
        offered.push_back(code);
        EXPECT_NE(Content::Default()->Json("Localization/" + code), nullptr) << code;
    }
    // Comparing vectors fixes the order as well as the set. A new language has to be added here
    // and to the parameter list above.
    EXPECT_EQ(offered, (std::vector<std::string>{"en", "ru", "it", "de", "pt", "es", "fr", "zh-CN", "zh-TW"}));
}

// A content folder of our own with a short English table, a French one that lacks a key and
// a Russian file that is not JSON.
class LocalizationFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        root_ = std::filesystem::temp_directory_path() / ("mimicry-l10n-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root_ / "Localization");
        Write("en.json", R"({"menus.play": "Play", "menus.only.english": "Only in English", "tips.1": "Tip"})");
        Write("fr.json", R"({"menus.play": "Jouer", "tips.1": "Astuce"})");
        // Cut off after the comma on purpose, so that parsing fails.
        Write("ru.json", R"({"menus.play": "Играть", )");
        options_.content = std::make_shared<Content>(root_.string());
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(root_ / "Localization" / name) << text; }

    std::filesystem::path root_;
    WorldOptions options_;
};

TEST_F(LocalizationFiles, EnglishAnswersWhatAFrenchFirstStartLacks) {
    World world(options_);
    test::LogCapture log(&world);
    World::Scope scope(world);
    // Set before the first call to Of, so that French is the language the component starts with
    // and English was never chosen.
    world.prefs().SetString("Language", "fr");
    Localization& l = Localization::Of(world);
    EXPECT_EQ(l.Get("menus.play"), "Jouer");
    EXPECT_EQ(l.Get("menus.only.english"), "Only in English");
    // The fallback is not silent: the key is logged even though English had a text for it. The
    // string has to match the logged message letter for letter.
    EXPECT_TRUE(log.Contains("Error: key doens't exist: menus.only.english"));
    // A key that neither table has gives an empty text, not the key itself.
    EXPECT_EQ(l.Get("menus.nowhere"), "");
}

TEST_F(LocalizationFiles, ABrokenOrMissingTableKeepsTheTextsWeHave) {
    World world(options_);
    test::LogCapture log(&world);
    log.ExpectError("Localization/ru.json is not valid JSON");
    World::Scope scope(world);
    Localization& l = Localization::Of(world);
    l.LoadLocalization("fr");
    int changes = 0;
    l.OnLanguageChange.Subscribe([&] { ++changes; });
    for (const char* code : {"ru", "zh-TW"}) {  // not JSON; offered but without a file
        l.LoadLocalization(code);
        // A load that fails leaves the French table in use.
        EXPECT_EQ(l.Get("menus.play"), "Jouer") << code;
    }
    EXPECT_TRUE(log.Contains("WARNING: "));
    // OnLanguageChange fires for each of the two failed loads too, so a listener cannot take it as
    // proof of new texts.
    EXPECT_EQ(changes, 2);
}

TEST_F(LocalizationFiles, AFirstStartFollowsTheSystemsLanguageAndAStoredChoiceWins) {
    struct Case {
        const char* locale;
        const char* stored;  // before the start; nullptr: a first start
        const char* want;
    };
    const Case cases[] = {
        {"fr_FR.UTF-8", nullptr, "fr"},
        {"sv_SE.UTF-8", nullptr, "en"},  // a language we do not offer
        {"", nullptr, "en"},
        {"fr_CA", "ru", "ru"},
    };
    for (const Case& c : cases) {
        World world(options_);
        test::LogCapture log(&world);
        // Needed for the case with "ru" stored, whose file in this folder does not parse.
        log.ExpectError("not valid JSON");
        World::Scope scope(world);
        if (c.stored != nullptr) world.prefs().SetString("Language", c.stored);
        // The stored choice and the system locale must both be in place before Of is first called,
        // since the language is settled there.
        Localization::SetSystemLocale(world, c.locale);
        // In the last case the code stays "ru" although its table cannot be read: a stored choice
        // is not swapped for the fallback.
        EXPECT_EQ(Localization::Of(world).languageCode(), c.want) << c.locale;
        // A first start also stores what it settled on, even the English fallback, so the next
        // start finds a stored choice.
        EXPECT_EQ(world.prefs().GetString("Language"), c.want) << c.locale;
    }
}

TEST(Localization, SystemLocalesMapToTheOfferedCodes) {
    struct Case {
        const char* locale;
        const char* code;
    };
    // What follows "." or "@" does not matter, and "-" works like "_". For Chinese the region
    // picks the script: HK and TW give zh-TW, CN and SG give zh-CN. An empty code means nothing
    // suitable is offered.
    const Case cases[] = {
        {"en_US.UTF-8", "en"}, {"ru_RU.UTF-8", "ru"}, {"de_AT", "de"},       {"pt_BR.UTF-8", "pt"},
        {"es", "es"},          {"it_IT@euro", "it"},  {"zh_CN.UTF-8", "zh-CN"}, {"zh_TW.Big5", "zh-TW"},
        {"zh_HK", "zh-TW"},    {"zh-Hant-TW", "zh-TW"}, {"zh_SG", "zh-CN"},  {"C", ""},
        {"ja_JP.UTF-8", ""},   {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Localization::CodeForLocale(c.locale), c.code) << c.locale;
}

TEST(Localization, ChoosingALanguageStoresItAndRewritesTheTextsOnScreen) {
    World world;
    test::LogCapture log(&world);
    World::Scope scope(world);
    GameObject& canvas = world.CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    GameObject& label = world.CreateObject("Paused");
    label.transform().SetParent(&canvas.transform());
    Text& text = label.AddComponent<Text>();
    // The label starts out holding the key, which LocalizedText replaces with the translation.
    text.text = "ingame.paused";
    label.AddComponent<LocalizedText>();
    // A text code fills in (the advert button's reward) follows the change with its number.
    GameObject& reward = world.CreateObject("Reward");
    reward.transform().SetParent(&canvas.transform());
    Text& rewardText = reward.AddComponent<Text>();
    // ShowOn writes the text at once; the check below runs before any frame. "50" goes into the
    // placeholder.
    LocalizedText::ShowOn(reward, "adverts.button", {"50"});
    EXPECT_EQ(rewardText.text, "Watch: +50");
    GameObject& picker = world.CreateObject("Language");
    picker.transform().SetParent(&canvas.transform());
    Dropdown& dropdown = picker.AddComponent<Dropdown>();
    picker.AddComponent<LanguageSelector>();
    world.RunFrame(0.02f);
    EXPECT_EQ(text.text, "Paused");
    ASSERT_EQ(dropdown.options.size(), 9u);
    EXPECT_EQ(dropdown.captionText(), "English");

    const auto it = std::find(dropdown.options.begin(), dropdown.options.end(), "Français");
    ASSERT_NE(it, dropdown.options.end());
    // Setting the value drives the whole chain within the call: the selector picks the language,
    // the choice is stored and both texts are rewritten, with no frame in between.
    dropdown.SetValue(int(it - dropdown.options.begin()));
    EXPECT_EQ(world.prefs().GetString("Language"), "fr");
    EXPECT_EQ(text.text, "Pause");
    EXPECT_EQ(rewardText.text, "Regarder : +50");
    // Takes the language's displayed name, not its code.
    Localization::Of(world).OnUserChangeLanguage("русский");
    EXPECT_EQ(text.text, "Пауза");
    EXPECT_EQ(rewardText.text, "Смотреть: +50");
}

TEST(Localization, TipsComeFromOneToFourteen) {
    World world;
    test::LogCapture log(&world);
    World::Scope scope(world);
    Localization& l = Localization::Of(world);
    std::set<std::string> tips;
    // Collects every valid tip first. A draw outside the range would find no text, so it would
    // miss this set and log a missing key, which the last check also rules out.
    for (int i = 1; i <= Localization::NUMBER_OF_TIPS; ++i) tips.insert(l.Get("tips." + std::to_string(i)));
    // With 14 tips, 200 draws make it very unlikely that a wrong bound at either end goes
    // unnoticed.
    for (int draw = 0; draw < 200; ++draw) {
        const std::string tip = l.GetRandomTip();
        EXPECT_TRUE(tips.contains(tip)) << tip;
    }
    EXPECT_FALSE(log.Contains("key doens't exist"));
}

}  // namespace
}  // namespace mimicry
