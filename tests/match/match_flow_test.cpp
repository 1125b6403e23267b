// Whole games on the real room server code, two clients and more, stepped by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "match_fixture.h"
#include "player/player_controller.h"
#include "match/game_network_handler.h"
#include "match/level_goal.h"
#include "match/podium.h"
#include "progression/economy.h"
#include "support/log_capture.h"

namespace mimicry::test {
namespace {

class MatchFlow : public MatchFixture {};

// The room's state as this client sees it.
bool StateIs(MatchFixture& f, World& w, int s) {
    (void)f;
    const Properties& room = Multiplayer::Of(w).roomProperties();
    auto it = room.find(GameProperties::GAME_STATE);
    // A client whose room has no state yet matches no state, so this can be polled from the first
    // step after a join.
    return it != room.end() && it->second.AsInt(-1) == s;
}

// Follows two clients through a game of two rounds and on into the next game's map. Each wait is
// bounded in simulated seconds, and the default ShortTimings(2) sets the pace: 3 s of pregame, 4 s
// in game, 6 s to escape.
TEST_F(MatchFlow, TwoPlayersPlayAWholeGameToTheNextMap) {
    const auto wallStart = std::chrono::steady_clock::now();
    World& a = AddPlayer("Alice");
    LogCapture everything;
    StateRecorder seen;
    // Registered before the room is joined, so that the very first state is recorded too.
    Multiplayer::Of(a).AddCallbackTarget(&seen);
    const double simStart = mc.now();
    EnterMap(a);

    // Alone: waiting, the timer runs on below zero and nothing else happens.
    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, a, WAITINGFORPLAYERS); }, 5));
    mc.StepFor(8, kDt);
    EXPECT_TRUE(StateIs(*this, a, WAITINGFORPLAYERS));
    ASSERT_NE(LevelOf(a), nullptr);
    EXPECT_LT(LevelOf(a)->_timer, 0);
    ASSERT_NE(ControllerOf(a)->localPlayer(), nullptr) << "the lone player plays as a prop meanwhile";

    // A second player starts the countdown; then everyone reloads into the first round.
    World& b = AddPlayer("Bob");
    EnterMap(b);
    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, b, STARTING); }, 5));
    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, a, PREGAME); }, 12));
    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, a, INGAME); }, 10));
    EXPECT_FALSE(LevelOf(a)->_spawnCage->activeSelf()) << "the cage goes once the round is under way";

    // Both characters exist on both clients, one hunter and one prop.
    ASSERT_TRUE(StepUntil([&] {
        return ControllerOf(a)->hunterCount() == 1 && ControllerOf(a)->propCount() == 1 &&
               ControllerOf(b)->hunterCount() == 1 && ControllerOf(b)->propCount() == 1;
    }, 5));
    // By now one hunter and one prop exist, so if Alice is not the prop, Bob is. The reference is
    // kept because the score check further down needs the world that hid in this round.
    World& prop = LocalInt(a, GameProperties::PLAYER_TEAM) == GameProperties::PROPS ? a : b;
    // After the reload each client has the two new characters, and no leftover of the old ones.
    mc.StepFor(1, kDt);
    // A leftover would show up either as a third character or as one that is not active in the
    // hierarchy, so both are checked on both clients.
    for (World* w : {&a, &b}) {
        const auto characters = w->FindObjectsOfType<PlayerController>(true);
        EXPECT_EQ(characters.size(), 2u) << w->name();
        for (PlayerController* c : characters) EXPECT_TRUE(c->gameObject().activeInHierarchy()) << w->name();
    }

    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, a, GOALACTIVE); }, 10));
    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, a, ROUNDEND); }, 12));
    // The prop still hidden scores its end-of-round points once: 10 + 1 per hunter.
    mc.StepFor(2, kDt);
    EXPECT_EQ(LocalInt(prop, GameProperties::PLAYER_SCORE), 11);
    // The finished round is already counted when ROUNDEND is seen: the value went from 0 to 1.
    EXPECT_EQ(Multiplayer::Of(a).roomProperties().at(GameProperties::CURRENT_ROUND).AsInt(), 1);

    // Second and last round, then the podium and the next game with the round back at 0: on
    // another map (the rotation leaves out the one just played).
    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, a, PREGAME); }, 15));
    // The level can be gone for a moment while the map reloads, hence the null test. Rounds count
    // from 0, so 1 is the second round.
    ASSERT_TRUE(StepUntil([&] { return LevelOf(a) != nullptr && LevelOf(a)->_round == 1; }, 5));
    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, a, GAMEEND); }, 30));
    // These references turn false once the old levels are destroyed. LevelOf alone would not do
    // for the wait below, since it is satisfied by the level that is still running.
    const Ref<Level> lastGameA = LevelOf(a), lastGameB = LevelOf(b);
    ASSERT_TRUE(StepUntil([&] { return !lastGameA && !lastGameB && LevelOf(a) != nullptr && LevelOf(b) != nullptr; }, 60))
        << "both clients load the next game's map";

    const Properties& room = Multiplayer::Of(a).roomProperties();
    const int next = room.at(GameProperties::CURRENT_MAP_INDEX).AsInt();
    EXPECT_NE(next, kCourtyard);
    EXPECT_EQ(a.sceneIndex(), next);
    EXPECT_EQ(b.sceneIndex(), next);
    EXPECT_EQ(room.at(GameProperties::CURRENT_ROUND).AsInt(), 0);
    // Each was the hidden prop of one round (11 points): 1.5 x (2 players x 2 rounds) + 0.3 x 11.
    for (World* w : {&a, &b}) {
        // The formula gives 1.5 x 4 + 0.3 x 11 = 9.3 before it becomes whole coins.
        EXPECT_EQ(w->Get<Economy>().GetCurrency(), GameProperties::EndOfGameCoins(2, 2, 11)) << w->name();
        // Coins and experience match only because about 9 experience stays short of level 2, so no
        // level reward is added to the coins.
        EXPECT_EQ(w->Get<Economy>().GetXP(), w->Get<Economy>().GetCurrency()) << w->name();
    }

    // The recorder drops a state equal to the one before it, so this list holds transitions. The
    // last round goes from GOALACTIVE straight to GAMEEND without a ROUNDEND, and the closing
    // PREGAME belongs to the next game, which needs no new waiting or countdown.
    const std::vector<int> graph = {WAITINGFORPLAYERS, STARTING, PREGAME, INGAME, GOALACTIVE, ROUNDEND,
                                    PREGAME, INGAME, GOALACTIVE, GAMEEND, PREGAME};
    EXPECT_EQ(seen.states, graph);
    // The recorder is a local while the worlds belong to the fixture and live longer, so it has to
    // be taken off the callback list before the test returns.
    Multiplayer::Of(a).RemoveCallbackTarget(&seen);
    EXPECT_FALSE(everything.Contains("WARNING: ")) << "no client doubted another's score";

    // The times are only printed; no expectation depends on how fast the machine is.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("two-client game from waiting to the next map: %.1f s simulated, %.1f s wall\n",
                mc.now() - simStart, wall);
}

