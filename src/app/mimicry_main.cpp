// bin/mimicry: the game. See AppUsage() for the flags.
//
// Without flags it opens a window and plays on the room service and back-end it starts inside
// itself on 127.0.0.1, filling the room with bots. --headless plays the same game with no window
// and no sound; --server and --backend join a running bin/mimicry-server instead.
#include <cstdio>

#include "app/app_options.h"
#include "app/map_picture.h"
#include "app/match_runner.h"
#include "match/map_check.h"
#include "platform/log.h"
#include "platform/multiplayer.h"

int main(int argc, char** argv) {
    using namespace mimicry;
    AppOptions options;
    std::string error;
    if (!ParseAppOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "mimicry: %s\n%s", error.c_str(), AppUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(AppUsage(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("mimicry 0.6");
        return 0;
    }
    SetVerboseLogging(options.verbose);
    // The calls the components answer must be the ones the schema declares, or the server (which
    // reads the schema) would refuse or misroute them.
    if (const auto problems = CheckGameRpcs(); !problems.empty()) {
        for (const auto& p : problems) LogLine(LogLevel::Error, "app", "remote procedures: " + p);
        return 1;
    }
    if (options.checkMaps) {
        World world(WorldOptions{.name = "map-check"});
        World::Scope scope(world);
        const int failing = CheckAllMaps(world);
        std::printf("%s\n", failing == 0 ? "every map passes" : (std::to_string(failing) + " maps fail").c_str());
        return failing == 0 ? 0 : 1;
    }
    if (options.mapPicture) {
        if (options.map < 0 || options.screenshot.empty()) {
            std::fprintf(stderr, "mimicry: --map-picture needs --map N and --screenshot FILE\n");
            return 2;
        }
        return DrawMapPicture(options);
    }
    // A screenshot needs the window; everything else may run headless.
    if (!options.screenshot.empty() || !options.stateShots.empty()) options.headless = false;
    MatchRunner runner(std::move(options));
    return runner.Run();
}
