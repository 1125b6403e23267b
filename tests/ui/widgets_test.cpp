// Widgets headless: layout, clicking by name, pointer hover and click, focus and keys.
#include <gtest/gtest.h>

#include <functional>

#include "platform/engine.h"
#include "platform/ui.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// Builds small widget trees under one canvas, in a new world for each test, and compares what the
// UI system makes of them with figures worked out by hand. A test fills in the components, lays
// them out where it needs rectangles, drives the UI by name, pointer, wheel or key, and reads back
// widget state and the events its handlers gathered in local variables. Rectangles are in canvas
// units, 1920 by 1080 here, while the pointer is moved in screen pixels, so canvas points pass
// through Px first. Layout has to run again after a change before a rectangle is read, and hover
// and slider drags are read after a frame has run.
class WidgetsTest : public ::testing::Test {
protected:
    WidgetsTest() {
        // 960x540 screen: half the reference height, so canvas units are two pixels each.
        Graphics::Of(world).display().width = 960;
        Graphics::Of(world).display().height = 540;
        canvas.AddComponent<Canvas>();
        canvas.AddComponent<RectTransform>().Fill();
    }
    // Declared before the members below because they are built from it in declaration order and
    // destroyed in reverse, so it outlives them. The constructor body runs after them all, which
    // is why it can already use the canvas.
    World world;
    test::LogCapture log{&world};
    World::Scope scope{world};
    UISystem& ui = UISystem::Of(world);
    GameObject& canvas = world.CreateObject("Canvas");

    // Anchors and pivot at zero make pos the minimum corner of the widget, measured from the
    // parent's minimum corner, and size its exact extent. A widget at {100, 100} sized {200, 80}
    // therefore covers x 100 to 300 and y 100 to 180. Without a parent it goes straight under the
    // canvas.
    template <class T>
    T& Widget(const std::string& name, glm::vec2 pos, glm::vec2 size, Transform* parent = nullptr) {
        GameObject& o = world.CreateObject(name, parent != nullptr ? parent : &canvas.transform());
        auto& rt = o.AddComponent<RectTransform>();
        rt.anchorMin = rt.anchorMax = {0.f, 0.f};
        rt.pivot = {0.f, 0.f};
        rt.anchoredPosition = pos;
        rt.size = size;
        o.AddComponent<Image>();
        return o.AddComponent<T>();
    }
    // Screen pixels of a canvas point.
    glm::vec2 Px(glm::vec2 canvasPoint) const { return canvasPoint * 0.5f; }
};

TEST_F(WidgetsTest, AnchorsPlaceAndStretch) {
    struct Case {
        glm::vec2 anchorMin, anchorMax, pivot, pos, size, offMin, offMax;
        UIRect want;
    };
    // With equal anchors the size counts: in the second case the right edge is 1920 - 20 = 1900
    // and the left 1900 - 200 = 1700. With anchors apart the offsets are insets from the two
    // sides: in the third case x runs from 10 to 1920 - 30 = 1890 and y from 20 to 1080 - 40 =
    // 1040. The last case mixes both, stretched in x and 80 high against y = 1080.
    const Case cases[] = {
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40}, {}, {}, {{910, 520}, {1010, 560}}},
        {{1, 0}, {1, 0}, {1, 0}, {-20, 10}, {200, 50}, {}, {}, {{1700, 10}, {1900, 60}}},
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {}, {10, 20}, {30, 40}, {{10, 20}, {1890, 1040}}},
        {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 80}, {0, 0}, {0, 0}, {{0, 1000}, {1920, 1080}}},
    };
    for (const Case& c : cases) {
        GameObject& o = world.CreateObject("Panel", &canvas.transform());
        auto& rt = o.AddComponent<RectTransform>();
        rt.anchorMin = c.anchorMin;
        rt.anchorMax = c.anchorMax;
        rt.pivot = c.pivot;
        rt.anchoredPosition = c.pos;
        rt.size = c.size;
        rt.offsetMin = c.offMin;
        rt.offsetMax = c.offMax;
        ui.Layout();
        // The wanted minimum x differs in each case, so printing it tells which one failed.
        EXPECT_EQ(rt.rect().min, c.want.min) << c.want.min.x;
        EXPECT_EQ(rt.rect().max, c.want.max) << c.want.min.x;
        world.Destroy(o);
        world.RunFrame(0.f);
    }
}

