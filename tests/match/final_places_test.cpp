// The places of a game's end come from every player's final score, even when one player's last
// points of the final round are still on their way when the game ends; tied players stand on
// steps of their own; a podium place shows only its sender's own score.
#include <gtest/gtest.h>

#include <map>

#include "match/podium.h"
#include "player/player_controller.h"
#include "match_fixture.h"
#include "progression/economy.h"

namespace mimicry::test {
namespace {

class FinalPlaces : public MatchFixture {};

TEST_F(FinalPlaces, ASlowPlayersLastPointsCountForEveryonesPlace) {
    std::vector<World*> worlds;
    for (const char* name : {"Alice", "Bob", "Cleo", "Dan"}) worlds.push_back(&AddPlayer(name));
    for (World* w : worlds) EnterMap(*w, ShortTimings(1));
    ASSERT_TRUE(StepUntil([&] {
        for (World* w : worlds) {
            if (RoomState(*w) != GOALACTIVE || !LocalInt(*w, GameProperties::PLAYER_TEAM)) return false;
        }
        return true;
    }, 40));

    // One prop will be slow to tell the room its hidden-prop points; it starts lowest. The
    // hunters' few points are below what it will end on, the other props above.
    World* slow = nullptr;
    int hunters = 0;
    for (World* w : worlds) {
        if (*LocalInt(*w, GameProperties::PLAYER_TEAM) == GameProperties::HUNTERS) {
            ++hunters;
        } else if (slow == nullptr) {
            slow = w;
        }
    }
    ASSERT_NE(slow, nullptr);
    ASSERT_GT(hunters, 0);
    std::map<World*, int> start;
    for (World* w : worlds) {
        const bool hunter = *LocalInt(*w, GameProperties::PLAYER_TEAM) == GameProperties::HUNTERS;
        start[w] = w == slow ? 0 : hunter ? 5 : 2;
        Multiplayer::Of(*w).SetLocalPlayerProperties({{GameProperties::PLAYER_SCORE, Value(std::int32_t(start[w]))}});
    }
    mc.StepFor(1, kDt);

    std::map<World*, int> place;
    std::map<World*, glm::vec3> stood;  // where each client's own character stood on the podium
    std::map<World*, Ref<Level>> levels;
    for (World* w : worlds) {
        levels[w] = LevelOf(*w);
        levels[w]->OnPodiumEnd.Subscribe([&place, &stood, w, this](int p, int) {
            place[w] = p;
            if (PlayerController* me = ControllerOf(*w)->localPlayer()) stood[w] = me->transform().position();
        });
    }
    mc.network().SetUplinkDelay(mc.PeerOf(*slow), 1.0);
    ASSERT_TRUE(StepUntil([&] { return place.size() == worlds.size(); }, 60)) << "every client reaches the podium end";

    // Props still hidden at the end add 10 + 1 per hunter.
    std::map<World*, int> final;
    for (World* w : worlds) {
        const bool hunter = *LocalInt(*w, GameProperties::PLAYER_TEAM) == GameProperties::HUNTERS;
        final[w] = start[w] + (hunter ? 0 : GameProperties::PROP_FINISH_ROUND_POINTS + hunters);
    }
    // The two props that were not slow end level and share first place; still every step holds
    // one character of its own (the tie takes the second step too), nobody squeezed onto another's.
    ASSERT_EQ(stood.size(), worlds.size());
    Podium* podium = worlds[0]->FindObjectOfType<Podium>(true);
    ASSERT_NE(podium, nullptr);
    for (int step = 1; step <= 3; ++step) {
        const glm::vec3 at = podium->SpawnFor(step)->transform().position();
        int standing = 0;
        for (const auto& [w, where] : stood) standing += glm::distance(glm::vec2(where.x, where.z), glm::vec2(at.x, at.z)) < 0.6f;
        EXPECT_EQ(standing, 1) << "step " << step;
    }
    for (World* w : worlds) {
        int better = 0;
        for (World* other : worlds) better += final[other] > final[w] ? 1 : 0;
        EXPECT_EQ(place[w], 1 + better) << w->name() << " with " << final[w];
        EXPECT_EQ(w->Get<Economy>().GetCurrency(), GameProperties::EndOfGameCoins(int(worlds.size()), 1, final[w]))
            << w->name();
        // The table each client shows at the end is the one the places came from.
        for (World* other : worlds) {
            const ScoreEntry* e = ControllerOf(*w)->_scores.Find(Multiplayer::Of(*other).localPlayer()->actorNumber);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->score, final[other]) << w->name() << " sees " << other->name();
        }
    }
}

// Each client announces the score of its own podium place; a number that is not the sender's
// own score is not shown on anyone's podium.
TEST_F(FinalPlaces, APodiumPlaceShowsOnlyItsSendersOwnScore) {
    World& a = AddPlayer("Alice");
    World& b = AddPlayer("Bob");
    EnterMap(a);
    EnterMap(b);
    ASSERT_TRUE(StepUntil([&] { return ControllerOf(a)->_initialized && ControllerOf(b)->_initialized; }, 5));
    Multiplayer::Of(b).SetLocalPlayerProperties({{GameProperties::PLAYER_SCORE, Value(std::int32_t{7})}});
    const int bob = Multiplayer::Of(b).localPlayer()->actorNumber;
    ASSERT_TRUE(StepUntil([&] {
        const NetPlayer* seen = Multiplayer::Of(a).FindPlayer(bob);
        if (seen == nullptr) return false;
        auto it = seen->customProperties.find(GameProperties::PLAYER_SCORE);
        return it != seen->customProperties.end() && it->second.AsInt() == 7;
    }, 3));
    Podium* podium = LevelOf(a)->_podium;
    ASSERT_NE(podium, nullptr);
    const std::string before = podium->PlaceScoreText(1);
    auto announce = [&](int score) {
        World::Scope scope(b);
        LevelOf(b)->GetComponent<NetworkView>()->RPC("RPCSetPodiumScore", std::int32_t{1}, std::int32_t(score));
    };
    announce(999999);
    mc.StepFor(0.5, kDt);
    EXPECT_EQ(podium->PlaceScoreText(1), before);
    EXPECT_EQ(LevelOf(b)->_podium->PlaceScoreText(1), before);  // not even on the sender's own
    announce(7);
    EXPECT_TRUE(StepUntil([&] { return podium->PlaceScoreText(1) == "Score: 7"; }, 2));
}

}  // namespace
}  // namespace mimicry::test
