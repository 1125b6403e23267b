// The settings: stored, applied at start and at once, and the settings screen with its key
// rebinding (saved, applied to the character's actions, cancelled by Escape with nothing else
// happening, and given back when the screen closes mid-rebind).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "settings/settings.h"
#include "settings/settings_panel.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// These tests drive the settings through their static setters, a Settings component or the
// on-screen panel, then read the outcome back from the mixer, the graphics state, the preferences
// and the input actions. Plain tests build their own World; the SettingsScreen tests share a
// fixture that adds Settings and enables the character's actions before Open() shows the panel.
// Key presses and closing need frames to run, while values set on a control are checked with no
// frame in between. Decibels starts from 99, outside the -60 to 0 range, so a parameter the mixer
// leaves unwritten fails the comparison.
float Decibels(World& world, const char* parameter) {
    float db = 99.f;
    AudioSystem::Of(world).mixer().GetFloat(parameter, &db);
    return db;
}

TEST(Settings, VolumesBecomeDecibels) {
    struct Case {
        float volume, decibels;
    };
    // A quarter volume is -30 dB, not the -45 dB a straight line between the ends would give. 2
    // and -1 lie outside the range and land on its ends, 0 and -60 dB.
    for (const Case& c : {Case{1.f, 0.f}, Case{0.25f, -30.f}, Case{0.f, -60.f}, Case{2.f, 0.f}, Case{-1.f, -60.f}}) {
        EXPECT_FLOAT_EQ(Settings::VolumeToDecibels(c.volume), c.decibels) << c.volume;
    }
}

TEST(Settings, AFreshInstallAppliesTheDefaults) {
    World world;
    test::LogCapture log(&world);
    World::Scope scope(world);
    // No frame runs after this, so the defaults have to be in force as soon as the component is
    // added.
    world.CreateObject("Settings").AddComponent<Settings>();
    Graphics& gfx = Graphics::Of(world);
    EXPECT_FLOAT_EQ(Decibels(world, "_ambientVolume"), 0.f);
    EXPECT_FLOAT_EQ(Decibels(world, "_musicVolume"), 0.f);
    EXPECT_FLOAT_EQ(Settings::MouseSensitivity(world), 0.6f);
    // Stored as applied: a fresh install must not write an inverted look over the camera's default.
    EXPECT_FALSE(Settings::InverseYAxis(world));
    EXPECT_FALSE(Settings::InverseXAxis(world));
    // The fallback of -1 tells a stored 0 from a key that was not written at all.
    EXPECT_EQ(world.prefs().GetInt(Settings::INVERSEYAXIS, -1), 0);
    EXPECT_EQ(world.prefs().GetInt(Settings::INVERSEXAXIS, -1), 0);
    EXPECT_EQ(gfx.display().targetFrameRate, 30);
    EXPECT_TRUE(gfx.display().vSync);
    EXPECT_EQ(gfx.display().qualityLevel, 2);
    EXPECT_TRUE(gfx.fogEnabled());
    EXPECT_EQ(gfx.qualityShadows(), ShadowQuality::Hard);
    EXPECT_EQ(gfx.antiAliasing(), AntiAliasing::None);
}

TEST(Settings, AFlagIsOnOnlyWhenStoredAsOne) {
    World world;
    World::Scope scope(world);
    // 2 and -1 read as off, so the getter has to compare with 1; a test for non-zero would turn
    // both on.
    for (const auto& [stored, on] : {std::pair{1, true}, std::pair{0, false}, std::pair{2, false}, std::pair{-1, false}}) {
        world.prefs().SetInt(Settings::VSYNC, stored);
        EXPECT_EQ(Settings::VSync(world), on) << stored;
    }
}

