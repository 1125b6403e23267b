/*
 * Records what the player owns as integer flags in the preferences, where 1 means owned. ItemKey
 * builds the key for both writing and reading, so an unlock and its later check meet at the same
 * entry; skills use a simpler key of their own. UnlockFirstRun sets the starting items through
 * these calls and then selects them in Customization.
 */
#include "progression/unlockables.h"

#include "match/game_properties.h"
#include "progression/customization.h"

namespace mimicry {

std::string Unlockables::ItemKey(int type, const std::string& name) {
    const char* word = nullptr;
    switch (type) {
        case HUNTER: word = HUNTER_WORD; break;
        case HAT: word = HAT_WORD; break;
        case FACE: word = FACE_WORD; break;
        case TAUNT: word = TAUNT_WORD; break;
        case PROP: word = PROP_WORD; break;
        case MISC: word = MISC_WORD; break;
        default: return {};
    }
    // HAT with "Antennas" gives "unlockable_EarlyAccess_hat_Antennas". These strings are the saved
    // format: changing a word or its case would make existing unlocks read as not owned.
    return std::string(UNLOCKABLE) + "_" + word + "_" + name;
}

void Unlockables::Unlock(int type, const std::string& name) {
    const std::string key = ItemKey(type, name);
    if (key.empty()) {
        Logger::LogError("Cannot unlock item. Type doesnt exist: " + std::string(ItemTypeName(type)));
        return;
    }
    world_.prefs().SetInt(key, 1);
    world_.prefs().Save();
}

bool Unlockables::IsUnlocked(int type, const std::string& name) const {
    const std::string key = ItemKey(type, name);
    if (key.empty()) {
        Logger::LogError("Cannot check if item is unlocked. Type doesnt exist: " + std::string(ItemTypeName(type)));
        return false;
    }
    return world_.prefs().GetInt(key, 0) == 1;
}

void Unlockables::UnlockSkill(const std::string& skill) {
    world_.prefs().SetInt("skill_" + skill, 1);
    world_.prefs().Save();
}

bool Unlockables::IsSkillUnlocked(const std::string& skill) const {
    return world_.prefs().GetInt("skill_" + skill, 0) == 1;
}

// Does not check whether it has run before. Unlocking again is harmless, but a second call would
// select the defaults in place of what the player had chosen.
void Unlockables::UnlockFirstRun() {
    UnlockHunter(GameProperties::DEFAULT_HUNTER);
    UnlockHat(GameProperties::DEFAULT_HAT);
    UnlockFace(GameProperties::DEFAULT_FACE);
    UnlockTaunt(GameProperties::DEFAULT_TAUNT);
    UnlockPropItem(GameProperties::DEFAULT_PROP);
    UnlockSkill("Speed");
    Customization& customization = world_.Get<Customization>();
    customization.Select(HUNTER, GameProperties::DEFAULT_HUNTER);
    customization.Select(HAT, GameProperties::DEFAULT_HAT);
    customization.Select(FACE, GameProperties::DEFAULT_FACE);
    customization.Select(TAUNT, GameProperties::DEFAULT_TAUNT);
    customization.Select(PROP, GameProperties::DEFAULT_PROP);
}

}  // namespace mimicry
