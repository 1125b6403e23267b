/*
 * Turns the command line into an AppOptions with CLI11, and makes the help text from the same
 * table of flags. MakeApp ties each flag to a field by reference, and parsing fills those fields
 * and checks their ranges. The seed and the window size arrive as text instead, and
 * ParseAppOptions converts them once the library is done. Fields whose flags are absent keep their
 * defaults, which MenuMode relies on to tell a bot game from a plain start.
 */
#include "app/app_options.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace mimicry {
namespace {

// The one description of the game's flags: parsing and --help both come from it.
std::unique_ptr<CLI::App> MakeApp(AppOptions& o, std::string& window, std::string& seed) {
    // The app keeps references to o, window and seed, so all three must stay alive until parse()
    // has returned.
    auto app = std::make_unique<CLI::App>(
        "Mimicry, online hide-and-seek. In a window without --bots, --map, --rounds, --hunter-ratio, --timings\n"
        "or --exit-after-game the game opens its main menu; --quick-play goes from there straight into a quick game.",
        "mimicry");
    app->set_help_flag("-h,--help", "Print this help and exit");
    // A plain flag, unlike --help: parsing goes on after it, and a bad argument elsewhere is still
    // an error.
    app->add_flag("--version", o.version, "Print the game's version and exit");
    app->add_flag("--headless", o.headless, "No window and no sound (bots, tests, load)");
    app->add_flag("--fast", o.fast, "Step the clock without sleeping");
    // The check runs only on a value that was typed, so the default of -1 (run until quit) stays
    // possible although it cannot be entered.
    app->add_option("--seconds", o.seconds, "Stop after this many simulated seconds")->check(CLI::NonNegativeNumber);
    app->add_option("--seed", seed, "Seed of the random generator (logged at start, to replay a run)");
    app->add_option("--profile", o.profileDir, "Folder of the preference store (a second local player)");
    app->add_flag("--verbose", o.verbose, "Log verbose lines too");
    app->add_flag("--check-maps", o.checkMaps, "Check every map and exit");
    app->add_option("--screenshot", o.screenshot, "Write a PNG of the last frame and exit");
    app->add_option("--state-shots", o.stateShots,
                    "In a window: a PNG of each round state goes into this folder, with a .json of the texts on "
                    "screen beside it (in a bot game a bot plays the window's player)");
    app->add_flag("--map-picture", o.mapPicture,
                  "With --map and --screenshot: draw the map from above with nobody in it (the menu's map pictures)");
    app->add_option("--window", window, "Window size WIDTHxHEIGHT (at least 320x240)");
    app->add_flag("--fullscreen", o.fullscreen, "Fill the screen");
    app->add_flag("--touch", o.touch, "Show the touch controls without a touch screen");
    app->add_option("--server", o.server, "HOST:PORT of a running room service (default: the game's own)");
    app->add_option("--backend", o.backend, "URL of a running back-end (default: the game's own)");
    // The default of -1 lies outside the range, so --bots 0 differs from no --bots at all: with 0,
    // MenuMode is false.
    app->add_option("--bots", o.bots, "Bot clients besides the local player")->check(CLI::Range(0, 11));
    app->add_option("--map", o.map, "Scene index of the map")->check(CLI::Range(2, 8));
    app->add_option("--rounds", o.rounds, "Rounds of the game")->check(CLI::Range(1, 9));
    app->add_option("--hunter-ratio", o.hunterRatio, "Players per hunter")->check(CLI::Range(1, 7));
    app->add_flag("--proximity-meter", o.proximityMeter, "The room shows hunters how near the closest prop is");
    // The delimiter splits 10,10,10,5 into four numbers, and any other count is a parse error, so
    // timings ends up either empty or with four entries.
    app->add_option("--timings", o.timings,
                    "Room timings in seconds: hunters out, first exit, time to escape, between exits (10,10,10,5 "
                    "is a quick round); the map's own otherwise")
        ->delimiter(',')
        ->expected(4);
    app->add_flag("--exit-after-game", o.exitAfterGame, "Quit when the game ends");
    app->add_option("--event-log", o.eventLog, "Write the match's events to this file");
    app->add_flag("--quick-play", o.quickPlay, "From the main menu straight into quick play");
    app->add_flag("--tutorial", o.tutorial, "Start with the tutorial (a first start in a window plays it anyway)");
    app->add_flag("--tutorial-bot", o.tutorialBot,
                  "A bot plays the tutorial (to watch or time it); the run ends when it is back in the menu");
    return app;
}

}  // namespace

const char* AppUsage() {
    // Built on the first call and kept until the program ends, so the returned pointer stays
    // valid. The options bound here are only needed while help() makes its string.
    static const std::string text = [] {
        AppOptions o;
        std::string window, seed;
        return MakeApp(o, window, seed)->help();
    }();
    return text.c_str();
}

// On false, error holds the message and o may already be partly filled. A call for help returns
// true with o.help set, and seed and window are then left unread.
bool ParseAppOptions(int argc, char** argv, AppOptions& o, std::string& error) {
    std::string window, seed;
    auto app = MakeApp(o, window, seed);
    try {
        app->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so it has to be caught first or --help would be
        // reported as an error.
        o.help = true;
        return true;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return false;
    }
    if (!seed.empty()) {
        char* end = nullptr;
        const unsigned long long s = std::strtoull(seed.c_str(), &end, 10);
        // strtoull alone is too lenient: it stops quietly at the x of 12x, gives 0 for abc, and
        // wraps -1 round to 18446744073709551615. The three tests refuse these in turn.
        if (end == seed.c_str() || *end != 0 || seed[0] == '-') return error = "--seed: expected a whole number", false;
        o.seed = s;
    }
    if (!window.empty()) {
        const auto x = window.find('x');
        if (x == std::string::npos) return error = "--window: expected WIDTHxHEIGHT", false;
        // 1280x720 splits at the first x into 1280 and 720. atoi gives 0 where it finds no digits,
        // so 640x has height 0 and fails the minimum size below.
        o.width = std::atoi(window.substr(0, x).c_str());
        o.height = std::atoi(window.substr(x + 1).c_str());
        if (o.width < 320 || o.height < 240) return error = "--window: at least 320x240", false;
    }
    return true;
}

}  // namespace mimicry