// The screen on a canvas, as the pause menu shows it.
class SettingsScreen : public ::testing::Test {
protected:
    void SetUp() override {
        canvas_ = &world.CreateObject("Canvas");
        canvas_->AddComponent<Canvas>();
        world.CreateObject("Settings").AddComponent<Settings>();
        asset = InputSystem::Of(world).Asset("input/Tarvik");
        // The lines below dereference the asset; a fatal failure here also keeps the test body
        // from running.
        ASSERT_NE(asset, nullptr);
        // The tests have no character to enable its own actions, so the map is enabled by hand;
        // the enabled() checks and the jump counts rely on it.
        asset->FindActionMap("Player")->Enable();
        jump = asset->FindAction("Player/Jump");
        menu = asset->FindAction("Player/ToggleMenu");
        jump->performed.Subscribe([this](const InputCallbackContext&) { ++jumps; });
        menu->performed.Subscribe([this](const InputCallbackContext&) { ++menus; });
    }
    // A function that returns a reference cannot use ASSERT, hence EXPECT. The frame lets the new
    // panel settle before a test reads it.
    SettingsPanel& Open() {
        panel = OpenSettingsButton::Open(*canvas_);
        EXPECT_NE(panel, nullptr);
        Frame();
        return *panel;
    }
    void Frame() { world.RunFrame(1.f / 60.f); }
    // Two frames follow the tap, so callers can check its outcome straight away.
    void Tap(const char* key) {
        input.Tap(key);
        Frame();
        Frame();
    }
    KeyBindingEntry& Entry(const std::string& name) {
        GameObject* o = UISystem::Of(world).FindWidget(name);
        EXPECT_NE(o, nullptr) << name;
        return *o->GetComponent<KeyBindingEntry>();
    }
    std::string KeyText(const std::string& name) { return Entry(name)._bindingText->text; }

    // The world must be declared before the members built from it. Destruction runs in reverse, so
    // the scope and the log capture go before the world they refer to.
    World world;
    test::LogCapture log{&world};
    World::Scope scope{world};
    VirtualInput& input = VirtualInput::Of(world);
    GameObject* canvas_ = nullptr;
    SettingsPanel* panel = nullptr;
    InputActionAsset* asset = nullptr;
    InputAction* jump = nullptr;
    InputAction* menu = nullptr;
    int jumps = 0;
    int menus = 0;
};

TEST_F(SettingsScreen, ShowsTheStoredValuesWithoutChangingThem) {
    // These are stored before the panel exists, so it has to read them when it opens, and filling
    // its controls must not write other values back.
    Settings::SetTargetFPS(world, 60);
    Settings::SetQuality(world, 0);
    Settings::SetMusicVolume(world, 0.25f);
    SettingsPanel& p = Open();
    // Option 2 stands for 60 frames per second; option 0, used in the next test, stands for -1.
    EXPECT_EQ(p._targetFPSDropDown->value(), 2);
    EXPECT_EQ(Settings::TargetFPS(world), 60);
    EXPECT_FLOAT_EQ(p._musicVolumeSlider->value(), 0.25f);
    // The chosen quality is shown by tint: level 0 is stored, so button 0 carries the highlight
    // colour.
    EXPECT_EQ(p._qualitySettings[0]->tintedImage()->color, (Color{0.30f, 0.62f, 0.93f, 1.f}));
    // One entry per keyboard key of the character's actions.
    EXPECT_EQ(p.entries().size(), 15u);
    EXPECT_EQ(KeyText("KeyJump0"), "Space");
    EXPECT_EQ(Entry("KeyJump0")._bindingName->text, "Jump");
}

TEST_F(SettingsScreen, ControlsApplyAtOnce) {
    SettingsPanel& p = Open();
    // Setting the slider's value has to reach the mixer by itself: 0.25 becomes -30 dB with no
    // frame run.
    p._ambientVolumeSlider->SetValue(0.25f);
    EXPECT_FLOAT_EQ(Decibels(world, "_ambientVolume"), -30.f);
    p._targetFPSDropDown->SetValue(0);
    EXPECT_EQ(Graphics::Of(world).display().targetFrameRate, -1);
    EXPECT_EQ(Settings::TargetFPS(world), -1);
    p._vSyncToggle->SetIsOn(false);
    EXPECT_FALSE(Graphics::Of(world).display().vSync);
    // Level 3 changes both: the default level 2 has no anti-aliasing and hard shadows.
    EXPECT_TRUE(p._qualitySettings[3]->Press());
    EXPECT_EQ(Graphics::Of(world).antiAliasing(), AntiAliasing::Smaa);
    EXPECT_EQ(Graphics::Of(world).qualityShadows(), ShadowQuality::Soft);
    EXPECT_TRUE(p._screenMode[1]->Press());
    EXPECT_EQ(Graphics::Of(world).display().screenMode, ScreenMode::FullScreenWindow);
}

