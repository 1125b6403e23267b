// The radar: where a marker goes for a heading, and what each side sees in a real match of four
// clients in the Courtyard on the room server (two hunters, two props), stepped by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "interface/in_game_ui.h"
#include "interface/minimap.h"
#include "interface/radar_fixture.h"
#include "match/fade_panel.h"
#include "match/game_controller.h"
#include "match/level.h"
#include "match/scene_loader.h"
#include "match/singleton.h"
#include "platform/graphics.h"
#include "player/player_controller.h"
#include "player/controller_fixture.h"
#include "support/multi_client.h"

namespace mimicry::test {
namespace {

constexpr float kDt = 1.f / 20.f;
constexpr int kCourtyard = 2;

struct MapCase {
    const char* name;
    glm::vec3 other;  // the local player stands at (3, 0, -2)
    float yaw;
    glm::vec2 expected;
};

// Ahead is up: a player straight along the camera's heading shows above the middle.
TEST(MinimapPoint, TurnsWithTheHeadingAboutTheMiddle) {
    const glm::vec3 local(3.f, 0.f, -2.f);
    const MapCase cases[] = {
        {"east, facing north", local + glm::vec3(10, 0, 0), 0.f, {20, 0}},
        {"east, facing east (ahead)", local + glm::vec3(10, 0, 0), 90.f, {0, 20}},
        {"east, facing south", local + glm::vec3(10, 0, 0), 180.f, {-20, 0}},
        {"east, facing west (behind)", local + glm::vec3(10, 0, 0), 270.f, {0, -20}},
        {"north and up a floor, facing north", local + glm::vec3(0, 6, 5), 0.f, {0, 10}},
        {"north-east, facing north-east", local + glm::vec3(3, 0, 3), 45.f, {0, 2 * std::sqrt(18.f)}},
    };
    for (const MapCase& c : cases) {
        const glm::vec2 p = Minimap::MapPoint(local, c.other, c.yaw, 2.f);
        EXPECT_NEAR(p.x, c.expected.x, 1e-3f) << c.name;
        EXPECT_NEAR(p.y, c.expected.y, 1e-3f) << c.name;
    }
    const std::pair<glm::vec3, float> headings[] = {
        {{0, 0, 1}, 0.f}, {{1, 0, 0}, 90.f}, {{0, -0.5f, -1}, 180.f}, {{-1, 0.3f, 0}, 270.f}, {{0, -1, 0}, 0.f}};
    for (const auto& [forward, yaw] : headings) EXPECT_NEAR(Minimap::Heading(forward), yaw, 1e-3f);
}

class MinimapMatch : public ::testing::Test {
protected:
    World& Enter(const std::string& name) {
        World& w = mc.AddClient(name);
        {
            World::Scope scope(w);
            GameObject& keep = w.CreateObject("Singleton");
            keep.AddComponent<Singleton>();
            keep.AddComponent<SceneLoader>();
            keep.AddComponent<FadePanel>();
            w.LoadScene(kCourtyard);
        }
        RoomOptions options;
        options.maxPlayers = 12;
        options.playerTtlMs = GameProperties::GAME_TTL;
        options.customRoomProperties = {{GameProperties::USE_MAP_DEFAULTS, Value(false)},
                                        {GameProperties::TIME_BEFORE_LEVEL_STARTS, Value(std::int32_t{3})},
                                        {GameProperties::TIME_BEFORE_GOAL_ACTIVATES, Value(std::int32_t{6})},
                                        {GameProperties::TIME_TO_ESCAPE, Value(std::int32_t{30})},
                                        {GameProperties::GOAL_CYCLE_TIME, Value(std::int32_t{5})},
                                        {GameProperties::GAME_ROUNDS, Value(std::int32_t{1})},
                                        {GameProperties::CURRENT_ROUND, Value(std::int32_t{0})},
                                        {GameProperties::HUNTER_RATIO, Value(std::int32_t{1})},
                                        {GameProperties::GAME_STARTED, Value(true)},
                                        {GameProperties::CURRENT_MAP_INDEX, Value(std::int32_t(kCourtyard))}};
        mc.Net(w).JoinOrCreateRoom("radar", options);
        EXPECT_TRUE(mc.StepUntil([&] { return mc.Net(w).InRoom(); }, 10.0, kDt));
        return w;
    }
    static PlayerController* Local(World& w) {
        GameController* gc = GameController::InstanceIn(w);
        return gc != nullptr ? gc->localPlayer() : nullptr;
    }
    static Minimap* Map(World& w) {
        InGameUI* hud = InGameUI::Find(w);
        return hud != nullptr && hud->_minimap != nullptr ? hud->_minimap->GetComponent<Minimap>() : nullptr;
    }
    static bool Hunter(World& w) { return Local(w) && Local(w)->_team == GameProperties::HUNTERS; }
    // The copy in world `w` of the character that world `owner` plays.
    static PlayerController* CopyIn(World& w, World& owner) {
        PlayerController* own = Local(owner);
        if (own == nullptr) return nullptr;
        const int id = own->GetComponent<NetworkView>()->viewId;
        for (GameObject* o : w.FindAllWithTag("Player")) {
            if (auto* v = o->GetComponent<NetworkView>(); v != nullptr && v->viewId == id) return o->GetComponent<PlayerController>();
        }
        return nullptr;
    }
    // Four players in the hunt: the ping every 4 s of play, so one comes soon after the release.
    void StartHunt() {
        for (const char* name : {"Ann", "Ben", "Cat", "Dan"}) worlds.push_back(&Enter(name));
        ASSERT_TRUE(mc.StepUntil([&] {
            for (World* w : worlds) {
                if (!Local(*w) || !Local(*w)->IsInitComplete() || !Local(*w)->_team || Map(*w) == nullptr) return false;
            }
            return Level::Find(*worlds[0]) != nullptr && Level::Find(*worlds[0])->state() == PREGAME;
        }, 40.0, kDt));
        for (World* w : worlds) Level::Find(*w)->_timeBetweenEachPing = 4;
        ASSERT_TRUE(mc.StepUntil([&] { return Level::Find(*worlds[0])->state() == INGAME; }, 20.0, kDt));
        for (World* w : worlds) {
            if (Hunter(*w)) {
                (mc.Net(*w).IsMasterClient() ? masterHunter : hunter) = w;
            } else {
                (prop == nullptr ? prop : otherProp) = w;
            }
        }
        ASSERT_NE(hunter, nullptr);
        ASSERT_NE(prop, nullptr);
        ASSERT_NE(otherProp, nullptr);
    }

