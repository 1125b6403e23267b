// The preference store keeps what was saved through crashes and never overwrites what it could not read.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

namespace fs = std::filesystem;

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("mimicry-prefs-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = (dir / "preferences.json").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string file;
};

TEST_F(PreferencesTest, TypedValuesRoundTrip) {
    {
        Preferences prefs(file);
        prefs.SetInt("Coins", 45);
        prefs.SetFloat("Sensitivity", 0.5f);
        prefs.SetString("UserID", "abc");
        ASSERT_TRUE(prefs.Save());
    }
    Preferences prefs(file);
    EXPECT_EQ(prefs.GetInt("Coins"), 45);
    EXPECT_FLOAT_EQ(prefs.GetFloat("Sensitivity"), 0.5f);
    EXPECT_EQ(prefs.GetString("UserID"), "abc");
    // A key read as another type gives the fallback, not a conversion.
    EXPECT_EQ(prefs.GetInt("Sensitivity", -1), -1);
    prefs.DeleteKey("Coins");
    EXPECT_FALSE(prefs.HasKey("Coins"));
    prefs.DeleteAll();
    EXPECT_FALSE(prefs.HasKey("UserID"));
}

TEST_F(PreferencesTest, ACrashBeforeTheRenameKeepsTheOldFile) {
    {
        Preferences prefs(file);
        prefs.SetInt("Coins", 10);
        ASSERT_TRUE(prefs.Save());
    }
    // The crash: the next save wrote its temporary file (half of it) and never renamed it.
    std::ofstream(file + ".tmp") << "{\"Coins\": {\"i\": 9";
    test::LogCapture log;
    Preferences prefs(file);
    EXPECT_EQ(prefs.GetInt("Coins"), 10);
    EXPECT_FALSE(log.Contains("WARNING"));
    prefs.SetInt("Coins", 11);
    ASSERT_TRUE(prefs.Save());  // the stale temporary file is simply replaced
    EXPECT_EQ(Preferences(file).GetInt("Coins"), 11);
}

TEST_F(PreferencesTest, ACorruptFileIsMovedAsideWithAWarning) {
    std::ofstream(file) << "not json at all";
    test::LogCapture log;
    Preferences prefs(file);
    EXPECT_FALSE(prefs.HasKey("Coins"));
    EXPECT_TRUE(log.Contains("WARNING: Preferences file " + file));
    EXPECT_TRUE(log.Contains(file + ".unreadable"));
    std::ifstream aside(file + ".unreadable");
    std::string kept((std::istreambuf_iterator<char>(aside)), {});
    EXPECT_EQ(kept, "not json at all");
}

}  // namespace
}  // namespace mimicry
