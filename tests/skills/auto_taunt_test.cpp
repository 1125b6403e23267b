// The auto-taunt on a still prop, against the real room server: its delay from the room, the
// floor of the taunt lock, a walk or a hand taunt restarting it, and the room switching it off.
#include <optional>
#include <vector>

#include "player/controller_fixture.h"
#include "skills/player_auto_taunt.h"

namespace mimicry::test {
namespace {

// Long waits step in tenths: the countdown counts frame times, so it ends within one step.
constexpr float kCoarse = 0.1f;

class AutoTaunt : public TwoClients {
protected:
    // Spawns the prop (and a hunter to be heard by) after the room got `room`.
    void SpawnWith(const Properties& room) {
        if (!room.empty()) Net(*hunterWorld).SetRoomProperties(room);
        StepFor(0.2);
        hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
        prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 8});
        ASSERT_NE(prop, nullptr);
        ASSERT_TRUE(StepUntil([&] { return prop->IsInitComplete() && prop->_team == GameProperties::PROPS; }));
        prop->OnTaunt.Subscribe([this] { taunts.push_back(propWorld->time().time); });
        start = propWorld->time().time;
    }
    void Coarse(double seconds) { mc.StepFor(seconds, kCoarse); }

    PlayerController* hunter = nullptr;
    PlayerController* prop = nullptr;
    std::vector<double> taunts;
    double start = 0;
};

struct DelayCase {
    const char* name;
    std::optional<int> roomTimer;  // "AutoTauntTimer", absent when empty
    float delay;                   // the countdown the prop gets
};

class AutoTauntDelay : public AutoTaunt, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(AutoTauntDelay, AStillPropTauntsEveryDelay) {
    const DelayCase c = GetParam();
    Properties room;
    if (c.roomTimer) room[GameProperties::AUTO_TAUNT_TIMER] = Value(*c.roomTimer);
    SpawnWith(room);
    auto* autoTaunt = prop->GetComponent<PlayerAutoTaunt>();
    ASSERT_NE(autoTaunt, nullptr);
    EXPECT_TRUE(autoTaunt->CountingDown());
    EXPECT_FLOAT_EQ(autoTaunt->_tauntDelay, c.delay);
    Coarse(3 * c.delay + 0.5);
    // Three taunts, one delay apart (the first one delay after the countdown began).
    ASSERT_EQ(taunts.size(), 3u) << c.name;
    EXPECT_NEAR(taunts[0] - start, c.delay, 0.35) << c.name;
    for (std::size_t i = 1; i < taunts.size(); ++i) EXPECT_NEAR(taunts[i] - taunts[i - 1], c.delay, 0.25) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Rooms, AutoTauntDelay,
                         ::testing::Values(DelayCase{"no room value", std::nullopt, 20.f},
                                           DelayCase{"zero is the lock", 0, PlayerController::TAUNT_LOCK},
                                           DelayCase{"three is the lock", 3, PlayerController::TAUNT_LOCK},
                                           DelayCase{"five", 5, 5.f}, DelayCase{"twelve", 12, 12.f}),
                         [](const auto& info) { return std::string(info.param.roomTimer ? "timer" + std::to_string(*info.param.roomTimer) : "default"); });

TEST_F(AutoTaunt, WalkingAwayOrTauntingByHandRestartsTheCountdown) {
    SpawnWith({{GameProperties::AUTO_TAUNT_TIMER, Value(10)}});
    // Every 8 s the prop is 6 m from where it was: the countdown never runs out.
    for (int i = 1; i <= 4; ++i) {
        Coarse(8);
        World::Scope scope(*propWorld);
        prop->Teleport({6.f * float(i), 0, 8});
    }
    EXPECT_TRUE(taunts.empty());
    // A hand taunt 3 s before the end starts the full delay again; a second one inside the
    // lock is refused and restarts nothing.
    Coarse(7);
    {
        World::Scope scope(*propWorld);
        prop->OnPlayerTaunt(false);
    }
    const double handAt = propWorld->time().time;
    Coarse(2);
    {
        World::Scope scope(*propWorld);
        prop->OnPlayerTaunt(false);
    }
    ASSERT_EQ(taunts.size(), 1u);
    Coarse(10.5);
    ASSERT_EQ(taunts.size(), 2u);
    EXPECT_NEAR(taunts[1] - handAt, 10.0, 0.25);
}

TEST_F(AutoTaunt, TheRoomCanSwitchItOffAndHuntersNeverCount) {
    SpawnWith({{GameProperties::DISABLE_AUTO_TAUNT, Value(true)}});
    auto* off = prop->GetComponent<PlayerAutoTaunt>();
    ASSERT_NE(off, nullptr);
    Coarse(25);
    EXPECT_TRUE(taunts.empty());
    EXPECT_FALSE(off->CountingDown());
    // The hunter's own countdown never starts either.
    auto* hunters = hunter->GetComponent<PlayerAutoTaunt>();
    ASSERT_NE(hunters, nullptr);
    EXPECT_FALSE(hunters->CountingDown());
}

TEST_F(AutoTaunt, ACapturedPropStopsCountingAndOnlyTheOwnerCounts) {
    SpawnWith({});
    auto* mine = prop->GetComponent<PlayerAutoTaunt>();
    ASSERT_TRUE(mine->CountingDown());
    // The prop's copy on the hunter's client keeps no countdown of its own.
    ASSERT_TRUE(StepUntil([&] { return CopyIn<PlayerAutoTaunt>(*hunterWorld, prop->viewId()) != nullptr; }));
    auto* copy = CopyIn<PlayerAutoTaunt>(*hunterWorld, prop->viewId());
    EXPECT_FALSE(copy->CountingDown());
    {
        World::Scope scope(*propWorld);
        prop->SetTeam(GameProperties::HUNTERS);
    }
    EXPECT_FALSE(mine->CountingDown());
    Coarse(25);
    EXPECT_TRUE(taunts.empty());
}

}  // namespace
}  // namespace mimicry::test
