// Coins and experience of the player on this device. Both live only in the preference store
// ("currency_EarlyAccess", "experience_EarlyAccess"); every read goes to the store, and every
// grant or spend is written to disk before the call returns, so a crash or a kill right after a
// game or a purchase loses nothing.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class Economy {
public:
    static constexpr const char* CURRENCY_KEY = "currency_EarlyAccess";
    static constexpr const char* EXPERIENCE_KEY = "experience_EarlyAccess";

    explicit Economy(World& world) : world_(world) {}
    // The current world's.
    static Economy& Instance() { return World::Current().Get<Economy>(); }

    Event<int, int> OnCurrencyChange;    // old balance, new balance
    Event<int, int> OnExperienceChange;  // old experience, new experience (after its rewards)

    void GiveCurrency(int amount);
    int GetCurrency() const;
    // False (and nothing changes) when the balance is below `amount`.
    bool SpendCurrency(int amount);
    // Adds experience and grants the reward of every level it completes, lowest first.
    void GiveXP(int amount);
    int GetXP() const;
    int GetLevel() const { return GetLevelFromXP(GetXP()); }

    // The level curve, in single precision as the game has always computed it. The two are not
    // exact inverses: 56 experience is still level 2 although level 3 "needs" 56. The level is
    // always taken from GetLevelFromXP; GetXPToReachLevel only places the experience bar.
    static int GetLevelFromXP(int xp);
    static int GetXPToReachLevel(int level);

private:
    void Save();
    World& world_;
};

}  // namespace mimicry
