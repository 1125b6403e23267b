// The master's hunter choice against the real room server: how many, and the rotation over
// rounds through "PlayerWasHunter".
#include <gtest/gtest.h>

#include <set>

#include "match_fixture.h"

namespace mimicry::test {
namespace {

class HunterChoice : public MatchFixture {
protected:
    void Players(int n) {
        for (int i = 0; i < n; ++i) {
            World& w = mc.AddClient("P" + std::to_string(i));
            JoinOnly(w, {});
            worlds.push_back(&w);
        }
        mc.StepFor(0.5, kDt);
    }
    // The master chooses; returns the nicknames given HUNTERS once every client has seen it.
    std::set<std::string> Choose(int ratio) {
        World& master = *worlds.front();
        {
            World::Scope scope(master);
            MoppleUtilities::ChooseHunters(master, ratio);
        }
        mc.StepFor(0.5, kDt);
        std::set<std::string> hunters;
        for (const NetPlayer* p : Multiplayer::Of(master).PlayerList()) {
            auto team = PlayerInt(master, *p, GameProperties::NEXT_PLAYER_TEAM);
            EXPECT_TRUE(team.has_value()) << p->nickName << " got no side";
            if (team == GameProperties::HUNTERS) hunters.insert(p->nickName);
        }
        EXPECT_TRUE(Multiplayer::Of(master).roomProperties().at(GameProperties::ROUND_HUNTER_CHOSEN).AsBool());
        return hunters;
    }
    // What a hunter's character does when it spawns in PREGAME.
    void MarkHunters(const std::set<std::string>& hunters) {
        for (World* w : worlds) {
            if (hunters.count(w->name()) != 0) {
                Multiplayer::Of(*w).SetLocalPlayerProperties({{GameProperties::PLAYER_WAS_HUNTER, Value(true)}});
            }
        }
        mc.StepFor(0.5, kDt);
    }
    std::vector<World*> worlds;
};

TEST_F(HunterChoice, OneOfTwoAtRatioThree) {
    Players(2);
    EXPECT_EQ(Choose(3).size(), 1u);
}

TEST_F(HunterChoice, SixOfTwelveAtRatioOne) {
    Players(12);
    EXPECT_EQ(Choose(1).size(), 6u);
}

TEST_F(HunterChoice, ALonePlayerIsStillNamedHunter) {
    Players(1);
    EXPECT_EQ(Choose(3).size(), 1u);
}

TEST_F(HunterChoice, RotatesThroughEveryoneBeforeStartingOver) {
    Players(4);
    std::set<std::string> been;
    for (int round = 0; round < 4; ++round) {
        const std::set<std::string> hunters = Choose(3);
        ASSERT_EQ(hunters.size(), 1u);
        EXPECT_EQ(been.count(*hunters.begin()), 0u) << "round " << round << ": a player was chosen twice";
        been.insert(*hunters.begin());
        MarkHunters(hunters);
    }
    EXPECT_EQ(been.size(), 4u);
    // Everyone has been hunter: the marks go and the choice starts over.
    EXPECT_EQ(Choose(3).size(), 1u);
    for (const NetPlayer* p : Multiplayer::Of(*worlds.front()).PlayerList()) {
        EXPECT_EQ(p->customProperties.count(GameProperties::PLAYER_WAS_HUNTER), 0u) << p->nickName;
    }
}

TEST_F(HunterChoice, AFalseMarkCountsAsNoMark) {
    Players(2);
    for (World* w : worlds) {
        Multiplayer::Of(*w).SetLocalPlayerProperties({{GameProperties::PLAYER_WAS_HUNTER, Value(false)}});
    }
    mc.StepFor(0.5, kDt);
    Choose(3);
    // No rotation restart: the false marks stay where they were.
    for (const NetPlayer* p : Multiplayer::Of(*worlds.front()).PlayerList()) {
        EXPECT_EQ(p->customProperties.count(GameProperties::PLAYER_WAS_HUNTER), 1u) << p->nickName;
    }
}

}  // namespace
}  // namespace mimicry::test