// Two players through STARTING into the first round's INGAME; returns the prop's world.
World* IntoFirstRound(MatchFlow& f, World& a, World& b, const Properties& room) {
    // The first world to enter creates the room and so becomes its master; callers that need a
    // client other than the master use the second one.
    f.EnterMap(a, room);
    f.EnterMap(b, room);
    if (!f.mc.StepUntil([&] { return StateIs(f, a, INGAME) && StateIs(f, b, INGAME); }, 30, kDt)) return nullptr;
    // The state and the characters arrive separately, so INGAME alone does not mean that both
    // characters exist yet. Callers rely on both being there.
    if (!f.mc.StepUntil([&] {
            return f.ControllerOf(a)->propCount() == 1 && f.ControllerOf(a)->hunterCount() == 1;
        }, 5, kDt)) {
        return nullptr;
    }
    return f.LocalInt(a, GameProperties::PLAYER_TEAM) == GameProperties::PROPS ? &a : &b;
}

TEST_F(MatchFlow, NoPropLeftEndsTheRoundAtOnce) {
    World& a = AddPlayer("Alice");
    World& b = AddPlayer("Bob");
    StateRecorder seen;
    Multiplayer::Of(b).AddCallbackTarget(&seen);
    // With 40 s in game the goals are far off, so a round end within 3 s can only come from the
    // missing prop.
    World* prop = IntoFirstRound(*this, a, b, ShortTimings(3, 3, 40));
    ASSERT_NE(prop, nullptr);
    // What a completed capture does on the prop's client.
    Multiplayer::Of(*prop).SetLocalPlayerProperties(
        {{GameProperties::PLAYER_TEAM, Value(std::int32_t(GameProperties::HUNTERS))}});
    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, b, ROUNDEND); }, 3)) << "long before the goals would open";
    EXPECT_FALSE(seen.Saw(GOALACTIVE));
    // A round cut short still counts as played.
    EXPECT_EQ(Multiplayer::Of(b).roomProperties().at(GameProperties::CURRENT_ROUND).AsInt(), 1);
    Multiplayer::Of(b).RemoveCallbackTarget(&seen);
}

