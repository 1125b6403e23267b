// Press, release and press-and-release interactions, value actions and map switching, played
// through the virtual device against the game's asset.
#include "input_fixture.h"

namespace mimicry {
namespace {

using test::InputTest;
using Strings = std::vector<std::string>;

// Plays presses, stick tilts and mouse moves through the virtual device and compares the
// notifications of each frame with the expected phases. A device change takes effect at the next
// Frame, so the tests alternate between setting input and running one. Where Frame's result is
// compared directly, no other action may notify; where several actions share a control, Of picks
// out one. The last test uses two worlds of its own in place of the fixture.
class Interactions : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        asset->FindActionMap("Player")->Enable();
    }
};

TEST_F(Interactions, ButtonFiresOnPressAndCancelsOnRelease) {
    input.Press("<Keyboard>/space");
    // A plain button starts and performs within the same frame.
    EXPECT_EQ(Frame(), (Strings{"Jump:started", "Jump:performed"}));
    EXPECT_TRUE(asset->FindAction("Jump")->IsPressed());
    EXPECT_TRUE(asset->FindAction("Jump")->WasPressedThisFrame());
    EXPECT_EQ(Frame(), Strings{});  // held: nothing more
    EXPECT_FALSE(asset->FindAction("Jump")->WasPressedThisFrame());
    input.Release("<Keyboard>/space");
    EXPECT_EQ(Frame(), (Strings{"Jump:canceled"}));
    EXPECT_TRUE(asset->FindAction("Jump")->WasReleasedThisFrame());
}

TEST_F(Interactions, TabShowsTheScoreboardOnPressAndHidesItOnRelease) {
    input.Press("<Keyboard>/tab");
    // Both actions are bound to Tab. The one that hides acts on release, so the press merely
    // starts it and the release performs it, while the one that shows is performed at once and
    // canceled on release.
    EXPECT_EQ(Frame(), (Strings{"ShowScoreboard:started", "ShowScoreboard:performed", "HideScoreboard:started"}));
    EXPECT_EQ(Frame(), Strings{});
    input.Release("<Keyboard>/tab");
    EXPECT_EQ(Frame(), (Strings{"ShowScoreboard:canceled", "HideScoreboard:performed"}));
    // After performing on release the action goes back to waiting, ready for the next press.
    EXPECT_EQ(asset->FindAction("HideScoreboard")->phase(), InputActionPhase::Waiting);
}

TEST_F(Interactions, HideFiresOnPressAndAgainOnRelease) {
    input.Press("<Keyboard>/r");
    Frame();
    // Hide and Startle share R, which sets the two behaviours side by side: on release Hide is
    // performed a second time, where the plain button Startle is canceled.
    EXPECT_EQ(Of("Hide"), (Strings{"Hide:started", "Hide:performed"}));
    EXPECT_EQ(Of("Startle"), (Strings{"Startle:started", "Startle:performed"}));
    ASSERT_FALSE(contexts.empty());
    input.Release("<Keyboard>/r");
    Frame();
    EXPECT_EQ(Of("Hide"), (Strings{"Hide:performed"}));
    EXPECT_EQ(Of("Startle"), (Strings{"Startle:canceled"}));
    for (const auto& c : contexts) {
        // Both notifications of Hide carry the phase performed, so a listener has to read pressed
        // to tell the release from the press.
        if (c.action->name() == "Hide") {
            EXPECT_FALSE(c.pressed);  // the release
        }
    }
}

// The press point of press-and-release, on an analog trigger: press at 0.2, release below 0.15.
TEST_F(Interactions, PressPointOfPressAndRelease) {
    // Replaces the path of Hide's second binding with an analog trigger, so that values between 0
    // and 1 can be tried; a key gives just the two ends.
    asset->FindAction("Player/Hide")->ApplyBindingOverride(1, "<Gamepad>/leftTrigger");
    // The gap between the two points stops a trembling trigger from firing repeatedly: after 0.2
    // presses, 0.16 still holds and 0.14 releases, and then 0.18 is not enough to press again but
    // 0.25 is.
    const std::pair<float, Strings> steps[] = {
        {0.1f, {}},
        {0.19f, {}},
        {0.2f, {"Hide:started", "Hide:performed"}},
        {0.9f, {}},
        {0.16f, {}},  // above the release point
        {0.14f, {"Hide:performed"}},
        {0.18f, {}},  // below the press point again
        {0.25f, {"Hide:started", "Hide:performed"}},
        {0.f, {"Hide:performed"}},
    };
    input.Press("<Gamepad>/start");  // let the player's scheme be the gamepad's
    input.Release("<Gamepad>/start");
    for (const auto& [value, expected] : steps) {
        input.SetAxis("<Gamepad>/leftTrigger", value);
        Frame();
        EXPECT_EQ(Of("Hide"), expected) << "trigger at " << value;
    }
}

