/*
 * Keeps a fixed table of level rewards and answers two questions from it: what a completed level
 * pays, and which level a skill belongs to. The constructor fills the table and then derives the
 * skill index from it, so both lookups agree. AllowedSkill sets that index against the player's
 * current level from Economy and swaps a skill that is still locked for the basic one.
 */
#include "progression/level_rewards.h"

#include "match/game_properties.h"
#include "progression/economy.h"

namespace mimicry {

namespace {

LevelReward Coins(int n) { return LevelReward{n, {}, std::nullopt, {}}; }
LevelReward Skill(const char* name) { return LevelReward{0, name, std::nullopt, {}}; }
LevelReward Item(ITEMTYPE type, const char* name) { return LevelReward{0, {}, type, name}; }

}  // namespace

// NUM_ITEMS itself passes the bounds test because the table has a ninth name for it. A new kind
// needs its name at the same position here as in the enum.
std::string_view ItemTypeName(int type) {
    static constexpr std::string_view kNames[] = {"HUNTER", "HAT",  "FACE", "TAUNT",    "SKIN",
                                                  "SPRAY",  "PROP", "MISC", "NUM_ITEMS"};
    return type >= 0 && type <= NUM_ITEMS ? kNames[type] : std::string_view("UNKNOWN");
}

LevelRewards::LevelRewards() {
    _rewards = {
        {1, Coins(100)},
        {2, Skill("Dive")},
        {3, Item(PROP, "PirateTomato")},
        {4, Skill("Smoke")},
        {5, Item(HAT, "Antennas")},
        {6, Skill("Decoy")},
        {7, Coins(200)},
        {8, Skill("Stun")},
        {9, Item(FACE, "Muskestache")},
        {10, Skill("Grapple")},
        {12, Coins(200)},
        {14, Item(HAT, "ToyWinder")},
        {17, Coins(200)},
        {21, Coins(200)},
        {24, Item(PROP, "BananaMonster")},
        {27, Coins(500)},
        {29, Item(PROP, "RobotToy")},
        {34, Coins(500)},
        {39, Coins(1000)},
        {44, Coins(500)},
        {49, Item(HUNTER, "GlueGunBlackYellow")},
        {54, Coins(500)},
        {59, Item(HAT, "SteampunkHat")},
        {64, Coins(500)},
        {69, Item(PROP, "Rubiscube")},
    };
    for (int level : {74, 84, 94, 104}) _rewards[level] = Coins(500);
    for (int level : {79, 89, 99, 109}) _rewards[level] = Coins(1000);
    // Runs once the last row is in: a skill row missing from this index would pass AllowedSkill
    // without a level check. Dive, in row 2, gives _skillLevels["Dive"] = 2.
    for (const auto& [level, reward] : _rewards) {
        if (!reward.skillReward.empty()) _skillLevels[reward.skillReward] = level;
    }
}

LevelReward LevelRewards::GetLevelReward(int levelCompleted) const {
    // Coins start at -1 and stay there for a skill or item. Level 11 has no row and gets the
    // default coins; level 10 gives Grapple with coins still -1.
    LevelReward out{-1, {}, std::nullopt, {}};
    auto it = _rewards.find(levelCompleted);
    if (it == _rewards.end()) {
        out.coinReward = GameProperties::DEFAULT_LEVELUP_REWARD;
        return out;
    }
    const LevelReward& row = it->second;
    if (!row.skillReward.empty()) {
        out.skillReward = row.skillReward;
    } else if (row.coinReward > 0) {
        out.coinReward = row.coinReward;
    } else {
        out.itemType = row.itemType;
        out.itemName = row.itemName;
    }
    return out;
}

int LevelRewards::RequiredLevel(const std::string& skill) const {
    auto it = _skillLevels.find(skill);
    return it != _skillLevels.end() ? it->second : 0;
}

}  // namespace mimicry

namespace mimicry {

std::string AllowedSkill(World& world, const std::string& stored) {
    static constexpr const char* kBasic = "Speed";
    if (stored.empty() || stored == kBasic) return kBasic;
    const LevelRewards& rewards = world.Get<LevelRewards>();
    // A name that is no level's reward is left to the skill lookup (an unknown one attaches none).
    if (rewards._skillLevels.count(stored) == 0) return stored;
    const int level = world.Get<Economy>().GetLevel();
    // Grapple sits in row 10: at level 9 a stored Grapple comes back as Speed, at level 10 it is
    // kept.
    if (level < rewards.RequiredLevel(stored)) {
        Logger::LogWarning("Skill " + stored + " needs level " + std::to_string(rewards.RequiredLevel(stored)) +
                           " (player is " + std::to_string(level) + "): carrying " + kBasic);
        return kBasic;
    }
    return stored;
}

}  // namespace mimicry