// Distinct goals opened during one goal phase, counted on a client that is not the master.
int GoalsOpened(MatchFlow& f, int escape, int cycle) {
    // Counts a goal whenever the active index changes to a new non-negative value, looking after
    // every step of the second client. A result of -1 means the round was never reached, and it
    // fails the callers' comparisons.
    World& a = f.AddPlayer("Alice");
    World& b = f.AddPlayer("Bob");
    if (IntoFirstRound(f, a, b, MatchFixture::ShortTimings(3, 3, 3, escape, cycle)) == nullptr) return -1;
    int opened = 0;
    int last = -1;
    f.mc.StepUntil([&] {
        Level* level = f.LevelOf(b);
        if (level != nullptr && level->_activeGoalIndex != last && level->_activeGoalIndex >= 0) {
            ++opened;
            last = level->_activeGoalIndex;
        }
        // The check for the end comes after the counting, so a goal that opens in the same step as
        // ROUNDEND is still counted. The limit of escape + 20 leaves room for the 3 s in game that
        // come before the goal phase.
        return StateIs(f, b, ROUNDEND);
    }, escape + 20, kDt);
    // The last cycle may open right at the end of the phase.
    f.mc.StepFor(1, kDt);
    if (Level* level = f.LevelOf(b); level != nullptr && level->_activeGoalIndex != last) ++opened;
    return opened;
}

// Goals open at 0, 20, 40 and 60 s; the fourth falls right on the end of the phase.
TEST_F(MatchFlow, SixtySecondsOfTwentyOpenFourGoals) { EXPECT_EQ(GoalsOpened(*this, 60, 20), 4); }

// Goals open at 0 and 20 s; the next would be due at 40 s, after the 30 s phase is over.
TEST_F(MatchFlow, ThirtySecondsOfTwentyOpenTwoGoals) { EXPECT_EQ(GoalsOpened(*this, 30, 20), 2); }

TEST_F(MatchFlow, AnOpenGoalShowsItsEffect) {
    World& a = AddPlayer("Alice");
    World& b = AddPlayer("Bob");
    ASSERT_NE(IntoFirstRound(*this, a, b, ShortTimings(3, 3, 2, 30, 10)), nullptr);
    // Goals open after 2 s in game and each stays for a 10 s cycle, so the loop below runs well
    // before the next change.
    ASSERT_TRUE(StepUntil([&] { return LevelOf(b)->GetActiveGoal() != nullptr; }, 10));
    Level* level = LevelOf(b);
    for (std::size_t i = 0; i < level->_levelGoals.size(); ++i) {
        LevelGoal* goal = level->_levelGoals[i];
        // Exactly the goal at the active index may be active, and the effect of each goal has to
        // agree with its own flag, which also catches an effect left on at a closed goal.
        EXPECT_EQ(goal->active(), int(i) == level->_activeGoalIndex);
        EXPECT_EQ(goal->_activeParticleSystem->activeSelf(), goal->active());
    }
}