TEST_F(Interactions, GamepadPressBindingOnAValueAction) {
    // MoveUp's stick binding carries its own press: it starts at half tilt, not at the first twitch.
    input.SetStick("<Gamepad>/leftStick", {0, 0.3f});
    EXPECT_EQ(Frame(), Strings{});
    input.SetStick("<Gamepad>/leftStick", {0, 0.8f});
    Frame();
    EXPECT_EQ(Of("MoveUp"), (Strings{"MoveUp:started", "MoveUp:performed"}));
    // The press decides when the action starts, but the value read is the real tilt of 0.8, not 1.
    EXPECT_FLOAT_EQ(asset->FindAction("MoveUp")->ReadFloat(), 0.8f);
    input.SetStick("<Gamepad>/leftStick", {0, 0});
    Frame();
    EXPECT_EQ(Of("MoveUp"), (Strings{"MoveUp:canceled"}));
}

TEST_F(Interactions, ValueActionsReportEveryChangeAndRest) {
    input.Press("<Keyboard>/w");
    Frame();
    EXPECT_EQ(Of("MoveUp"), (Strings{"MoveUp:started", "MoveUp:performed"}));
    EXPECT_FLOAT_EQ(asset->FindAction("MoveUp")->ReadFloat(), 1.f);
    Frame();
    EXPECT_EQ(Of("MoveUp"), Strings{});
    input.Release("<Keyboard>/w");
    Frame();
    EXPECT_EQ(Of("MoveUp"), (Strings{"MoveUp:canceled"}));
    EXPECT_FLOAT_EQ(asset->FindAction("MoveUp")->ReadFloat(), 0.f);

    // Mouse look is a per-frame delta: one frame of movement, then back to rest.
    input.MoveMouse({3, -2});
    // Moves within one frame add up: (3, -2) and (1, 0) give (4, -2).
    input.MoveMouse({1, 0});
    Frame();
    EXPECT_EQ(Of("Look"), (Strings{"Look:started", "Look:performed"}));
    EXPECT_EQ(asset->FindAction("Look")->ReadVector2(), glm::vec2(4, -2));
    // With no movement in this frame the delta is zero, which ends the action without any release.
    Frame();
    EXPECT_EQ(Of("Look"), (Strings{"Look:canceled"}));

    input.Scroll({0, 120});
    Frame();
    EXPECT_EQ(Of("Zoom"), (Strings{"Zoom:started", "Zoom:performed"}));
    EXPECT_EQ(asset->FindAction("Zoom")->ReadVector2(), glm::vec2(0, 120));
}

// What the platform layer writes ("rightShift", the four dpad buttons) reaches bindings written
// for the derived controls ("shift", "dpad").
TEST_F(Interactions, DerivedControls) {
    input.Press("<Keyboard>/rightShift");
    Frame();
    EXPECT_EQ(Of("UseSkill"), (Strings{"UseSkill:started", "UseSkill:performed"}));
    input.Press("<Gamepad>/dpad/up");
    input.Press("<Gamepad>/dpad/left");
    Frame();
    EXPECT_EQ(Of("GamepadZoom"), (Strings{"GamepadZoom:started", "GamepadZoom:performed"}));
    // The two buttons combine into (-1, 1), with left negative and up positive. The diagonal keeps
    // its full length here, unlike that of the Navigate composite.
    EXPECT_EQ(asset->FindAction("GamepadZoom")->ReadVector2(), glm::vec2(-1, 1));
    input.SetStick("<Gamepad>/leftStick", {-0.6f, 0.2f});
    Frame();
    InputSystem& system = InputSystem::Of(world);
    // A direction reads as a positive amount or 0: x = -0.6 gives 0.6 for left and 0 for right.
    // The axis y keeps its sign.
    EXPECT_FLOAT_EQ(system.ReadControl("<Gamepad>/leftStick/left").x, 0.6f);
    EXPECT_FLOAT_EQ(system.ReadControl("<Gamepad>/leftStick/right").x, 0.f);
    EXPECT_FLOAT_EQ(system.ReadControl("<Gamepad>/leftStick/y").x, 0.2f);
    EXPECT_FLOAT_EQ(system.ReadControl("<Keyboard>/shift").x, 1.f);
    // An unknown control reads as 0 and raises no error.
    EXPECT_FLOAT_EQ(system.ReadControl("<Keyboard>/nothing").x, 0.f);
}

