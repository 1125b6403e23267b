// Ownership of items and skills: one preference flag per item ("unlockable_EarlyAccess_" + the
// kind's word + "_" + name) and per skill ("skill_" + name); the value 1 means owned, anything
// else not. Ownership only grows. Every unlock is written to disk before the call returns.
#pragma once

#include <string>

#include "platform/engine.h"
#include "progression/item_type.h"

namespace mimicry {

class Unlockables {
public:
    static constexpr const char* UNLOCKABLE = "unlockable_EarlyAccess";
    static constexpr const char* HUNTER_WORD = "Hunter";
    static constexpr const char* HAT_WORD = "hat";
    static constexpr const char* FACE_WORD = "face";
    static constexpr const char* TAUNT_WORD = "taunt";
    static constexpr const char* PROP_WORD = "propitem";
    static constexpr const char* MISC_WORD = "misc";

    explicit Unlockables(World& world) : world_(world) {}
    static Unlockables& Instance() { return World::Current().Get<Unlockables>(); }

    // SKIN, SPRAY and anything else have no key: an "ERROR: " line and nothing stored (false).
    void Unlock(int type, const std::string& name);
    bool IsUnlocked(int type, const std::string& name) const;
    void UnlockSkill(const std::string& skill);
    bool IsSkillUnlocked(const std::string& skill) const;

    void UnlockHunter(const std::string& n) { Unlock(HUNTER, n); }
    void UnlockHat(const std::string& n) { Unlock(HAT, n); }
    void UnlockFace(const std::string& n) { Unlock(FACE, n); }
    void UnlockTaunt(const std::string& n) { Unlock(TAUNT, n); }
    void UnlockPropItem(const std::string& n) { Unlock(PROP, n); }
    void UnlockMisc(const std::string& n) { Unlock(MISC, n); }
    bool IsHunterUnlocked(const std::string& n) const { return IsUnlocked(HUNTER, n); }
    bool IsHatUnlocked(const std::string& n) const { return IsUnlocked(HAT, n); }
    bool IsFaceUnlocked(const std::string& n) const { return IsUnlocked(FACE, n); }
    bool IsTauntUnlocked(const std::string& n) const { return IsUnlocked(TAUNT, n); }
    bool IsPropItemUnlocked(const std::string& n) const { return IsUnlocked(PROP, n); }
    bool IsMiscUnlocked(const std::string& n) const { return IsUnlocked(MISC, n); }

    // What every new installation owns and wears: hunter "Default", hat, face and prop item
    // "None", taunt "hahaha", skill "Speed". The skill selection is left alone.
    void UnlockFirstRun();
    static void UnlockFirstRun(World& world) { world.Get<Unlockables>().UnlockFirstRun(); }

    // The preference key of an item; empty for a kind without one.
    static std::string ItemKey(int type, const std::string& name);

private:
    World& world_;
};

}  // namespace mimicry