TEST_F(WidgetsTest, AWidgetGetsExactlyOneRectangleWhicheverComesFirst) {
    GameObject& a = world.CreateObject("ButtonFirst", &canvas.transform());
    a.AddComponent<Button>();
    // The button is already there when the rectangle is asked for by hand. The count below stays
    // at one, and the size set here is the one layout uses.
    a.AddComponent<RectTransform>().size = {300, 90};
    GameObject& b = world.CreateObject("NoRectangle", &canvas.transform());
    b.AddComponent<Text>().text = "hello";
    ui.Layout();
    EXPECT_EQ(a.GetComponents<RectTransform>().size(), 1u);
    EXPECT_EQ(a.GetComponent<RectTransform>()->rect().size(), glm::vec2(300, 90));
    EXPECT_EQ(b.GetComponents<RectTransform>().size(), 1u);  // made by the layout
}

TEST_F(WidgetsTest, VerticalGroupStacksChildrenAndFitsItsContent) {
    GameObject& list = world.CreateObject("List", &canvas.transform());
    auto& rt = list.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = rt.pivot = {0.f, 0.f};
    rt.size = {300, 10};
    auto& group = list.AddComponent<VerticalLayoutGroup>();
    group.spacing = 10;
    group.padding = {5, 5, 5, 5};
    group.fitContent = true;
    std::vector<RectTransform*> rows;
    // The position and the width of 50 are deliberately wrong for a row: the group overrides both,
    // and only the height of 40 survives.
    for (int i = 0; i < 3; ++i) rows.push_back(Widget<Button>("Row", {999, 999}, {50, 40}, &list.transform()).rectTransform());
    // The preferred height wins over the row's own 40. Rows then start at 5, 5 + 40 + 10 = 55 and
    // 55 + 60 + 10 = 125, and the list ends at 125 + 40 + 5 = 170.
    rows[1]->gameObject().AddComponent<LayoutElement>().preferredHeight = 60;
    ui.Layout();
    EXPECT_EQ(rows[0]->rect().min, glm::vec2(5, 5));
    EXPECT_EQ(rows[0]->rect().size(), glm::vec2(290, 40));  // stretched across
    EXPECT_EQ(rows[1]->rect().min.y, 55.f);
    EXPECT_EQ(rows[2]->rect().min.y, 125.f);
    EXPECT_EQ(rt.rect().size().y, 170.f);
    // An inactive row gives up its height and its spacing too, so the third row moves up into the
    // slot at 55.
    rows[1]->gameObject().SetActive(false);
    ui.Layout();
    EXPECT_EQ(rows[2]->rect().min.y, 55.f);
}

TEST_F(WidgetsTest, ClickByNameRunsTheHandlerOnlyWhenItCan) {
    Button& start = Widget<Button>("StartButton", {100, 100}, {200, 80});
    int clicks = 0;
    start.onClick.Subscribe([&] { ++clicks; });
    // A bare name and a path from the canvas both find the button. The result tells whether a
    // click took place, so the refusals below must return false and leave the count at 2.
    EXPECT_TRUE(ui.Click("StartButton"));
    EXPECT_TRUE(ui.Click("Canvas/StartButton"));
    EXPECT_EQ(clicks, 2);
    start.interactable = false;
    EXPECT_FALSE(ui.Click("StartButton"));
    start.interactable = true;
    start.gameObject().SetActive(false);
    EXPECT_FALSE(ui.Click("StartButton"));
    EXPECT_FALSE(ui.Click("NoSuchButton"));
    EXPECT_EQ(clicks, 2);
}

