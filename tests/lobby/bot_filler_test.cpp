// A quick-play player alone in a map: the waiting text counts down to the bots in the player's
// language, and once they are on their way it says what it said before.
#include <gtest/gtest.h>

#include <cmath>

#include "interface/in_game_ui.h"
#include "lobby/bot_filler.h"
#include "lobby/menu_host.h"
#include "match/fade_panel.h"
#include "match/game_properties.h"
#include "match/scene_loader.h"
#include "match/singleton.h"
#include "platform/ui.h"
#include "settings/localization.h"
#include "support/log_capture.h"
#include "support/multi_client.h"

namespace mimicry::test {
namespace {

// One client joins a quick-play room over the test network and steps the clock until the filler
// starts asking for bots. The addBot callback only counts requests, so the moment asked leaves
// zero marks the end of the wait. The expected text is built from the filler's own remaining time,
// so the checks follow the running timer rather than fixed numbers.
constexpr int kCourtyard = 2;

TEST(QuickPlayBots, TheWaitCountsDownInThePlayersLanguageAndTheTextComesBackAfter) {
    MultiClient mc;
    World& w = mc.AddClient("Ada");
    World::Scope scope(w);
    LogCapture log(&w);
    int asked = 0;
    QuickPlayBotFiller* filler = nullptr;
    {
        // The filler is read through this pointer long after LoadScene, so the object that holds
        // it has to outlive the scene change.
        GameObject& keep = w.CreateObject("Singleton");
        keep.AddComponent<Singleton>();
        keep.AddComponent<SceneLoader>();
        keep.AddComponent<FadePanel>();
        filler = &keep.AddComponent<QuickPlayBotFiller>();
        // The count is raised before the comparison, so each request reports success, the first
        // one included.
        MenuHost::Of(w).addBot = [&](const std::string&, int) { return ++asked > 0; };
        w.LoadScene(kCourtyard);
    }
    RoomOptions options;
    options.maxPlayers = 12;
    // The room claims a game already started in round 0, on the same map the client has just
    // loaded.
    options.customRoomProperties = {{GameProperties::QUICKPLAY, Value(true)},
                                    {GameProperties::GAME_STARTED, Value(true)},
                                    {GameProperties::CURRENT_ROUND, Value(std::int32_t{0})},
                                    {GameProperties::CURRENT_MAP_INDEX, Value(std::int32_t(kCourtyard))}};
    mc.Net(w).JoinOrCreateRoom("quick", options);
    ASSERT_TRUE(mc.StepUntil([&] { return mc.Net(w).InRoom(); }));
    mc.StepFor(2.0);

    InGameUI* hud = InGameUI::Find(w);
    ASSERT_NE(hud, nullptr);
    Text* text = hud->_waitingText->GetComponent<Text>();
    ASSERT_NE(text, nullptr);
    // Rounded up: with 3.2 seconds left the text reads 4.
    const auto seconds = [&] { return int(std::ceil(filler->secondsToBots())); };
    ASSERT_GT(seconds(), 1);
    EXPECT_EQ(text->text, Localization::GetLocalized("menus.botsjoin", seconds()));

    // A change of language keeps the count.
    Localization::Of(w).OnUserChangeLanguage("Français");
    mc.Step();
    EXPECT_EQ(text->text, Localization::GetLocalized("menus.botsjoin", seconds()));
    // Both sides of the check above use the same lookup, so it would pass even in English; this
    // one proves the language changed.
    EXPECT_NE(text->text, Localization::Format("Nobody else here yet: bots join in {0} s", {std::to_string(seconds())}));

    ASSERT_TRUE(mc.StepUntil([&] { return asked > 0; }, 10.0));
    mc.Step();
    EXPECT_EQ(asked, QuickPlayBotFiller::FILL_BOTS);
    EXPECT_EQ(text->text, Localization::GetLocalized("ingame.waiting"));
    EXPECT_FALSE(log.Contains("key doens't exist"));
}

}  // namespace
}  // namespace mimicry::test
