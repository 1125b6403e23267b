// The display in a real match: two clients in the Courtyard on the room server, stepped by hand.
#include <gtest/gtest.h>

#include "interface/chat_panel.h"
#include "interface/copies_left.h"
#include "interface/goal_overlay.h"
#include "interface/score_panel.h"
#include "interface/in_game_ui.h"
#include "interface/proximity_slider.h"
#include "lobby/menu_host.h"
#include "match/fade_panel.h"
#include "match/game_controller.h"
#include "match/level.h"
#include "match/scene_loader.h"
#include "match/singleton.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "settings/localization.h"
#include "skills/startle_mechanic.h"

#include <functional>
#include "player/player_controller.h"
#include "player/player_score.h"
#include "support/multi_client.h"

namespace mimicry::test {
namespace {

constexpr float kDt = 1.f / 20.f;
constexpr int kCourtyard = 2;

bool Shown(const GameObject* go) { return go != nullptr && go->activeInHierarchy(); }
template <class T>
bool Shown(const T* widget) {
    return widget != nullptr && widget->gameObject().activeInHierarchy();
}

class HudMatch : public ::testing::Test {
protected:
    World& Enter(const std::string& name, int rounds = 2, bool started = true) {
        World& w = mc.AddClient(name);
        {
            World::Scope scope(w);
            MenuHost::Of(w).quit = quit;
            GameObject& keep = w.CreateObject("Singleton");
            keep.AddComponent<Singleton>();
            keep.AddComponent<SceneLoader>();
            keep.AddComponent<FadePanel>();
            w.LoadScene(kCourtyard);
        }
        // These clients stand for people: they press Start themselves.
        Hud(w)->_autoStartWithoutWindow = false;
        RoomOptions options;
        options.maxPlayers = 12;
        options.playerTtlMs = GameProperties::GAME_TTL;
        options.customRoomProperties = {{GameProperties::USE_MAP_DEFAULTS, Value(false)},
                                        {GameProperties::TIME_BEFORE_LEVEL_STARTS, Value(std::int32_t{4})},
                                        {GameProperties::TIME_BEFORE_GOAL_ACTIVATES, Value(std::int32_t{5})},
                                        {GameProperties::TIME_TO_ESCAPE, Value(std::int32_t{8})},
                                        {GameProperties::GOAL_CYCLE_TIME, Value(std::int32_t{4})},
                                        {GameProperties::GAME_ROUNDS, Value(std::int32_t(rounds))},
                                        {GameProperties::CURRENT_ROUND, Value(std::int32_t{0})},
                                        {GameProperties::GAME_STARTED, Value(started)},
                                        {GameProperties::CURRENT_MAP_INDEX, Value(std::int32_t(kCourtyard))}};
        mc.Net(w).JoinOrCreateRoom("hud", options);
        EXPECT_TRUE(mc.StepUntil([&] { return mc.Net(w).InRoom(); }, 10.0, kDt));
        return w;
    }
    static InGameUI* Hud(World& w) { return InGameUI::Find(w); }
    static Level* LevelOf(World& w) { return Level::Find(w); }
    static PlayerController* Local(World& w) {
        GameController* gc = GameController::InstanceIn(w);
        return gc != nullptr ? gc->localPlayer() : nullptr;
    }
    bool StepUntilState(World& w, GAMESTATE s, double seconds = 40.0) {
        return mc.StepUntil([&] { return LevelOf(w) && LevelOf(w)->state() == s; }, seconds, kDt);
    }

    MultiClient mc;
    std::function<void()> quit;  // what the program around the next client offers as its quit
};

TEST_F(HudMatch, FollowsTheRoundAndItsCountdowns) {
    World& a = Enter("Ann");
    World& b = Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Local(b) && Hud(a)->_player && Hud(b)->_player; }, 30.0, kDt));

    // Both wait on the customization panel, paused, until they press Start.
    InGameUI& ua = *Hud(a);
    InGameUI& ub = *Hud(b);
    EXPECT_TRUE(Shown(ua._customizationPanel));
    mc.StepFor(0.5, kDt);
    EXPECT_TRUE(Local(a)->IsPaused());
    {
        World::Scope scope(a);
        ASSERT_TRUE(UISystem::Of(a).Click("StartGameButton"));
    }
    EXPECT_TRUE(ua._clickedStart);
    EXPECT_FALSE(Shown(ua._customizationPanel));
    EXPECT_FALSE(Local(a)->IsPaused());
    EXPECT_FALSE(ub._clickedStart);

    ASSERT_TRUE(StepUntilState(a, PREGAME));
    mc.StepFor(1.5, kDt);
    EXPECT_TRUE(Shown(ua._levelStartLabel));
    EXPECT_EQ(ua._activeText, ua._levelStartCountdown);
    EXPECT_EQ(ua._roundText->text, "Round 1");
    // The countdown shows the level's timer as it is synchronised each second.
    const int left = LevelOf(a)->_timer;
    ASSERT_GT(left, 0);
    EXPECT_EQ(ua._levelStartCountdown->text, std::to_string(left));

    ASSERT_TRUE(StepUntilState(a, INGAME));
    mc.StepFor(1.5, kDt);
    EXPECT_FALSE(Shown(ua._levelStartLabel));
    EXPECT_TRUE(Shown(ua._goalOpensInLabel));
    EXPECT_EQ(ua._activeText, ua._goalActivateCountDown);
    EXPECT_EQ(ua._goalActivateCountDown->text, std::to_string(LevelOf(a)->_timer));
    EXPECT_TRUE(Shown(ua._hunterCountLabel));
    // Still on the panel: no round messages for Ben.
    EXPECT_FALSE(Shown(ub._goalOpensInLabel));
    EXPECT_FALSE(Shown(ub._huntBeginsLabel));
    EXPECT_TRUE(Shown(ub._customizationPanel));

    ASSERT_TRUE(StepUntilState(a, GOALACTIVE, 20.0));
    mc.StepFor(1.5, kDt);
    EXPECT_TRUE(Shown(ua._roundEndLabel));
    EXPECT_EQ(ua._activeText, ua._roundEndCountdown);

    // After a round that is not the last the board comes up and stays, key or no key.
    ASSERT_TRUE(StepUntilState(a, ROUNDEND, 20.0));
    mc.StepFor(0.5, kDt);
    EXPECT_FALSE(Shown(ua._inGamePanel));
    ASSERT_TRUE(mc.StepUntil([&] { return Hud(a) && Hud(a)->_forceScoreboard; }, 8.0, kDt));
    EXPECT_TRUE(Shown(Hud(a)->_scoreBoard));
    EXPECT_EQ(Hud(a)->_endRoundLabel->text, "Round 1 is over");
    Hud(a)->OnHideScoreboard();
    EXPECT_TRUE(Shown(Hud(a)->_scoreBoard));
}

