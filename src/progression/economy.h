// Coins and experience of the player on this device. Both live only in the preference store
// ("currency_EarlyAccess", "experience_EarlyAccess"); every read goes to the store.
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
    Event<int, int> OnExperienceChange;  // old experience, new experience

    void GiveCurrency(int amount);
    int GetCurrency() const;
    // False (and nothing changes) when the balance is below `amount`.
    bool SpendCurrency(int amount);
    void GiveXP(int amount);
    int GetXP() const;

private:
    World& world_;
};

}  // namespace mimicry
