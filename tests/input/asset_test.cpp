// Reading the input-actions asset: the game's file and broken ones.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/input.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// Loads the game's input asset through a world's InputSystem and checks its maps, schemes and
// bindings, then feeds small broken texts straight to InputActionAsset::FromJson. The two name
// lists here serve the check that the game's asset is complete. Other tests cover the helpers that
// split a control path and turn it into a readable name. A fault in the text is reported to the
// log and costs as little as possible, so each broken case checks both the message and whether an
// asset still comes back.
const std::vector<std::string> kPlayerActions = {
    "MoveUp", "MoveDown", "MoveLeft", "MoveRight", "Jump", "Transform", "Capture", "Look", "LookGamepad", "Action",
    "Copy", "ShowScoreboard", "HideScoreboard", "Zoom", "GamepadZoom", "Hide", "UseSkill", "Taunt", "ToggleMenu",
    "Chat", "ToggleHelper", "Startle"};
const std::vector<std::string> kUIActions = {
    "Navigate", "Submit", "Cancel", "Point", "Click", "ScrollWheel", "MiddleClick", "RightClick",
    "TrackedDevicePosition", "TrackedDeviceOrientation", "TrackedDeviceSelect"};

TEST(InputAsset, GameAssetHasBothMapsEveryActionAndTheFiveSchemes) {
    World world;
    test::LogCapture log(&world);
    InputActionAsset* asset = InputSystem::Of(world).Asset("input/Tarvik");
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->name(), "Tarvik");
    ASSERT_EQ(asset->actionMaps().size(), 2u);
    // The counts match the lengths of the two lists above. Together with Require, which finds
    // every listed name, they show that the maps hold no further actions.
    EXPECT_EQ(asset->FindActionMap("Player")->actions().size(), 22u);
    EXPECT_EQ(asset->FindActionMap("UI")->actions().size(), 11u);
    std::vector<std::string> all;
    for (const auto& a : kPlayerActions) all.push_back("Player/" + a);
    for (const auto& a : kUIActions) all.push_back("UI/" + a);
    EXPECT_TRUE(asset->Require(all));

    std::vector<std::pair<std::string, std::vector<std::string>>> schemes;
    for (const auto& s : asset->controlSchemes()) schemes.emplace_back(s.bindingGroup, s.devices);
    // The comparison includes order, which FindControlSchemeIndex depends on. Device names are
    // stored without the angle brackets that the file has to write, as the <Device> case among the
    // broken assets shows.
    EXPECT_EQ(schemes, (std::vector<std::pair<std::string, std::vector<std::string>>>{
                           {"Keyboard&Mouse", {"Keyboard", "Mouse"}},
                           {"Gamepad", {"Gamepad"}},
                           {"Touch", {"Touchscreen"}},
                           {"Joystick", {"Joystick"}},
                           {"XR", {"XRController"}}}));
    EXPECT_EQ(asset->FindControlSchemeIndex("Gamepad"), 1);

    const InputAction* hide = asset->FindAction("Player/Hide");
    EXPECT_EQ(hide->type(), InputActionType::Button);
    // The interaction text is kept as written. The Hide action fires at a press point of 0.2 and,
    // with behavior 2, on both press and release.
    EXPECT_EQ(hide->interactions(), "Press(pressPoint=0.2,behavior=2)");
    // A bare action name is enough for the lookup; "Player/Hide" above names the map as well.
    EXPECT_EQ(asset->FindAction("Point")->type(), InputActionType::PassThrough);
    EXPECT_EQ(asset->FindAction("Look")->expectedControlType(), "Vector2");
    EXPECT_EQ(asset->FindAction("Startle")->bindings().at(0).groups, "");  // works with every scheme
}

// What the settings screen lists: keyboard bindings of the Player map, by action and position.
TEST(InputAsset, KeyboardBindingsOfThePlayerMapAreTheRebindableOnes) {
    World world;
    test::LogCapture log(&world);
    InputActionAsset* asset = InputSystem::Of(world).Asset("input/Tarvik");
    ASSERT_NE(asset, nullptr);
    std::vector<std::string> entries;
    for (const auto& action : asset->FindActionMap("Player")->actions()) {
        const auto& bindings = action->bindings();
        // The index counts all bindings of the action, not just the keyboard ones, because
        // GetBindingDisplayString takes a position in the full list.
        for (std::size_t i = 0; i < bindings.size(); ++i) {
            // Both tests are needed. The group "Keyboard&Mouse" also covers mouse bindings, which
            // the path test drops, while a keyboard binding with an empty group, such as
            // Startle's, is dropped here and so is missing from the expected list.
            if (bindings[i].groups.find("Keyboard") == std::string::npos) continue;
            if (bindings[i].path.find("Keyboard") == std::string::npos) continue;
            entries.push_back(action->name() + "#" + std::to_string(i) + "=" +
                              action->GetBindingDisplayString(static_cast<int>(i)));
        }
    }
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "MoveUp#0=W", "MoveDown#0=S", "MoveLeft#0=A", "MoveRight#0=D", "Jump#0=Space", "Action#0=E",
                           "Copy#0=C", "ShowScoreboard#0=Tab", "HideScoreboard#0=Tab", "Hide#0=R", "UseSkill#0=Shift",
                           "Taunt#0=F", "ToggleMenu#0=Escape", "Chat#0=Enter", "ToggleHelper#0=F1"}));
}

