// Interactive rebinding of one binding, and binding overrides kept as a string.
#include "input_fixture.h"

namespace mimicry {
namespace {

using test::InputTest;
using Strings = std::vector<std::string>;

class Rebinding : public InputTest {
protected:
    // The base class has to go first, because asset is used right after it. The map is enabled so
    // that other actions, such as ToggleMenu, can fire while a rebinding listens.
    void SetUp() override {
        InputTest::SetUp();
        asset->FindActionMap("Player")->Enable();
        jump = asset->FindAction("Player/Jump");
    }
    // As the settings screen does it: keyboard only, escape cancels, 10 s at most.
    std::shared_ptr<RebindingOperation> Start(InputAction& action, int index) {
        // The action is off while its binding is replaced and stays off afterwards; a test that
        // wants it to fire again calls Enable() itself.
        action.Disable();
        return InputSystem::Of(world).StartRebinding(action, index, {10, "Keyboard", "<Keyboard>/escape"});
    }
    InputAction* jump = nullptr;
};

TEST_F(Rebinding, TheNextKeyPressedBecomesTheBinding) {
    auto op = Start(*jump, 0);
    ASSERT_NE(op, nullptr);
    int completions = 0;
    op->OnComplete.Subscribe([&](RebindingOperation&) { ++completions; });
    // The mouse is not a keyboard; a key already held from before does not count.
    input.Press("<Mouse>/leftButton");
    Frame();
    // The click matches no keyboard control, so it neither completes nor cancels the operation.
    EXPECT_EQ(op->state(), RebindingOperation::State::Listening);
    input.Press("<Keyboard>/j");
    Frame();
    ASSERT_TRUE(op->completed());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(op->selectedPath(), "<Keyboard>/j");
    EXPECT_EQ(jump->bindings()[0].effectivePath(), "<Keyboard>/j");
    // The rebinding is stored as an override beside the original path, which is what allows going
    // back to it later.
    EXPECT_EQ(jump->bindings()[0].path, "<Keyboard>/space");
    EXPECT_EQ(jump->GetBindingDisplayString(0), "J");
    jump->Enable();
    // The key that chose the binding does not jump until it is let go and pressed again.
    EXPECT_EQ(Frame(), Strings{});
    input.Release("<Keyboard>/j");
    Frame();
    input.Press("<Keyboard>/j");
    Frame();
    EXPECT_EQ(Of("Jump"), (Strings{"Jump:started", "Jump:performed"}));
    input.Release("<Keyboard>/j");
    Frame();
    input.Press("<Keyboard>/space");
    Frame();
    // The override replaces the original key, so space no longer triggers the action.
    EXPECT_EQ(Of("Jump"), Strings{});
}

TEST_F(Rebinding, EscapeCancelsAndKeepsTheOldKeyWithoutOpeningTheMenu) {
    auto op = Start(*jump, 0);
    int cancels = 0;
    op->OnCancel.Subscribe([&](RebindingOperation&) { ++cancels; });
    EXPECT_TRUE(InputSystem::Of(world).IsRebinding());
    input.Press("<Keyboard>/escape");
    Frame();
    EXPECT_TRUE(op->canceled());
    EXPECT_FALSE(InputSystem::Of(world).IsRebinding());
    EXPECT_EQ(cancels, 1);
    // ToggleMenu is enabled and bound to escape, yet the press that cancelled the rebinding does
    // not reach it.
    EXPECT_EQ(Of("ToggleMenu"), Strings{});
    // A panel that closes on escape can tell this escape was the rebinding's.
    EXPECT_TRUE(InputSystem::Of(world).keyboard()->WasPressedThisFrame("escape"));
    // The keyboard still reports the press, so code that reads keys directly has to ask
    // IsConsumed() as well. The mark lasts until the key is let go.
    EXPECT_TRUE(InputSystem::Of(world).IsConsumed("<Keyboard>/escape"));
    EXPECT_EQ(jump->bindings()[0].effectivePath(), "<Keyboard>/space");
    EXPECT_EQ(jump->GetBindingDisplayString(0), "Space");
    // Once let go, escape opens the menu again.
    input.Release("<Keyboard>/escape");
    Frame();
    EXPECT_FALSE(InputSystem::Of(world).IsConsumed("<Keyboard>/escape"));
    input.Press("<Keyboard>/escape");
    Frame();
    EXPECT_EQ(Of("ToggleMenu"), (Strings{"ToggleMenu:started", "ToggleMenu:performed"}));
}

TEST_F(Rebinding, TimesOutAfterTenSeconds) {
    auto op = Start(*jump, 0);
    // Checks both sides of the limit: 9.9 s is still listening, and 0.2 s more makes 10.1 s, past
    // the 10 s allowed.
    world.Advance(9.9, 0.1f);
    EXPECT_EQ(op->state(), RebindingOperation::State::Listening);
    world.Advance(0.2, 0.1f);
    EXPECT_TRUE(op->canceled());
    input.Press("<Keyboard>/k");
    Frame();
    // K came after the timeout, so the ended operation must not take it.
    EXPECT_EQ(jump->bindings()[0].effectivePath(), "<Keyboard>/space");
}

TEST_F(Rebinding, ACompositePartAndBadIndices) {
    InputAction* navigate = asset->FindAction("UI/Navigate");
    // A composite head has no key of its own; its parts follow it in the list, so 14 is refused
    // and 15, the first part, is accepted.
    EXPECT_EQ(InputSystem::Of(world).StartRebinding(*navigate, 14), nullptr);  // a composite head
    // An index beyond the action's bindings gives null rather than an operation.
    EXPECT_EQ(InputSystem::Of(world).StartRebinding(*jump, 7), nullptr);
    auto op = InputSystem::Of(world).StartRebinding(*navigate, 15);  // keyboard "up", first key
    ASSERT_NE(op, nullptr);
    // A second start cancels the first.
    auto second = InputSystem::Of(world).StartRebinding(*navigate, 15);
    EXPECT_TRUE(op->canceled());
    input.Press("<Keyboard>/i");
    Frame();
    EXPECT_TRUE(second->completed());
    asset->FindActionMap("UI")->Enable();
    input.Release("<Keyboard>/i");
    Frame();
    input.Press("<Keyboard>/i");
    Frame();
    // The new key takes over the part's role: "up" still contributes +1 on y.
    EXPECT_EQ(navigate->ReadVector2(), glm::vec2(0, 1));
}

TEST_F(Rebinding, OverridesSurviveAsAStringInAnotherWorld) {
    ASSERT_TRUE(jump->ApplyBindingOverride(0, "<Keyboard>/j"));
    // Index 1 rather than 0, so the saved text has to carry the index along with the action.
    ASSERT_TRUE(asset->FindAction("Player/Copy")->ApplyBindingOverride(1, "<Gamepad>/buttonEast"));
    const std::string saved = asset->SaveBindingOverridesAsJson();

    World other;
    test::LogCapture otherLog(&other);
    // Each world has its own asset, so this one starts without the overrides made above.
    InputActionAsset* fresh = InputSystem::Of(other).Asset("input/Tarvik");
    ASSERT_TRUE(fresh->LoadBindingOverridesFromJson(saved));
    EXPECT_EQ(fresh->FindAction("Player/Jump")->bindings()[0].effectivePath(), "<Keyboard>/j");
    EXPECT_EQ(fresh->FindAction("Player/Copy")->bindings()[1].effectivePath(), "<Gamepad>/buttonEast");
    // Loading and saving again gives the same text, so nothing is lost or reordered on the way.
    EXPECT_EQ(fresh->SaveBindingOverridesAsJson(), saved);
    fresh->RemoveAllBindingOverrides();
    EXPECT_EQ(fresh->SaveBindingOverridesAsJson(), R"({"bindings":[]})");
    // Setting a binding back to its own path is no override.
    jump->ApplyBindingOverride(0, "<Keyboard>/space");
    // A path equal to the binding's own clears the override that was set at the start, leaving it
    // empty.
    EXPECT_EQ(jump->bindings()[0].overridePath, "");
}

TEST_F(Rebinding, BrokenSavedOverridesChangeNothingTheyCannotRead) {
    // The flag is the expected return value: false when the text is not JSON or has no list of
    // bindings, true when the list can be read, even if its entries are skipped. Those entries
    // cover unknown actions, indices that are out of range, too large for 32 bits or not numbers,
    // and paths that are missing or name no device.
    const std::pair<const char*, bool> cases[] = {
        {"not json", false},
        {"[]", false},
        {R"({"bindings": 3})", false},
        {R"({"bindings": [{"action": "Player/Fly", "index": 0, "path": "<Keyboard>/j"}]})", true},
        {R"({"bindings": [{"action": "Jump", "index": 0, "path": "<Keyboard>/j"}]})", true},  // map missing
        {R"({"bindings": [{"action": "Player/Jump", "index": 99, "path": "<Keyboard>/j"}]})", true},
        {R"({"bindings": [{"action": "Player/Jump", "index": -1, "path": "<Keyboard>/j"}]})", true},
        {R"({"bindings": [{"action": "Player/Jump", "index": 99999999999, "path": "<Keyboard>/j"}]})", true},
        {R"({"bindings": [{"action": "Player/Jump", "index": "0", "path": "<Keyboard>/j"}]})", true},
        {R"({"bindings": [{"action": "Player/Jump", "index": 0, "path": "j"}]})", true},
        {R"({"bindings": [{"action": "Player/Jump", "index": 0}]})", true},
        {R"({"bindings": [7]})", true},
    };
    for (const auto& [text, readable] : cases) {
        EXPECT_EQ(asset->LoadBindingOverridesFromJson(text), readable) << text;
        // The cases run on one asset in turn, so this also shows that no earlier case left an
        // override behind.
        EXPECT_EQ(jump->bindings()[0].effectivePath(), "<Keyboard>/space") << text;
    }
    EXPECT_TRUE(asset->LoadBindingOverridesFromJson(""));  // nothing stored yet
}

}  // namespace
}  // namespace mimicry
