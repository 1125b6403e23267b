// The check of every map scene for what the match flow looks up in it: the level root, the
// spawn points, goals, cage, podium, the static scenery, the props, the display and the camera.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace mimicry {

// A scene file marked {"placeholder": true}: a map still to be built.
bool IsPlaceholderMap(const World& world, int sceneIndex);

// Call outside a frame. Loads the map scene at `sceneIndex` into `world` and returns one line per missing or wrong
// item, each naming it (empty when the map is complete, and for a placeholder).
std::vector<std::string> CheckMap(World& world, int sceneIndex);

// Checks the maps at scene indexes 2..8, writes each problem as an "ERROR: " line through the
// world's log and returns the number of maps that failed. Placeholder maps are named in a
// "WARNING: " line and do not count as failed.
int CheckAllMaps(World& world);

}  // namespace mimicry