TEST_F(MatchFlow, APlayerJoiningMidRoundWatchesAndPlaysTheNextRoundOnItsSide) {
    World& a = AddPlayer("Alice");
    World& b = AddPlayer("Bob");
    ASSERT_NE(IntoFirstRound(*this, a, b, ShortTimings(3, 3, 6, 6, 3)), nullptr);
    World& c = AddPlayer("Cleo");
    std::optional<int> given;
    // The side for the next round is cleared again at spawn, so reading the property afterwards
    // would find nothing. This catches the value as it passes.
    struct Watch : MultiplayerCallbacks {
        std::optional<int>* given;
        void OnPlayerPropertiesUpdate(const NetPlayer& p, const Properties& changed) override {
            auto it = changed.find(GameProperties::NEXT_PLAYER_TEAM);
            // Changes of other players arrive here as well, hence isLocal. A change that carries
            // no int, such as a removal, leaves the recorded side as it was.
            if (p.isLocal && it != changed.end() && it->second.IsInt()) *given = it->second.AsInt();
        }
    } watch;
    watch.given = &given;
    Multiplayer::Of(c).AddCallbackTarget(&watch);
    // The room already exists, so the newcomer passes no properties and plays by those the first
    // client set.
    EnterMap(c, {});
    // In game and escape last 6 s each, so three seconds after the join the round is still
    // running.
    mc.StepFor(3, kDt);
    EXPECT_EQ(ControllerOf(c)->localPlayer(), nullptr) << "no character while the round runs";
    EXPECT_FALSE(LocalInt(c, GameProperties::PLAYER_TEAM).has_value());

    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, c, ROUNDEND); }, 20));
    ASSERT_TRUE(given.has_value()) << "the round end gave the newcomer a side";
    // The controller is looked up anew on each poll because the reload replaces it and it can be
    // null in between.
    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, c, PREGAME) && ControllerOf(c) != nullptr &&
                                       ControllerOf(c)->localPlayer() != nullptr; }, 20));
    ASSERT_TRUE(StepUntil([&] { return LocalInt(c, GameProperties::PLAYER_TEAM).has_value(); }, 3));
    EXPECT_EQ(LocalInt(c, GameProperties::PLAYER_TEAM), given);
    EXPECT_FALSE(LocalInt(c, GameProperties::NEXT_PLAYER_TEAM).has_value()) << "cleared at spawn";
    Multiplayer::Of(c).RemoveCallbackTarget(&watch);
}

TEST_F(MatchFlow, ANewMasterCarriesOnWithoutChoosingHuntersAgain) {
    World& a = AddPlayer("Alice");
    World& b = AddPlayer("Bob");
    World& c = AddPlayer("Cleo");
    const Properties room = ShortTimings(3, 3, 5, 6, 3);
    EnterMap(a, room);
    // Waiting here makes sure Alice holds the room before the others join: she is the master, and
    // Bob's actor number follows hers.
    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, a, WAITINGFORPLAYERS); }, 5));
    EnterMap(b, room);
    EnterMap(c, room);
    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, b, INGAME); }, 40));
    ASSERT_TRUE(Multiplayer::Of(a).IsMasterClient());
    // The flag is stored in the room and not only on the master, so it is still there for whoever
    // takes over.
    ASSERT_TRUE(Multiplayer::Of(b).roomProperties().at(GameProperties::ROUND_HUNTER_CHOSEN).AsBool());

    // Capture starts only now, so the log holds nothing but what Bob's client writes from the
    // handover on.
    LogCapture logB(&b);
    Multiplayer::Of(a).LeaveRoom();
    ASSERT_TRUE(StepUntil([&] {
        return Multiplayer::Of(b).IsMasterClient() || Multiplayer::Of(c).IsMasterClient();
    }, 5));
    World& master = Multiplayer::Of(b).IsMasterClient() ? b : c;
    // The new master's clock takes the round on to the goal phase.
    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, master, GOALACTIVE); }, 10));
    // Actor order makes Bob the next master.
    ASSERT_EQ(&master, &b);
    EXPECT_TRUE(logB.Contains("Master Server switched to me."));
    // This line in the log would mean that the new master had picked hunters a second time in the
    // middle of the round.
    EXPECT_FALSE(logB.Contains("We have # of Hunters"));
}

