// What completing each level grants: coins, a skill or an item. The key is the level just
// completed (reaching level 2 completes level 1). Levels without a row give
// GameProperties::DEFAULT_LEVELUP_REWARD coins.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "progression/item_type.h"

namespace mimicry {

struct LevelReward {
    int coinReward = 0;            // 0: none (-1 from GetLevelReward: not a coin reward)
    std::string skillReward;       // empty: none
    std::optional<ITEMTYPE> itemType;
    std::string itemName;
};

class LevelRewards {
public:
    LevelRewards();
    explicit LevelRewards(World&) : LevelRewards() {}
    static LevelRewards& Instance() { return World::Current().Get<LevelRewards>(); }

    // One of the three kinds, in this order of precedence: a skill, coins above 0, an item.
    // A level without a row gives the default coins.
    LevelReward GetLevelReward(int levelCompleted) const;
    // The completed level whose reward a skill is; 0 for skills every player has ("Speed").
    int RequiredLevel(const std::string& skill) const;

    std::map<int, LevelReward> _rewards;
    std::map<std::string, int> _skillLevels;  // skill name -> completed level that grants it
};

}  // namespace mimicry

namespace mimicry {

// The skill a player of this world may carry into a round: the stored choice unless the player's
// level is below the skill's, then the basic "Speed" (with a warning). The level lock holds wherever a
// skill is attached, not only on the pre-game screen's start button.
std::string AllowedSkill(World& world, const std::string& stored);

}  // namespace mimicry
