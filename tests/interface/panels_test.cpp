// The display's panels on their own: score rows, corner announcements, panel transitions, and
// the localized texts they show.
#include <gtest/gtest.h>

#include "interface/button_on_click.h"
#include "interface/corner_status_panel.h"
#include "interface/goal_overlay.h"
#include "interface/scale_tween.h"
#include "interface/score_panel.h"
#include "interface/ui_transition.h"
#include "match/game_controller.h"
#include "match/game_properties.h"
#include "engine/multiplayer/net_multiplayer.h"
#include "platform/ui.h"
#include "settings/localization.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// Drives single interface parts in one bare World, without a match: a test adds a component to a
// panel under a canvas, calls it, advances time and reads back texts, active flags, scales or
// alpha. Time moves only through RunFrame and Advance, at 60 frames a second, so animations are
// checked at chosen moments before, during and after their run. The easing curves and the goal
// marker's placement are plain functions and are tested with tables of inputs and results, without
// the fixture.
constexpr float kDt = 1.f / 60.f;

// The members are built in the order they are declared and torn down in reverse: the world comes
// first because the others need it, and the scope is open before the canvas is made. The
// constructor body runs after all of them.
class Panels : public ::testing::Test {
protected:
    Panels() {
        canvas.AddComponent<Canvas>();
        canvas.AddComponent<RectTransform>().Fill();
    }
    // The RectTransform is added here, so tests add only the component they are about.
    GameObject& Panel(const std::string& name) {
        GameObject& o = world.CreateObject(name, &canvas.transform());
        o.AddComponent<RectTransform>();
        return o;
    }
    World world;
    test::LogCapture log{&world};
    World::Scope scope{world};
    GameObject& canvas = world.CreateObject("Canvas");
};

struct Row {
    std::string position, name, score;
    bool hunter, prop, last;
};

// Walks the panel's rows, not the wanted ones: rows past the end of the list must be hidden, and
// an empty list means no row shows. The list must not be longer than the panel, as the surplus
// would not be looked at.
void ExpectRows(const ScorePanel& panel, const std::vector<Row>& want) {
    for (std::size_t i = 0; i < panel._scoreItems.size(); ++i) {
        const ScorePanelEntry& row = *panel._scoreItems[i];
        if (i >= want.size()) {
            EXPECT_FALSE(row.gameObject().activeSelf()) << "row " << i;
            continue;
        }
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_TRUE(row.gameObject().activeSelf());
        EXPECT_EQ(row._position->text, want[i].position);
        EXPECT_EQ(row._playerName->text, want[i].name);
        EXPECT_EQ(row._score->text, want[i].score);
        EXPECT_EQ(row._hunterIcon->activeSelf(), want[i].hunter);
        EXPECT_EQ(row._propIcon->activeSelf(), want[i].prop);
        EXPECT_EQ(row._lastIcon->activeSelf(), want[i].last);
    }
}

// Actor numbers run from 1 in list order, so the first name listed is actor 1. The hunter test
// relies on that to match its local player.
ScoreTable Table(const std::vector<std::pair<std::string, int>>& scores) {
    ScoreTable t;
    int actor = 0;
    for (const auto& [name, score] : scores) {
        NetPlayer p;
        p.actorNumber = ++actor;
        p.nickName = name;
        t.Set(p, score);
    }
    return t;
}

// Rows are filled walking the table by ascending score, a stable walk, from the bottom row up:
// of two equal scores the one listed later in the table ranks higher.
TEST_F(Panels, ScoreRowsRankByScoreAndTiesRankInReverseTableOrder) {
    GameObject& board = Panel("ScoreBoard");
    auto& panel = board.AddComponent<ScorePanel>();
    // The rows are there as soon as the component is added, with no frame run in between.
    ASSERT_EQ(panel._scoreItems.size(), 12u);

    // Ascending and stable this is A 5, C 5, B 12. Filled from the bottom, A lands on row 3, C on
    // row 2 and B on row 1.
    panel.OnScoreUpdate(Table({{"A", 5}, {"B", 12}, {"C", 5}}));
    ExpectRows(panel, {{"1- ", "B", "12", false, true, false},
                       {"2- ", "C", "5", false, true, false},
                       {"3- ", "A", "5", false, false, true}});

    panel.OnScoreUpdate(Table({{"Dee", 0}, {"Eve", 30}, {"Fay", 7}, {"Gus", 7}}));
    ExpectRows(panel, {{"1- ", "Eve", "30", false, true, false},
                       {"2- ", "Gus", "7", false, true, false},
                       {"3- ", "Fay", "7", false, true, false},
                       {"4- ", "Dee", "0", false, false, true}});

    // The four rows of the previous table must be cleared, not just left alone.
    panel.OnScoreUpdate(Table({}));
    ExpectRows(panel, {});
}