TEST(InputAsset, CompositesFlattenToHeadAndParts) {
    World world;
    test::LogCapture log(&world);
    InputActionAsset* asset = InputSystem::Of(world).Asset("input/Tarvik");
    ASSERT_NE(asset, nullptr);
    const auto& bindings = asset->FindAction("UI/Navigate")->bindings();
    // Gamepad composite (head + 8), joystick (head + 4), keyboard (head + 8), dpad.
    ASSERT_EQ(bindings.size(), 9u + 5u + 9u + 1u);
    // The flat list puts each head directly before its parts: gamepad at 0 to 8, joystick at 9 to
    // 13, keyboard at 14 to 22 and the dpad at 23. Index 14 is therefore the keyboard head and 15
    // its first part.
    EXPECT_TRUE(bindings[14].isComposite);
    EXPECT_EQ(bindings[14].name, "Keyboard");
    EXPECT_TRUE(bindings[15].isPartOfComposite);
    EXPECT_EQ(bindings[15].name, "up");
    EXPECT_EQ(bindings[15].groups, "Keyboard&Mouse");
    // A head has no control of its own to show, so its text joins the names of its eight parts
    // with slashes, in list order.
    EXPECT_EQ(asset->FindAction("UI/Navigate")->GetBindingDisplayString(14), "W/Up Arrow/S/Down Arrow/A/Left Arrow/D/Right Arrow");
}

TEST(InputAsset, DisplayNames) {
    // The device is dropped and the control name is split at capitals, digits and slashes, so
    // "leftStick/up" becomes "Left Stick Up". A usage such as {Submit} loses its braces, while
    // "f1" stays in one piece as "F1".
    const std::pair<const char*, const char*> cases[] = {
        {"<Keyboard>/w", "W"},           {"<Keyboard>/space", "Space"},           {"<Keyboard>/leftShift", "Left Shift"},
        {"<Keyboard>/f1", "F1"},         {"<Mouse>/leftButton", "Left Button"},   {"<Gamepad>/buttonSouth", "Button South"},
        {"<Gamepad>/leftStick/up", "Left Stick Up"}, {"<Keyboard>/numpad7", "Numpad 7"}, {"*/{Submit}", "Submit"}};
    for (const auto& [path, shown] : cases) EXPECT_EQ(ControlDisplayName(path), shown) << path;
}

TEST(InputAsset, ControlPaths) {
    // A path needs a layout in angle brackets, or a star, then a slash and a control that is not
    // empty. Further slashes belong to the control, so "leftStick/up" stays whole. Spaces are
    // refused on either side.
    const std::tuple<const char*, bool, const char*, const char*> cases[] = {
        {"<Keyboard>/w", true, "Keyboard", "w"},
        {"<Gamepad>/leftStick/up", true, "Gamepad", "leftStick/up"},
        {"*/{Submit}", true, "*", "{Submit}"},
        {"<Touchscreen>/touch*/position", true, "Touchscreen", "touch*/position"},
        {"<Keyboard>", false, "", ""},
        {"<Keyboard>/", false, "", ""},
        {"Keyboard/w", false, "", ""},
        {"<>/w", false, "", ""},
        {"<Key board>/w", false, "", ""},
        {"<Keyboard>/w x", false, "", ""}};
    for (const auto& [path, ok, layout, control] : cases) {
        std::string l, c;
        EXPECT_EQ(ParseControlPath(path, &l, &c), ok) << path;
        // The outputs are compared after success only; what a failed parse leaves in them is not
        // fixed by this test.
        if (ok) {
            EXPECT_EQ(l, layout);
            EXPECT_EQ(c, control);
        }
    }
}

// One faulty text with the outcome it should have.
struct BrokenCase {
    const char* text;
    bool loads;              // the rest of the file still loads
    // Used twice: it announces the error to the log capture beforehand and is then searched for in
    // the log.
    const char* errorFragment;
};