TEST_F(Interactions, StickDeadzoneOnGamepadLook) {
    input.SetStick("<Gamepad>/rightStick", {0.1f, 0});  // inside the dead zone
    Frame();
    EXPECT_EQ(Of("LookGamepad"), Strings{});
    // Full tilt is beyond the upper limit of 0.925 and reads as 1.
    input.SetStick("<Gamepad>/rightStick", {1, 0});
    Frame();
    EXPECT_EQ(Of("LookGamepad"), (Strings{"LookGamepad:started", "LookGamepad:performed"}));
    EXPECT_NEAR(asset->FindAction("LookGamepad")->ReadVector2().x, 1.f, 1e-5);
    input.SetStick("<Gamepad>/rightStick", {0.525f, 0});  // half way between 0.125 and 0.925
    Frame();
    // The range between the limits is stretched over 0 to 1: (0.525 - 0.125) / (0.925 - 0.125) =
    // 0.4 / 0.8 = 0.5.
    EXPECT_NEAR(asset->FindAction("LookGamepad")->ReadVector2().x, 0.5f, 1e-5);
}

TEST_F(Interactions, DisabledMapsAreSilentAndEnablingReportsHeldValuesOnly) {
    asset->FindActionMap("Player")->Disable();
    input.Press("<Keyboard>/space");
    input.Press("<Keyboard>/w");
    EXPECT_EQ(Frame(), Strings{});
    EXPECT_EQ(asset->FindAction("Jump")->phase(), InputActionPhase::Disabled);
    // W drives a value action, which reports its present state; Jump is a button and needs to see
    // a change from up to down.
    asset->FindActionMap("Player")->Enable();
    // The held W moves at once; the held space waits for a new press.
    EXPECT_EQ(Frame(), (Strings{"MoveUp:started", "MoveUp:performed"}));
    input.Release("<Keyboard>/space");
    Frame();
    input.Press("<Keyboard>/space");
    EXPECT_EQ(Frame(), (Strings{"Jump:started", "Jump:performed"}));
    // Disabling in the middle of a press cancels it.
    asset->FindActionMap("Player")->Disable();
    // Disable notifies at once, without a frame, so the cancels follow the last frame's events.
    // MoveUp comes before Jump although space was pressed last, so the order is not that of the
    // presses.
    EXPECT_EQ(events, (Strings{"Jump:started", "Jump:performed", "MoveUp:canceled", "Jump:canceled"}));
    events.clear();
    EXPECT_EQ(Frame(), Strings{});
}

TEST_F(Interactions, DisablingAnActionCancelsItInProgress) {
    input.Press("<Keyboard>/e");
    Frame();
    // Leaves just what Disable itself notifies for the check below.
    events.clear();
    asset->FindAction("Action")->Disable();
    EXPECT_EQ(events, (Strings{"Action:canceled"}));
    EXPECT_FALSE(asset->FindAction("Action")->enabled());
    asset->FindAction("Action")->Enable();
    // Enabling an action again does not bring the old press back; E has to go up and down once
    // more.
    EXPECT_EQ(Frame(), Strings{});  // still held from before
}

TEST_F(Interactions, TwoControlsOfOneActionActLikeOne) {
    input.Press("<Keyboard>/e");
    EXPECT_EQ(Frame(), (Strings{"Action:started", "Action:performed"}));
    input.Press("<Mouse>/rightButton");
    // The second button adds no new press, because the action is already held; it is canceled when
    // the last of its controls is released.
    EXPECT_EQ(Frame(), Strings{});
    input.Release("<Keyboard>/e");
    EXPECT_EQ(Frame(), Strings{});  // the mouse still holds it
    input.Release("<Mouse>/rightButton");
    EXPECT_EQ(Frame(), (Strings{"Action:canceled"}));
}

TEST_F(Interactions, HoldReleasesOnTheWorldsClock) {
    input.Hold("<Keyboard>/space", 0.5);
    Frame(0.1f);
    EXPECT_EQ(Of("Jump"), (Strings{"Jump:started", "Jump:performed"}));
    // The first frame brought the clock to 0.1, so these three reach 0.4 and the hold of 0.5 is
    // still running.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(0.1f), Strings{});  // t = 0.4
    EXPECT_EQ(Frame(0.1f), (Strings{"Jump:canceled"}));                // t = 0.5
    // A tap lasts exactly one frame, however long the frame.
    input.Tap("<Keyboard>/c");
    // Frames of 1 ms show that a tap is counted in frames: it is down for this one and up in the
    // next.
    EXPECT_EQ(Frame(0.001f), (Strings{"Copy:started", "Copy:performed"}));
    EXPECT_EQ(Frame(0.001f), (Strings{"Copy:canceled"}));
}