TEST_F(HudMatch, MessagesTakeTheScreenOneGroupAtATime) {
    World& a = Enter("Ann");
    Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Hud(a)->_player; }, 30.0, kDt));
    InGameUI& ui = *Hud(a);
    World::Scope scope(a);
    GameObject* group[] = {ui._hunterInstructionsLabel, ui._propInstructionsLabel, ui._huntBeginsLabel};
    for (GameObject* go : group) ui.Enqueue({go});
    auto shownNow = [&] {
        std::vector<int> on;
        for (int i = 0; i < 3; ++i) {
            if (group[i]->activeSelf()) on.push_back(i);
        }
        return on;
    };
    a.Advance(0.5, kDt);
    EXPECT_EQ(shownNow(), std::vector<int>{0});
    a.Advance(4.0, kDt);
    EXPECT_EQ(shownNow(), std::vector<int>{1});
    a.Advance(4.0, kDt);
    EXPECT_EQ(shownNow(), std::vector<int>{2});
    a.Advance(4.0, kDt);
    EXPECT_TRUE(shownNow().empty());

    // Escape points: two detail lines, a third only for the never-transformed bonus.
    ui.OnLocalPlayerReachedGoal(20, {10, 2, 5, 0});
    EXPECT_EQ(ui._scoreDetailsLabel->text, "+10 for escaping\n+2 x 5 hunters");
    ui.OnLocalPlayerReachedGoal(27, {10, 2, 5, 7});
    EXPECT_EQ(ui._scoreDetailsLabel->text, "+10 for escaping\n+2 x 5 hunters\n+7 for never changing shape");
    EXPECT_EQ(ui._scoreIncrementLabel->text, "+27");
    ui.OnPropRemainAtEndRound(15, {5, 2, 5});
    EXPECT_EQ(ui._scoreDetailsLabel->text, Localization::GetLocalized("ingame.hiddenbreakdown1", 5) + "\n" +
                                               Localization::GetLocalized("ingame.escapebreakdown2", 2, 5));
    EXPECT_EQ(ui._scoreDetailsLabel->text, "+5 for staying hidden\n+2 x 5 hunters");
}

