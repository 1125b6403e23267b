/*
 * Runs a world in an SDL window with an OpenGL 3.3 core context, and reads the command-line
 * switches for such a run. RunWindowed sets up window, context, ImGui, renderer, sound and input,
 * loops over frames, then takes them down again. A pass of the loop handles events, lets Apply
 * carry the DisplaySettings to the window, steps the world, and, on frames that are drawn, renders
 * the scene, the interface over it and then swaps. Stepped runs, for a screenshot or pictures on
 * cue, use a fixed time step and leave out sound and device input. Timings add up in locals and
 * end as averages in g_lastTimes.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <GL/glew.h>
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "engine/desktop/desktop.h"
#include "engine/desktop/renderer.h"
#include "engine/desktop/sdl_io.h"
#include "engine/desktop/ui_painter.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace mimicry::desktop {
namespace {

// Figures of the latest RunWindowed call, cleared at its start. The averages are filled in only
// after the loop, while drawCalls and meshes are those of the last drawn frame.
FrameTimes g_lastTimes;

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Saves the frame just drawn. It reads the back buffer, whose content is undefined after a swap,
// so call it before SDL_GL_SwapWindow. False for a GL error or a file that cannot be written.
bool WritePng(const std::string& path, glm::ivec2 size) {
    std::vector<unsigned char> px(std::size_t(size.x) * std::size_t(size.y) * 3);
    // Rows without padding. With GL's default alignment of 4, a row of 101 pixels would take 304
    // bytes instead of 303 and the read would run past the end of px.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, size.x, size.y, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    // glGetError reports an error recorded at any time since it was last asked, so one from
    // earlier drawing makes this return false as well.
    if (glGetError() != GL_NO_ERROR) return false;
    // GL rows run bottom up; PNG rows top down.
    const std::size_t row = std::size_t(size.x) * 3;
    std::vector<unsigned char> flipped(px.size());
    // At a height of 720, output row 0 copies GL row 719 and output row 719 copies GL row 0.
    for (int y = 0; y < size.y; ++y) {
        std::memcpy(flipped.data() + std::size_t(y) * row, px.data() + std::size_t(size.y - 1 - y) * row, row);
    }
    return stbi_write_png(path.c_str(), size.x, size.y, 3, flipped.data(), int(row)) != 0;
}

// Applies changed display settings to the window.
struct WindowState {
    // What was last applied, not what SDL reports. Apply compares the wanted settings with these
    // and calls SDL only for a difference.
    int width = 0, height = 0;
    ScreenMode mode = ScreenMode::Windowed;
    bool vsync = true;
    bool cursorLocked = false;
};

// Brings the window in line with `want` and records the result in `have`. It runs every frame;
// with unchanged settings it makes no SDL calls.
void Apply(SDL_Window* window, const DisplaySettings& want, WindowState& have, bool focused) {
    const bool resized = want.width != have.width || want.height != have.height;
    // A new resolution counts here only in exclusive full screen, where the display itself has to
    // change mode. A plain window is resized further down.
    if (want.screenMode != have.mode || (want.screenMode == ScreenMode::ExclusiveFullScreen && resized)) {
        if (want.screenMode == ScreenMode::ExclusiveFullScreen && want.width > 0 && want.height > 0) {
            // The display switches to the closest mode it has to the chosen resolution.
            SDL_DisplayMode wanted{0, want.width, want.height, 0, nullptr};
            SDL_DisplayMode closest;
            if (SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(window), &wanted, &closest) != nullptr) {
                SDL_SetWindowDisplayMode(window, &closest);
            }
        }
        // The desktop kind of full screen keeps the desktop's resolution, the exclusive kind uses
        // the display mode set above, and 0 goes back to a window.
        const Uint32 flags = want.screenMode == ScreenMode::FullScreenWindow      ? SDL_WINDOW_FULLSCREEN_DESKTOP
                             : want.screenMode == ScreenMode::ExclusiveFullScreen ? SDL_WINDOW_FULLSCREEN
                                                                                  : 0;
        SDL_SetWindowFullscreen(window, flags);
        have.mode = want.screenMode;
        have.width = want.width;
        have.height = want.height;
    }
    // `resized` was worked out before `have` was updated, so leaving full screen and changing the
    // size in one call still sets the size. A size chosen in full-screen-window mode is not
    // recorded in `have`, so it stays pending and is applied here on the return to a window.
    if (have.mode == ScreenMode::Windowed && resized && want.width > 0 && want.height > 0) {
        SDL_SetWindowSize(window, want.width, want.height);
        have.width = want.width;
        have.height = want.height;
    }
    if (want.vSync != have.vsync) {
        // Adaptive first, then plain vsync; some drivers have neither.
        if (!want.vSync || SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(want.vSync ? 1 : 0);
        // Recorded even when the driver refused, so a refused request is not repeated every frame.
        have.vsync = want.vSync;
    }
    // Losing focus frees the pointer even while the game wants it locked. As this is worked out on
    // every call, the lock comes back with the focus.
    const bool lock = want.cursorLocked && focused;
    if (lock != have.cursorLocked) {
        SDL_SetRelativeMouseMode(lock ? SDL_TRUE : SDL_FALSE);
        have.cursorLocked = lock;
    }
}

// The display's modes, largest first, without repeats of a size at other refresh rates.
std::vector<glm::ivec2> DisplayResolutions(SDL_Window* window) {
    std::vector<glm::ivec2> sizes;
    const int display = SDL_GetWindowDisplayIndex(window);
    // Negative on failure: the loop then does not run and the list is empty.
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
        const glm::ivec2 size{mode.w, mode.h};
        // 1920x1080 at 144 Hz and at 60 Hz are two modes but one size here. The first is kept,
        // which preserves SDL's order, widest first.
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
    }
    return sizes;
}

}  // namespace

FrameTimes LastFrameTimes() { return g_lastTimes; }

// Blocks until the window is closed, shouldQuit returns true or the screenshot run reaches its
// last frame. NoDisplay means SDL, the window, the context or GLEW failed to start;
// ScreenshotFailed means some PNG could not be written, though later pictures may have been.
RunResult RunWindowed(World& world, const DesktopOptions& options) {
    const bool screenshot = !options.screenshotPath.empty();
    // Pictures on cue in steps of their own: as a screenshot run, but for many pictures.
    const bool stepped = screenshot || options.drawOnlyPictures;
    g_lastTimes = {};
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        LogLine(LogLevel::Error, "desktop", std::string("cannot start SDL video: ") + SDL_GetError());
        return RunResult::NoDisplay;
    }
    // These must be set before SDL_CreateWindow, which picks the window's pixel format from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Graphics& gfx = Graphics::Of(world);
    DisplaySettings& display = gfx.display();
    // The start options go into the world's own settings, so that Apply and the frame-rate limit
    // read one place from here on.
    display.width = options.width;
    display.height = options.height;
    display.vSync = options.vsync;
    display.targetFrameRate = options.fpsLimit;
    display.screenMode = options.fullscreen ? ScreenMode::FullScreenWindow : ScreenMode::Windowed;


    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen && !stepped) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // The window always gets 4x multisampling; the high quality level switches it on frame by
    // frame, so a change of quality smooths edges at once. Screenshots skip it (software GL).
    const bool multisample = !stepped;
    if (multisample) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 4);
    }
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          options.width, options.height, flags);
    // A display may have no 4x multisampled format. The second try asks for none, and enabling
    // GL_MULTISAMPLE later then simply has no effect.
    if (window == nullptr && multisample) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                  options.height, flags);
    }
    if (window == nullptr) {
        LogLine(LogLevel::Error, "desktop", std::string("cannot open a window: ") + SDL_GetError());
        SDL_Quit();
        return RunResult::NoDisplay;
    }
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (gl == nullptr) {
        LogLine(LogLevel::Error, "desktop", std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_Quit();
        return RunResult::NoDisplay;
    }
    SDL_GL_MakeCurrent(window, gl);
    // Makes GLEW load function pointers without relying on the old extension string, which a core
    // profile no longer offers.
    glewExperimental = GL_TRUE;
    const GLenum glewStatus = glewInit();
    glGetError();  // GLEW's probe of the core profile leaves an error behind
    // GLEW loads the GL functions before it looks for a GLX display, so with status 4 they are
    // there to use.
    if (glewStatus != GLEW_OK && glewStatus != 4 /* GLEW_ERROR_NO_GLX_DISPLAY under EGL */) {
        LogLine(LogLevel::Error, "desktop", "GLEW failed to start");
        SDL_GL_DeleteContext(gl);
        SDL_DestroyWindow(window);
        SDL_Quit();
        return RunResult::NoDisplay;
    }
    LogLine(LogLevel::Info, "desktop",
            std::string("OpenGL ") + reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " on " +
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    display.resolutions = DisplayResolutions(window);
    // Starts as the window was created, so that the first Apply changes only what differs.
    WindowState have;
    have.width = options.width;
    have.height = options.height;
    have.mode = options.fullscreen && !stepped ? ScreenMode::FullScreenWindow : ScreenMode::Windowed;
    have.vsync = !options.vsync;  // forces the first Apply to set it
    if (stepped) display.vSync = false;  // as fast as it can go

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini next to the game
    io.LogFilename = nullptr;
    // ImGui only draws here: the cursor belongs to the game (relative look hides it).
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    auto painter = std::make_unique<UiPainter>(world.content().root());
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL3_Init("#version 330 core");

    auto renderer = std::make_unique<Renderer>();
    // The painter gets the address of the renderer's own map, so the renderer must not be
    // destroyed before the last Draw.
    painter->SetViewTextures(&renderer->viewTextures());
    // Stays null in muted and stepped runs. The audio system is given a plain pointer, and
    // ownership stays here, so the backend has to be cleared before this is reset.
    std::unique_ptr<SdlAudio> audio;
    if (options.sound && !stepped) {
        audio = std::make_unique<SdlAudio>();
        if (audio->ok()) AudioSystem::Of(world).SetBackend(audio.get());
    }
    auto devices = std::make_unique<SdlDevices>(world);
    gfx.SetHasWindow(true);

    const float kStep = 1.f / 60.f;
    // Rounded to whole steps and at least one: 2 seconds give 120 frames, 0 seconds give 1.
    const int screenshotFrames = std::max(1, int(options.screenshotSeconds / double(kStep) + 0.5));
    RunResult result = RunResult::Ok;
    bool running = true;
    bool focused = true;
    int frame = 0;
    int drawn = 0;
    constexpr int kScreenshotDrawnFrames = 60;
    // A picture on cue is of the frame this many frames after the cue: the frames before it are
    // drawn too, so whatever the renderer builds on its first sight of a thing is in place.
    constexpr int kPictureDrawnFrames = 8;
    std::string picturePath;
    int pictureFrame = -1;
    double simTotal = 0, renderTotal = 0, sceneTotal = 0, uiTotal = 0, swapTotal = 0;
    // Frame figures by the quality level they were drawn at (the settings may change it).
    struct QualityFigures {
        int frames = 0;
        double frameMs = 0, renderMs = 0;
    };
    QualityFigures byQuality[4];
    auto last = Clock::now();
    while (running) {
        const auto frameStart = Clock::now();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) running = false;
            if (e.type == SDL_WINDOWEVENT) {
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    focused = false;
                    // The key-up events of keys still held will go to another window, so without
                    // this they would stay pressed.
                    devices->ReleaseAll();
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    focused = true;
                } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && have.mode == ScreenMode::Windowed) {
                    // Written to both sides, so Apply sees no difference and does not set the size
                    // again while someone drags the window's edge.
                    have.width = display.width = e.window.data1;
                    have.height = display.height = e.window.data2;
                }
            }
            if (e.type == SDL_TEXTINPUT) UISystem::Of(world).AddText(e.text.text);
            if (!stepped) devices->Handle(e);
        }
        // After the events, so focus and size are current. Stepped runs pass false for focus and
        // so never take the pointer.
        Apply(window, display, have, focused && !stepped);
        // Text input only while a field has the keyboard (IME and key repeat otherwise stay off).
        const bool typing = dynamic_cast<InputField*>(UISystem::Of(world).focused()) != nullptr;
        // Compared with SDL's own state, so input is started or stopped only on a change.
        if (typing != bool(SDL_IsTextInputActive())) {
            if (typing) {
                SDL_StartTextInput();
            } else {
                SDL_StopTextInput();
            }
        }
        int dw = 0, dh = 0, ww = 0, wh = 0;
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        SDL_GetWindowSize(window, &ww, &wh);
        // Mouse events come in window units, the game works in drawable pixels. A window 1280 wide
        // with 2560 drawable pixels gives a scale of 2; a window of size 0 falls back to 1.
        devices->SetPointerScale({ww > 0 ? float(dw) / float(ww) : 1.f, wh > 0 ? float(dh) / float(wh) : 1.f});
        devices->SetWindowPixels({float(dw), float(dh)});
        gfx.SetScreenSize({std::max(1, dw), std::max(1, dh)});

        const auto now = Clock::now();
        // The fixed step makes a stepped run's game time independent of how long the machine takes
        // over a frame.
        float dt = stepped ? kStep : float(std::chrono::duration<double>(now - last).count());
        last = now;
        // After a stall of 2 seconds the world advances by only 0.1, so the game slows down
        // instead of leaping ahead. The lower bound keeps the step above zero.
        dt = std::clamp(dt, 0.0005f, 0.1f);
        if (options.beforeFrame) options.beforeFrame(dt);
        const auto simStart = Clock::now();
        world.RunFrame(dt);
        const auto simEnd = Clock::now();

        // A screenshot run simulates every frame but draws only its last second: the picture and
        // the frame figures are the same, and a software renderer is not kept busy for nothing.
        if (options.pictureCue && picturePath.empty()) {
            // Asked only while no picture is pending, and after the step, so the cue can judge the
            // world as it is about to be drawn.
            picturePath = options.pictureCue();
            // With a cue on frame 100 this is 108. `frame` is raised before the check further
            // down, so with drawOnlyPictures the picture shows frame 107, the eighth drawn.
            if (!picturePath.empty()) pictureFrame = frame + kPictureDrawnFrames;
        }
        // A 5 second screenshot run has 300 frames and draws those from index 240 on, 60 in all. A
        // run of 60 frames or fewer draws every one.
        const bool draw = screenshot                      ? frame + 1 > screenshotFrames - kScreenshotDrawnFrames
                          : options.drawOnlyPictures ? !picturePath.empty()
                                                     : true;
        // shouldQuit has to be asked here too, or a run waiting for its next cue could not be
        // ended by it.
        if (!draw) {
            ++frame;
            simTotal += Ms(simEnd - simStart);
            if (options.shouldQuit && options.shouldQuit()) running = false;
            continue;
        }
        ++drawn;
        if (multisample) {
            if (gfx.antiAliasing() == AntiAliasing::Smaa) {
                glEnable(GL_MULTISAMPLE);
            } else {
                glDisable(GL_MULTISAMPLE);
            }
        }
        renderer->Render(world, {dw, dh});
        if (stepped) glFinish();  // only to split the figures; a person's frames never wait here
        const auto sceneEnd = Clock::now();
        // Has to come before ImGui::NewFrame, as the font atlas may not change during a frame. The
        // old texture no longer matches the new glyph positions, so it is replaced as a whole.
        if (painter->RebuildFontsIfNeeded()) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        // Widgets are laid out in drawable pixels (sharp on high-density screens): draw in them.
        io.DisplaySize = ImVec2(float(dw), float(dh));
        // ImGui_ImplSDL2_NewFrame has just written the size in window units and its ratio to the
        // pixels, so both assignments must stay after it. The size already counts pixels, hence a
        // scale of 1.
        io.DisplayFramebufferScale = ImVec2(1.f, 1.f);
        ImGui::NewFrame();
        painter->Draw(world, {dw, dh});
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (stepped) glFinish();
        const auto uiEnd = Clock::now();
        ++frame;
        const bool lastShot = screenshot && frame >= screenshotFrames;
        if (lastShot) {
            glFinish();
            if (!WritePng(options.screenshotPath, {dw, dh})) {
                LogLine(LogLevel::Error, "desktop", "could not write the screenshot " + options.screenshotPath);
                result = RunResult::ScreenshotFailed;
            } else {
                LogLine(LogLevel::Info, "desktop", "screenshot written: " + options.screenshotPath);
            }
            running = false;
        }
        // A picture that cannot be written does not end the run, but the run's result stays
        // ScreenshotFailed. pictureTaken hears only of pictures that were written.
        if (!picturePath.empty() && frame >= pictureFrame) {
            glFinish();
            if (!WritePng(picturePath, {dw, dh})) {
                LogLine(LogLevel::Error, "desktop", "could not write the picture " + picturePath);
                result = RunResult::ScreenshotFailed;
            } else if (options.pictureTaken) {
                options.pictureTaken(picturePath);
            }
            // An empty path means no picture is pending, which lets the next frame ask for a cue
            // again.
            picturePath.clear();
        }
        SDL_GL_SwapWindow(window);
        const auto renderEnd = Clock::now();
        simTotal += Ms(simEnd - simStart);
        renderTotal += Ms(renderEnd - simEnd);
        {
            // Clamped because the level is used as an index into the four entries.
            QualityFigures& q = byQuality[std::clamp(display.qualityLevel, 0, 3)];
            ++q.frames;
            q.frameMs += Ms(renderEnd - frameStart);
            q.renderMs += Ms(renderEnd - simEnd);
        }
        sceneTotal += Ms(sceneEnd - simEnd);
        uiTotal += Ms(uiEnd - sceneEnd);
        // Everything after the interface counts as swap, so writing a PNG in this frame is
        // included.
        swapTotal += Ms(renderEnd - uiEnd);
        g_lastTimes.drawCalls = renderer->stats().drawCalls;
        g_lastTimes.meshes = renderer->stats().meshes;

        if (options.shouldQuit && options.shouldQuit()) running = false;
        // Frame-rate limit: sleep off what is left of the frame.
        if (!stepped && display.targetFrameRate > 0) {
            const auto budget = std::chrono::duration<double>(1.0 / display.targetFrameRate);
            // Measured from the top of the loop, so events, simulation and any wait in the swap
            // count. At a limit of 50 the budget is 20 ms, and a frame that took 12 sleeps for 8.
            // A limit of 0 or below means none.
            const auto spent = Clock::now() - frameStart;
            if (spent < budget) std::this_thread::sleep_for(budget - spent);
        }
    }
    g_lastTimes.frames = frame;
    g_lastTimes.missingGlyphs = painter->missingGlyphs();
    // Every frame is simulated but not every frame drawn, so the two kinds of averages have
    // different divisors. A 5 second screenshot run divides by 300 here and by 60 below.
    if (frame > 0) g_lastTimes.simulationMs = simTotal / frame;
    if (drawn > 0) {
        g_lastTimes.renderMs = renderTotal / drawn;
        g_lastTimes.sceneMs = sceneTotal / drawn;
        g_lastTimes.uiMs = uiTotal / drawn;
        g_lastTimes.swapMs = swapTotal / drawn;
    }
    LogLine(LogLevel::Info, "desktop",
            "frames " + std::to_string(frame) + ", simulation " + std::to_string(g_lastTimes.simulationMs) +
                " ms, rendering " + std::to_string(g_lastTimes.renderMs) + " ms (scene " +
                std::to_string(g_lastTimes.sceneMs) + ", interface " + std::to_string(g_lastTimes.uiMs) + ", swap " +
                std::to_string(g_lastTimes.swapMs) + ") per frame, " +
                std::to_string(g_lastTimes.meshes) + " meshes, " + std::to_string(g_lastTimes.drawCalls) + " draw calls, " +
                std::to_string(g_lastTimes.missingGlyphs) + " characters without a glyph");

    for (int q = 0; q < 4; ++q) {
        // Also keeps the averages below from dividing by zero.
        if (byQuality[q].frames == 0) continue;
        LogLine(LogLevel::Info, "desktop",
                "quality " + std::to_string(q) + ": " + std::to_string(byQuality[q].frames) + " frames, " +
                    std::to_string(byQuality[q].frameMs / byQuality[q].frames) + " ms a frame (rendering " +
                    std::to_string(byQuality[q].renderMs / byQuality[q].frames) + " ms)");
    }
    gfx.SetHasWindow(false);
    // Before audio.reset(), so the audio system is not left with a pointer to a destroyed backend.
    AudioSystem::Of(world).SetBackend(nullptr);
    // Its destructor closes the gamepads, which has to happen before SDL_Quit.
    devices.reset();
    audio.reset();
    // The GL objects belong to the context, so the renderer goes while the context still exists.
    // The same holds for ImGui's GL backend below.
    renderer.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    painter.reset();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return result;
}

