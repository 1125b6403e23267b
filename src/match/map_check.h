// The check of every map scene for what the match flow looks up in it: the level root, the
// spawn points, goals, cage, podium, the static scenery, the props, the display and the camera.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace mimicry {

// Call outside a frame. Loads the map scene at `sceneIndex` into `world` and returns one line per missing or wrong
// item, each naming it (empty when the map is complete).
std::vector<std::string> CheckMap(World& world, int sceneIndex);

// Checks the tutorial and the seven maps (scene indexes 1..8), writes each problem as an "ERROR: " line through the
// world's log and returns the number of maps that failed.
int CheckAllMaps(World& world);

}  // namespace mimicry
