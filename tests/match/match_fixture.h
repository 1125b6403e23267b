// Client worlds in a room on the real room server, each with the persistent managers of the app
// (scene loader, fade) and the map loaded, for the match flow tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "match/game_controller.h"
#include "match/game_properties.h"
#include "match/level.h"
#include "support/multi_client.h"

namespace mimicry::test {

inline constexpr int kCourtyard = 2;
inline constexpr const char* kRoom = "match";
inline constexpr float kDt = 1.f / 20.f;

// Records every "GameState" the room takes, in order, as one client sees it.
class StateRecorder : public MultiplayerCallbacks {
public:
    std::vector<int> states;
    void OnRoomPropertiesUpdate(const Properties& changed) override {
        auto it = changed.find(GameProperties::GAME_STATE);
        if (it != changed.end() && it->second.IsInt()) {
            if (states.empty() || states.back() != it->second.AsInt()) states.push_back(it->second.AsInt());
        }
    }
    bool Saw(int state) const { return std::find(states.begin(), states.end(), state) != states.end(); }
};

class MatchFixture : public ::testing::Test {
public:
    // Short timings for the whole room (the maps' own pauses between rounds stay).
    static Properties ShortTimings(int rounds, int pregame = 3, int ingame = 4, int escape = 6, int cycle = 3) {
        return {{GameProperties::USE_MAP_DEFAULTS, Value(false)},
                {GameProperties::TIME_BEFORE_LEVEL_STARTS, Value(std::int32_t(pregame))},
                {GameProperties::TIME_BEFORE_GOAL_ACTIVATES, Value(std::int32_t(ingame))},
                {GameProperties::TIME_TO_ESCAPE, Value(std::int32_t(escape))},
                {GameProperties::GOAL_CYCLE_TIME, Value(std::int32_t(cycle))},
                {GameProperties::GAME_ROUNDS, Value(std::int32_t(rounds))},
                {GameProperties::CURRENT_ROUND, Value(std::int32_t{0})},
                {GameProperties::GAME_STARTED, Value(true)},
                {GameProperties::CURRENT_MAP_INDEX, Value(std::int32_t(kCourtyard))}};
    }

    // A client with the app's persistent managers.
    World& AddPlayer(const std::string& nickname);
    // Loads the map, then joins (or creates) the room, as the menu does for a running game.
    void EnterMap(World& world, const Properties& roomProperties = ShortTimings(2));
    // Loads no map: only in the room (hunter choice tests).
    void JoinOnly(World& world, const Properties& roomProperties = {});

    Level* LevelOf(World& world) { return Level::Find(world); }
    GameController* ControllerOf(World& world) { return GameController::InstanceIn(world); }
    std::optional<int> RoomState(World& world);
    std::optional<int> PlayerInt(World& world, const NetPlayer& player, const char* key);
    std::optional<int> LocalInt(World& world, const char* key);

    bool StepUntil(const std::function<bool()>& done, double maxSeconds = 30.0) {
        return mc.StepUntil(done, maxSeconds, kDt);
    }

    MultiClient mc;
};

}  // namespace mimicry::test