TEST_F(MatchFlow, APlayerDroppedForThreeSecondsKeepsTeamAndScore) {
    World& a = AddPlayer("Alice");
    World& b = AddPlayer("Bob");
    // The 30 s in game outlast the whole outage: 0.5 + 3 s, up to 10 s to rejoin and 1 s to settle
    // make 14.5 s at most. No round end can therefore change the team or the score meanwhile.
    ASSERT_NE(IntoFirstRound(*this, a, b, ShortTimings(3, 3, 30)), nullptr);
    Multiplayer::Of(b).SetLocalPlayerProperties({{GameProperties::PLAYER_SCORE, Value(std::int32_t{7})}});
    // Gives the score time to reach the room before the link is cut.
    mc.StepFor(0.5, kDt);
    const std::optional<int> team = LocalInt(b, GameProperties::PLAYER_TEAM);
    ASSERT_TRUE(team.has_value());

    LogCapture logA(&a);
    auto* handler = b.FindObjectOfType<GameNetworkHandler>();
    ASSERT_NE(handler, nullptr);
    // The link is gone for three seconds before the handler's rejoin gets through.
    handler->SetEnabled(false);
    mc.Sever(b);
    mc.StepFor(3, kDt);
    // The handler was disabled during the gap so that it could not rejoin early. It is enabled
    // again and then told of the disconnect by hand, which starts the rejoin at a known moment.
    handler->SetEnabled(true);
    {
        // The handler is called from outside the world's own step, so the world has to be made
        // current for the call.
        World::Scope scope(b);
        handler->OnDisconnected(DisconnectCause::ClientTimeout);
    }
    ASSERT_TRUE(StepUntil([&] { return Multiplayer::Of(b).InRoom(); }, 10));
    mc.StepFor(1, kDt);
    EXPECT_TRUE(logA.Contains("Player left, TTL starting:Bob"));
    EXPECT_EQ(LocalInt(b, GameProperties::PLAYER_TEAM), team);
    EXPECT_EQ(LocalInt(b, GameProperties::PLAYER_SCORE), 7);
    EXPECT_FALSE(b.Get<GameState>().instantReconnected) << "cleared when the room is joined again";
    // Looks Bob up in Alice's table under the actor number he has now, so it also fails if he came
    // back as a different actor without his score.
    const ScoreEntry* entry = ControllerOf(a)->_scores.Find(Multiplayer::Of(b).localPlayer()->actorNumber);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->score, 7);
}

TEST_F(MatchFlow, AMapIndexOfMinusOneLoadsNothing) {
    World& a = AddPlayer("Alice");
    EnterMap(a);
    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, a, WAITINGFORPLAYERS); }, 5));
    Multiplayer::Of(a).SetRoomProperties({{GameProperties::CURRENT_MAP_INDEX, Value(std::int32_t{-1})}});
    mc.StepFor(3, kDt);
    // Neither the scene nor the local character may change: -1 names no map to load.
    EXPECT_EQ(a.sceneIndex(), kCourtyard);
    EXPECT_NE(ControllerOf(a)->localPlayer(), nullptr);
}

TEST_F(MatchFlow, SixPlayersFiveRoundsAndNoPointsEarnFortyFiveCoins) {
    World& a = AddPlayer("Alice");
    EnterMap(a);
    ASSERT_TRUE(StepUntil([&] { return ControllerOf(a)->localPlayer() != nullptr; }, 5));
    // Stands in for a real game of six: the lone client is told of 6 players and 5 rounds, with
    // round 4, counted from 0, as the last. The coins are then 1.5 x 6 x 5 + 0.3 x 0 = 45.
    ControllerOf(a)->_maxPlayers = 6;
    Level* level = LevelOf(a);
    level->_totalRounds = 5;
    level->_round = 4;
    std::vector<int> mid;
    // Subscribed before the game end is triggered, since the podium raises this event only once
    // the sequence is under way.
    level->OnMidPodium.Subscribe([&](int xp, int coins, int earnedXp) { mid = {xp, coins, earnedXp}; });
    {
        World::Scope scope(a);
        level->RPCOnGameEnd();
    }
    mc.StepFor(1, kDt);
    // 45 experience also completes level 1, whose reward is 100 coins.
    EXPECT_EQ(a.Get<Economy>().GetCurrency(), 45 + 100);
    EXPECT_EQ(a.Get<Economy>().GetXP(), 45);
    ASSERT_TRUE(StepUntil([&] { return !mid.empty(); }, 15));
    // The event reports 0 experience from before the game and 45 earned. Its coins are the 45 of
    // the game alone, without the level reward of 100 that the balance above includes.
    EXPECT_EQ(mid, (std::vector<int>{0, 45, 45}));
    EXPECT_TRUE(level->_podium->gameObject().activeSelf());
    EXPECT_EQ(level->_podium->PlaceScoreText(1), "Score: 0");
}

