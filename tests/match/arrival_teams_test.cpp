// The sides of a round that most of the room joins late: two players start the game, four more
// come in together while it counts down, and the hunt must still begin with the ratio's split.
#include <gtest/gtest.h>

#include "interface/in_game_ui.h"
#include "match_fixture.h"
#include "player/player_controller.h"

namespace mimicry::test {
namespace {

struct ArrivalCase {
    const char* name;
    int ratio;
    int hunters;       // of six players
    bool withSecond;   // the four come in right behind the second player (not only once it counts down)
};

class ArrivalTeams : public MatchFixture, public ::testing::WithParamInterface<ArrivalCase> {};

bool StateIs(World& w, int s) {
    const Properties& room = Multiplayer::Of(w).roomProperties();
    auto it = room.find(GameProperties::GAME_STATE);
    return it != room.end() && it->second.AsInt(-1) == s;
}

TEST_P(ArrivalTeams, FourArrivingTogetherAfterTheStartStillGetTheRatiosSplit) {
    const ArrivalCase& c = GetParam();
    Properties room = ShortTimings(2, 4, 20, 6, 3);
    room[GameProperties::HUNTER_RATIO] = Value(std::int32_t(c.ratio));
    mc.network().SetConditions(net::LinkConditions{.delay = 0.05});

    // Ada stands for a person: she waits alone as a prop, and she presses Start herself, each
    // round's display anew.
    World& ada = AddPlayer("Ada");
    ada.OnSceneLoaded.Subscribe([&ada](int) {
        if (InGameUI* hud = InGameUI::Find(ada)) hud->_autoStartWithoutWindow = false;
    });
    EnterMap(ada, room);
    ASSERT_TRUE(StepUntil([&] { return ControllerOf(ada)->localPlayer() != nullptr; }, 5));

    // The second player starts the game; the hunters are chosen among these two. A draw that
    // names Ada, so her last side (a prop, from waiting alone) is stale this round.
    ada.random().Reseed(2);
    std::vector<World*> all{&ada};
    const auto arrive = [&](const char* name) {
        all.push_back(&AddPlayer(name));
        {
            World::Scope scope(*all.back());
            all.back()->LoadScene(kCourtyard);
        }
        Multiplayer::Of(*all.back()).JoinOrCreateRoom(kRoom, RoomOptions{});
    };
    arrive("Bob");
    if (!c.withSecond) {
        ASSERT_TRUE(StepUntil([&] { return StateIs(ada, STARTING); }, 5));
        ASSERT_TRUE(StepUntil([&] { return LocalInt(ada, GameProperties::NEXT_PLAYER_TEAM).has_value(); }, 2));
    }
    for (const char* name : {"Cleo", "Dan", "Eve", "Finn"}) arrive(name);
    ASSERT_TRUE(StepUntil([&] { return Multiplayer::Of(ada).roomPlayerCount() == 6; }, 10));
    ASSERT_TRUE(StepUntil([&] { return StateIs(ada, STARTING); }, 5)) << "all four came in before the countdown ends";
    ASSERT_TRUE(StepUntil([&] { return LocalInt(ada, GameProperties::NEXT_PLAYER_TEAM).has_value(); }, 2));
    ASSERT_EQ(LocalInt(ada, GameProperties::NEXT_PLAYER_TEAM), GameProperties::HUNTERS)
        << "the case of the waiting player being this round's hunter";
    World& bob = *all[1];

    // The map reloads for the round. Ada's frame is slow, as a person's window is: what she
    // writes then reaches the others only after they have made up their minds.
    ASSERT_TRUE(StepUntil([&] { return StateIs(ada, PREGAME); }, 15));
    mc.network().SetUplinkDelay(mc.PeerOf(ada), 1.5);

    ASSERT_TRUE(StepUntil([&] { return StateIs(ada, INGAME); }, 20));
    ASSERT_TRUE(StepUntil([&] {
        for (World* w : all) {
            if (ControllerOf(*w) == nullptr || ControllerOf(*w)->localPlayer() == nullptr) return false;
        }
        return true;
    }, 5));
    mc.StepFor(2, kDt);  // every side's write has crossed

    int hunters = 0;
    for (World* w : all) {
        const auto team = ControllerOf(*w)->localPlayer()->_team;
        hunters += team == GameProperties::HUNTERS ? 1 : 0;
        EXPECT_EQ(LocalInt(*w, GameProperties::PLAYER_TEAM), std::optional<int>(team)) << w->name();
    }
    EXPECT_EQ(hunters, c.hunters) << "hunters of six at ratio " << c.ratio;
    EXPECT_EQ(ControllerOf(bob)->hunterCount(), c.hunters) << "as every client counts them";
    EXPECT_EQ(ControllerOf(bob)->propCount(), 6 - c.hunters);
}

INSTANTIATE_TEST_SUITE_P(Ratios, ArrivalTeams,
                         ::testing::Values(ArrivalCase{"RatioThree", 3, 1, false}, ArrivalCase{"RatioOne", 1, 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mimicry::test