TEST_F(Panels, HuntersShowTheHunterIconAndTheLastIconIsOnlyAPropsOwn) {
    net::NetMultiplayer::Install(world);
    Multiplayer& mp = Multiplayer::Of(world);
    mp.SetNickName("Hal");
    // Offline mode comes before joining, so the room needs no server. The frames after the join
    // and after setting the team let each take effect before it is relied on.
    mp.SetOfflineMode(true);
    mp.JoinRandomRoom();
    world.RunFrame(kDt);
    mp.SetLocalPlayerProperties({{GameProperties::PLAYER_TEAM, Value(std::int32_t{GameProperties::HUNTERS})}});
    world.RunFrame(kDt);
    // The score table below gives Hal number 1; were the numbers different, his row would not find
    // his team.
    ASSERT_EQ(mp.localPlayer()->actorNumber, 1);
    GameObject& board = Panel("ScoreBoard");
    auto& panel = board.AddComponent<ScorePanel>();

    // Hal (actor 1) hunts; the others are not in the room and count as props.
    panel.OnScoreUpdate(Table({{"Hal", 0}, {"Ann", 3}, {"Bob", 8}}));
    // Hal is at the bottom but hunts, so he gets no last icon, and it does not move up to Ann
    // either.
    ExpectRows(panel, {{"1- ", "Bob", "8", false, true, false},
                       {"2- ", "Ann", "3", false, true, false},
                       {"3- ", "Hal", "0", true, false, false}});
    panel.OnScoreUpdate(Table({{"Hal", 9}, {"Ann", 3}, {"Bob", 8}}));
    // With a prop at the bottom the icon is back.
    ExpectRows(panel, {{"1- ", "Hal", "9", true, false, false},
                       {"2- ", "Bob", "8", false, true, false},
                       {"3- ", "Ann", "3", false, false, true}});
}

TEST_F(Panels, CaptureAnnouncementAppearsThenFadesAndGoes) {
    GameObject& corner = Panel("Corner");
    corner.AddComponent<VerticalLayoutGroup>();
    auto& panel = corner.AddComponent<CornerStatusPanel>();

    CornerStatusPanelEntry* captured = panel.AddCapturedEntry("Hugo", "Penny");
    ASSERT_NE(captured, nullptr);
    EXPECT_TRUE(captured->gameObject().activeInHierarchy());
    EXPECT_EQ(captured->_subjectText->text, "Hugo");
    EXPECT_EQ(captured->_objectText->text, "Penny");
    EXPECT_TRUE(captured->_capturedImage->gameObject().activeSelf());
    EXPECT_FALSE(captured->_escapedText->gameObject().activeSelf());

    world.Advance(1.0, kDt);
    CornerStatusPanelEntry* escaped = panel.AddEscapedEntry("Penny");
    ASSERT_NE(escaped, nullptr);
    EXPECT_TRUE(escaped->_escapedText->gameObject().activeSelf());
    EXPECT_FALSE(escaped->_capturedImage->gameObject().activeSelf());
    EXPECT_FALSE(escaped->_objectText->gameObject().activeSelf());
    // The ids are kept because the entries are destroyed further down; after that the pointers
    // must not be used, while an id can still be asked about.
    const ObjectId first = captured->gameObject().id();
    const ObjectId second = escaped->gameObject().id();
    EXPECT_EQ(corner.transform().childCount(), 2u);

    // Near the end of its three seconds the first entry fades; then it is gone, the second stays.
    world.Advance(1.8, kDt);
    const auto* group = world.FindObject(first)->GetComponent<CanvasGroup>();
    ASSERT_NE(group, nullptr);
    // The first entry is now 2.8 s old: partly faded, but not yet gone.
    EXPECT_GT(group->alpha, 0.f);
    EXPECT_LT(group->alpha, 0.7f);
    world.Advance(0.3, kDt);
    // At 3.1 s the first is past its three seconds; the second, added 1 s later, is at 2.1 s and
    // stays until the next advance.
    EXPECT_FALSE(world.Alive(first));
    EXPECT_TRUE(world.Alive(second));
    world.Advance(1.0, kDt);
    EXPECT_FALSE(world.Alive(second));

    // A hidden panel drops its announcements.
    corner.SetActive(false);
    // Null is a normal answer here, so a caller has to check before using the entry.
    EXPECT_EQ(panel.AddCapturedEntry("Hugo", "Paul"), nullptr);
}

