/*
 * Builds one local world from the options and steps it in fixed frames. The constructor settles
 * the seed and preferences path before it creates the world, which takes both at creation. Run()
 * then makes that world current, loads the main menu and hands over to the frame loop, whose
 * result becomes the exit code. The destructor writes the preferences back.
 */
#include "app/game_app.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "match/scene_loader.h"

namespace mimicry {

GameApp::GameApp(AppOptions options) : options_(std::move(options)) {
    SetVerboseLogging(options_.verbose);
    // The seed is logged so any run can be replayed with --seed.
    const std::uint64_t seed = options_.seed ? *options_.seed : std::random_device{}();
    WorldOptions wo;
    wo.name = "local";
    wo.seed = seed;
    wo.preferencesFile = PreferencesFile();
    wo.startDateUnix = double(std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
    world_ = std::make_unique<World>(std::move(wo));
    LogLine(LogLevel::Info, "app", "seed " + std::to_string(seed) + ", preferences " + world_->prefs().file());
}

GameApp::~GameApp() {
    if (world_) world_->prefs().Save();
}

std::string GameApp::PreferencesFile() const {
    const std::string dir = options_.profileDir.empty() ? Preferences::DefaultDirectory() : options_.profileDir;
    return dir + "/preferences.json";
}

int GameApp::Run() {
    World::Scope scope(*world_);
    // With no menu scene there is nothing to step, so this returns 1 before any frame runs.
    if (!world_->LoadScene(SceneLoader::MAIN_MENU)) return 1;
    return RunHeadless();
}

int GameApp::RunHeadless() {
    // 60 frames a second of simulated time; --fast runs them back to back.
    constexpr float kFrame = 1.f / 60.f;
    const auto wallStart = std::chrono::steady_clock::now();
    // A negative limit never ends the loop. The small margin stops a clock that rounding left just
    // under the limit from running one extra frame.
    while (options_.seconds < 0 || world_->time().time < options_.seconds - 1e-6) {
        world_->RunFrame(kFrame);
        if (!options_.fast) {
            // Each deadline counts from the common start, not from the previous frame, so sleep
            // errors don't add up and a late frame is caught up by shorter waits.
            const auto due = wallStart + std::chrono::duration<double>(world_->time().time);
            std::this_thread::sleep_until(due);
        }
    }
    return world_->errorCount() > 0 ? 1 : 0;
}

}  // namespace mimicry
