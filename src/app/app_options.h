// The command line of bin/mimicry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mimicry {

struct AppOptions {
    bool headless = false;
    bool fast = false;             // step the clock without sleeping
    double seconds = -1;           // stop after this many simulated seconds (-1: run until quit)
    std::optional<std::uint64_t> seed;
    std::string profileDir;        // preference store folder (default: the user's data folder)
    bool checkMaps = false;
    bool mapPicture = false;       // draw --map from above into --screenshot and exit
    std::string screenshot;        // write a PNG of the last frame and exit
    std::string stateShots;        // a folder for a picture of each round state (a bot plays the window)
    bool verbose = false;
    std::string server;            // HOST:PORT of a running room service; empty: embedded
    std::string backend;           // URL of a running back-end; empty: embedded
    int bots = -1;                 // bot clients besides the local player
    int map = -1;
    int rounds = -1;
    int hunterRatio = -1;
    bool proximityMeter = false;   // the room shows hunters the proximity meter
    // Room timings of a bot game in seconds: hunters out, first exit, time to escape, between
    // exits. Empty: the map's own.
    std::vector<int> timings;
    bool exitAfterGame = false;
    std::string eventLog;
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool quickPlay = false;        // from the main menu straight into quick play
    bool tutorial = false;         // start with the tutorial
    bool tutorialBot = false;      // a bot plays the tutorial; the run ends back at the menu
    bool touch = false;            // show the touch controls without a touch screen
    bool help = false;
    bool version = false;

    // A window with none of the bot-game flags opens the main menu.
    // A bot playing the tutorial goes the player's way too, with or without a window.
    bool MenuMode() const {
        return (!headless || tutorialBot) && bots < 0 && map < 0 && rounds < 0 && hunterRatio < 0 && !proximityMeter &&
               timings.empty() && !exitAfterGame;
    }
};

// Parses argv; false with a message for a bad or unknown argument.
bool ParseAppOptions(int argc, char** argv, AppOptions& options, std::string& error);
const char* AppUsage();

}  // namespace mimicry