TEST(SettingsResolution, OptionsSplitIntoWholeNumbers) {
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    };
    // Only a lower-case x separates, and both sides must be whole numbers above zero: 19.5 is
    // refused, not cut to 19, and 0x600 fails as well.
    const Case cases[] = {{"1920x1080", true, 1920, 1080}, {"800x600", true, 800, 600}, {"x600", false, 0, 0},
                          {"1920x", false, 0, 0},          {"19.5x600", false, 0, 0},  {"axb", false, 0, 0},
                          {"1920X1080", false, 0, 0},      {"0x600", false, 0, 0}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(SettingsPanel::ParseResolution(c.text, &w, &h), c.ok) << c.text;
        // The outputs are compared only on success, so a refused text may leave anything in w and
        // h.
        if (c.ok) {
            EXPECT_EQ(std::pair(w, h), std::pair(c.w, c.h)) << c.text;
        }
    }
}

TEST_F(SettingsScreen, ANewKeyIsSavedAndMovesTheCharactersAction) {
    Open();
    EXPECT_TRUE(UISystem::Of(world).Click("KeyJump0"  "/KeyButton"));
    // The action is off while the screen waits for a key and must be on again once one is taken.
    EXPECT_FALSE(jump->enabled());
    EXPECT_EQ(KeyText("KeyJump0"), "Press a key...");
    Tap("<Keyboard>/j");
    EXPECT_TRUE(jump->enabled());
    EXPECT_EQ(KeyText("KeyJump0"), "J");
    // Only the new path is looked for, so the layout of the stored text can change without
    // breaking this.
    EXPECT_NE(world.prefs().GetString(Settings::KEYBINDINGS).find("<Keyboard>/j"), std::string::npos);
    // The key that was taken does not jump; the next press of it does, and Space no longer.
    EXPECT_EQ(jumps, 0);
    Tap("<Keyboard>/j");
    EXPECT_EQ(jumps, 1);
    Tap("<Keyboard>/space");
    EXPECT_EQ(jumps, 1);
}

TEST_F(SettingsScreen, EscapeCancelsARebindingAndDoesNothingElse) {
    SettingsPanel& p = Open();
    // Without a rebinding under way the first Escape would have nothing to cancel, and the checks
    // below would prove nothing.
    ASSERT_TRUE(UISystem::Of(world).Click("KeyJump0/KeyButton"));
    Tap("<Keyboard>/escape");
    EXPECT_EQ(KeyText("KeyJump0"), "Space");
    EXPECT_TRUE(jump->enabled());
    EXPECT_TRUE(p.gameObject().activeSelf()) << "the screen stays open";
    EXPECT_EQ(menus, 0) << "the pause menu does not toggle";
    EXPECT_EQ(world.prefs().GetString(Settings::KEYBINDINGS), "");
    // The next Escape is the screen's own: it closes.
    Tap("<Keyboard>/escape");
    // Thirty frames are half a second, time for the closing screen to go inactive.
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FALSE(p.gameObject().activeSelf());
}