TEST_F(WidgetsTest, PointerHoversPressesAndClicksTheTopmostWidget) {
    Button& below = Widget<Button>("Below", {100, 100}, {200, 80});
    Button& above = Widget<Button>("Above", {150, 100}, {200, 80});
    int belowClicks = 0, aboveClicks = 0;
    below.onClick.Subscribe([&] { ++belowClicks; });
    above.onClick.Subscribe([&] { ++aboveClicks; });
    ui.Layout();
    // The buttons overlap from x = 150 to 300. At 120 the pointer is over the lower one alone, at
    // 200 over both.
    ui.PointerMove(Px({120, 120}));
    world.RunFrame(1.f / 60.f);
    EXPECT_TRUE(below.hovered());
    ui.PointerMove(Px({200, 120}));  // both: the later sibling is on top
    world.RunFrame(1.f / 60.f);
    EXPECT_FALSE(below.hovered());
    EXPECT_TRUE(above.hovered());
    ui.PointerButton(true);
    EXPECT_TRUE(above.pressed());
    ui.PointerButton(false);
    EXPECT_EQ(aboveClicks, 1);
    EXPECT_EQ(belowClicks, 0);
    // Press on one, release elsewhere: no click.
    ui.PointerButton(true);
    // This point is outside both buttons, so the release doesn't complete the click begun on the
    // upper one.
    ui.PointerMove(Px({1000, 1000}));
    ui.PointerButton(false);
    EXPECT_EQ(aboveClicks, 1);
}

TEST_F(WidgetsTest, PanelScaleShrinksWhatIsDrawnAndHit) {
    GameObject& panel = world.CreateObject("Panel", &canvas.transform());
    auto& prt = panel.AddComponent<RectTransform>();
    prt.size = {400, 400};  // centred
    Button& b = Widget<Button>("Inside", {0, 0}, {400, 100}, &panel.transform());
    int clicks = 0;
    b.onClick.Subscribe([&] { ++clicks; });
    panel.transform().SetLocalScale(glm::vec3(0.f));  // a panel about to grow in
    ui.Layout();
    EXPECT_EQ(b.rectTransform()->screenRect().size(), glm::vec2(0, 0));
    // At full scale the button would cover x 760 to 1160 and y 340 to 440, so this point would hit
    // it. Only the zero scale keeps the click from landing.
    ui.PointerMove(Px({800, 360}));
    ui.PointerButton(true);
    ui.PointerButton(false);
    EXPECT_EQ(clicks, 0);
    // Scaling works about the panel's centre at (960, 540). The button's corner (760, 340) is 200
    // away on each axis, so half scale brings it to (860, 440).
    panel.transform().SetLocalScale(glm::vec3(0.5f));
    ui.Layout();
    EXPECT_EQ(b.rectTransform()->screenRect().min, glm::vec2(860, 440));
    EXPECT_EQ(b.rectTransform()->drawScale(), 0.5f);
}

TEST_F(WidgetsTest, TogglesOfAGroupAreExclusive) {
    auto& group = canvas.AddComponent<ToggleGroup>();
    Toggle& a = Widget<Toggle>("A", {0, 0}, {50, 50});
    Toggle& b = Widget<Toggle>("B", {60, 0}, {50, 50});
    a.group = b.group = &group;
    std::vector<std::string> events;
    a.onValueChanged.Subscribe([&](bool on) { events.push_back(std::string("a") + (on ? "1" : "0")); });
    b.onValueChanged.Subscribe([&](bool on) { events.push_back(std::string("b") + (on ? "1" : "0")); });
    a.SetIsOn(true);
    EXPECT_TRUE(ui.Click("B"));
    EXPECT_TRUE(b.isOn);
    EXPECT_FALSE(a.isOn);
    EXPECT_TRUE(ui.Click("B"));  // a group that may not be empty keeps it on
    EXPECT_TRUE(b.isOn);
    // The toggle that loses its place reports off before the new one reports on, and the second
    // click on B adds no event because nothing changed.
    EXPECT_EQ(events, (std::vector<std::string>{"a1", "a0", "b1"}));
    EXPECT_EQ(group.activeToggle(), &b);
}

