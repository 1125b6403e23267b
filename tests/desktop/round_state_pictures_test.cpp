// Checks the pictures a windowed game took of each round state (the desktop_screenshot_round_states
// and desktop_screenshot_waiting_states CTest entries run it with --state-shots): each frame was drawn
// at all, its state's own texts are on it where the interface laid them out, and the parts of
// the HUD that belong to a running round are there. No picture is compared pixel for pixel: a
// map or a font may change; a blank frame, a HUD that did not draw, or a banner whose box is
// empty may not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include "picture_checks.h"

namespace mimicry::desktop {
namespace {

using nlohmann::json;

struct StatePicture {
    const char* name;   // the picture's file name without .png
    const char* state;  // the round state the world was in
    // Texts that must be drawn, by the end of their path in the interface (".../RoundPill/RoundText").
    std::vector<const char*> texts;
    // Taken only when it happens: a game's bots may all be caught or stay hidden.
    bool happens = false;
};

void PrintTo(const StatePicture& p, std::ostream* os) { *os << p.name; }

// The states a two-round bot game passes through, with what a player must be able to read in each.
const std::vector<StatePicture> kStates = {
    // The start: the "Ready?" card over a dimmed HUD.
    {"pregame", "PREGAME", {"CustomizationPanel/Card/Title", "HunterRow/Value", "StartGameButton/Text"}},
    {"ingame", "INGAME", {"RoundPill/RoundText", "TeamCard/HunterCountLabel", "StatusLabels/HuntBeginsLabel",
                          "GoalOpensInLabel/Caption", "GoalOpensInLabel/Number", "SkillDesktop/Key"}},
    {"goalactive", "GOALACTIVE", {"RoundPill/RoundText", "TeamCard/HunterCountLabel", "StatusLabels/GetToGoalText",
                                  "RoundEndLabel/Caption", "RoundEndLabel/Number"}},
    {"roundend", "ROUNDEND", {"EndRoundPanel/EndRoundLabel", "ScoreBoard/Title", "ScoreRow0/Name", "ScoreRow0/Score"}},
    // The last round's end hands over to the podium: the round's HUD is gone.
    {"gameend", "GAMEEND", {}},
    {"podium", "GAMEEND", {"LevelWidget/Caption", "LevelWidget/Number"}},
    {"escape", "GOALACTIVE", {"CornerStatusEntry/Content/Subject", "CornerStatusEntry/Content/Escaped"}, true},
};

// Quick play from the menu into a map that waits for players: the start card over the waiting
// panel, then (Start pressed) the countdown to the game.
const std::vector<StatePicture> kWaitingStates = {
    {"waitingforplayers", "WAITINGFORPLAYERS", {"CustomizationPanel/Card/Title", "StartGameButton/Text"}},
    {"starting", "STARTING", {"RoundPill/RoundText", "StartingGameText/Caption", "StartingGameText/Number"}},
};

// Texts that only a running round shows: gone once it is over.
const std::vector<const char*> kRoundHud = {"RoundPill/RoundText", "TeamCard/HunterCountLabel", "SkillDesktop/Key"};

const json* FindText(const json& doc, const std::string& suffix) {
    for (const json& t : doc.at("texts")) {
        const std::string path = t.at("path");
        if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return &t;
        }
    }
    return nullptr;
}

class RoundStatePictures : public ::testing::TestWithParam<StatePicture> {
protected:
    void SetUp() override {
        const char* dir = std::getenv("MIMICRY_STATE_SHOTS");
        if (dir == nullptr) GTEST_SKIP() << "MIMICRY_STATE_SHOTS not set (the CTest round-state entry sets it)";
        dir_ = dir;
    }
    std::string dir_;
};

TEST_P(RoundStatePictures, AreDrawnWithTheirStatesTexts) {
    const StatePicture& want = GetParam();
    const std::string base = dir_ + "/" + want.name;
    if (want.happens && !std::filesystem::exists(base + ".png")) GTEST_SKIP() << "no " << want.name << " in this game";
    Picture picture;
    ASSERT_TRUE(picture.Load(base + ".png")) << "no picture " << base << ".png";
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 720);
    EXPECT_EQ(FlatFrameFault(picture), "") << base << ".png";

    std::ifstream in(base + ".json");
    ASSERT_TRUE(in) << "no description " << base << ".json";
    const json doc = json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object() && doc.contains("texts")) << base << ".json";
    EXPECT_EQ(doc.value("state", ""), want.state);

    for (const char* suffix : want.texts) {
        SCOPED_TRACE(suffix);
        const json* text = FindText(doc, suffix);
        if (text == nullptr) {
            ADD_FAILURE() << "not on screen in " << want.name;
            continue;
        }
        const auto& r = text->at("rect");
        const auto& c = text->at("color");
        const Box box{r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
        // Glyphs in the text's own colour cover a real part of its box: a box left empty by a
        // failed draw shows whatever lies behind it.
        const double inked = picture.ShareNear(box, {c[0].get<float>(), c[1].get<float>(), c[2].get<float>()});
        EXPECT_GE(inked, 0.01) << "\"" << text->at("text").get<std::string>() << "\" at " << r.dump()
                               << " barely drawn in " << want.name;
    }
    const bool roundOver = std::string(want.state) == "ROUNDEND" || std::string(want.state) == "GAMEEND";
    if (roundOver) {
        for (const char* suffix : kRoundHud) EXPECT_EQ(FindText(doc, suffix), nullptr) << suffix << " after the round";
    }
}

INSTANTIATE_TEST_SUITE_P(TwoRoundBotGame, RoundStatePictures, ::testing::ValuesIn(kStates),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(QuickPlay, RoundStatePictures, ::testing::ValuesIn(kWaitingStates),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mimicry::desktop