TEST_F(SettingsScreen, ClosingMidRebindGivesTheActionBack) {
    SettingsPanel& p = Open();
    ASSERT_TRUE(UISystem::Of(world).Click("KeyJump0/KeyButton"));
    ASSERT_TRUE(UISystem::Of(world).Click("CloseButton"));
    // No frame has run since the close click, so the action must be given back at once, not when
    // the screen finally goes inactive.
    EXPECT_TRUE(jump->enabled());
    EXPECT_FALSE(InputSystem::Of(world).IsRebinding());
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_FALSE(p.gameObject().activeSelf());
    // A rebinding left listening would take this key; the binding must still be Space afterwards,
    // and the one jump counted below comes from Space alone.
    Tap("<Keyboard>/j");
    EXPECT_EQ(jump->bindings()[0].effectivePath(), "<Keyboard>/space");
    Tap("<Keyboard>/space");
    EXPECT_EQ(jumps, 1);
}

TEST_F(SettingsScreen, ARebindingLapsesAfterTenSeconds) {
    Open();
    ASSERT_TRUE(UISystem::Of(world).Click("KeyJump0/KeyButton"));
    // 605 frames of 1/60 s make about 10.08 s, just past the limit; the five extra frames absorb
    // rounding.
    for (int i = 0; i < 60 * 10 + 5; ++i) Frame();
    EXPECT_TRUE(jump->enabled());
    EXPECT_EQ(KeyText("KeyJump0"), "Space");
}

// Every stored setting, the keys included, comes back after a restart and is in force at start.
TEST(SettingsStore, SurvivesARestart) {
    // The process id keeps test runs going on at the same time out of each other's preferences
    // file.
    const auto dir = std::filesystem::temp_directory_path() / ("mimicry-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    WorldOptions options;
    options.preferencesFile = (dir / "prefs.json").string();
    {
        // The first world lives in its own block, so it is gone before the second one opens the
        // same file.
        World world(options);
        World::Scope scope(world);
        world.CreateObject("Settings").AddComponent<Settings>();
        Settings::SetAmbientVolume(world, 0.25f);
        Settings::SetMusicVolume(world, 0.f);
        Settings::SetMouseSensitivity(world, 1.5f);
        Settings::SetInverseYAxis(world, false);
        Settings::SetInverseXAxis(world, false);
        Settings::SetTargetFPS(world, 144);
        Settings::SetVSync(world, false);
        Settings::SetQuality(world, 0);
        InputActionAsset* asset = InputSystem::Of(world).Asset("input/Tarvik");
        ASSERT_TRUE(asset->FindAction("Player/Taunt")->ApplyBindingOverride(0, "<Keyboard>/g"));
        // The override so far exists only in this world's asset; this puts it into the
        // preferences, and Save then writes them to the file the next world reads.
        Settings::SaveKeyBindings(world, *asset);
        ASSERT_TRUE(world.prefs().Save());
    }
    World world(options);
    test::LogCapture log(&world);
    World::Scope scope(world);
    world.CreateObject("Settings").AddComponent<Settings>();
    const DisplaySettings& display = Graphics::Of(world).display();
    EXPECT_FLOAT_EQ(Decibels(world, "_ambientVolume"), -30.f);
    // A stored volume of 0 must come back as 0, -60 dB, and not be taken for a missing value,
    // which would give 0 dB.
    EXPECT_FLOAT_EQ(Decibels(world, "_musicVolume"), -60.f);
    EXPECT_FLOAT_EQ(Settings::MouseSensitivity(world), 1.5f);
    EXPECT_FALSE(Settings::InverseYAxis(world));
    EXPECT_FALSE(Settings::InverseXAxis(world));
    EXPECT_EQ(display.targetFrameRate, 144);
    EXPECT_FALSE(display.vSync);
    EXPECT_EQ(display.qualityLevel, 0);
    // Fog is off at quality 0 but on at the default level 2, so this shows the stored level was
    // applied.
    EXPECT_FALSE(Graphics::Of(world).fogEnabled());
    // The asset is fetched from the new world, so the override can only have come from the stored
    // bindings.
    EXPECT_EQ(InputSystem::Of(world).Asset("input/Tarvik")->FindAction("Player/Taunt")->bindings()[0].effectivePath(),
              "<Keyboard>/g");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mimicry
