// The game's components and the schema the server reads must declare the same calls.
#include <gtest/gtest.h>

#include "platform/multiplayer.h"

namespace mimicry {
namespace {

TEST(GameSchema, EveryCallTheComponentsAnswerIsDeclaredAlikeInTheSchemaAndBack) {
    for (const auto& problem : CheckGameRpcs()) ADD_FAILURE() << problem;
    EXPECT_GT(GameRpcs().size(), 40u);
}

}  // namespace
}  // namespace mimicry