// Fills `o` from the switches it knows and skips other arguments without complaint. On false,
// `error` holds the reason and the switches read before it have already taken effect. `error` must
// point to an empty string on entry, as the size checks look at whether it is empty.
bool ParseDesktopFlags(int argc, char** argv, DesktopOptions* o, std::string* error) {
    // Reads the argument after position i as a number of 0 or more. It moves i past the value only
    // on success.
    auto number = [&](int& i, double* out) {
        if (i + 1 >= argc) {
            *error = std::string(argv[i]) + " needs a value";
            return false;
        }
        char* end = nullptr;
        const double v = std::strtod(argv[i + 1], &end);
        // Refuses text with no number at all, trailing characters as in "12x", and negatives.
        // Written as !(v >= 0) so that NaN, which fails every comparison, is refused too.
        if (end == argv[i + 1] || *end != '\0' || !(v >= 0)) {
            *error = std::string(argv[i]) + " needs a number, got " + argv[i + 1];
            return false;
        }
        *out = v;
        ++i;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        double v = 0;
        if (a == "--screenshot") {
            if (i + 1 >= argc) {
                *error = "--screenshot needs a file";
                return false;
            }
            o->screenshotPath = argv[++i];
        } else if (a == "--seconds") {
            if (!number(i, &v)) return false;
            o->screenshotSeconds = v;
        } else if (a == "--width") {
            // Two failures meet here. If number() failed, its message is already set and is kept;
            // for a valid number such as 32 the text is still empty and the size message is filled
            // in.
            if (!number(i, &v) || v < 64) return error->empty() ? (*error = "--width too small", false) : false;
            o->width = int(v);
        } else if (a == "--height") {
            if (!number(i, &v) || v < 64) return error->empty() ? (*error = "--height too small", false) : false;
            o->height = int(v);
        } else if (a == "--fps") {
            if (!number(i, &v)) return false;
            // 0 turns into -1, no limit, since RunWindowed sleeps only for values above 0.
            // Fractions are cut off: 59.9 becomes 59.
            o->fpsLimit = v <= 0 ? -1 : int(v);
        } else if (a == "--fullscreen") {
            o->fullscreen = true;
        } else if (a == "--no-vsync") {
            o->vsync = false;
        } else if (a == "--mute") {
            o->sound = false;
        }
    }
    return true;
}

}  // namespace mimicry::desktop