TEST_F(Panels, TransitionGrowsInOnceAndAlwaysEndsHidden) {
    GameObject& menu = Panel("Menu");
    // A scale other than 1 shows that the transition returns to the object's own scale instead of
    // a fixed one.
    menu.transform().SetLocalScale(glm::vec3(2.f));
    auto& transition = menu.AddComponent<UITransition>();
    world.RunFrame(kDt);  // first frame: it grows in from nothing
    EXPECT_LT(menu.transform().localScale().x, 1.f);
    world.Advance(0.4, kDt);
    EXPECT_FLOAT_EQ(menu.transform().localScale().x, 2.f);

    transition.TransitionOut();
    // Stops in the middle of the exit, so that the call to come in really overlaps it.
    world.Advance(0.2, kDt);
    transition.TransitionIn();  // whatever starts meanwhile, the exit still switches it off
    EXPECT_TRUE(menu.activeSelf());
    world.Advance(0.2, kDt);
    // 0.4 s after the exit began. The entry started in between neither cancelled it nor left the
    // menu on.
    EXPECT_FALSE(menu.activeSelf());

    // The static form takes the object, and also switches on one that is inactive. The scale it
    // grows to is still 2, although the exit had shrunk it.
    UITransition::TransitionIn(menu);
    EXPECT_TRUE(menu.activeSelf());
    world.Advance(0.1, kDt);
    const float growing = menu.transform().localScale().x;
    EXPECT_GT(growing, 0.f);
    world.Advance(0.3, kDt);
    EXPECT_FLOAT_EQ(menu.transform().localScale().x, 2.f);
}

TEST(Ease, EveryCurveStartsAtZeroEndsAtOneAndTheBackCurvesOvershoot) {
    for (Ease e : {Ease::Linear, Ease::OutBack, Ease::InBack, Ease::OutBounce, Ease::InBounce}) {
        EXPECT_FLOAT_EQ(Evaluate(e, 0.f), 0.f) << int(e);
        EXPECT_NEAR(Evaluate(e, 1.f), 1.f, 1e-6f) << int(e);
        // An input of 2 stands for a frame that oversteps the end; without the clamp the scale
        // would run past its target.
        EXPECT_NEAR(Evaluate(e, 2.f), 1.f, 1e-6f) << int(e) << ": past the end stays at the end";
    }
    // The back curves leave the range from 0 to 1 on purpose: one passes the target before
    // settling, the other first pulls back below the start. The bounce curve must not go above 1.
    EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), 1.f);
    EXPECT_LT(Evaluate(Ease::InBack, 0.3f), 0.f);
    EXPECT_LE(Evaluate(Ease::OutBounce, 0.5f), 1.f);
}

TEST_F(Panels, AScaleTweenEndsExactlyOnItsTargetAndANewOneReplacesIt) {
    GameObject& o = Panel("Popup");
    ScaleTween& tween = ScaleTween::On(o);
    EXPECT_EQ(&ScaleTween::On(o), &tween);  // one tween per object
    tween.Play(glm::vec3(0), glm::vec3(1), 0.35f, Ease::OutBack);
    // Checked without running a frame: Play itself puts the object on the starting scale, so the
    // old scale is never drawn first.
    EXPECT_EQ(o.transform().localScale(), glm::vec3(0));
    world.Advance(0.2, kDt);
    // 0.2 s of 0.35 s have passed.
    EXPECT_TRUE(tween.playing());
    // Replaced half way: the new one starts from its own beginning and the old one is gone.
    tween.Play(glm::vec3(1), glm::vec3(0), 0.35f, Ease::InBack);
    EXPECT_EQ(o.transform().localScale(), glm::vec3(1));
    world.Advance(0.5, kDt);
    EXPECT_FALSE(tween.playing());
    // Compared exactly, with no tolerance, so the last step has to land on the target itself and
    // not just near it.
    EXPECT_EQ(o.transform().localScale(), glm::vec3(0));
    // Counts starts, so the replaced run is included.
    EXPECT_EQ(tween.plays(), 2);
}

class CountingClick : public ButtonOnClick {
public:
    // Must be set before the first click, since OnClick writes through it unchecked.
    int* clicks = nullptr;  // outlives the component
    void OnClick() override { ++*clicks; }
};