TEST_F(HudMatch, CharacterEventsDriveTeamAndCrosshair) {
    World& a = Enter("Ann");
    Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Hud(a)->_player; }, 30.0, kDt));
    InGameUI& ui = *Hud(a);
    PlayerController& me = *Local(a);
    World::Scope scope(a);
    ASSERT_TRUE(UISystem::Of(a).Click("StartGameButton"));
    GameObject* startle = ui._startleButtonDesktop;
    ASSERT_NE(startle, nullptr);

    struct TeamCase {
        std::optional<TEAM> team;
        bool propLabels;
    };
    for (const TeamCase& c : {TeamCase{GameProperties::HUNTERS, false}, TeamCase{GameProperties::PROPS, true},
                              TeamCase{std::nullopt, true}}) {
        me.OnTeamAssignment.Invoke(c.team);
        EXPECT_EQ(ui._escapeScoreLabel->gameObject().activeSelf(), c.propLabels);
        EXPECT_EQ(ui._hideScoreLabel->gameObject().activeSelf(), c.propLabels);
        EXPECT_EQ(startle->transform().Find("Text")->gameObject().activeSelf(), c.propLabels);
        EXPECT_EQ(startle->transform().Find("TextStartle")->gameObject().activeSelf(), !c.propLabels);
    }
    // The round's start brings the scoring lines back for props only.
    me._team = GameProperties::HUNTERS;
    {
        Level* level = LevelOf(a);
        const auto saved = level->_state;
        level->_state = INGAME;
        ui.OnGameStateChanged();
        EXPECT_TRUE(Shown(ui._hunterCountLabel));
        EXPECT_FALSE(ui._escapeScoreLabel->gameObject().activeSelf());
        me._team = GameProperties::PROPS;
        ui.OnGameStateChanged();
        EXPECT_TRUE(ui._escapeScoreLabel->gameObject().activeSelf());
        level->_state = saved;
    }

    struct AimCase {
        bool capturing, hit;
        float progress;
        bool empty, full, ring;
    };
    const AimCase aims[] = {
        {false, false, 0.f, true, false, false},
        {false, true, 3.f, false, true, false},
        {true, false, 0.4f, false, false, true},
        {true, true, 0.9f, false, false, true},
        {false, false, 0.f, true, false, false},
    };
    for (const AimCase& c : aims) {
        me.OnCrossairUpdate.Invoke(c.capturing, c.hit, c.progress);
        EXPECT_EQ(ui._emptyCrossair->activeSelf(), c.empty);
        EXPECT_EQ(ui._fullcrossair->activeSelf(), c.full);
        EXPECT_EQ(ui._capturingCrossair->gameObject().activeSelf(), c.ring);
        if (c.capturing) {
            EXPECT_FLOAT_EQ(ui._capturingCrossair->fillAmount, c.progress);
        }
    }
    EXPECT_EQ(ui._capturingCrossair->type, ImageType::Filled);

    // A prop held in a beam is warned with the capture's progress, and the help card makes room
    // for the warning; a hunter's own beam is not a warning.
    for (std::optional<TEAM> team : {std::optional<TEAM>(GameProperties::PROPS), std::optional<TEAM>(GameProperties::HUNTERS)}) {
        me._team = team;
        if (!Shown(ui._helperPanel)) ui.OnToggleHelperMenu();
        ASSERT_TRUE(Shown(ui._helperPanel));
        me.OnCrossairUpdate.Invoke(true, false, 0.4f);
        const bool prop = team == GameProperties::PROPS;
        EXPECT_EQ(Shown(ui._beingCapturedLabel), prop);
        EXPECT_EQ(Shown(ui._helperPanel), !prop);
        if (prop) {
            EXPECT_NE(ui._beingCapturedLabel->text.find("40"), std::string::npos) << ui._beingCapturedLabel->text;
        }
        me.OnCrossairUpdate.Invoke(false, false, 0.f);
        EXPECT_FALSE(Shown(ui._beingCapturedLabel));
    }

    // The skill cooldown refills from empty over its length.
    me.OnSkillUsed.Invoke(2.f);
    a.Advance(1.0, kDt);
    EXPECT_NEAR(ui._skillCooldownDesktop->fillAmount, 0.5f, 0.06f);
    a.Advance(1.2, kDt);
    EXPECT_FLOAT_EQ(ui._skillCooldownDesktop->fillAmount, 1.f);
}

// What a person does on the Start panel before pressing Start: keys tapped within one frame
// (pressed and released between two frames, as a quick tap at a low frame rate) and mouse
// clicks on the panel's buttons.
struct PanelStep {
    const char* key;     // a key to tap, or null
    const char* widget;  // a button to click with the mouse, or null
};
struct SoftLockCase {
    const char* name;
    std::vector<PanelStep> steps;
};

class StartAfter : public HudMatch, public ::testing::WithParamInterface<SoftLockCase> {
protected:
    // Taps a key or clicks a widget through the virtual devices, then lets the HUD react.
    void Do(World& w, const PanelStep& step) {
        {
            World::Scope scope(w);
            VirtualInput& in = VirtualInput::Of(w);
            if (step.key != nullptr) {
                in.Press(step.key);
                in.Release(step.key);
            } else {
                UISystem& ui = UISystem::Of(w);
                ui.Layout();
                GameObject* go = ui.FindWidget(step.widget);
                ASSERT_NE(go, nullptr) << step.widget;
                auto* rt = go->GetComponent<RectTransform>();
                Canvas* canvas = go->GetComponentInParent<Canvas>();
                ASSERT_TRUE(rt != nullptr && canvas != nullptr);
                in.SetPointer(rt->screenRect().center() * canvas->scaleFactor());
                in.Press("<Mouse>/leftButton");
                in.Release("<Mouse>/leftButton");
            }
        }
        mc.StepFor(0.6, kDt);
    }
};

TEST_P(StartAfter, PauseAndChatLeaveStartWorking) {
    World& a = Enter("Ann");
    Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Hud(a)->_player && Local(a)->IsInitComplete(); }, 30.0, kDt));
    mc.StepFor(0.6, kDt);
    InGameUI& ui = *Hud(a);
    ASSERT_TRUE(Shown(ui._customizationPanel));
    for (const PanelStep& step : GetParam().steps) Do(a, step);
    // Still held on the panel, with the pointer free to press Start.
    EXPECT_FALSE(ui._isPauseMenuOpen);
    EXPECT_TRUE(Local(a)->IsPaused());
    EXPECT_FALSE(Graphics::Of(a).display().cursorLocked);
    Do(a, {nullptr, "StartGameButton"});
    EXPECT_TRUE(ui._clickedStart);
    EXPECT_FALSE(Shown(ui._customizationPanel));
    EXPECT_FALSE(Local(a)->IsPaused());
}

