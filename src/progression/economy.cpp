/*
 * Keeps coins and experience in the preference store and derives the level from the experience.
 * Each change is stored, saved and only then announced, so a listener that reads the value back
 * gets the new one. GiveXP also hands out level rewards, through GiveCurrency or Unlockables,
 * before it announces the experience.
 */
#include "progression/economy.h"

#include <cmath>

#include "progression/level_rewards.h"
#include "progression/unlockables.h"

namespace mimicry {

// No experience gives level 1. With 17, the power is about 5.05, times 0.2 is 1.01, so the level
// is 2; with 16 it is 0.98, still level 1.
int Economy::GetLevelFromXP(int xp) {
    const float power = std::pow(static_cast<float>(xp), 0.5714286f);
    return static_cast<int>(std::floor(power * 0.2f)) + 1;
}

int Economy::GetXPToReachLevel(int level) {
    // Level 2 gives 1 / 0.2 = 5 steps, and 5 to the power 1.75 is about 16.7, rounded to 17.
    const float steps = static_cast<float>(level - 1) / 0.2f;
    const float needed = std::pow(steps, 1.75f);
    // Ties go to the even neighbour (the default rounding mode).
    return static_cast<int>(std::nearbyint(static_cast<double>(needed)));
}

void Economy::Save() {
    // Written now rather than at the frame's end: the grant must survive a kill in between.
    world_.prefs().Save();
}

void Economy::GiveCurrency(int amount) {
    const int old = GetCurrency();
    world_.prefs().SetInt(CURRENCY_KEY, old + amount);
    Save();
    OnCurrencyChange(old, old + amount);
}

int Economy::GetCurrency() const { return world_.prefs().GetInt(CURRENCY_KEY, 0); }

bool Economy::SpendCurrency(int amount) {
    const int old = GetCurrency();
    if (old < amount) return false;
    world_.prefs().SetInt(CURRENCY_KEY, old - amount);
    Save();
    OnCurrencyChange(old, old - amount);
    return true;
}

void Economy::GiveXP(int amount) {
    const int old = GetXP();
    const int now = old + amount;
    world_.prefs().SetInt(EXPERIENCE_KEY, now);
    Save();
    const LevelRewards& rewards = world_.Get<LevelRewards>();
    Unlockables& unlocks = world_.Get<Unlockables>();
    // Rewards belong to the level being left: going from 0 to 60 experience moves from level 1 to
    // 3 and grants the rewards of levels 1 and 2. Each level grants one reward at most, a skill
    // before coins before an item.
    for (int completed = GetLevelFromXP(old); completed < GetLevelFromXP(now); ++completed) {
        const LevelReward reward = rewards.GetLevelReward(completed);
        if (!reward.skillReward.empty()) {
            unlocks.UnlockSkill(reward.skillReward);
        } else if (reward.coinReward > 0) {
            GiveCurrency(reward.coinReward);
        } else if (reward.itemType.has_value() && !reward.itemName.empty()) {
            unlocks.Unlock(*reward.itemType, reward.itemName);
        }
    }
    OnExperienceChange(old, now);
}

int Economy::GetXP() const { return world_.prefs().GetInt(EXPERIENCE_KEY, 0); }

}  // namespace mimicry