TEST_F(Panels, ClickBaseRunsItsActionFromTheButton) {
    GameObject& o = Panel("Go");
    o.AddComponent<Image>();
    o.AddComponent<Button>();
    int clicks = 0;
    auto& click = o.AddComponent<CountingClick>();
    click.clicks = &clicks;
    world.RunFrame(kDt);
    EXPECT_TRUE(UISystem::Of(world).Click("Go"));
    EXPECT_EQ(clicks, 1);
    // Removes only the action; the object and its Button stay. The frame that follows lets the
    // removal take effect before the next click.
    world.Destroy(click);
    world.RunFrame(kDt);
    // The button outlives its action: a click still lands, and the destroyed action no longer runs.
    EXPECT_TRUE(UISystem::Of(world).Click("Go"));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Panels, LocalizedTextsFillTheirPlaceholders) {
    struct Case {
        std::string got, want;
    };
    // Placeholders are filled by index, so they may repeat or come in another order than the
    // arguments: {1}-{0}-{1} with a, b gives b-a-b. An unknown key gives an empty text, not the
    // key.
    const Case cases[] = {
        {Localization::GetLocalized("ingame.round", 1), "Round 1"},
        {Localization::GetLocalized("ingame.escapebreakdown2", 2, 5), "+2 x 5 hunters"},
        {Localization::GetLocalized("ingame.huntercapture", "Penny"), "You captured Penny!"},
        {Localization::Format("{1}-{0}-{1}", {"a", "b"}), "b-a-b"},
        {Localization::GetLocalized("ingame.no.such.key"), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    // The expected texts above are the English ones, so they hold only with this language.
    EXPECT_EQ(world.prefs().GetString("Language"), "en");
}

}  // namespace
}  // namespace mimicry

namespace mimicry {
namespace {

TEST(GoalMarker, ScalesWithDistanceAndKeepsToTheScreen) {
    struct ScaleCase {
        float distance, want;
    };
    for (const ScaleCase& c : {ScaleCase{5.f, 1.f}, ScaleCase{10.f, 1.f}, ScaleCase{25.f, 1.5f}, ScaleCase{40.f, 2.f},
                               ScaleCase{90.f, 2.f}}) {
        // Size 1 up to 10, size 2 from 40 on, and a straight line between: 25 gives 1 + (25 - 10)
        // / (40 - 10) = 1.5.
        EXPECT_FLOAT_EQ(GoalOverlay::MarkerScale(c.distance, 10.f, 40.f, 2.f), c.want) << c.distance;
    }

    const glm::vec3 f{0, 0, 1}, up{0, 1, 0};
    struct PointCase {
        glm::vec3 p, v, want;
    };
    const PointCase cases[] = {
        {{640, 360, 9}, {0, 0, 10}, {640, 360, 9}},     // ahead, on screen: where it is
        {{2000, -40, 9}, {5, 0, 10}, {1230, 50, 9}},    // ahead, off screen: clamped inside the margin
        {{400, 300, -9}, {0, 0, -10}, {880, 50, -9}},   // behind, mid screen: mirrored onto the bottom edge
        {{20, 300, -9}, {10, 0, -10}, {1230, 50, -9}},  // behind at a side: a bottom corner by the turn
        {{20, 300, -9}, {-10, 0, -10}, {50, 50, -9}},
    };
    for (const PointCase& c : cases) {
        // On a 1280 by 720 screen a margin of 50 leaves x from 50 to 1230 and y from 50 to 670, so
        // 2000 becomes 1230 and -40 becomes 50. Behind, x is mirrored: 1280 - 400 = 880. The last
        // two rows share one screen point and differ only in the sideways direction, which decides
        // between 1230 and 50.
        const glm::vec3 got = GoalOverlay::MarkerPoint(c.p, c.v, f, up, 1280, 720, 50);
        EXPECT_FLOAT_EQ(got.x, c.want.x);
        EXPECT_FLOAT_EQ(got.y, c.want.y);
        EXPECT_FLOAT_EQ(got.z, c.want.z);
    }
    // A margin of its own at the bottom, where the buttons are: the marker stays above it, also
    // for a goal behind; the sides and the top keep theirs.
    const PointCase bottom[] = {
        {{640, 100, 9}, {0, 0, 10}, {640, 240, 9}},
        {{640, 600, 9}, {0, 0, 10}, {640, 600, 9}},
        {{2000, 900, 9}, {5, 0, 10}, {1230, 670, 9}},
        {{400, 300, -9}, {0, 0, -10}, {880, 240, -9}},
        {{20, 300, -9}, {-10, 0, -10}, {50, 240, -9}},
    };
    for (const PointCase& c : bottom) {
        // The extra argument raises only the lower limit, so y now runs from 240 to 670: 100 is
        // lifted to 240, 600 stays and 900 still stops at 670. Goals behind go to 240 instead of
        // 50.
        const glm::vec3 got = GoalOverlay::MarkerPoint(c.p, c.v, f, up, 1280, 720, 50, 240);
        EXPECT_FLOAT_EQ(got.x, c.want.x);
        EXPECT_FLOAT_EQ(got.y, c.want.y);
    }
}

}  // namespace
}  // namespace mimicry