INSTANTIATE_TEST_SUITE_P(
    Panel, StartAfter,
    ::testing::Values(SoftLockCase{"nothing", {}},
                      SoftLockCase{"escapeThenResume", {{"<Keyboard>/escape", nullptr}, {nullptr, "ResumeButton"}}},
                      SoftLockCase{"escapeTwice", {{"<Keyboard>/escape", nullptr}, {"<Keyboard>/escape", nullptr}}},
                      SoftLockCase{"keysThenChat",
                                   {{"<Keyboard>/w", nullptr}, {"<Keyboard>/space", nullptr},
                                    {"<Keyboard>/enter", nullptr}, {"<Keyboard>/enter", nullptr}}},
                      SoftLockCase{"chatThenMenu",
                                   {{"<Keyboard>/enter", nullptr}, {"<Keyboard>/escape", nullptr},
                                    {"<Keyboard>/enter", nullptr}, {nullptr, "ResumeButton"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pairs of texts and text fields the HUD shows at the same time whose boxes cross on screen, as
// "A / B".
std::vector<std::string> OverlappingTexts(World& w) {
    World::Scope scope(w);
    UISystem::Of(w).Layout();
    struct Box {
        std::string name;
        UIRect rect;
    };
    std::vector<Box> boxes;
    std::function<void(GameObject&, const std::string&)> walk = [&](GameObject& o, const std::string& path) {
        if (!o.activeSelf()) return;
        const std::string here = path.empty() ? o.name() : path + "/" + o.name();
        const Text* text = o.GetComponent<Text>();
        const RectTransform* rt = o.GetComponent<RectTransform>();
        // A label still growing in or shrinking away is on its way, not in its place.
        const bool field = o.GetComponent<InputField>() != nullptr;
        if ((field || (text != nullptr && !text->text.empty())) && rt != nullptr && rt->drawScale() > 0.9f) {
            boxes.push_back({here, rt->screenRect()});
        }
        for (Transform* child : o.transform().children()) walk(child->gameObject(), here);
    };
    if (InGameUI* hud = InGameUI::Find(w)) walk(hud->gameObject(), "");
    std::vector<std::string> out;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const UIRect& a = boxes[i].rect;
            const UIRect& b = boxes[j].rect;
            const float dx = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
            const float dy = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
            if (dx > 1.f && dy > 1.f) out.push_back(boxes[i].name + " / " + boxes[j].name);
        }
    }
    return out;
}

// How far up from the screen's bottom (canvas units) the HUD's bottom row of buttons, meters
// and their captions reaches, as laid out now.
float BottomRowReach(World& w) {
    World::Scope scope(w);
    UISystem::Of(w).Layout();
    InGameUI* hud = InGameUI::Find(w);
    Canvas* canvas = hud != nullptr ? hud->gameObject().GetComponentInParent<Canvas>() : nullptr;
    if (canvas == nullptr || hud->_inGamePanel == nullptr) return 0.f;
    const float height = canvas->canvasSize().y;
    float top = height;
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        if (!o.activeSelf()) return;
        if (const RectTransform* rt = o.GetComponent<RectTransform>(); rt != nullptr && &o != hud->_inGamePanel) {
            const UIRect& r = rt->rect();
            // A widget of the bottom row, not a layer that covers the screen.
            if (r.max.y > 0.75f * height && r.size().y < 0.4f * height) top = std::min(top, r.min.y);
        }
        for (Transform* child : o.transform().children()) walk(child->gameObject());
    };
    walk(*hud->_inGamePanel);
    return height - top;
}

// Before the sides are chosen the team card has no line to show: no empty plate stays in the
// corner, and it comes back with its lines.
TEST_F(HudMatch, TheTeamCardShowsOnlyWithALineOnIt) {
    World& a = Enter("Ann", 1, false);
    auto check = [&](const char* when) {
        World::Scope scope(a);
        InGameUI* hud = Hud(a);
        if (hud == nullptr || hud->_hunterCountLabel == nullptr) {
            ADD_FAILURE() << "no HUD " << when;
            return false;
        }
        const GameObject& card = hud->_hunterCountLabel->gameObject().transform().parent()->gameObject();
        const bool lines = Shown(hud->_hunterCountLabel) || Shown(hud->_escapeScoreLabel) || Shown(hud->_hideScoreLabel);
        EXPECT_EQ(card.activeSelf(), lines) << when;
        return lines;
    };
    ASSERT_TRUE(StepUntilState(a, WAITINGFORPLAYERS));
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Hud(a)->_player && Shown(Hud(a)->_customizationPanel); }, 30.0, kDt));
    mc.StepFor(1.0, kDt);
    check("waiting for players");
    {
        // A player who is ready at once waits for the others without the card.
        World::Scope scope(a);
        ASSERT_TRUE(UISystem::Of(a).Click("StartGameButton"));
    }
    mc.StepFor(1.0, kDt);
    check("waiting for players, ready");
    World& b = Enter("Ben", 1, false);
    ASSERT_TRUE(StepUntilState(a, STARTING));
    mc.StepFor(2.0, kDt);
    check("starting");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(b) && Hud(b)->_player && Shown(Hud(b)->_customizationPanel); }, 30.0, kDt));
    {
        World::Scope scope(b);
        UISystem::Of(b).Click("StartGameButton");
    }
    ASSERT_TRUE(StepUntilState(a, INGAME));
    mc.StepFor(2.0, kDt);
    EXPECT_TRUE(check("in the round")) << "the round shows the hunters' count";
}

