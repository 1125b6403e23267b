// Which skill the stored selection attaches, its cooldown, and the room's cooldown multiplier.
#include "skill_fixture.h"
#include "progression/level_rewards.h"
#include "support/log_capture.h"
#include "skills/dive.h"
#include "skills/freeze.h"
#include "skills/smoke_screen.h"
#include "skills/speed_boost.h"

namespace mimicry::test {
namespace {

struct AssignCase {
    const char* name;
    const char* stored;
    const char* attached;  // registered type, "" for none
    float cooldown;
};

class SkillAssign : public SkillTest, public ::testing::WithParamInterface<AssignCase> {};

TEST_P(SkillAssign, TheStoredNameAttachesItsSkillOnTheOwnerOnly) {
    const AssignCase c = GetParam();
    SpawnPair({0, 0, 0}, {0, 0, 4});
    Skill* skill = Choose(*prop, c.stored);
    if (std::string(c.attached).empty()) {
        EXPECT_EQ(skill, nullptr);
        EXPECT_FALSE(Use(*prop));  // no skill: the action does nothing
        return;
    }
    ASSERT_NE(skill, nullptr);
    EXPECT_EQ(skill->TypeName(), c.attached);
    EXPECT_FLOAT_EQ(skill->_cooldown, c.cooldown);
    // Another client never holds the skill, even when its copy is asked to.
    PlayerController* copy = CopyIn(*hunterWorld, prop->viewId());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Choose(*copy, c.stored), nullptr);
    // Assigning again keeps the one skill.
    Choose(*prop, c.stored);
    EXPECT_EQ(prop->gameObject().GetComponents<Skill>().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SkillAssign,
    ::testing::Values(AssignCase{"nothing", "", "SpeedBoost", 13.f}, AssignCase{"speed", "Speed", "SpeedBoost", 13.f},
                      AssignCase{"smoke", "Smoke", "SmokeScreen", 12.f}, AssignCase{"stun", "Stun", "Freeze", 20.f},
                      AssignCase{"dive", "Dive", "Dive", 13.f}, AssignCase{"lowerStun", "stun", "", 0.f},
                      AssignCase{"unknown", "Teleport", "", 0.f}),
    [](const auto& info) { return std::string(info.param.name); });

// The level lock holds where the skill is attached: a stored skill above the player's level is
// carried as the basic speed boost, whatever the pre-game screen let through.
struct LockCase {
    const char* name;
    int xp;
    const char* stored;
    const char* attached;
};

class SkillLevelLock : public SkillTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(SkillLevelLock, AStoredSkillAboveThePlayersLevelFallsBackToSpeed) {
    const LockCase c = GetParam();
    SpawnPair({0, 0, 0}, {0, 0, 4});
    prop->world().prefs().SetInt(Economy::EXPERIENCE_KEY, c.xp);
    LogCapture log;
    Skill* skill = Choose(*prop, c.stored);
    ASSERT_NE(skill, nullptr);
    EXPECT_EQ(skill->TypeName(), c.attached);
    EXPECT_EQ(log.Contains("WARNING: Skill " + std::string(c.stored)), std::string(c.attached) == "SpeedBoost");
}

// Dive comes with level 2 (17 experience), Grapple with level 10 (782).
INSTANTIATE_TEST_SUITE_P(Levels, SkillLevelLock,
                         ::testing::Values(LockCase{"diveAtLevel1", 0, "Dive", "SpeedBoost"},
                                           LockCase{"diveAtLevel2", 17, "Dive", "Dive"},
                                           LockCase{"grappleAtLevel9", 781, "Grapple", "SpeedBoost"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every skill's unlock level, at the first experience of the level before it and of its own:
// the skill stays locked one level below and comes with its level, as the skill carousel shows it.
TEST_F(SkillTest, EachSkillComesWithItsLevelAndNotBefore) {
    struct Unlock {
        const char* stored;
        int level;
    };
    const Unlock unlocks[] = {{"Speed", 1}, {"Dive", 2}, {"Smoke", 4}, {"Decoy", 6}, {"Stun", 8}, {"Grapple", 10}};
    // The two level formulas are not exact inverses: the first experience that gives a level.
    auto firstXpOf = [](int level) {
        int xp = Economy::GetXPToReachLevel(level);
        while (Economy::GetLevelFromXP(xp) < level) ++xp;
        return xp;
    };
    SpawnPair({0, 0, 0}, {0, 0, 4});
    for (const Unlock& u : unlocks) {
        EXPECT_EQ(prop->world().Get<LevelRewards>().RequiredLevel(u.stored), u.level == 1 ? 0 : u.level) << u.stored;
        for (int level : {u.level - 1, u.level}) {
            if (level < 1) continue;
            prop->world().prefs().SetInt(Economy::EXPERIENCE_KEY, firstXpOf(level));
            World::Scope scope(prop->world());
            LogCapture log;
            EXPECT_EQ(AllowedSkill(prop->world(), u.stored), level >= u.level ? u.stored : "Speed")
                << u.stored << " at level " << level;
        }
    }
}

struct CooldownCase {
    const char* name;
    std::optional<float> roomMultiplier;
    float reported;  // seconds OnSkillUsed reports, and the wait before the next use
};

class SkillCooldown : public SkillTest, public ::testing::WithParamInterface<CooldownCase> {};

TEST_P(SkillCooldown, TheRoomScalesTheStunsCooldown) {
    const CooldownCase c = GetParam();
    if (c.roomMultiplier) {
        Net(*hunterWorld).SetRoomProperties({{GameProperties::SKILL_COOLDOWN_MULTIPLIER, Value(*c.roomMultiplier)}});
        StepFor(0.2);
    }
    SpawnPair({0, 0, 0}, {0, 0, 4});
    ASSERT_NE(Choose(*prop, "Stun"), nullptr);
    std::vector<float> reported;
    prop->OnSkillUsed.Subscribe([&](float s) { reported.push_back(s); });

    ASSERT_TRUE(Use(*prop));
    EXPECT_EQ(reported, std::vector<float>{c.reported});
    StepFor(c.reported - 0.2);
    EXPECT_FALSE(Use(*prop));  // still cooling down: nothing raised
    EXPECT_EQ(reported.size(), 1u);
    StepFor(0.3);
    EXPECT_TRUE(Use(*prop));
    EXPECT_EQ(reported.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Rooms, SkillCooldown,
                         ::testing::Values(CooldownCase{"none", std::nullopt, 20.f},
                                           CooldownCase{"half", 0.5f, 10.f},
                                           CooldownCase{"double", 2.f, 40.f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SkillTest, AHunterUsesItsSkillAsAPropDoes) {
    SpawnPair({0, 0, 0}, {0, 0, 4});
    ASSERT_NE(Choose(*hunter, "Speed"), nullptr);
    EXPECT_TRUE(Use(*hunter));
    hunter->Pause(true);
    StepFor(13.1);
    EXPECT_FALSE(Use(*hunter));  // paused: ignored
    hunter->Pause(false);
    EXPECT_TRUE(Use(*hunter));
}

}  // namespace
}  // namespace mimicry::test
