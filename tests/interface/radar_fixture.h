// The radar of a HUD, built on its own for tests: a disc with a marker template (hunter icon,
// prop icon) and a goal icon.
#pragma once

#include <nlohmann/json.hpp>

#include "interface/minimap.h"
#include "platform/engine.h"

namespace mimicry::test {

inline Minimap* AddRadar(World& w) {
    World::Scope scope(w);
    auto made = BuildObjects(w, nlohmann::json::parse(R"([
      {"name": "Radar", "components": [{"type": "Canvas"}, {"type": "RectTransform"},
         {"type": "Minimap", "_minimapPlayer": "@RadarMarker", "_goalIcon": "@RadarGoal"}],
       "children": [
         {"name": "Goal", "id": "RadarGoal", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
         {"name": "Marker", "id": "RadarMarker", "components": [{"type": "RectTransform"}], "children": [
           {"name": "HunterIcon", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
           {"name": "PropIcon", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]}]}
    ])"), nullptr, "radar");
    return made.empty() ? nullptr : made.front()->GetComponent<Minimap>();
}

}  // namespace mimicry::test