TEST_F(WidgetsTest, SliderClampsRoundsAndFollowsTheDrag) {
    Slider& s = Widget<Slider>("Volume", {100, 100}, {400, 40});
    s.minValue = 0;
    s.maxValue = 10;
    std::vector<float> seen;
    s.onValueChanged.Subscribe([&](float v) { seen.push_back(v); });
    s.SetValue(12);
    EXPECT_EQ(s.value(), 10.f);
    s.wholeNumbers = true;
    s.SetValue(3.4f);
    EXPECT_EQ(s.value(), 3.f);
    // Leaves no entry in the list of seen values, and moves the value off 3 so that the press
    // below is a real change back to 3.
    s.SetValueWithoutNotify(5);
    ui.Layout();
    // The slider spans x 100 to 500, so 200 is a quarter along: 2.5 on a range of 10, rounded to
    // 3. The later drag to 400 gives 7.5, rounded to 8.
    ui.PointerMove(Px({200, 120}));
    ui.PointerButton(true);  // a quarter along
    EXPECT_EQ(s.value(), 3.f);
    ui.PointerMove(Px({400, 120}));
    world.RunFrame(1.f / 60.f);
    EXPECT_EQ(s.value(), 8.f);
    ui.PointerButton(false);
    EXPECT_EQ(seen, (std::vector<float>{10.f, 3.f, 3.f, 8.f}));
}

TEST_F(WidgetsTest, DropdownOpensAndTakesAChoiceByPointerOrKeys) {
    Dropdown& d = Widget<Dropdown>("FPS", {100, 100}, {300, 50});
    d.options = {"No limit", "30", "60", "144"};
    int chosen = -1;
    d.onValueChanged.Subscribe([&](int v) { chosen = v; });
    ui.Layout();
    EXPECT_TRUE(ui.Click("FPS"));
    world.RunFrame(1.f / 60.f);
    ASSERT_EQ(ui.openDropdown(), &d);
    // The option rectangle is in canvas units, so its centre goes through Px like any other point.
    // Index 2 is the entry "60", as indices start at zero.
    const UIRect third = d.OptionRect(2);
    ui.PointerMove(Px(third.center()));
    ui.PointerButton(true);
    ui.PointerButton(false);
    EXPECT_EQ(chosen, 2);
    EXPECT_FALSE(d.expanded());
    EXPECT_EQ(d.captionText(), "60");
    // With the list closed and the focus set, the down arrow steps the choice itself, from 2 to 3,
    // the last of the four options.
    ui.SetFocus(&d);
    ui.Key("downArrow");
    EXPECT_EQ(chosen, 3);
    ui.Key("downArrow");  // clamped at the end: no change
    EXPECT_EQ(d.value(), 3);
}

TEST_F(WidgetsTest, InputFieldTypesWithinItsLimitAndSubmitsOnEnter) {
    InputField& f = Widget<InputField>("RoomName", {0, 0}, {400, 60});
    f.characterLimit = 5;
    std::string submitted;
    f.onSubmit.Subscribe([&](const std::string& t) { submitted = t; });
    ui.AddText("ignored");  // nothing focused
    EXPECT_EQ(f.text(), "");
    EXPECT_TRUE(ui.Click("RoomName"));
    EXPECT_TRUE(f.isFocused());
    // The limit counts characters, not bytes: the five kept here take six bytes, and the rest of
    // the string is dropped. Backspace likewise removes whole characters.
    ui.AddText("h\xc3\xa9llo world");  // é is one character
    EXPECT_EQ(f.text(), "h\xc3\xa9llo");
    ui.Key("backspace");
    ui.Key("backspace");
    EXPECT_EQ(f.text(), "h\xc3\xa9l");
    // The field holds three of its five characters at this point, so it is not the limit that
    // keeps these out.
    ui.AddText("\x01\n");  // control characters never land in the text
    EXPECT_EQ(f.text(), "h\xc3\xa9l");
    ui.Key("enter");
    EXPECT_EQ(submitted, "h\xc3\xa9l");
    ui.Key("escape");
    EXPECT_FALSE(f.isFocused());
}