// A short game of two rounds, looked at in each state of the first, at the podium and at the
// game's end: no two texts of the HUD sit on top of each other, and the aim and the exit marker
// are gone once a round is over.
TEST_F(HudMatch, NoTwoTextsOverlapInAnyStateOfTheRound) {
    World& a = Enter("Ann");
    World& b = Enter("Ben");
    auto start = [&] {
        ASSERT_TRUE(mc.StepUntil([&] {
            return Local(a) && Local(b) && Hud(a)->_player && Hud(b)->_player && Shown(Hud(a)->_customizationPanel) &&
                   Shown(Hud(b)->_customizationPanel);
        }, 30.0, kDt));
        mc.StepFor(0.5, kDt);
        for (World* w : {&a, &b}) {
            World::Scope scope(*w);
            ASSERT_TRUE(UISystem::Of(*w).Click("StartGameButton"));
        }
    };
    start();
    EXPECT_TRUE(Shown(Hud(a)->_helperPanel));  // the first round explains the game
    EXPECT_EQ(OverlappingTexts(a), std::vector<std::string>{});
    for (GAMESTATE state : {PREGAME, INGAME, GOALACTIVE, ROUNDEND}) {
        ASSERT_TRUE(StepUntilState(a, state)) << GameStateName(int(state));
        mc.StepFor(2.5, kDt);  // the state's labels have eased in
        EXPECT_EQ(OverlappingTexts(a), std::vector<std::string>{}) << GameStateName(int(state));
        EXPECT_EQ(OverlappingTexts(b), std::vector<std::string>{}) << GameStateName(int(state));
        if (state == GOALACTIVE) {
            // The exit marker keeps above the band its overlay holds free: the whole bottom row of
            // either side's HUD lies inside it.
            for (World* w : {&a, &b}) {
                World::Scope scope(*w);
                const GoalOverlay* overlay = w->FindObjectOfType<GoalOverlay>();
                ASSERT_NE(overlay, nullptr);
                EXPECT_GE(overlay->_bottomBand, BottomRowReach(*w)) << w->name();
            }
        }
    }
    EXPECT_FALSE(Shown(Hud(a)->_emptyCrossair) || Shown(Hud(a)->_fullcrossair));
    // The round's end title over the board that comes up after it.
    ASSERT_TRUE(mc.StepUntil([&] { return Hud(a) && Hud(a)->_forceScoreboard; }, 10.0, kDt));
    mc.StepFor(0.5, kDt);
    EXPECT_TRUE(Shown(Hud(a)->_endRoundLabel));
    EXPECT_TRUE(Shown(Hud(a)->_scoreBoard));
    EXPECT_EQ(OverlappingTexts(a), std::vector<std::string>{}) << "round over";

    // The second and last round, then the podium.
    ASSERT_TRUE(mc.StepUntil([&] { return LevelOf(a) && LevelOf(a)->_round == 1; }, 30.0, kDt));
    ASSERT_TRUE(StepUntilState(a, GAMEEND, 60.0));
    ASSERT_TRUE(mc.StepUntil([&] { return Hud(a) && Shown(Hud(a)->_podiumUI); }, 60.0, kDt));
    mc.StepFor(1.5, kDt);
    EXPECT_EQ(OverlappingTexts(a), std::vector<std::string>{}) << "podium";
    EXPECT_FALSE(Shown(Hud(a)->_emptyCrossair) || Shown(Hud(a)->_fullcrossair));
    // The rewards say what they count: the number goes beside its caption, not over it.
    const Text* xp = Hud(a)->_levelWidget->transform().Find("Caption")->gameObject().GetComponent<Text>();
    EXPECT_EQ(xp->text.find_first_of("0123456789"), std::string::npos) << xp->text;
    ASSERT_TRUE(mc.StepUntil([&] { return Hud(a) && Shown(Hud(a)->_endGamePanel); }, 60.0, kDt));
    mc.StepFor(1.5, kDt);
    EXPECT_EQ(OverlappingTexts(a), std::vector<std::string>{}) << "game over";
}

// The prop's score lines promise what the game then gives: the round's end pays a prop still
// hidden the number its "stay hidden" line showed.
TEST_F(HudMatch, TheStayHiddenLineShowsWhatTheRoundsEndPays) {
    World& a = Enter("Ann");
    World& b = Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Local(b) && Hud(a)->_player && Hud(b)->_player; }, 30.0, kDt));
    mc.StepFor(0.5, kDt);
    for (World* w : {&a, &b}) {
        World::Scope scope(*w);
        ASSERT_TRUE(UISystem::Of(*w).Click("StartGameButton"));
    }
    ASSERT_TRUE(StepUntilState(a, INGAME));
    mc.StepFor(1.0, kDt);
    World& prop = Local(a)->_team == GameProperties::PROPS ? a : b;
    ASSERT_EQ(Local(prop)->_team, GameProperties::PROPS);
    const std::string line = Hud(prop)->_hideScoreLabel->text;
    ASSERT_TRUE(Shown(Hud(prop)->_hideScoreLabel));
    int paid = -1;
    Local(prop)->score().OnPropRemainAtEndRound.Subscribe([&](int score, std::vector<int>) { paid = score; });
    ASSERT_TRUE(StepUntilState(a, ROUNDEND));
    mc.StepFor(0.5, kDt);
    ASSERT_GT(paid, 0);
    std::string digits;
    for (char c : line) {
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    }
    EXPECT_EQ(digits, std::to_string(paid)) << line;
}