TEST_F(Interactions, PressActionUsesThePersonsControlForTheScheme) {
    // With no scheme named, the keyboard and mouse control is chosen.
    EXPECT_EQ(input.ActionControl("Player/Capture"), "<Mouse>/leftButton");
    EXPECT_EQ(input.ActionControl("Player/Capture", "Gamepad"), "<Gamepad>/rightTrigger");
    // Startle's binding has an empty group and so serves every scheme, which is why a gamepad
    // player is given a keyboard key.
    EXPECT_EQ(input.ActionControl("Player/Startle", "Gamepad"), "<Keyboard>/r");
    EXPECT_TRUE(input.PressAction("Player/Transform"));
    Frame();
    EXPECT_EQ(Of("Transform"), (Strings{"Transform:started", "Transform:performed"}));
    // The virtual device presses a control, not an action, so every enabled action bound to that
    // control responds.
    EXPECT_EQ(Of("Capture"), (Strings{"Capture:started", "Capture:performed"}));  // the same button
    EXPECT_TRUE(input.ReleaseAction("Player/Transform"));
    Frame();
    EXPECT_EQ(Of("Transform"), (Strings{"Transform:canceled"}));
    // False tells the caller that the action has no control in this scheme.
    EXPECT_FALSE(input.PressAction("Player/Chat", "Gamepad"));  // no gamepad control
}

TEST_F(Interactions, BindingMaskKeepsOtherSchemesOut) {
    // The mask filters by binding group: Jump's space key belongs to another scheme and is
    // ignored, while its left trigger still works below.
    asset->SetBindingMask("Gamepad");
    input.Press("<Keyboard>/space");
    input.Press("<Keyboard>/r");
    Frame();
    EXPECT_EQ(Of("Jump"), Strings{});
    EXPECT_EQ(Of("Startle"), (Strings{"Startle:started", "Startle:performed"}));  // bound for every scheme
    input.SetAxis("<Gamepad>/leftTrigger", 1);
    Frame();
    EXPECT_EQ(Of("Jump"), (Strings{"Jump:started", "Jump:performed"}));
}

TEST_F(Interactions, UIPassThroughAndUsages) {
    asset->FindActionMap("UI")->Enable();
    input.SetPointer({100, 50});
    Frame();
    // A pass-through action has no start or cancel; it is performed whenever its value changes,
    // and stays silent while the pointer rests.
    EXPECT_EQ(Of("Point"), (Strings{"Point:performed"}));
    EXPECT_EQ(Frame(), Strings{});  // unchanged
    input.SetPointer({101, 50});
    Frame();
    EXPECT_EQ(Of("Point"), (Strings{"Point:performed"}));
    input.Press("<Keyboard>/enter");
    Frame();
    EXPECT_EQ(Of("Submit"), (Strings{"Submit:started", "Submit:performed"}));
    EXPECT_EQ(Of("Chat"), (Strings{"Chat:started", "Chat:performed"}));
    // A usage path can be pressed directly, standing for whatever control has that role.
    input.Press("*/{Cancel}");
    Frame();
    EXPECT_EQ(Of("Cancel"), (Strings{"Cancel:started", "Cancel:performed"}));
    input.Press("<Touchscreen>/touch1/press");
    Frame();
    EXPECT_EQ(Of("Click"), (Strings{"Click:performed"}));
    // The context names the actual control, here the first touch, so a listener can tell which
    // finger it was.
    EXPECT_EQ(contexts.front().control, "<Touchscreen>/touch1/press");
}

TEST(InputWorlds, EachWorldHasItsOwnDevicesAndState) {
    World a, b;
    test::LogCapture logA(&a), logB(&b);
    InputActionAsset* assetA = InputSystem::Of(a).Asset("input/Tarvik");
    InputActionAsset* assetB = InputSystem::Of(b).Asset("input/Tarvik");
    // The same asset name gives each world its own copy, so enabling or pressing in one leaves the
    // other alone.
    ASSERT_NE(assetA, assetB);
    assetA->Enable();
    assetB->Enable();
    VirtualInput::Of(a).Press("<Keyboard>/space");
    a.RunFrame(0.02f);
    b.RunFrame(0.02f);
    EXPECT_TRUE(assetA->FindAction("Jump")->IsPressed());
    EXPECT_FALSE(assetB->FindAction("Jump")->IsPressed());
    // Nothing was pressed in b, so it has no keyboard; a device is not there from the start.
    EXPECT_EQ(InputSystem::Of(b).keyboard(), nullptr);
}

}  // namespace
}  // namespace mimicry
