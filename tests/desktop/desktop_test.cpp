// The desktop layer's pure parts: command-line flags, key names, SDL events into input devices,
// how large a text may be drawn in its box, and the check of the screenshot that the CTest entry
// asks bin/mimicry to write.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "engine/desktop/desktop.h"
#include "engine/desktop/renderer.h"
#include "engine/desktop/sdl_io.h"
#include "engine/desktop/text_fit.h"
#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/touch.h"
#include "platform/ui.h"
#include "picture_checks.h"
#include "support/log_capture.h"

namespace mimicry::desktop {
namespace {

// Lays the arguments out as main would get them, with the program name in slot 0, so
// "--screenshot" is argv[1]. The strings are taken by value because argv needs writable characters
// that live through the call. No null pointer closes the array, so the parser may rely on the
// count alone.
bool Parse(std::vector<std::string> args, DesktopOptions* o, std::string* error) {
    std::vector<char*> argv;
    static std::string program = "mimicry";
    argv.push_back(program.data());
    for (auto& a : args) argv.push_back(a.data());
    return ParseDesktopFlags(int(argv.size()), argv.data(), o, error);
}

// The unknown flag at the end of the good list is part of the test: the parse still succeeds and
// the flags before it keep their values. A known flag with a missing or unusable value is refused
// instead.
TEST(DesktopFlags, ReadTheScreenshotAndWindowFlags) {
    DesktopOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--screenshot", "a.png", "--seconds", "2.5", "--width", "800", "--height", "600", "--no-vsync",
                       "--fps", "30", "--mute", "--headless-is-not-ours"},
                      &o, &error))
        << error;
    EXPECT_EQ(o.screenshotPath, "a.png");
    EXPECT_DOUBLE_EQ(o.screenshotSeconds, 2.5);
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 600);
    EXPECT_FALSE(o.vsync);
    EXPECT_EQ(o.fpsLimit, 30);
    EXPECT_FALSE(o.sound);
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--seconds"}, {"--seconds", "soon"}, {"--seconds", "-1"}, {"--width", "10"}, {"--screenshot"}}) {
        // New options and a new error string for each bad list, so a message left by the case
        // before cannot pass for this one's.
        DesktopOptions d;
        std::string e;
        EXPECT_FALSE(Parse(bad, &d, &e)) << bad[0];
        EXPECT_FALSE(e.empty());
    }
}

TEST(DesktopKeys, ScancodesUseTheInputLayersNames) {
    const std::map<SDL_Scancode, std::string> names = {
        {SDL_SCANCODE_W, "w"},         {SDL_SCANCODE_SPACE, "space"},       {SDL_SCANCODE_LSHIFT, "leftShift"},
        {SDL_SCANCODE_ESCAPE, "escape"}, {SDL_SCANCODE_F12, "f12"},         {SDL_SCANCODE_0, "0"},
        {SDL_SCANCODE_KP_ENTER, "numpadEnter"}, {SDL_SCANCODE_UP, "upArrow"}, {SDL_SCANCODE_GRAVE, "backquote"}};
    for (const auto& [code, name] : names) EXPECT_EQ(KeyControlName(code), name);
    // A key without a name in the input layer gives null, not an empty name, so callers have to
    // check before using it.
    EXPECT_EQ(KeyControlName(SDL_SCANCODE_APPLICATION), nullptr);
}