// The score board and the chat share the screen where it is wide enough; on a narrower one the
// board takes the chat's corner while it is up, and the chat comes back with it gone.
TEST_F(HudMatch, TheChatStepsAsideForTheBoardOnlyWhereTheyWouldCross) {
    World& a = Enter("Ann");
    Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Hud(a)->_player; }, 30.0, kDt));
    InGameUI& ui = *Hud(a);
    World::Scope scope(a);
    ASSERT_TRUE(UISystem::Of(a).Click("StartGameButton"));
    struct Screen {
        int width, height;
        bool chatStays;
    };
    for (const Screen& screen : {Screen{1280, 720, true}, Screen{1920, 1200, false}, Screen{1024, 768, false}}) {
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        Graphics::Of(a).display().width = screen.width;
        Graphics::Of(a).display().height = screen.height;
        ASSERT_TRUE(Shown(ui._chatPanel));
        ui.OnShowScoreboard();
        EXPECT_TRUE(Shown(ui._scoreBoard));
        EXPECT_EQ(Shown(ui._chatPanel), screen.chatStays);
        if (screen.chatStays) {
            EXPECT_EQ(OverlappingTexts(a), std::vector<std::string>{});
        }
        ui.OnHideScoreboard();
        EXPECT_TRUE(Shown(ui._chatPanel));
    }
}

// A full room's twelve rows, with long names and three-digit scores, fit the board between its
// title and its legend, and the board ends above the buttons at the bottom of the screen.
TEST_F(HudMatch, AFullRoomFitsTheBoard) {
    World& a = Enter("Ann");
    Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Hud(a)->_player; }, 30.0, kDt));
    InGameUI& ui = *Hud(a);
    World::Scope scope(a);
    ASSERT_TRUE(UISystem::Of(a).Click("StartGameButton"));
    Local(a)->OnTeamAssignment.Invoke(GameProperties::PROPS);  // the prop's buttons are the widest row
    ui.OnShowScoreboard();
    ScorePanel* panel = ui._scoreBoard->GetComponent<ScorePanel>();
    ASSERT_NE(panel, nullptr);
    ScoreTable table;
    for (int i = 0; i < ScorePanel::kRows; ++i) {
        NetPlayer player;
        player.actorNumber = 100 + i;
        player.nickName = "Player with a long name " + std::to_string(i);
        table.Set(player, 100 + 7 * i);
    }
    panel->OnScoreUpdate(table);
    UISystem::Of(a).Layout();
    const UIRect board = ui._scoreBoard->GetComponent<RectTransform>()->screenRect();
    const UIRect legend = ui._scoreBoard->transform().Find("Legend")->gameObject().GetComponent<RectTransform>()->screenRect();
    int rows = 0;
    for (ScorePanelEntry* row : panel->_scoreItems) {
        if (!row->gameObject().activeSelf()) continue;
        ++rows;
        const UIRect r = row->GetComponent<RectTransform>()->screenRect();
        EXPECT_GE(r.min.y, board.min.y);
        EXPECT_LE(r.max.y, legend.min.y) << row->_playerName->text;
    }
    EXPECT_EQ(rows, ScorePanel::kRows);
    EXPECT_EQ(OverlappingTexts(a), std::vector<std::string>{});
}

// A click where Start lies behind the open pause menu does not reach it (the menu's own
// buttons may take it): the character stays held on the panel.
TEST_F(StartAfter, AClickOnStartBehindThePauseMenuDoesNotStart) {
    World& a = Enter("Ann");
    Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Hud(a)->_player && Local(a)->IsInitComplete(); }, 30.0, kDt));
    mc.StepFor(0.6, kDt);
    InGameUI& ui = *Hud(a);
    ASSERT_TRUE(Shown(ui._customizationPanel));
    Do(a, {"<Keyboard>/escape", nullptr});
    ASSERT_TRUE(ui._isPauseMenuOpen);
    Do(a, {nullptr, "StartGameButton"});
    EXPECT_FALSE(ui._clickedStart);
    EXPECT_TRUE(Shown(ui._customizationPanel));
    EXPECT_TRUE(Local(a)->IsPaused());
}

// The pause menu's quit leaves the room as the leave button does and ends the program; where the
// program offers no quit, the button is gone and the card closes up under the leave button.
TEST_F(StartAfter, PauseMenuQuitLeavesTheRoomAndEndsTheProgram) {
    int quits = 0;
    quit = [&] { ++quits; };
    World& a = Enter("Ann");
    quit = nullptr;
    World& b = Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Local(b) && Hud(a)->_player && Hud(b)->_player; }, 30.0, kDt));
    mc.StepFor(0.6, kDt);
    // The card's margin under its last button.
    auto margin = [&](World& w) {
        World::Scope scope(w);
        UISystem::Of(w).Layout();
        Transform* card = Hud(w)->_pauseMenu->transform().Find("Card");
        Transform* last = nullptr;
        for (Transform* child : card->children()) {
            if (child->gameObject().activeSelf() && child->gameObject().GetComponent<Button>() != nullptr) last = child;
        }
        EXPECT_NE(last, nullptr);
        if (last == nullptr) return std::pair<std::string, float>{"", 0.f};
        return std::pair{last->gameObject().name(), card->gameObject().GetComponent<RectTransform>()->screenRect().max.y -
                                                        last->gameObject().GetComponent<RectTransform>()->screenRect().max.y};
    };
    for (World* w : {&a, &b}) {
        Do(*w, {"<Keyboard>/escape", nullptr});
        ASSERT_TRUE(Hud(*w)->_isPauseMenuOpen);
    }
    const auto [lastWithQuit, marginWithQuit] = margin(a);
    const auto [lastWithout, marginWithout] = margin(b);
    EXPECT_EQ(lastWithQuit, "QuitButton");
    EXPECT_EQ(lastWithout, "LeaveButton");
    EXPECT_NEAR(marginWithout, marginWithQuit, 1.f);

    Do(a, {nullptr, "QuitButton"});
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(mc.StepUntil([&] { return !mc.Net(a).InRoom() && mc.Net(b).PlayerList().size() == 1; }, 10.0, kDt));
}

