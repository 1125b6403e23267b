#include "bots/bot_profile.h"

#include <string_view>

#include "match/game_properties.h"
#include "progression/economy.h"
#include "progression/unlockables.h"
#include "skills/skill.h"

namespace mimicry {
namespace {

// In the order the levels grant them; "Speed" every player has.
constexpr const char* kSkills[] = {"Speed", "Dive", "Smoke", "Decoy", "Stun", "Grapple"};

}  // namespace

int BotProfile::PlayAsLevelFromSeed(World& world) {
    const int level = world.random().Range(kLowestLevel, kHighestLevel + 1);
    Economy& economy = world.Get<Economy>();
    const int missing = Economy::GetXPToReachLevel(level) - economy.GetXP();
    // The exact threshold of some levels still counts as the level below: one point more.
    if (missing > 0) economy.GiveXP(missing);
    while (economy.GetLevel() < level) economy.GiveXP(1);
    return economy.GetLevel();
}

std::vector<std::string> BotProfile::OwnedSkills(World& world) {
    std::vector<std::string> owned;
    const Unlockables& unlocks = world.Get<Unlockables>();
    for (const char* skill : kSkills) {
        // The speed boost is every player's from the start.
        if (std::string_view(skill) != "Speed" && !unlocks.IsSkillUnlocked(skill)) continue;
        if (ComponentRegistry::Instance().Find(Skill::ComponentNameFor(skill)) == nullptr) continue;
        owned.emplace_back(skill);
    }
    return owned;
}

std::string BotProfile::ChooseSkill(World& world, Random* random) {
    Random& draw = random != nullptr ? *random : world.random();
    const std::vector<std::string> owned = OwnedSkills(world);
    const std::string skill = owned.empty() ? std::string("Speed") : owned[std::size_t(draw.Range(0, int(owned.size())))];
    world.prefs().SetString(GameProperties::SELECTED_SKILL, skill);
    return skill;
}

}  // namespace mimicry