// Events handed to the devices show in the keyboard and mouse once the world has run a frame, so
// each group of Handle calls is followed by RunFrame before anything is read.
TEST(DesktopDevices, SdlEventsReachTheWorldsActions) {
    World world;
    test::LogCapture log(&world);
    World::Scope scope(world);
    SdlDevices devices(world);
    InputSystem& input = InputSystem::Of(world);
    ASSERT_NE(input.keyboard(), nullptr);
    ASSERT_NE(input.mouse(), nullptr);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_W;
    EXPECT_TRUE(devices.Handle(e));
    // SDL_Event is a union: clearing it keeps the key's bytes from being read as part of the
    // motion.
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100;
    e.motion.y = 50;
    e.motion.xrel = 4;
    e.motion.yrel = 3;
    devices.Handle(e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 1;
    devices.Handle(e);
    world.RunFrame(1.f / 60.f);
    EXPECT_TRUE(input.keyboard()->IsPressed("w"));
    EXPECT_TRUE(input.keyboard()->WasPressedThisFrame("w"));
    InputValue v;
    ASSERT_TRUE(input.mouse()->Read("delta", &v));
    EXPECT_EQ(glm::vec2(v), glm::vec2(4, -3));  // up is positive, like a stick
    ASSERT_TRUE(input.mouse()->Read("position", &v));
    // Unlike the delta, the position keeps SDL's y: 50 goes in and 50 comes out.
    EXPECT_EQ(glm::vec2(v), glm::vec2(100, 50));
    ASSERT_TRUE(input.mouse()->Read("scroll", &v));
    EXPECT_EQ(v.y, 120.f);  // one notch, in the units zoom speeds are given in
    world.RunFrame(1.f / 60.f);
    input.mouse()->Read("delta", &v);
    EXPECT_EQ(glm::vec2(v), glm::vec2(0));  // deltas last one frame
    // No key-up event was ever sent for W, so only ReleaseAll can let it go; without it the key
    // would still read as held in the next frame.
    devices.ReleaseAll();
    world.RunFrame(1.f / 60.f);
    EXPECT_FALSE(input.keyboard()->IsPressed("w"));

    // A click whose press and release arrive in one batch of events still clicks.
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    devices.Handle(e);
    // The button field is still the left one from the press. With both events in before a frame
    // runs, the release has to wait its turn: the first frame reports the press, the second the
    // release.
    e.type = SDL_MOUSEBUTTONUP;
    devices.Handle(e);
    world.RunFrame(1.f / 60.f);
    EXPECT_TRUE(input.mouse()->WasPressedThisFrame("leftButton"));
    world.RunFrame(1.f / 60.f);
    EXPECT_TRUE(input.mouse()->WasReleasedThisFrame("leftButton"));
}

// SDL copies a finger into mouse events (and, if asked, the mouse into fingers). Whatever the
// player pressed acts once: the game's Transform fires for a mouse click only, and the button
// under the pointer is clicked once either way.
TEST(DesktopDevices, ATouchActsOnceAndNotAlsoAsAMouseClick) {
    // The first flags choose which events are sent and whether each carries SDL's mark of being a
    // copy of the other device; the three numbers are what must come of one press and release.
    struct Case {
        const char* what;
        bool mouse, mouseIsAFinger, finger, fingerIsTheMouse;
        int transforms, clicks, touches;
    };
    // In the second row both events arrive, but the mouse one is marked as a copy: it adds no
    // Transform and no second click, leaving 0, 1 and 1. In the fourth the finger is the copy, so
    // no touch appears and the mouse gives 1, 1 and 0.
    const Case cases[] = {
        {"mouse click", true, false, false, false, 1, 1, 0},
        {"finger tap and SDL's mouse copy of it", true, true, true, false, 0, 1, 1},
        {"finger tap alone", false, false, true, false, 0, 1, 1},
        {"mouse click and SDL's finger copy of it", true, false, true, true, 1, 1, 0},
    };
    for (const Case& c : cases) {
        // A new world for each case, so no held button or count carries over into the next.
        World world;
        test::LogCapture log(&world);
        World::Scope scope(world);
        // Finger positions are shares of the display, mouse positions are pixels. At 1280 by 720
        // the finger's 0.5, 0.5 is the mouse's 640, 360, so both land on the same spot of the
        // button.
        Graphics::Of(world).display().width = 1280;
        Graphics::Of(world).display().height = 720;
        SdlDevices devices(world);
        UISystem::Of(world);  // the interface reads the pointer in every frame's input phase
        InputActionAsset* asset = InputSystem::Of(world).Asset("input/Tarvik");
        ASSERT_NE(asset, nullptr);
        asset->Enable();
        int transforms = 0;
        for (const auto& map : asset->actionMaps()) {
            map->actionTriggered.Subscribe([&](const InputCallbackContext& context) {
                // An action reports more phases than this one; counting Performed alone gives one
                // per press.
                if (context.action->name() == "Transform" && context.phase == InputActionPhase::Performed) ++transforms;
            });
        }
        GameObject& canvas = world.CreateObject("Canvas");
        canvas.AddComponent<Canvas>();
        canvas.AddComponent<RectTransform>().Fill();
        GameObject& button = world.CreateObject("Button", &canvas.transform());
        button.AddComponent<RectTransform>().Fill();
        button.AddComponent<Image>();
        int clicks = 0;
        button.AddComponent<Button>().onClick.Subscribe([&] { ++clicks; });
        world.RunFrame(1.f / 60.f);

        const auto send = [&](bool down) {
            if (c.finger) {
                SDL_Event e{};
                e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
                // SDL puts this id on touches it makes from the mouse; any other id, here 1,
                // stands for a real touch device.
                e.tfinger.touchId = c.fingerIsTheMouse ? SDL_MOUSE_TOUCHID : 1;
                e.tfinger.fingerId = 7;
                e.tfinger.x = 0.5f;
                e.tfinger.y = 0.5f;
                devices.Handle(e);
            }
            if (c.mouse) {
                SDL_Event e{};
                e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                // The counterpart for mouse events: SDL sets this id on those it makes from a
                // finger.
                e.button.which = c.mouseIsAFinger ? SDL_TOUCH_MOUSEID : 0;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.x = 640;
                e.button.y = 360;
                devices.Handle(e);
            }
        };
        int touches = 0;
        send(true);
        world.RunFrame(1.f / 60.f);
        // Read once, while the press is down. The finger stays for a second frame, and adding that
        // one too would count the same touch twice.
        touches += int(TouchScreen::Of(world).touches().size());
        world.RunFrame(1.f / 60.f);
        send(false);
        // Several frames after the release, so that a click handled a frame late is still counted,
        // and so is a second one that should not come.
        for (int i = 0; i < 3; ++i) world.RunFrame(1.f / 60.f);
        EXPECT_EQ(transforms, c.transforms) << c.what;
        EXPECT_EQ(clicks, c.clicks) << c.what;
        EXPECT_EQ(touches, c.touches) << c.what;
    }
}

TEST(DesktopSound, VoicesPlayOnTheMixerAndStop) {
    // Has to be set before SdlAudio is built, as SDL picks its driver when audio is opened.
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // silent device: the mixer still runs
    SdlAudio audio;
    if (!audio.ok()) GTEST_SKIP() << "no SDL audio, not even the dummy driver";
    // One second of sound at 22050 samples a second, long enough for voice 1 to be still playing
    // when voice 2 is counted. The loop fills it with a square wave that changes sign every 50
    // samples.
    std::vector<std::int16_t> samples(22050);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t(8000 * ((i / 50) % 2 ? 1 : -1));
    auto clip = AudioClip::FromSamples("Sounds/Beep", 22050, 1, samples);
    audio.Start(1, clip, false, 0.f);
    audio.Update(1, 0.5f, -1.f);
    // Channel -1 asks the mixer for the number of channels playing, over all of them.
    EXPECT_GE(Mix_Playing(-1), 1);
    audio.Start(2, clip, true, 0.5f);  // part-way in, looping
    EXPECT_GE(Mix_Playing(-1), 2);
    audio.Stop(1);
    audio.Stop(2);
    audio.Stop(99);  // unknown voices are ignored
    // Exactly zero: a stopped voice gives up its channel at once, and the looping one would
    // otherwise never end by itself.
    EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST(DesktopMeshFiles, QuadsAreFannedAndBrokenFilesRefused) {
    const std::string dir = ::testing::TempDir();
    auto write = [&](const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before ReadObj opens the file.
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    };
    std::vector<float> tris;
    ASSERT_TRUE(ReadObj(write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nvn 0 1 0\nf 1//1 2//1 3//1 4//1\n"), &tris));
    // Each corner is six floats, position then normal. Four corners fan into two triangles, so 2 *
    // 3 * 6 = 36 floats, and index 4 is the y of the first corner's normal.
    EXPECT_EQ(tris.size(), 2u * 3u * 6u);  // two triangles
    EXPECT_FLOAT_EQ(tris[4], 1.f);         // the given normal's y
    tris.clear();
    // Without normals in the file the reader works one out from the corners. These lie in the
    // plane y = 0, so it must point along y; the test leaves the sign open.
    ASSERT_TRUE(ReadObj(write("flat.obj", "v 0 0 0\nv 0 0 1\nv 1 0 0\nf 1 2 3\n"), &tris));
    EXPECT_NEAR(std::abs(tris[4]), 1.f, 1e-5f);  // a flat normal, up or down
    // In turn: a face naming vertices 2 and 3 when there is only one, a file with no face, and an
    // empty file.
    for (const char* bad : {"v 0 0 0\nf 1 2 3\n", "v 0 0 0\n", ""}) {
        tris.clear();
        EXPECT_FALSE(ReadObj(write("bad.obj", bad), &tris)) << bad;
    }
    EXPECT_FALSE(ReadObj(dir + "/missing.obj", &tris));
}

TEST(DesktopDevices, GamepadsComeAndGoWhileTheGameRuns) {
    World world;
    test::LogCapture log(&world);
    World::Scope scope(world);
    SdlDevices devices(world);
    // Hands over all that SDL has queued, then runs one frame so the world sees it. Plugging in,
    // pressing and unplugging each need a pump before their result can be checked.
    auto pump = [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e)) devices.Handle(e);
        world.RunFrame(1.f / 60.f);
    };
    // The devices already exist at this point, so the pad can only reach them through SDL's event
    // for a newly added one.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    pump();
    InputSystem& input = InputSystem::Of(world);
    ASSERT_NE(input.gamepad(), nullptr) << "the plugged-in pad became a device";
    // Virtual buttons and axes are set through an open joystick, so the test takes a handle of its
    // own and closes it before unplugging.
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32767);  // pushed up
    // Values set on a virtual stick turn into events only when SDL updates its joysticks.
    SDL_JoystickUpdate();
    pump();
    EXPECT_TRUE(input.gamepad()->IsPressed("buttonSouth"));
    InputValue v;
    ASSERT_TRUE(input.gamepad()->Read("leftStick", &v));
    // SDL's axis is negative upwards, so -32767 comes out as about +1; the tolerance covers the
    // axis range being one step longer on the negative side.
    EXPECT_NEAR(v.y, 1.f, 1e-3f);  // up is positive
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    pump();
    EXPECT_EQ(input.gamepad(), nullptr);
}

// Run by the desktop_screenshot_not_blank CTest entry after bin/mimicry wrote the file.
TEST(TextFit, WordsStayWholeAndHintsShowWholeByShrinkingNoFurtherThanSixtyPercent) {
    // Fonts belong to a context, so the test makes one of its own. The atlas must be built before
    // any text is measured.
    ImGuiContext* context = ImGui::CreateContext();
    ImFont* font = ImGui::GetIO().Fonts->AddFontDefault();
    ImGui::GetIO().Fonts->Build();
    const float size = 20.f;
    // The case widths are shares of this measured width, so they hold whatever the font's glyphs
    // measure.
    const float oneWord = font->CalcTextSizeA(size, FLT_MAX, 0.f, "GASTGEBER").x;
    struct Case {
        const char* what;
        std::string text;
        float width;
        bool wrap;
        float expected;  // the size, 0 for "the word just fits"
    };
    // At 0.8 of the word's width the size drops from 20 to about 16. At 0.3 it would need about 6,
    // but sixty percent stops it at 12 and the word stays too wide. The Chinese text has no word
    // to keep whole, so even a width of 1 leaves it at 20.
    const Case cases[] = {
        {"fits as it is", "GASTGEBER", oneWord + 1.f, true, size},
        {"a word wider than its badge shrinks to fit", "GASTGEBER", oneWord * 0.8f, true, 0.f},
        {"only the widest word counts when wrapping", "ein GASTGEBER hier", oneWord * 0.8f, true, 0.f},
        {"never below sixty percent", "GASTGEBER", oneWord * 0.3f, true, size * kSmallestTextShare},
        {"Chinese wraps anywhere and keeps its size", "\xE6\xB8\xB8\xE6\x88\x8F\xE5\x90\x8D\xE7\xA7\xB0", 1.f, true, size},
        {"a hint that is one line shrinks as a whole", "ein GASTGEBER hier", oneWord * 1.5f, false, 0.f},
    };
    for (const Case& c : cases) {
        const float got = FitTextSize(*font, size, c.text, c.width, c.wrap);
        if (c.expected > 0.f) {
            EXPECT_FLOAT_EQ(got, c.expected) << c.what;
        } else {
            // Measures again at the size returned: the widest word where lines may wrap, the whole
            // line where they may not. It has to fill the width to within half a pixel, so
            // shrinking further than needed fails as well.
            const float drawn = c.wrap ? WidestWord(*font, got, c.text)
                                       : font->CalcTextSizeA(got, FLT_MAX, 0.f, c.text.c_str()).x;
            EXPECT_LT(got, size) << c.what;
            EXPECT_NEAR(drawn, c.width, 0.5f) << c.what;
        }
    }
    ImGui::DestroyContext(context);
}

TEST(ScreenshotFile, IsNotBlank) {
    // The path comes from the environment, so a plain run of the tests, with no picture written,
    // skips this one instead of failing.
    const char* path = std::getenv("MIMICRY_SCREENSHOT");
    if (path == nullptr) GTEST_SKIP() << "MIMICRY_SCREENSHOT not set (the CTest screenshot entry sets it)";
    Picture picture;
    ASSERT_TRUE(picture.Load(path)) << "no PNG at " << path;
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 720);
    // Not one flat colour: many distinct colours, a real spread of brightness, and no colour
    // covering almost everything.
    EXPECT_EQ(FlatFrameFault(picture), "");
}

}  // namespace
}  // namespace mimicry::desktop
