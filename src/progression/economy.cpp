#include "progression/economy.h"

namespace mimicry {

void Economy::GiveCurrency(int amount) {
    const int old = GetCurrency();
    world_.prefs().SetInt(CURRENCY_KEY, old + amount);
    OnCurrencyChange(old, old + amount);
}

int Economy::GetCurrency() const { return world_.prefs().GetInt(CURRENCY_KEY, 0); }

bool Economy::SpendCurrency(int amount) {
    const int old = GetCurrency();
    if (old < amount) return false;
    world_.prefs().SetInt(CURRENCY_KEY, old - amount);
    OnCurrencyChange(old, old - amount);
    return true;
}

void Economy::GiveXP(int amount) {
    const int old = GetXP();
    world_.prefs().SetInt(EXPERIENCE_KEY, old + amount);
    OnExperienceChange(old, old + amount);
}

int Economy::GetXP() const { return world_.prefs().GetInt(EXPERIENCE_KEY, 0); }

}  // namespace mimicry
