// 2D-vector composites: keys to directions, diagonals, analog parts.
#include "input_fixture.h"

namespace mimicry {
namespace {

using test::InputTest;

// Drives vector and axis composites through the virtual device and reads the combined value after
// a frame. The fixture enables the UI map, whose Navigate action is the main subject. The last
// test loads its own small asset into a second world to compare composite modes that are set
// explicitly.
class Composites : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        asset->FindActionMap("UI")->Enable();
    }
    glm::vec2 Navigate() const { return asset->FindAction("UI/Navigate")->ReadVector2(); }
};

TEST_F(Composites, KeysGiveDirectionsAndNormalisedDiagonals) {
    // A diagonal of length 1 has both parts at the square root of 0.5, about 0.707.
    const float d = std::sqrt(0.5f);
    const std::pair<std::vector<const char*>, glm::vec2> cases[] = {
        {{"<Keyboard>/w"}, {0, 1}},
        {{"<Keyboard>/s"}, {0, -1}},
        {{"<Keyboard>/leftArrow"}, {-1, 0}},
        {{"<Keyboard>/w", "<Keyboard>/d"}, {d, d}},
        {{"<Keyboard>/s", "<Keyboard>/leftArrow"}, {-d, -d}},
        {{"<Keyboard>/w", "<Keyboard>/s"}, {0, 0}},  // opposite keys cancel
        {{"<Keyboard>/w", "<Keyboard>/upArrow", "<Keyboard>/d"}, {d, d}},  // two keys of one part count once
    };
    for (const auto& [keys, expected] : cases) {
        // The keys go down before a single frame, so the composite sees them together.
        for (const char* key : keys) input.Press(key);
        Frame();
        EXPECT_NEAR(Navigate().x, expected.x, 1e-5) << keys.size() << " keys from " << keys[0];
        EXPECT_NEAR(Navigate().y, expected.y, 1e-5) << keys.size() << " keys from " << keys[0];
        // Releasing and running a frame brings the action back to rest, so no key carries over
        // into the next case.
        input.ReleaseAll();
        Frame();
        EXPECT_EQ(Navigate(), glm::vec2(0));
    }
}

TEST_F(Composites, DiagonalStartsOnceAndChangesArePerformed) {
    input.Press("<Keyboard>/w");
    Frame();
    EXPECT_EQ(Of("Navigate"), (Strings{"Navigate:started", "Navigate:performed"}));
    input.Press("<Keyboard>/d");
    Frame();
    // The second key changes a value that is already active: (0, 1) becomes the diagonal, which is
    // performed again without another start.
    EXPECT_EQ(Of("Navigate"), (Strings{"Navigate:performed"}));
    EXPECT_EQ(contexts.back().control, "<Keyboard>/w");  // ties go to the first part
    input.Release("<Keyboard>/w");
    input.Release("<Keyboard>/d");
    Frame();
    EXPECT_EQ(Of("Navigate"), (Strings{"Navigate:canceled"}));
}

TEST_F(Composites, ModesAndOneAxis) {
    World world2;
    test::LogCapture log2(&world2);
    auto parsed = InputActionAsset::FromJson(R"j({"name": "T", "maps": [{"name": "M", "actions": [
        {"name": "Raw", "type": "value", "control": "Vector2", "bindings": [
            {"composite": "2DVector", "mode": "analog", "parts": {"up": "<Gamepad>/leftStick/up", "right": "<Gamepad>/leftStick/right"}}]},
        {"name": "Digital", "type": "value", "control": "Vector2", "bindings": [
            {"composite": "2DVector", "mode": "digital", "parts": {"up": "<Keyboard>/w", "right": "<Keyboard>/d"}}]},
        {"name": "Throttle", "type": "value", "bindings": [
            {"composite": "1DAxis", "parts": {"negative": "<Keyboard>/s", "positive": "<Keyboard>/w"}}]}]}]})j",
                                                 "modes");
    ASSERT_NE(parsed, nullptr);
    // The input system takes over the asset, leaving parsed empty, so the returned pointer is the
    // one to use from here on.
    InputActionAsset* modes = InputSystem::Of(world2).AddAsset("test/modes", std::move(parsed));
    modes->Enable();
    VirtualInput& v = VirtualInput::Of(world2);
    v.SetStick("<Gamepad>/leftStick", {0.3f, 0.4f});
    v.Press("<Keyboard>/w");
    v.Press("<Keyboard>/d");
    world2.RunFrame(0.02f);
    // Analog mode passes the stick through as (0.3, 0.4), with length 0.5 and no normalising.
    EXPECT_NEAR(modes->FindAction("Raw")->ReadVector2().x, 0.3f, 1e-5);
    EXPECT_NEAR(modes->FindAction("Raw")->ReadVector2().y, 0.4f, 1e-5);
    // Digital mode leaves the diagonal at (1, 1), unlike Navigate's 0.707 for each part.
    EXPECT_EQ(modes->FindAction("Digital")->ReadVector2(), glm::vec2(1, 1));
    EXPECT_FLOAT_EQ(modes->FindAction("Throttle")->ReadFloat(), 1.f);
    v.Press("<Keyboard>/s");
    world2.RunFrame(0.02f);
    // The two ends cancel: 1 for W minus 1 for S gives 0.
    EXPECT_FLOAT_EQ(modes->FindAction("Throttle")->ReadFloat(), 0.f);
}

}  // namespace
}  // namespace mimicry
