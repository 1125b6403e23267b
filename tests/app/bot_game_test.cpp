// Whole bot games through bin/mimicry, checked by their event log only: over UDP against a
// bin/mimicry-server this test starts, and twice on the embedded in-memory rooms with one seed.
// Waits for the processes with generous timeouts, never fixed sleeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "match/game_properties.h"
#include "support/child_process.h"

namespace mimicry::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kGameTimeout = 900;  // wall seconds for a whole game on a slow machine

std::vector<json> ReadLog(const std::string& path) {
    std::vector<json> events;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) events.push_back(json::parse(line));
    }
    return events;
}

// Quick rounds: hunters out after 10 s, the first exit after `goal` s, 10 s to escape through
// it. Every state of a round still comes, in a third of the simulated time of the map's own.
std::string QuickTimings(int goal = 10) { return "10," + std::to_string(goal) + ",10,5"; }

std::vector<std::string> BotGameArgs(int bots, int rounds, const std::string& log, const std::string& profile,
                                     int map = 2, const std::string& timings = QuickTimings()) {
    return {"--headless", "--fast", "--bots", std::to_string(bots), "--rounds", std::to_string(rounds),
            "--map", std::to_string(map), "--seed", "1", "--timings", timings, "--exit-after-game", "--event-log", log,
            "--profile", profile};
}

// The round states one client may see follow each other, as the master changes them.
bool AllowedStep(const std::string& from, const std::string& to) {
    static const std::set<std::pair<std::string, std::string>> steps = {
        {"WAITINGFORPLAYERS", "STARTING"}, {"PREGAME", "INGAME"},  {"INGAME", "GOALACTIVE"},
        {"INGAME", "ROUNDEND"},            {"INGAME", "GAMEEND"},  {"GOALACTIVE", "ROUNDEND"},
        {"GOALACTIVE", "GAMEEND"},
    };
    return to == "PREGAME" || steps.count({from, to}) != 0;
}

// Checks one whole game of `rounds` rounds and `clients` clients; returns the events per client.
std::map<std::string, std::vector<json>> CheckGame(const std::vector<json>& events, int clients, int rounds) {
    std::map<std::string, std::vector<json>> byClient;
    for (const json& e : events) {
        EXPECT_NE(e.value("event", ""), "error") << e.dump();
        byClient[e.at("client").get<std::string>()].push_back(e);
    }
    EXPECT_EQ(int(byClient.size()), clients);
    for (const auto& [client, list] : byClient) {
        SCOPED_TRACE(client);
        std::string state;
        int roundEnds = 0, gameEnds = 0, awards = 0, score = 0;
        for (const json& e : list) {
            const std::string kind = e.at("event");
            if (kind == "state") {
                const std::string next = e.at("state");
                const int round = e.at("round");
                if (!state.empty()) {
                    EXPECT_TRUE(AllowedStep(state, next)) << state << " -> " << next;
                }
                if (next == "ROUNDEND") {
                    ++roundEnds;
                    EXPECT_LT(round, rounds - 1);
                }
                if (next == "GAMEEND") {
                    ++gameEnds;
                    EXPECT_EQ(round, rounds - 1);
                }
                state = next;
            } else if (kind == "score") {
                score = e.at("score");
            } else if (kind == "award") {
                ++awards;
                EXPECT_EQ(e.at("rounds").get<int>(), rounds);
                EXPECT_EQ(e.at("score").get<int>(), score);
                EXPECT_EQ(e.at("coins").get<int>(),
                          GameProperties::EndOfGameCoins(e.at("max_players"), e.at("rounds"), e.at("score")))
                    << e.dump();
            }
        }
        EXPECT_EQ(roundEnds, rounds - 1);
        EXPECT_EQ(gameEnds, 1);
        EXPECT_EQ(awards, 1);
    }
    return byClient;
}