TEST(InputAsset, BrokenAssetsFailSoftNamingWhatIsWrong) {
    // The first four texts fail as a whole, because the root is unreadable or lacks its name or
    // maps. In the rest the fault sits deeper, in a map, action, binding or scheme, and an asset
    // still comes back.
    const BrokenCase cases[] = {
        {"{ not json", false, "not valid JSON"},
        {"[1, 2]", false, "not a JSON object"},
        {R"j({"maps": []})j", false, "has no \"name\""},
        {R"j({"name": "T"})j", false, "has no \"maps\" list"},
        {R"j({"name": "T", "maps": [{"actions": []}]})j", true, "map 0 has no \"name\""},
        {R"j({"name": "T", "maps": [{"name": "P"}]})j", true, "map \"P\" has no \"actions\" list"},
        {R"j({"name": "T", "maps": [{"name": "P", "actions": [{"name": "Jump"}]}]})j", true,
         "action 0 \"Jump\" has no \"type\""},
        {R"j({"name": "T", "maps": [{"name": "P", "actions": [{"type": "button"}]}]})j", true, "action 0 has no \"name\""},
        {R"j({"name": "T", "maps": [{"name": "P", "actions": [{"name": "J", "type": "flick"}]}]})j", true,
         "unknown type \"flick\""},
        {R"j({"name": "T", "maps": [{"name": "P", "actions": [{"name": "J", "type": "button", "bindings": [{}]}]}]})j",
         true, "binding 0 has no \"path\""},
        {R"j({"name": "T", "maps": [{"name": "P", "actions": [{"name": "J", "type": "button", "bindings": [{"path": "Keyboard/j"}]}]}]})j",
         true, "control path \"Keyboard/j\" is not of the form"},
        {R"j({"name": "T", "maps": [{"name": "P", "actions": [{"name": "J", "type": "button", "bindings": [{"path": "<Keyboard>/j", "interactions": "Hold"}]}]}]})j",
         true, "unknown interaction \"Hold\""},
        {R"j({"name": "T", "maps": [{"name": "P", "actions": [{"name": "J", "type": "button", "interactions": "Press(pressPoint=2)"}]}]})j",
         true, "out of range"},
        {R"j({"name": "T", "maps": [{"name": "P", "actions": [{"name": "J", "type": "value", "processors": "Wobble"}]}]})j",
         true, "unknown processor \"Wobble\""},
        {R"j({"name": "T", "maps": [{"name": "P", "actions": [{"name": "M", "type": "value", "bindings": [{"composite": "2DVector"}]}]}]})j",
         true, "has no \"parts\""},
        {R"j({"name": "T", "maps": [{"name": "P", "actions": [{"name": "M", "type": "value", "bindings": [{"composite": "2DVector", "parts": {"north": "<Keyboard>/w", "up": "<Keyboard>/w"}}]}]}]})j",
         true, "has no part \"north\""},
        {R"j({"name": "T", "maps": [{"name": "P", "actions": [{"name": "M", "type": "value", "bindings": [{"composite": "Spiral", "parts": {}}]}]}]})j",
         true, "unknown composite \"Spiral\""},
        {R"j({"name": "T", "maps": [], "controlSchemes": [{"name": "K", "devices": ["Keyboard"]}]})j", true,
         "device \"Keyboard\" is not of the form <Device>"},
        {R"j({"name": "T", "maps": [{"name": "P", "actions": []}, {"name": "P", "actions": []}]})j", true,
         "map \"P\" appears twice"},
    };
    for (const BrokenCase& c : cases) {
        // A new capture for each case keeps an error logged by one text from satisfying the check
        // of the next.
        test::LogCapture log;
        log.ExpectError(c.errorFragment);
        auto asset = InputActionAsset::FromJson(c.text, "broken");
        EXPECT_EQ(asset != nullptr, c.loads) << c.text;
        // The message names the asset by the second argument of FromJson, "broken", and not by the
        // "name" field inside the text, which may be missing.
        EXPECT_TRUE(log.Contains(std::string("ERROR: input asset \"broken\"") )) << c.text;
        EXPECT_TRUE(log.Contains(c.errorFragment)) << c.text;
    }
}

TEST(InputAsset, ABadBindingIsSkippedAndTheRestWorks) {
    test::LogCapture log;
    log.ExpectError("control path \"w\"");
    auto asset = InputActionAsset::FromJson(
        R"j({"name": "T", "maps": [{"name": "P", "actions": [
              {"name": "Jump", "type": "button", "bindings": [{"path": "w"}, {"path": "<Keyboard>/space"}]}]}]})j",
        "partial");
    ASSERT_NE(asset, nullptr);
    // The refused binding leaves no gap: the space key, second in the text, becomes binding 0.
    // Code that uses binding positions has to count accepted bindings, not entries in the file.
    ASSERT_EQ(asset->FindAction("P/Jump")->bindings().size(), 1u);
    EXPECT_EQ(asset->FindAction("P/Jump")->bindings()[0].path, "<Keyboard>/space");
}

TEST(InputAsset, MissingActionsAndFilesAreNamed) {
    World world;
    test::LogCapture log(&world);
    log.ExpectError("input asset \"input/Nowhere\" not found");
    EXPECT_EQ(InputSystem::Of(world).Asset("input/Nowhere"), nullptr);
    EXPECT_EQ(InputSystem::Of(world).Asset("input/Nowhere"), nullptr);  // reported once
    InputActionAsset* asset = InputSystem::Of(world).Asset("input/Tarvik");
    ASSERT_NE(asset, nullptr);
    // Require takes no world, so the scope sets this one around its reports.
    World::Scope scope(world);
    // Both errors are expected from one call, so Require must go on after the first missing name.
    // For "Vehicle/Drive" it reports the missing map and not the action.
    log.ExpectError("has no action \"Player/Fly\"");
    log.ExpectError("has no action map \"Vehicle\"");
    EXPECT_FALSE(asset->Require({"Player/Jump", "Player/Fly", "Vehicle/Drive"}));
}

}  // namespace
}  // namespace mimicry
