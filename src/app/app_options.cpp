#include "app/app_options.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace mimicry {

const char* AppUsage() {
    return "usage: mimicry [--headless] [--fast] [--seconds S] [--seed N] [--profile DIR] [--verbose]\n"
           "               [--check-maps] [--screenshot FILE] [--window WxH] [--fullscreen] [--touch]\n"
           "               [--server HOST:PORT] [--backend URL] [--bots N] [--map INDEX] [--rounds R]\n"
           "               [--hunter-ratio K] [--exit-after-game] [--event-log FILE] [--quick-play]\n"
           "In a window without --bots, --map, --rounds, --hunter-ratio or --exit-after-game the game opens\n"
           "its main menu; --quick-play goes from there straight into a quick game.\n";
}

bool ParseAppOptions(int argc, char** argv, AppOptions& o, std::string& error) {
    auto integer = [&](const std::string& flag, const char* text, long lo, long hi, long& out) {
        char* end = nullptr;
        const long v = std::strtol(text, &end, 10);
        if (end == text || *end != 0 || v < lo || v > hi) {
            error = flag + ": expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
            return false;
        }
        out = v;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        auto next = [&]() -> const char* { return hasValue ? argv[++i] : nullptr; };
        long n = 0;
        if (arg == "--headless") o.headless = true;
        else if (arg == "--fast") o.fast = true;
        else if (arg == "--verbose") o.verbose = true;
        else if (arg == "--check-maps") o.checkMaps = true;
        else if (arg == "--fullscreen") o.fullscreen = true;
        else if (arg == "--touch") o.touch = true;
        else if (arg == "--exit-after-game") o.exitAfterGame = true;
        else if (arg == "--quick-play") o.quickPlay = true;
        else if (arg == "--help" || arg == "-h") o.help = true;
        else if (!hasValue && arg.rfind("--", 0) == 0) {
            error = arg + " needs a value or is unknown";
            return false;
        } else if (arg == "--seconds") {
            const char* v = next();
            char* end = nullptr;
            o.seconds = std::strtod(v, &end);
            if (end == v || *end != 0 || o.seconds < 0) return error = "--seconds: expected seconds", false;
        } else if (arg == "--seed") {
            const char* v = next();
            char* end = nullptr;
            const unsigned long long s = std::strtoull(v, &end, 10);
            if (end == v || *end != 0) return error = "--seed: expected a whole number", false;
            o.seed = s;
        } else if (arg == "--profile") o.profileDir = next();
        else if (arg == "--screenshot") o.screenshot = next();
        else if (arg == "--server") o.server = next();
        else if (arg == "--backend") o.backend = next();
        else if (arg == "--event-log") o.eventLog = next();
        else if (arg == "--bots") { if (!integer(arg, next(), 0, 11, n)) return false; o.bots = int(n); }
        else if (arg == "--map") { if (!integer(arg, next(), 2, 8, n)) return false; o.map = int(n); }
        else if (arg == "--rounds") { if (!integer(arg, next(), 1, 9, n)) return false; o.rounds = int(n); }
        else if (arg == "--hunter-ratio") { if (!integer(arg, next(), 1, 7, n)) return false; o.hunterRatio = int(n); }
        else if (arg == "--window") {
            const std::string v = next();
            const auto x = v.find('x');
            if (x == std::string::npos) return error = "--window: expected WIDTHxHEIGHT", false;
            o.width = std::atoi(v.substr(0, x).c_str());
            o.height = std::atoi(v.substr(x + 1).c_str());
            if (o.width < 320 || o.height < 240) return error = "--window: at least 320x240", false;
        } else {
            error = "unknown argument " + arg;
            return false;
        }
    }
    return true;
}

}  // namespace mimicry
