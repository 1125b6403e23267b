// The game's components and the schema the server reads must declare the same calls, and the
// server's score rule must leave room for every award the game gives.
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/multiplayer/net_multiplayer.h"
#include "match/game_properties.h"
#include "platform/multiplayer.h"

namespace mimicry {
namespace {

TEST(GameSchema, EveryCallTheComponentsAnswerIsDeclaredAlikeInTheSchemaAndBack) {
    for (const auto& problem : CheckGameRpcs()) ADD_FAILURE() << problem;
    EXPECT_GT(GameRpcs().size(), 40u);
}

// A score may rise by one award at a time: the largest is an escape past every other player
// as a hunter, without having transformed; a prop still hidden at the end gets less.
TEST(GameSchema, AScoreMayRiseByTheLargestAwardAndNoMore) {
    using G = GameProperties;
    const int hunters = G::MAX_PLAYERS - 1;
    const int escape = G::PROPS_ESCAPE_BASE_POINTS + hunters * G::PROPS_ESCAPE_INCREMENT_PER_HUNTER_POINTS +
                       G::DEFAULT_PROP_ESCAPE_BONUS;
    const int hidden = G::PROP_FINISH_ROUND_POINTS + hunters * G::PROPS_HIDDEN_INCREMENT_PER_HUNTER_POINTS;
    const int largest = std::max({escape, hidden, G::HUNTER_CAPTURE_PROP_POINTS});
    const auto& rules = net::GameSchema().playerProperties;
    auto it = rules.find(G::PLAYER_SCORE);
    ASSERT_NE(it, rules.end());
    ASSERT_TRUE(it->second.maxRise.has_value());
    EXPECT_EQ(*it->second.maxRise, largest);
    EXPECT_EQ(it->second.fallsTo, std::vector<net::Value>{net::Value(std::int32_t{0})});
}

}  // namespace
}  // namespace mimicry
