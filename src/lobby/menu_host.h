// What the program around a client world offers the main menu: bot clients for a room, a way
// to quit, and whether someone else drives the way into a room (the headless runner, a bot).
//
// One per world (MenuHost::Of(world)); the app fills it before the menu scene loads. Empty
// functions mean "not offered here": the menu hides what needs them.
#pragma once

#include <functional>
#include <string>

#include "platform/engine.h"

namespace mimicry {

struct MenuHost {
    // Starts a bot client of its own that joins `roomName` (when `mapIndex` is a map, the game
    // runs already: the bot loads that map first and joins from there). False when no more
    // bots can be made.
    std::function<bool(const std::string& roomName, int mapIndex)> addBot;
    // One bot of this program that sits in `roomName` leaves it (the last one added first).
    // False when there is none.
    std::function<bool(const std::string& roomName)> removeBot;
    // Bots of this program in `roomName`.
    std::function<int(const std::string& roomName)> botCount;
    // Whether the player of that actor number is one of this program's bots in `roomName`.
    std::function<bool(int actorNumber, const std::string& roomName)> isOwnBot;
    // Ends the program after this frame.
    std::function<void()> quit;

    // Another driver (a script, a bot) takes this world into a room: the menu shows itself but
    // starts no login and opens no screen of its own.
    bool scripted = false;
    // Go from the main screen straight into quick play, once (`--quick-play`).
    bool quickPlayOnConnect = false;
    // A person at a window: a first start (no "tutorial_complete" yet) plays the tutorial.
    // Bots, headless runs and quick play never do.
    bool tutorialOnFirstStart = false;
    // Start with the tutorial whatever was played before (`--tutorial`), once.
    bool tutorialNow = false;

    bool botsOffered() const { return bool(addBot) && bool(removeBot); }
    static MenuHost& Of(World& world) { return world.Get<MenuHost>(); }
};

}  // namespace mimicry