TEST_F(WidgetsTest, AFocusedFieldsTextIsSelectedSoTypingReplacesIt) {
    InputField& f = Widget<InputField>("Nickname", {0, 0}, {400, 60});
    f.SetText("Ada");
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* text;
        bool selected;
    };
    // The steps share one field and depend on their order: each starts from the text and selection
    // the one before it left.
    const Step steps[] = {
        {"taking the focus selects a prefilled name", [&] { ui.Click("Nickname"); }, "Ada", true},
        {"typing replaces the selection", [&] { ui.AddText("Bo"); }, "Bo", false},
        {"then types on at the end", [&] { ui.AddText("b"); }, "Bob", false},
        {"Ctrl+A selects again", [&] { ui.Key("selectAll"); }, "Bob", true},
        {"Backspace clears a selection whole", [&] { ui.Key("backspace"); }, "", false},
        {"an empty field has nothing to select", [&] { ui.Key("selectAll"); }, "", false},
        {"an arrow key ends a selection", [&] { ui.AddText("Cy"); ui.Key("selectAll"); ui.Key("rightArrow"); }, "Cy", false},
        {"and the next text goes at the end", [&] { ui.AddText("d"); }, "Cyd", false},
        {"leaving the field drops the selection", [&] { ui.Key("selectAll"); ui.Key("escape"); }, "Cyd", false},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(f.text(), step.text) << step.what;
        EXPECT_EQ(f.allSelected(), step.selected) << step.what;
    }
}

TEST_F(WidgetsTest, TabMovesFocusAndEnterClicks) {
    Button& a = Widget<Button>("A", {0, 0}, {50, 50});
    Button& b = Widget<Button>("B", {60, 0}, {50, 50});
    Widget<Button>("Off", {120, 0}, {50, 50}).interactable = false;
    int clicks = 0;
    b.onClick.Subscribe([&] { ++clicks; });
    ui.Key("tab");
    EXPECT_EQ(ui.focused(), &a);
    ui.Key("tab");
    EXPECT_EQ(ui.focused(), &b);
    ui.Key("enter");
    EXPECT_EQ(clicks, 1);
    // Focus moves in the order the widgets were created. From B the next would be Off, which isn't
    // interactable, so it comes back to A.
    ui.Key("tab");  // skips the disabled one, wraps round
    EXPECT_EQ(ui.focused(), &a);
}

TEST_F(WidgetsTest, ScrollListScrollsItsContentWithinBounds) {
    GameObject& view = world.CreateObject("Rooms", &canvas.transform());
    auto& vrt = view.AddComponent<RectTransform>();
    vrt.anchorMin = vrt.anchorMax = vrt.pivot = {0.f, 0.f};
    vrt.size = {300, 200};
    view.AddComponent<Image>();
    auto& scroll = view.AddComponent<ScrollList>();
    GameObject& content = world.CreateObject("Content", &view.transform());
    auto& crt = content.AddComponent<RectTransform>();
    crt.anchorMin = {0, 0};
    crt.anchorMax = {1, 0};
    crt.pivot = {0.5f, 0.f};
    auto& group = content.AddComponent<VerticalLayoutGroup>();
    // Fitting makes the content as high as its ten rows, 10 * 50 = 500. Less the 200 of the view,
    // that leaves an overflow of 300, the furthest the list can scroll.
    group.fitContent = true;
    group.spacing = 0;
    for (int i = 0; i < 10; ++i) Widget<Button>("Room" + std::to_string(i), {0, 0}, {300, 50}, &content.transform());
    ui.Layout();
    EXPECT_EQ(scroll.overflow(), 300.f);
    // The normalized position runs backwards to the offset: 1 at the top of the list, 0 once it is
    // scrolled to the end.
    EXPECT_EQ(scroll.verticalNormalizedPosition(), 1.f);
    // The pointer is put inside the 300 by 200 view before the wheel turns.
    ui.PointerMove(Px({100, 100}));
    ui.Scroll(-2);  // two steps down
    ui.Layout();
    EXPECT_EQ(scroll.scrollOffset(), 120.f);
    // The first room started at y = 0, and scrolling down by 120 moves it that far above the
    // view's edge, 60 for each wheel step.
    EXPECT_EQ(content.transform().Find("Room0")->gameObject().GetComponent<RectTransform>()->screenRect().min.y, -120.f);
    // Twenty more steps at 60 would add 1200, so the offset stops at the overflow of 300.
    ui.Scroll(-20);
    EXPECT_EQ(scroll.scrollOffset(), 300.f);
    EXPECT_EQ(scroll.verticalNormalizedPosition(), 0.f);
}

}  // namespace
}  // namespace mimicry
