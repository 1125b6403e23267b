// The desktop client: an SDL2 window with OpenGL 3.3, the renderer, the widgets drawn through
// ImGui draw lists, SDL2_mixer sound and the SDL keyboard, mouse and gamepads as input devices.
//
//   mimicry::desktop::DesktopOptions options;
//   options.screenshotPath = "shot.png";  // --screenshot FILE
//   options.screenshotSeconds = 3;        // --seconds S
//   return mimicry::desktop::RunWindowed(world, options);
//
// Call from the main thread, once per process. Headless runs never call it: nothing opens and
// nothing sounds, and the world runs the same.
#pragma once

#include <functional>
#include <string>

namespace mimicry {
class World;
}

namespace mimicry::desktop {

struct DesktopOptions {
    std::string title = "Mimicry";
    // Start values; the world's DisplaySettings (Graphics::Of(world).display()) win when they are
    // changed later (settings screen).
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    int fpsLimit = -1;  // frames per second, -1 = no limit (vsync still paces)
    bool sound = true;

    // Screenshot mode (`--screenshot FILE --seconds S`): runs S simulated seconds in steps of
    // 1/60 s as fast as it can, draws them, writes the last frame as a PNG to FILE and returns.
    // The window is not shown to the user beyond that.
    std::string screenshotPath;
    double screenshotSeconds = 2.0;

    // Pictures on the game's own cue (the round-state pictures of `--state-shots DIR`): asked
    // once a frame; a path asks for a picture of the frame a few frames on, written there as a
    // PNG, after which `pictureTaken` hears the path (the world as it was drawn, to describe it).
    // With `drawOnlyPictures` the world runs in steps of 1/60 s as fast as it can, takes no
    // input, and only the frames leading up to a picture are drawn: a software renderer then
    // spends its time on the pictures alone. Both optional.
    std::function<std::string()> pictureCue;
    std::function<void(const std::string& path)> pictureTaken;
    bool drawOnlyPictures = false;

    // Called once per frame before the world's frame with the frame's seconds (the app pumps an
    // embedded server here). Optional.
    std::function<void(float dt)> beforeFrame;
    // Checked once per frame; true ends the loop (the game's quit). Optional.
    std::function<bool()> shouldQuit;
};

// Result of a run, also what the app returns from main.
enum class RunResult {
    Ok = 0,              // the window was closed or the game quit; a screenshot was written
    NoDisplay = 2,       // SDL could not open a window or a GL 3.3 core context
    ScreenshotFailed = 3 // reading back or writing the PNG failed
};

// Opens the window and runs the world until the window closes, the game quits, or the
// screenshot is written. The world's clock follows wall time (clamped to 0.1 s per frame) except
// in screenshot mode. Logs one "desktop:" line with frame-time figures at the end.
RunResult RunWindowed(World& world, const DesktopOptions& options);

// Frame-time figures of the last RunWindowed call (milliseconds per frame, averaged).
struct FrameTimes {
    int frames = 0;
    double simulationMs = 0;  // World::RunFrame
    double renderMs = 0;      // scene, widgets, and the swap (or the final read-back)
    // The rendering split (screenshot mode waits for the GL after each part, so these add up):
    double sceneMs = 0;       // sky, shadow map, meshes, lines, particles
    double uiMs = 0;          // widgets and labels through ImGui
    double swapMs = 0;        // buffer swap (and the read-back of the last frame)
    int drawCalls = 0;        // of the last frame
    int meshes = 0;
    int missingGlyphs = 0;    // distinct characters drawn that no font covers (shown as boxes)
};
FrameTimes LastFrameTimes();

// Reads `--screenshot FILE`, `--seconds S`, `--width W`, `--height H`, `--fullscreen`,
// `--no-vsync`, `--fps N`, `--mute` from a command line into `options`; other arguments are left
// for the caller. False (with a message in `error`) for a flag missing its value or a bad number.
bool ParseDesktopFlags(int argc, char** argv, DesktopOptions* options, std::string* error);

}  // namespace mimicry::desktop