// Props start spread over the map's prop spawn points, one each while there are enough, and
// far from where the hunters come out of the cage.
TEST_F(MatchFlow, PropsStartAtSpawnPointsOfTheirOwn) {
    std::vector<World*> all;
    for (const char* name : {"Alice", "Bob", "Cleo", "Dan"}) {
        all.push_back(&AddPlayer(name));
        EnterMap(*all.back());
    }
    ASSERT_TRUE(StepUntil([&] { return StateIs(*this, *all[0], PREGAME); }, 20));
    ASSERT_TRUE(StepUntil([&] {
        return std::all_of(all.begin(), all.end(), [&](World* w) { return ControllerOf(*w)->localPlayer() != nullptr; });
    }, 10));
    // The spawn points are read from the first client's world but compared with positions from all
    // four; this works because every client loaded the same map.
    Transform* spawns = all[0]->FindWithTag("SpawnPoints")->transform().Find("Props");
    const glm::vec3 release = all[0]->FindWithTag("SpawnPoints")->transform().Find("HuntersStart")->position();
    std::set<std::string> taken;
    int props = 0;
    for (World* w : all) {
        PlayerController* me = ControllerOf(*w)->localPlayer();
        // Hunters come out of the cage instead of using these spawn points, so they are left out.
        if (me->_team != GameProperties::PROPS) continue;
        ++props;
        const glm::vec3 at = me->transform().position();
        std::string nearest;
        float best = 1e9f;
        for (Transform* spot : spawns->children()) {
            // Distance is measured on the ground plane only, so the height of a character above
            // its spawn point does not count.
            const float d = glm::length(glm::vec2(at.x - spot->position().x, at.z - spot->position().z));
            if (d < best) best = d, nearest = spot->gameObject().name();
        }
        EXPECT_LE(best, 1.05f) << w->name() << " starts off its spawn point, at " << at.x << " " << at.z;
        // The insert fails when another prop was already matched to a spawn point of that name,
        // which is how sharing is found.
        EXPECT_TRUE(taken.insert(nearest).second) << w->name() << " shares " << nearest;
        EXPECT_GT(glm::length(glm::vec2(at.x - release.x, at.z - release.z)), 11.f) << w->name();
    }
    // Keeps the loop from passing without having checked anything. Even at the ratio with the most
    // hunters, four players have two of them, which leaves two props.
    EXPECT_GE(props, 2);
}

TEST_F(MatchFlow, TiedScoresShareTheBetterPlace) {
    World& a = AddPlayer("Alice");
    World& b = AddPlayer("Bob");
    World& c = AddPlayer("Cleo");
    EnterMap(a);
    EnterMap(b);
    EnterMap(c);
    // All three were in the room before the first one's map initialised: the round set-up
    // starts at once, and every score starts at 0.
    ASSERT_TRUE(StepUntil([&] {
        // The scores below are set only after every controller has initialised, so that the
        // starting 0 cannot overwrite them.
        return ControllerOf(a)->_initialized && ControllerOf(b)->_initialized && ControllerOf(c)->_initialized;
    }, 5));
    mc.StepFor(1, kDt);
    Multiplayer::Of(a).SetLocalPlayerProperties({{GameProperties::PLAYER_SCORE, Value(std::int32_t{12})}});
    Multiplayer::Of(b).SetLocalPlayerProperties({{GameProperties::PLAYER_SCORE, Value(std::int32_t{12})}});
    Multiplayer::Of(c).SetLocalPlayerProperties({{GameProperties::PLAYER_SCORE, Value(std::int32_t{3})}});
    // Waits for Cleo's own score to come back to her and for Alice's table to list all three,
    // since a place is worked out from the local table.
    ASSERT_TRUE(StepUntil([&] {
        const ScoreEntry* e = ControllerOf(c)->_scores.Find(Multiplayer::Of(c).localPlayer()->actorNumber);
        return e != nullptr && e->score == 3 && ControllerOf(a)->_scores.size() == 3;
    }, 3));
    EXPECT_EQ(ControllerOf(a)->GetPosition(), 1);
    EXPECT_EQ(ControllerOf(b)->GetPosition(), 1);
    // A place is one more than the number of players with a higher score: with 12, 12 and 3 the
    // tied pair are both first and Cleo is third, not second.
    EXPECT_EQ(ControllerOf(c)->GetPosition(), 3);
}

}  // namespace
}  // namespace mimicry::test