std::vector<std::string> ChatLines(World& w) {
    std::vector<std::string> lines;
    auto* chat = w.FindObjectOfType<ChatPanel>();
    if (chat == nullptr || chat->_scrollListContent == nullptr) return lines;
    for (Transform* line : chat->_scrollListContent->transform().children()) {
        if (line->gameObject().destroyed()) continue;
        if (auto* text = line->gameObject().GetComponentInChildren<Text>(true)) lines.push_back(text->text);
    }
    return lines;
}

TEST_F(HudMatch, ChatReachesEveryoneUnderTheSendersOwnName) {
    World& a = Enter("Ann");
    World& b = Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Local(b); }, 30.0, kDt));
    ChatPanel* chat = a.FindObjectOfType<ChatPanel>();
    ASSERT_NE(chat, nullptr);
    {
        World::Scope scope(a);
        Local(a)->OnPlayerChat();  // the chat key opens the field
        EXPECT_TRUE(chat->_chatInput->interactable);
        chat->_chatInput->SetText("hello there");
        Local(a)->OnPlayerChat();  // and closing it sends
        EXPECT_EQ(chat->_chatInput->text(), "");
        // An empty field closes without sending.
        Local(a)->OnPlayerChat();
        Local(a)->OnPlayerChat();
        // A call that names someone else still shows who sent it.
        chat->GetComponent<NetworkView>()->RPC("RPCDoSendChat", std::string("x"), std::string("Ben"),
                                               std::string("it was me"));
    }
    ASSERT_TRUE(mc.StepUntil([&] { return ChatLines(b).size() >= 2; }, 5.0, kDt));
    mc.StepFor(0.5, kDt);
    const std::vector<std::string> want = {"Ann: hello there", "Ann: it was me"};
    EXPECT_EQ(ChatLines(b), want);
    EXPECT_EQ(ChatLines(a), want);
    // Lines go after three minutes.
    mc.StepFor(ChatPanel::kLineLifetime + 1.0, 0.25f);
    EXPECT_TRUE(ChatLines(b).empty());
}

// The HUD's key hints name the keys bound now: a rebinding in the settings shows on the buttons
// at the next frame, in the player's language; the skill key follows its action too.
TEST_F(HudMatch, KeyHintsFollowARebindingAndTheLanguage) {
    World& a = Enter("Ann");
    Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Hud(a)->_player; }, 30.0, kDt));
    InGameUI& ui = *Hud(a);
    {
        World::Scope scope(a);
        ASSERT_TRUE(UISystem::Of(a).Click("StartGameButton"));
        Local(a)->OnTeamAssignment.Invoke(GameProperties::PROPS);  // the copy button is a prop's
    }
    mc.StepFor(0.2, kDt);
    GameObject* panel = ui._inGamePanel;
    ASSERT_NE(panel, nullptr);
    auto text = [&](const char* path) {
        Transform* t = panel->transform().Find(path);
        const Text* label = t != nullptr ? t->gameObject().GetComponent<Text>() : nullptr;
        return label != nullptr ? label->text : std::string("<missing ") + path + ">";
    };
    EXPECT_EQ(text("CopyButton/Key"), "C  Copies");
    EXPECT_EQ(text("StartleButtonDesktop/Text"), "R  Go limp");
    EXPECT_EQ(text("SkillDesktop/Key"), "Shift");
    {
        World::Scope scope(a);
        InputActionAsset* asset = InputSystem::Of(a).Asset("input/Tarvik");
        ASSERT_NE(asset, nullptr);
        ASSERT_TRUE(asset->FindAction("Player/Copy")->ApplyBindingOverride(0, "<Keyboard>/j"));
        ASSERT_TRUE(asset->FindAction("Player/UseSkill")->ApplyBindingOverride(0, "<Keyboard>/space"));
    }
    mc.StepFor(0.2, kDt);
    EXPECT_EQ(text("CopyButton/Key"), "J  Copies");
    EXPECT_EQ(text("SkillDesktop/Key"), "Space");
    {
        World::Scope scope(a);
        Localization::Of(a).LoadLocalization("de");
    }
    mc.StepFor(0.2, kDt);
    EXPECT_EQ(text("CopyButton/Key"), "J  Kopien");
    EXPECT_EQ(text("StartleButtonDesktop/Text"), "R  Erschlaffen");
    EXPECT_EQ(text("SkillDesktop/Key"), Localization::Of(a).Get("keys.space"));
}

