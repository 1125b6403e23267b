// bin/mimicry with --tutorial-bot: the program's own way from the menu into the tutorial and
// back, played by the tutorial bot with no window, as fast as it runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/child_process.h"

namespace mimicry::test {
namespace {

const std::string kBin = MIMICRY_BIN_DIR;

TEST(TutorialRun, TheBotPlaysItFromTheMenuBackToTheMenu) {
    TempDir profile("mimicry-tutorial");
    const std::string command = kBin + "/mimicry --headless --fast --tutorial-bot --seconds 400 --profile " +
                                profile.path().string() + " 2>&1";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    const int status = pclose(p);
    // A clean end (no error line on the way), back in the menu before the time ran out.
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("the bot played the tutorial in"), std::string::npos) << out;
}

}  // namespace
}  // namespace mimicry::test
