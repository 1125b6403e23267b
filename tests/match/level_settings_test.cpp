// What a map's Level reads from the room at the start of a scene, and what it does on the first
// state it learns.
#include <gtest/gtest.h>

#include "match_fixture.h"

namespace mimicry::test {
namespace {

// Puts rooms with chosen properties in front of client worlds and reads what each map's Level and
// match controller made of them. The map is loaded before the room is entered, and the settings
// are read once the controller reports _initialized, since earlier values need not come from the
// room. The later tests follow two things a joining client has to learn: a round end already under
// way, and a player's chosen prop that has taken the place of a map object.
class LevelSettings : public MatchFixture {};

// The base is taken by value, so the caller's table stays as it was; on a key found in both, the
// value from more wins.
Properties With(Properties base, const Properties& more) {
    for (const auto& [k, v] : more) base[k] = v;
    return base;
}

TEST_F(LevelSettings, RoomTimingsApplyOnlyWhenMapDefaultsAreOffAndStopAtTheFirstMissingKey) {
    // The Courtyard's own timings.
    const int map[4] = {15, 120, 60, 20};
    const Properties all = {{GameProperties::TIME_BEFORE_LEVEL_STARTS, Value(std::int32_t{11})},
                            {GameProperties::TIME_BEFORE_GOAL_ACTIVATES, Value(std::int32_t{12})},
                            {GameProperties::TIME_TO_ESCAPE, Value(std::int32_t{13})},
                            {GameProperties::GOAL_CYCLE_TIME, Value(std::int32_t{14})}};
    // The map defaults are switched off here, so the missing key alone decides how much of the
    // room's table is used.
    Properties noFirst = With(all, {{GameProperties::USE_MAP_DEFAULTS, Value(false)}});
    noFirst.erase(GameProperties::TIME_BEFORE_LEVEL_STARTS);
    Properties noThird = With(all, {{GameProperties::USE_MAP_DEFAULTS, Value(false)}});
    noThird.erase(GameProperties::TIME_TO_ESCAPE);
    struct Case {
        const char* what;
        Properties room;
        int expected[4];
    };
    // Keys are read in the order start, goal, escape, cycle. Without the third, 11 and 12 apply
    // but the cycle time stays at the map's 20, although the room holds 14. A missing
    // UseMapDefaults counts as true.
    const Case cases[] = {
        {"no UseMapDefaults", all, {map[0], map[1], map[2], map[3]}},
        {"UseMapDefaults true", With(all, {{GameProperties::USE_MAP_DEFAULTS, Value(true)}}), {map[0], map[1], map[2], map[3]}},
        {"first key missing", noFirst, {map[0], map[1], map[2], map[3]}},
        {"third key missing", noThird, {11, 12, map[2], map[3]}},
        {"all four", With(all, {{GameProperties::USE_MAP_DEFAULTS, Value(false)}}), {11, 12, 13, 14}},
    };
    int n = 0;
    for (const Case& c : cases) {
        World& w = mc.AddClient("T" + std::to_string(n));
        {
            // The scene goes first, so that a Level is there to take the settings when the room is
            // entered.
            World::Scope scope(w);
            w.LoadScene(kCourtyard);
        }
        RoomOptions options;
        options.customRoomProperties = c.room;
        Multiplayer::Of(w).CreateRoom("timings" + std::to_string(n++), options);
        ASSERT_TRUE(StepUntil([&] { return ControllerOf(w) != nullptr && ControllerOf(w)->_initialized; }, 5)) << c.what;
        Level* level = LevelOf(w);
        EXPECT_EQ(level->_timeBeforeLevelStarts, c.expected[0]) << c.what;
        EXPECT_EQ(level->_timeUntilGoalActivation, c.expected[1]) << c.what;
        EXPECT_EQ(level->_timeUntilLevelEnd, c.expected[2]) << c.what;
        EXPECT_EQ(level->_goalCycleTime, c.expected[3]) << c.what;
        mc.RemoveClient(w);
    }
}

TEST_F(LevelSettings, ARoomWithoutRoundsOrRatioPlaysFiveRoundsAtRatioThree) {
    World& a = AddPlayer("Alice");
    EnterMap(a, {});
    ASSERT_TRUE(StepUntil([&] { return ControllerOf(a)->_initialized; }, 5));
    EXPECT_EQ(LevelOf(a)->_totalRounds, 5);
    EXPECT_EQ(ControllerOf(a)->_hunterRatio, 3);
    EXPECT_EQ(LevelOf(a)->_round, 0);
}

// A room written by another program may hold any number: the ratio is read within 1..7, and the
// choice of hunters that divides by it never sees 0 or less.
TEST_F(LevelSettings, AHunterRatioOutsideTheOfferedRangeIsReadWithinIt) {
    // Both edges and the values just outside them: 0 and -1 become 1, 8 becomes 7, while 1 and 7
    // pass unchanged.
    const std::pair<int, int> cases[] = {{-1, 1}, {0, 1}, {1, 1}, {7, 7}, {8, 7}};
    int n = 0;
    for (const auto& [written, read] : cases) {
        World& w = mc.AddClient("R" + std::to_string(n));
        {
            World::Scope scope(w);
            w.LoadScene(kCourtyard);
        }
        RoomOptions options;
        options.customRoomProperties = {{GameProperties::HUNTER_RATIO, Value(std::int32_t(written))}};
        Multiplayer::Of(w).CreateRoom("ratio" + std::to_string(n++), options);
        ASSERT_TRUE(StepUntil([&] { return ControllerOf(w) != nullptr && ControllerOf(w)->_initialized; }, 5)) << written;
        EXPECT_EQ(ControllerOf(w)->_hunterRatio, read) << written;
        mc.RemoveClient(w);
    }
}

TEST_F(LevelSettings, AClientJoiningDuringTheRoundEndHearsOfItAtOnce) {
    World& a = AddPlayer("Alice");
    World& b = AddPlayer("Bob");
    EnterMap(a, ShortTimings(3, 3, 2, 3, 3));
    ASSERT_TRUE(StepUntil([&] { return RoomState(a) == WAITINGFORPLAYERS; }, 5));
    EnterMap(b, ShortTimings(3, 3, 2, 3, 3));
    ASSERT_TRUE(StepUntil([&] { return RoomState(a) == ROUNDEND; }, 40));
    World& c = AddPlayer("Cleo");
    {
        World::Scope scope(c);
        c.LoadScene(kCourtyard);
    }
    std::vector<std::pair<int, bool>> ends;
    // Subscribed between loading the map and joining, because the event comes during the join and
    // a later subscriber would miss it. Exactly one call is expected, and its flag is false
    // because this is the first round end of a game with several rounds.
    LevelOf(c)->OnRoundEnd.Subscribe([&](int round, bool last) { ends.emplace_back(round, last); });
    JoinOnly(c);
    ASSERT_TRUE(StepUntil([&] { return ControllerOf(c)->_initialized; }, 3));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends.front().second);
}

TEST_F(LevelSettings, TheChosenCustomPropReplacesOneMapProp) {
    World& a = AddPlayer("Alice");
    // A prop item of the catalogue (map objects such as the barrel are no prop items).
    a.prefs().SetString(GameProperties::SELECTED_PROP, "DuckToy");
    // Counted in a separate world that enters no room, so the number is that of the untouched map,
    // before any replacement.
    const std::size_t mapProps = [&] {
        World probe;
        probe.LoadScene(kCourtyard);
        return probe.FindAllWithTag("Prop").size();
    }();
    EnterMap(a);
    const int me = Multiplayer::Of(a).localPlayer()->actorNumber;
    auto mine = [&] {
        std::vector<NetworkView*> out;
        for (GameObject* o : a.FindAllWithTag("Prop")) {
            NetworkView* v = o->GetComponent<NetworkView>();
            // Destroyed objects can still be found by tag, so they are filtered out. The
            // scene-object test drops the map's own props, whoever owns them.
            if (v != nullptr && !o->destroyed() && v->ownerActorNumber == me && !v->isSceneObject()) out.push_back(v);
        }
        return out;
    };
    ASSERT_TRUE(StepUntil([&] { return mine().size() == 1; }, 5));
    EXPECT_EQ(mine().front()->templateName, "Items/Props/DuckToy");
    mc.StepFor(0.5, kDt);
    std::size_t live = 0;
    for (GameObject* o : a.FindAllWithTag("Prop")) live += o->destroyed() ? 0 : 1;
    EXPECT_EQ(live, mapProps) << "one replaced, none added";
}


TEST_F(LevelSettings, TwoClientsAndALateJoinerSeeTheSameChosenPropItem) {
    World& a = AddPlayer("Alice");
    World& b = AddPlayer("Bob");
    a.prefs().SetString(GameProperties::SELECTED_PROP, "GiftBox");
    EnterMap(a);
    EnterMap(b);
    const int alice = Multiplayer::Of(a).localPlayer()->actorNumber;
    // Actor numbers are the same for the whole room, so Alice's number finds her item in any
    // client's world.
    auto itemIn = [&](World& w) -> NetworkView* {
        for (GameObject* o : w.FindAllWithTag("Prop")) {
            NetworkView* v = o->GetComponent<NetworkView>();
            if (v != nullptr && !o->destroyed() && !v->isSceneObject() && v->ownerActorNumber == alice) return v;
        }
        return nullptr;
    };
    auto liveProps = [](World& w) {
        std::size_t n = 0;
        for (GameObject* o : w.FindAllWithTag("Prop")) n += o->destroyed() ? 0 : 1;
        return n;
    };
    ASSERT_TRUE(StepUntil([&] { return itemIn(a) != nullptr && itemIn(b) != nullptr; }, 10));
    // An equal id on the other clients shows that they hold copies of one networked object, not
    // items they spawned themselves.
    const int viewId = itemIn(a)->viewId;
    mc.StepFor(0.5, kDt);
    EXPECT_EQ(liveProps(b), liveProps(a)) << "the replaced map object went on every client";

    // Carol enters after the swap, so she has to be told on joining both that the item exists and
    // that the map object is gone. The equal live counts below check the second part.
    World& late = AddPlayer("Carol");
    EnterMap(late);
    ASSERT_TRUE(StepUntil([&] { return itemIn(late) != nullptr; }, 10));
    mc.StepFor(0.5, kDt);
    for (World* w : {&b, &late}) {
        NetworkView* copy = itemIn(*w);
        ASSERT_NE(copy, nullptr) << w->name();
        EXPECT_EQ(copy->viewId, viewId) << w->name();
        EXPECT_EQ(copy->templateName, "Items/Props/GiftBox") << w->name();
        EXPECT_LT(glm::distance(copy->transform().position(), itemIn(a)->transform().position()), 1.f) << w->name();
        EXPECT_EQ(liveProps(*w), liveProps(a)) << w->name();
    }
}

}  // namespace
}  // namespace mimicry::test