// The help card lists the keys the player has bound, not the ones the game came with: a
// rebinding shows on the open card at the next frame, and so does a change of language.
TEST_F(HudMatch, TheHelpCardListsTheKeysBoundNow) {
    World& a = Enter("Ann");
    Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Hud(a)->_player; }, 30.0, kDt));
    InGameUI& ui = *Hud(a);
    {
        World::Scope scope(a);
        if (!Shown(ui._helperPanel)) ui.OnToggleHelperMenu();
    }
    mc.StepFor(0.2, kDt);
    ASSERT_TRUE(Shown(ui._helperPanel));
    auto text = [&](const char* child) {
        Transform* t = ui._helperPanel->transform().Find(child);
        const Text* label = t != nullptr ? t->gameObject().GetComponent<Text>() : nullptr;
        return label != nullptr ? label->text : std::string("<missing ") + child + ">";
    };
    struct Place {
        const char* shown;  // a key and what it does, as the card lists it
        bool before, after;
    };
    const Place places[] = {
        {"W A S D   move", true, false},     {"W A S D", true, false},          {"I J K L   move", false, true},
        {"Space   jump", true, false},       {"G   jump", false, true},         {"C   copy", true, true},
        {"copy     R   go limp / startle", true, false}, {"copy     T / R   go limp / startle", false, true},
        {"Escape   menu", true, true},       {"{", false, false},
    };
    const auto check = [&](bool after) {
        const std::string controls = text("Controls");
        for (const Place& p : places) {
            EXPECT_EQ(controls.find(p.shown) != std::string::npos, after ? p.after : p.before)
                << p.shown << (after ? " after" : " before") << " the rebinding in:\n" << controls;
        }
    };
    check(false);
    EXPECT_EQ(text("Close"), "F1 shows or hides this help");
    {
        World::Scope scope(a);
        InputActionAsset* asset = InputSystem::Of(a).Asset("input/Tarvik");
        ASSERT_NE(asset, nullptr);
        const std::pair<const char*, const char*> rebound[] = {
            {"Player/MoveUp", "<Keyboard>/i"},  {"Player/MoveLeft", "<Keyboard>/j"},
            {"Player/MoveDown", "<Keyboard>/k"}, {"Player/MoveRight", "<Keyboard>/l"},
            {"Player/Jump", "<Keyboard>/g"},     {"Player/Hide", "<Keyboard>/t"},
            {"Player/ToggleHelper", "<Keyboard>/f2"},
        };
        for (const auto& [action, key] : rebound) {
            EXPECT_TRUE(asset->FindAction(action)->ApplyBindingOverride(0, key)) << action;
        }
    }
    mc.StepFor(0.2, kDt);
    check(true);
    EXPECT_EQ(text("Close"), "F2 shows or hides this help");
    {
        World::Scope scope(a);
        Localization::Of(a).LoadLocalization("de");
    }
    mc.StepFor(0.2, kDt);
    const std::string controls = text("Controls");
    EXPECT_NE(controls.find("G   springen"), std::string::npos) << controls;
    EXPECT_NE(controls.find("T / R   erschlaffen"), std::string::npos) << controls;
    EXPECT_EQ(text("Close"), "F2 zeigt oder verbirgt diese Hilfe");
}

TEST_F(HudMatch, TheTeamCardSpeaksThePlayersLanguageWheneverItShows) {
    World& a = Enter("Ann");
    Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Hud(a)->_player; }, 30.0, kDt));
    {
        World::Scope scope(a);
        Localization::Of(a).LoadLocalization("de");
        ASSERT_TRUE(UISystem::Of(a).Click("StartGameButton"));
    }
    // From the first frame it shows (the countdown before the hunt) to the hunt itself, never the
    // layout's English.
    int shownFrames = 0;
    mc.StepUntil(
        [&] {
            const Text* label = Hud(a)->_hunterCountLabel;
            if (Shown(label)) {
                ++shownFrames;
                EXPECT_EQ(label->text.rfind("Jäger: ", 0), 0u) << label->text;
            }
            return LevelOf(a) && LevelOf(a)->state() == INGAME && shownFrames > 10;
        },
        40.0, kDt);
    EXPECT_GT(shownFrames, 10);
}

TEST_F(HudMatch, CopyCounterShowsForPropsOnly) {
    World& a = Enter("Ann");
    Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) != nullptr; }, 30.0, kDt));
    auto* copies = a.FindObjectOfType<CopiesLeft>(true);
    ASSERT_NE(copies, nullptr);
    World::Scope scope(a);
    Local(a)->OnTeamAssignment.Invoke(GameProperties::PROPS);
    EXPECT_TRUE(copies->_copiesLeftButton->activeSelf());
    Local(a)->OnCopied.Invoke(1);
    EXPECT_EQ(copies->_copiesLeftText->text, "1");
    Local(a)->OnTeamAssignment.Invoke(GameProperties::HUNTERS);
    EXPECT_FALSE(copies->_copiesLeftButton->activeSelf());
}

TEST_F(HudMatch, TheMetersTakeTheLocalPlayersSide) {
    World& a = Enter("Ann");
    World& b = Enter("Ben");
    ASSERT_TRUE(mc.StepUntil([&] { return Local(a) && Local(b) && Local(a)->_team && Local(b)->_team; }, 30.0, kDt));
    mc.StepFor(0.5, kDt);
    for (World* w : {&a, &b}) {
        auto* stamina = w->FindObjectOfType<StaminaSlider>(true);
        auto* proximity = w->FindObjectOfType<ProximitySlider>(true);
        ASSERT_NE(stamina, nullptr);
        ASSERT_NE(proximity, nullptr);
        EXPECT_EQ(Local(*w)->_staminaPlayer.get(), stamina) << "the controller reads the stamina from it";
        const bool prop = Local(*w)->_team == GameProperties::PROPS;
        EXPECT_EQ(stamina->_propMeter->activeSelf(), prop) << w->name();
        EXPECT_EQ(stamina->_hunterMeter->activeSelf(), !prop) << w->name();
        // This room has no proximity meter.
        EXPECT_FALSE(proximity->_slider->gameObject().activeSelf()) << w->name();
    }
}

}  // namespace
}  // namespace mimicry::test
