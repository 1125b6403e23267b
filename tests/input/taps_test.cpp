// Short taps: a press and its release that both land between two frames (a touchpad tap at a
// low frame rate) still count, and so does a quick release and new press of a held button.
#include "input_fixture.h"

namespace mimicry {
namespace {

using test::InputTest;
using Strings = std::vector<std::string>;

class Taps : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        asset->FindActionMap("Player")->Enable();
    }
};

struct TapCase {
    const char* name;
    const char* path;
    const char* action;
};

class TapOfOneFrame : public Taps, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapOfOneFrame, IsPressedForOneFrameThenReleased) {
    const TapCase c = GetParam();
    InputDevice& device = input.Device(c.path[1] == 'K' ? "Keyboard" : "Mouse");
    std::string control;
    ASSERT_TRUE(ParseControlPath(c.path, nullptr, &control));
    input.Press(c.path);
    input.Release(c.path);
    Frame();
    EXPECT_TRUE(device.WasPressedThisFrame(control));
    EXPECT_EQ(Of(c.action), (Strings{std::string(c.action) + ":started", std::string(c.action) + ":performed"}));
    Frame();
    EXPECT_TRUE(device.WasReleasedThisFrame(control));
    EXPECT_EQ(Of(c.action), (Strings{std::string(c.action) + ":canceled"}));
    Frame();
    EXPECT_EQ(Of(c.action), Strings{});
    EXPECT_FALSE(device.IsPressed(control));
}

INSTANTIATE_TEST_SUITE_P(Controls, TapOfOneFrame,
                         ::testing::Values(TapCase{"escape", "<Keyboard>/escape", "ToggleMenu"},
                                           TapCase{"space", "<Keyboard>/space", "Jump"},
                                           TapCase{"leftButton", "<Mouse>/leftButton", "Capture"},
                                           TapCase{"enter", "<Keyboard>/enter", "Chat"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Taps, AQuickReleaseAndPressOfAHeldKeyIsASecondPress) {
    input.Press("<Keyboard>/space");
    Frame();
    input.Release("<Keyboard>/space");
    input.Press("<Keyboard>/space");
    EXPECT_EQ(Frame(), (Strings{"Jump:canceled"}));
    EXPECT_EQ(Frame(), (Strings{"Jump:started", "Jump:performed"}));
    EXPECT_TRUE(asset->FindAction("Jump")->IsPressed());
}

TEST_F(Taps, TwoTapsBeforeOneFrameAreOnePressAndAHeldKeyStaysHeld) {
    // Press, release, press: the key ends down, so it is one press that lasts.
    input.Press("<Keyboard>/space");
    input.Release("<Keyboard>/space");
    input.Press("<Keyboard>/space");
    EXPECT_EQ(Frame(), (Strings{"Jump:started", "Jump:performed"}));
    EXPECT_EQ(Frame(), Strings{});
    EXPECT_TRUE(asset->FindAction("Jump")->IsPressed());
    // Losing focus drops a tap not yet seen along with everything held.
    input.Release("<Keyboard>/space");
    Frame();
    input.Press("<Keyboard>/space");
    input.Release("<Keyboard>/space");
    InputSystem::Of(world).keyboard()->ReleaseAll();
    EXPECT_EQ(Frame(), Strings{});
}

}  // namespace
}  // namespace mimicry