    MultiClient mc;
    std::vector<World*> worlds;
    World* hunter = nullptr;        // a hunter that is not the master (of two, one at most is)
    World* masterHunter = nullptr;  // the other hunter when it is the master
    World* prop = nullptr;
    World* otherProp = nullptr;
};

TEST_F(MinimapMatch, HuntersSeeEachOtherAlwaysAndThePropsOnlyAtAPingFadingOverASecond) {
    StartHunt();
    World& h = *hunter;
    World* mate = nullptr;
    for (World* w : worlds) {
        if (Hunter(*w) && w != &h) mate = w;
    }
    ASSERT_NE(mate, nullptr);
    Minimap& map = *Map(h);
    PlayerController& propCopy = *CopyIn(h, *prop);
    PlayerController& mateCopy = *CopyIn(h, *mate);
    EXPECT_EQ(map._localPlayer.get(), Local(h));
    EXPECT_EQ(map.MarkerOf(*Local(h)), nullptr) << "no marker for oneself";

    // Wait for a ping on this hunter's own radar (it is not the master's clock).
    ASSERT_TRUE(mc.StepUntil([&] { return map.MarkerShown(propCopy); }, 8.0, kDt));
    EXPECT_TRUE(map.MarkerShown(*CopyIn(h, *otherProp))) << "every prop shows at the ping";
    EXPECT_GT(map.MarkerAlpha(propCopy), 0.9f);
    const float yaw = Minimap::Heading(Camera::main(h)->transform().forward());
    const glm::vec2 expected = Minimap::MapPoint(Local(h)->transform().position(), propCopy.transform().position(), yaw, 2.f);
    const glm::vec2 at = *map.MarkerPoint(propCopy);
    if (glm::length(expected) <= map._rimRadius) {
        EXPECT_NEAR(at.x, expected.x, 0.5f);
        EXPECT_NEAR(at.y, expected.y, 0.5f);
    } else {
        EXPECT_NEAR(glm::length(at), map._rimRadius, 0.5f) << "far out: on the rim, in its direction";
        EXPECT_GT(glm::dot(glm::normalize(at), glm::normalize(expected)), 0.999f);
    }
    // The teammate shows all the while, in full.
    EXPECT_TRUE(map.MarkerShown(mateCopy));
    EXPECT_FLOAT_EQ(map.MarkerAlpha(mateCopy), 1.f);
    // Halfway through the fade, then gone.
    mc.StepFor(0.5, kDt);
    EXPECT_TRUE(map.MarkerShown(propCopy));
    EXPECT_NEAR(map.MarkerAlpha(propCopy), 0.5f, 0.1f);
    mc.StepFor(0.6, kDt);
    EXPECT_FALSE(map.MarkerShown(propCopy));
    EXPECT_TRUE(map.MarkerShown(mateCopy));
    // The hunter icon for a hunter, the prop icon for a prop.
    GameObject* mateMarker = map.MarkerOf(mateCopy);
    EXPECT_TRUE(mateMarker->transform().GetChild(0).gameObject().activeSelf());
    EXPECT_FALSE(mateMarker->transform().GetChild(1).gameObject().activeSelf());

    // The props' radars: the other prop all the time, the hunters never, pings or not.
    Minimap& propMap = *Map(*prop);
    PlayerController& hunterSeenByProp = *CopyIn(*prop, h);
    PlayerController& fellow = *CopyIn(*prop, *otherProp);
    bool hunterEverShown = false, fellowAlwaysShown = true;
    for (int i = 0; i < int(5.0 / kDt); ++i) {
        mc.Step(kDt);
        hunterEverShown = hunterEverShown || propMap.MarkerShown(hunterSeenByProp);
        fellowAlwaysShown = fellowAlwaysShown && propMap.MarkerShown(fellow);
    }
    EXPECT_FALSE(hunterEverShown);
    EXPECT_TRUE(fellowAlwaysShown);
    GameObject* fellowMarker = propMap.MarkerOf(fellow);
    EXPECT_FALSE(fellowMarker->transform().GetChild(0).gameObject().activeSelf());
    EXPECT_TRUE(fellowMarker->transform().GetChild(1).gameObject().activeSelf());
}

TEST_F(MinimapMatch, ACapturedPropStopsSeeingThePropsAndTheOpenExitComesAndGoes) {
    StartHunt();
    Minimap& propMap = *Map(*prop);
    PlayerController& fellow = *CopyIn(*prop, *otherProp);
    PlayerController& hunterCopy = *CopyIn(*prop, *hunter);
    mc.StepFor(0.5, kDt);
    ASSERT_TRUE(propMap.MarkerShown(fellow));
    ASSERT_FALSE(propMap.MarkerShown(hunterCopy));

    // Taken by the hunters: the props it stood with vanish at once, its new team shows.
    {
        World::Scope scope(*prop);
        Local(*prop)->SetTeam(GameProperties::HUNTERS);
    }
    mc.Step(kDt);
    EXPECT_FALSE(propMap.MarkerShown(fellow));
    EXPECT_TRUE(propMap.MarkerShown(hunterCopy));
    mc.StepFor(1.0, kDt);
    EXPECT_FALSE(propMap.MarkerShown(fellow)) << "only a ping shows a prop to a hunter";

    // The exit: on every radar once it opens, moved when the next one opens, gone when it shuts.
    Minimap& hunterMap = *Map(*hunter);
    EXPECT_FALSE(hunterMap.GoalShown());
    ASSERT_TRUE(mc.StepUntil([&] { return hunterMap.GoalShown() && Map(*otherProp)->GoalShown(); }, 10.0, kDt));
    Level& level = *Level::Find(*hunter);
    GameObject* first = hunterMap._openGoal.get();
    EXPECT_EQ(first, level.GetActiveGoal());
    ASSERT_TRUE(mc.StepUntil([&] { return hunterMap._openGoal.get() != first; }, 8.0, kDt));
    EXPECT_EQ(hunterMap._openGoal.get(), level.GetActiveGoal());
    EXPECT_TRUE(hunterMap.GoalShown());
    {
        World::Scope scope(*hunter);
        level.RPCDeactivateGoals();
    }
    mc.Step(kDt);
    EXPECT_FALSE(hunterMap.GoalShown());
    EXPECT_TRUE(Map(*otherProp)->GoalShown()) << "only this client was told";
}

// A character this client owns that is not its player (the tutorial's dummy prop, a decoy) is a
// marker like anyone else's: it never takes the local player's place in the middle.
class MinimapOwnDummy : public TwoClients {};

TEST_F(MinimapOwnDummy, IsAMarkerAndNeverTheLocalPlayer) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {6, 0, 0});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    World& w = *hunterWorld;
    Minimap* map = nullptr;
    PlayerController* dummy = nullptr;
    {
        World::Scope scope(w);
        GameController::InstanceIn(w)->_localPlayer = hunter;
    }
    map = AddRadar(w);
    Step(2);
    ASSERT_EQ(map->_localPlayer.get(), hunter);
    // The dummy, made and announced as the tutorial's capture lesson does.
    {
        World::Scope scope(w);
        GameObject* made = Net(w).Instantiate("Player", {0, 0, 10}, glm::quat(1, 0, 0, 0),
                                              {Value(std::int32_t(GameProperties::PROPS))});
        ASSERT_NE(made, nullptr);
        dummy = made->GetComponent<PlayerController>();
        dummy->SetOffline(false);
        dummy->PreInitialize(GameProperties::PROPS, false);
        GameController::InstanceIn(w)->NotifyPlayerSpawned(*dummy);
    }
    StepFor(0.5);
    EXPECT_EQ(map->_localPlayer.get(), hunter);
    ASSERT_NE(map->MarkerOf(*dummy), nullptr);
    EXPECT_EQ(map->MarkerOf(*hunter), nullptr);
    EXPECT_FALSE(map->MarkerShown(*dummy)) << "a prop, to a hunter, only at a ping";
    {
        World::Scope scope(w);
        Level::Find(w)->RPCLevelPing();
    }
    EXPECT_TRUE(map->MarkerShown(*dummy));
    const glm::vec2 at = *map->MarkerPoint(*dummy);
    const float yaw = Minimap::Heading(Camera::main(w)->transform().forward());
    const glm::vec2 expected = Minimap::MapPoint(hunter->transform().position(), dummy->transform().position(), yaw, 2.f);
    EXPECT_NEAR(at.x, expected.x, 0.01f);
    EXPECT_NEAR(at.y, expected.y, 0.01f);
}

}  // namespace
}  // namespace mimicry::test
