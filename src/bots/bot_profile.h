// Who a bot plays as: a player of some level, drawn from the bot's seed, with the experience of
// that level and everything the levels on the way granted (skills, items, coins) as a person who
// got there owns them. Each round it picks one of the skills it owns, as a person does on the
// Ready panel.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace mimicry {

struct BotProfile {
    // Levels a bot may play at: from a first game to well past the last skill.
    static constexpr int kLowestLevel = 1;
    static constexpr int kHighestLevel = 16;

    // Draws a level from the world's generator and gives the world's player the experience to
    // reach it (the level rewards come with it through the economy). Returns the level.
    static int PlayAsLevelFromSeed(World& world);
    // Skills this player owns that this build carries, in the order the levels grant them.
    static std::vector<std::string> OwnedSkills(World& world);
    // Picks one of the owned skills and stores it as the selected skill; returns its name. The
    // pick draws from `random` (the world's generator when none is given).
    static std::string ChooseSkill(World& world, Random* random = nullptr);
};

}  // namespace mimicry
