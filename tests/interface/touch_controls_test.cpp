// The touch controls headless: the stick's clamp and its tap, fingers dealt to the control they
// went down on, and the look area leaving alone the fingers that hold a control. Touches are
// written to the world's touch screen as SDL's finger events would write them.
#include <gtest/gtest.h>

#include "interface/touch_controls.h"
#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/touch.h"
#include "platform/ui.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// A stick that remembers what it would send to the character.
class RecordingStick : public OnScreenJoystick {
public:
    std::vector<glm::vec2> actions;
    int taps = 0;
    void OnAction(const glm::vec2& v) override { actions.push_back(v); }
    void OnTapAction() override { ++taps; }
};

class RecordingButton : public TouchTarget {
public:
    int downs = 0, ups = 0;
    void OnPointerDown(const glm::vec2&) override { ++downs; }
    void OnPointerUp(const glm::vec2&) override { ++ups; }
};

// A 1920 x 1080 screen (canvas scale 1): the stick's base at the bottom left, a button at the
// bottom right, and the rest of the right half free for looking.
class TouchLayout : public ::testing::Test {
protected:
    void SetUp() override {
        Graphics::Of(world).display().width = 1920;
        Graphics::Of(world).display().height = 1080;
        GameObject& canvas = world.CreateObject("Canvas");
        canvas.AddComponent<Canvas>();
        GameObject& root = world.CreateObject("TouchControls", &canvas.transform());
        root.AddComponent<RectTransform>().Fill();
        controls = &root.AddComponent<TouchControls>();
        root.AddComponent<LookPanel>();
        GameObject& layout = world.CreateObject("TouchLayout", &root.transform());
        layout.AddComponent<RectTransform>().Fill();
        controls->_layout = &layout;
        GameObject& base = world.CreateObject("MoveStick", &layout.transform());
        Place(base.AddComponent<RectTransform>(), {100, 700}, {300, 300});
        GameObject& knob = world.CreateObject("Knob", &base.transform());
        knob.AddComponent<RectTransform>().size = {120, 120};
        stick = &knob.AddComponent<RecordingStick>();
        GameObject& jump = world.CreateObject("Jump", &layout.transform());
        Place(jump.AddComponent<RectTransform>(), {1700, 800}, {180, 180});
        button = &jump.AddComponent<RecordingButton>();
        TouchScreen::Of(world).SetPresent(true);
        Frame();
    }
    static void Place(RectTransform& rt, glm::vec2 topLeft, glm::vec2 size) {
        rt.anchorMin = rt.anchorMax = rt.pivot = {0.f, 0.f};
        rt.anchoredPosition = topLeft;
        rt.size = size;
    }
    void Frame() { world.RunFrame(1.f / 60.f); }
    TouchScreen& screen() { return TouchScreen::Of(world); }

    World world;
    test::LogCapture log{&world};
    World::Scope scope{world};
    TouchControls* controls = nullptr;
    RecordingStick* stick = nullptr;
    RecordingButton* button = nullptr;
};

TEST_F(TouchLayout, TheStickStopsAtItsRangeAndReportsItsDeflection) {
    struct Case {
        glm::vec2 drag;  // canvas units from where the finger went down, y down
        glm::vec2 knob;  // where the knob stops
        glm::vec2 action;
    };
    const Case cases[] = {
        {{60, 0}, {30, 0}, {1, 0}},        // far right: clamped to 30, full right
        {{0, -15}, {0, -15}, {0, 0.5f}},   // half way up: up is positive
        {{-30, 40}, {-18, 24}, {-0.6f, -0.8f}},
    };
    const glm::vec2 start{250, 850};
    for (const Case& c : cases) {
        stick->actions.clear();
        screen().Down(1, start);
        Frame();
        const glm::vec2 rest = stick->GetComponent<RectTransform>()->anchoredPosition;
        screen().Move(1, start + c.drag);
        Frame();
        const glm::vec2 knob = stick->GetComponent<RectTransform>()->anchoredPosition - rest;
        EXPECT_NEAR(knob.x, c.knob.x, 1e-3f);
        EXPECT_NEAR(knob.y, c.knob.y, 1e-3f);
        ASSERT_FALSE(stick->actions.empty());
        EXPECT_NEAR(stick->actions.back().x, c.action.x, 1e-3f);
        EXPECT_NEAR(stick->actions.back().y, c.action.y, 1e-3f);
        screen().Up(1, start + c.drag);
        Frame();
        EXPECT_EQ(stick->GetComponent<RectTransform>()->anchoredPosition, rest) << "the knob goes back";
        EXPECT_EQ(stick->actions.back(), glm::vec2(0.f));
    }
}

TEST_F(TouchLayout, OnlyAShortPressWithoutADragIsATap) {
    const glm::vec2 at{250, 850};
    screen().Down(1, at);  // down and up before one frame: still a tap
    screen().Up(1, at);
    Frame();
    EXPECT_EQ(stick->taps, 1);

    screen().Down(2, at);
    Frame();
    screen().Move(2, at + glm::vec2(40, 0));
    Frame();
    screen().Move(2, at);
    Frame();
    screen().Up(2, at);  // back where it started, but it moved: every stop is no jump
    Frame();
    EXPECT_EQ(stick->taps, 1);

    screen().Down(3, at);
    for (int i = 0; i < 40; ++i) Frame();  // held still for two thirds of a second
    screen().Up(3, at);
    Frame();
    EXPECT_EQ(stick->taps, 1);
}

TEST_F(TouchLayout, AFingerOnAButtonStaysTheButtonsAndNeverLooks) {
    screen().Down(7, {1790, 890});  // on the jump button, right half
    screen().Down(8, {1300, 300});  // free, right half: looks
    screen().Down(9, {500, 300});   // free, left half
    Frame();
    EXPECT_EQ(button->downs, 1);
    EXPECT_EQ(controls->Holder(7), button);
    EXPECT_EQ(controls->Holder(8), nullptr);
    EXPECT_EQ(controls->Holder(9), nullptr);
    // Dragged off the button onto the look area, it stays the button's until it lifts.
    screen().Move(7, {1200, 400});
    Frame();
    EXPECT_EQ(controls->Holder(7), button);
    EXPECT_EQ(stick->actions.size(), 0u);
    screen().Up(7, {1200, 400});
    Frame();
    EXPECT_EQ(button->ups, 1);
    EXPECT_EQ(controls->Holder(7), nullptr);
}

TEST_F(TouchLayout, HiddenWithoutATouchScreen) {
    EXPECT_TRUE(controls->_layout->activeSelf());
    screen().SetPresent(false);
    Frame();
    EXPECT_FALSE(controls->_layout->activeSelf());
}

TEST(TouchButtons, DoNothingWithoutALocalPlayer) {
    World world;
    test::LogCapture log(&world);
    World::Scope scope(world);
    GameObject& o = world.CreateObject("Jump");
    auto& b = o.AddComponent<InGameButton>();
    b._message = "OnJump";
    b.OnPointerDown({0, 0});
    b.OnPointerUp({0, 0});
    auto& stick = world.CreateObject("Knob").AddComponent<MoveJoystick>();
    stick.OnPointerDown({0, 0});
    stick.OnPointerUp({0, 0});
    EXPECT_EQ(world.errorCount(), 0u);
}

}  // namespace
}  // namespace mimicry
