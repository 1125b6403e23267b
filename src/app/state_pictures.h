// Pictures of each round state as the window's player sees it (`--state-shots DIR`): the first
// time the local world shows a state, a moment into it, DIR/<state>.png (waitingforplayers and
// starting in a map that waits for players, pregame, ingame, goalactive, roundend, gameend;
// podium once the winners stand on it; escape after the first prop gets away), and beside each
// DIR/<state>.json with the texts on screen and where they were drawn, so a check can tell a
// frame that drew its texts from one that did not. The player presses Start after the first.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace mimicry {

class World;

class StatePictures {
public:
    explicit StatePictures(std::string dir);

    // Once a frame, with the simulated seconds: the path of the picture due now, or "".
    std::string Due(World& world, double now);
    // The local world heard of an escape.
    void OnEscape(double now);
    // `picture` was written of the frame just drawn: its description goes beside it (.json).
    void Taken(World& world, const std::string& picture);

private:
    struct Planned {
        double at = 0;
        std::string name;
    };
    void Plan(const std::string& name, double at);

    std::string dir_;
    std::set<std::string> planned_;  // every picture is taken once
    std::set<std::string> taken_;
    std::vector<Planned> due_;
};

}  // namespace mimicry