TEST(BotGame, WholeGameOverUdpAgainstTheServer) {
    TempDir dir("mimicry-app");
    const int udp = FreePort(SOCK_DGRAM);
    const int http = FreePort(SOCK_STREAM);
    ChildProcess server("mimicry-server",
                   {"--data", dir / "server", "--port", std::to_string(udp), "--http-port", std::to_string(http)},
                   dir / "server.out");
    ASSERT_TRUE(server.running());
    // The game logs in once, as a person starting it would: let the server finish starting.
    ASSERT_TRUE(WaitForLines(dir / "server.out", {"[backend] serving on", "[rooms] listening on"}, 60))
        << Tail(dir / "server.out");

    std::vector<std::string> args = BotGameArgs(5, 2, dir / "events.jsonl", dir / "profile");
    args.insert(args.end(), {"--server", "127.0.0.1:" + std::to_string(udp), "--backend",
                             "http://127.0.0.1:" + std::to_string(http)});
    ChildProcess game("mimicry", args, dir / "game.out");
    ASSERT_TRUE(game.running());
    ASSERT_EQ(game.Wait(kGameTimeout), 0) << Tail(dir / "game.out") << "\n--- game log\n"
                                          << Tail(dir / "profile/last-game.log") << "\n--- server\n"
                                          << Tail(dir / "server.out");

    // The live summary names the round a lobby phase leads into: round 1, round 2, and after the
    // podium the new game's round 1 again.
    std::vector<std::string> pregame;
    {
        std::ifstream out(dir / "game.out");
        for (std::string line; std::getline(out, line);) {
            const auto at = line.find(" PREGAME");
            const auto round = line.find("] round ");
            if (at == std::string::npos || round == std::string::npos) continue;
            // The half-minute status lines repeat a phase that lasts.
            const std::string shown = line.substr(round + 8, at - round - 8);
            if (pregame.empty() || pregame.back() != shown) pregame.push_back(shown);
        }
    }
    ASSERT_GE(pregame.size(), 2u) << Tail(dir / "game.out");
    EXPECT_EQ(pregame[0], "1/2");
    EXPECT_EQ(pregame[1], "2/2");
    for (std::size_t i = 2; i < pregame.size(); ++i) EXPECT_EQ(pregame[i], "1/2") << Tail(dir / "game.out");

    const std::vector<json> events = ReadLog(dir / "events.jsonl");
    const auto byClient = CheckGame(events, 6, 2);
    // The master named each round's hunters.
    int chosen = 0;
    for (const json& e : events) {
        if (e.at("event") == "hunters_chosen") {
            EXPECT_FALSE(e.at("hunters").empty()) << e.dump();
            ++chosen;
        }
    }
    EXPECT_GE(chosen, 2);
}

// The game a seed gives on the embedded rooms, as the first client saw it: the hunters chosen,
// every capture, escape and use of a skill with its time, and each player's final score.
std::vector<std::string> Replay(const TempDir& dir, const std::string& name) {
    ChildProcess game("mimicry", BotGameArgs(3, 1, dir / (name + ".jsonl"), dir / name, 2, QuickTimings(60)),
                      dir / (name + ".out"));
    EXPECT_TRUE(game.running());
    EXPECT_EQ(game.Wait(kGameTimeout), 0) << Tail(dir / (name + ".out")) << "\n--- game log\n"
                                          << Tail(dir / (name + "/last-game.log"));
    std::vector<std::string> facts;
    const std::vector<json> events = ReadLog(dir / (name + ".jsonl"));
    CheckGame(events, 4, 1);
    for (const json& e : events) {
        const std::string kind = e.at("event");
        if (kind == "hunters_chosen") facts.push_back("hunters " + e.at("hunters").dump());
        if (kind == "award") facts.push_back("score of " + e.at("client").dump() + " " + e.at("score").dump());
        // A client logs only its own skill uses: each one's, then.
        if (kind == "skill") facts.push_back(e.dump());
        // Every client hears a capture or an escape; the first client's account is enough.
        if (e.value("client", "") != "Bot 0") continue;
        if (kind == "capture" || kind == "escape") {
            json what = e;
            what.erase("client");
            facts.push_back(what.dump());
        }
    }
    return facts;
}

TEST(BotGame, OneSeedReplaysTheSameGameInMemory) {
    TempDir dir("mimicry-app");
    const std::vector<std::string> first = Replay(dir, "first");
    const std::vector<std::string> second = Replay(dir, "second");
    // Hunters and four scores at the least, and something that happened in between.
    ASSERT_GT(first.size(), 6u) << "a replay with nothing happening proves little";
    EXPECT_EQ(first, second);
}

// Every map built after the Courtyard plays one round to its podium with a few bots, in memory.
class BotGameOnMap : public ::testing::TestWithParam<int> {};

TEST_P(BotGameOnMap, ARoundOfThreeBotsReachesThePodium) {
    TempDir dir("mimicry-app");
    ChildProcess game("mimicry", BotGameArgs(3, 1, dir / "events.jsonl", dir / "profile", GetParam()), dir / "game.out");
    ASSERT_TRUE(game.running());
    EXPECT_EQ(game.Wait(kGameTimeout), 0) << Tail(dir / "game.out");
    CheckGame(ReadLog(dir / "events.jsonl"), 4, 1);
}

INSTANTIATE_TEST_SUITE_P(BuiltMaps, BotGameOnMap, ::testing::Values(3, 4, 5, 6, 7, 8),
                         [](const ::testing::TestParamInfo<int>& info) { return "Map" + std::to_string(info.param); });

}  // namespace
}  // namespace mimicry::test
