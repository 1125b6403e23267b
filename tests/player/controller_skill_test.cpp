// The room's settings the character takes at its start, and the skill entry point.
#include "controller_fixture.h"
#include "skills/skill.h"

namespace mimicry::test {
namespace {

// A skill that only counts its uses (the real ones come with the skills).
class CountingSkill : public Skill {
public:
    // A base of 20 s makes the effect of the room's multiplier easy to read: at 0.5 the skill is
    // locked for 10 s.
    CountingSkill() { _cooldown = 20.f; }
    // The base class decides whether the use is allowed. Its refusal is passed on before counting,
    // so the counter holds accepted uses only.
    bool Execute(PlayerController& pc, float multiplier) override {
        if (!Skill::Execute(pc, multiplier)) return false;
        ++uses;
        return true;
    }
    int uses = 0;
};

using ControllerSkill = TwoClients;

TEST_F(ControllerSkill, TheRoomSetsCopiesAndTheCooldownMultiplier) {
    // Both settings must reach the prop's client before the character is created, because it reads
    // them at its start.
    Net(*hunterWorld).SetRoomProperties({{GameProperties::SKILL_COOLDOWN_MULTIPLIER, Value(0.5f)},
                                         {GameProperties::PROP_COPIES, Value(2)}});
    StepFor(0.2);
    std::vector<int> copies;
    GameObject* go = nullptr;
    {
        World::Scope scope(*propWorld);
        go = Net(*propWorld).Instantiate("Player", {0, 0, 0}, glm::quat(1, 0, 0, 0));
        PlayerController* pc = go->GetComponent<PlayerController>();
        // The subscription has to sit between Instantiate and PreInitialize to be in place before
        // the character starts. The expected list has one entry, so the count must be announced
        // exactly once.
        pc->OnCopied.Subscribe([&](int n) { copies.push_back(n); });
        pc->PreInitialize(GameProperties::PROPS, false);
    }
    PlayerController* prop = go->GetComponent<PlayerController>();
    ASSERT_TRUE(StepUntil([&] { return prop->IsInitComplete(); }));
    EXPECT_FLOAT_EQ(prop->_cooldownMultiplier, 0.5f);
    EXPECT_EQ(prop->_copiesLeft, 2);
    EXPECT_EQ(copies, std::vector<int>{2});

    CountingSkill& skill = go->AddComponent<CountingSkill>();
    std::vector<float> used;
    prop->OnSkillUsed.Subscribe([&](float s) { used.push_back(s); });
    auto use = [&] {
        World::Scope scope(*propWorld);
        prop->OnPlayerUseSkill();
    };
    use();
    use();  // cooling down: nothing
    EXPECT_EQ(skill.uses, 1);
    EXPECT_EQ(used, std::vector<float>{10.f});  // 20 s x 0.5
    // Just past the scaled 10 s and well short of the full 20 s, so the accepted use at the end
    // proves that the lock itself is shortened, not only the value reported by the event.
    StepFor(10.1);
    // The cooldown is over by now, so the pause is the only thing that can refuse this use.
    prop->Pause(true);
    use();  // paused: nothing
    EXPECT_EQ(skill.uses, 1);
    prop->Pause(false);
    use();
    EXPECT_EQ(skill.uses, 2);
}

TEST_F(ControllerSkill, AHunterSpawnedBeforeTheRoundIsMarkedAsHavingBeenHunter) {
    // The state must be in place before the spawn, since the mark is expected for a hunter created
    // ahead of the round.
    SetRoundState(GAMESTATE::PREGAME);
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    ASSERT_NE(hunter, nullptr);
    ASSERT_TRUE(StepUntil([&] {
        const NetPlayer* me = Net(*hunterWorld).localPlayer();
        // The property may not have been written yet, so a missing entry counts as not ready and
        // polling goes on.
        auto it = me->customProperties.find(GameProperties::PLAYER_WAS_HUNTER);
        return it != me->customProperties.end() && it->second.AsBool();
    }));
    EXPECT_EQ(ScoreOf(*hunterWorld), 0);  // the score exists from the start
}

// The lookup is case-sensitive: "Stun" gives "Freeze" but "stun" does not. A stored name can
// differ from its component's name, as "Smoke" does from "SmokeScreen", so the two are not
// interchangeable.
TEST(SkillNames, StoredNamesMapExactly) {
    EXPECT_EQ(Skill::ComponentNameFor(""), "SpeedBoost");
    EXPECT_EQ(Skill::ComponentNameFor("Speed"), "SpeedBoost");
    EXPECT_EQ(Skill::ComponentNameFor("Smoke"), "SmokeScreen");
    EXPECT_EQ(Skill::ComponentNameFor("Stun"), "Freeze");
    EXPECT_EQ(Skill::ComponentNameFor("stun"), "");
    EXPECT_EQ(Skill::ComponentNameFor("Decoy"), "DecoySkill");
    EXPECT_EQ(Skill::ComponentNameFor("Dive"), "Dive");
    EXPECT_EQ(Skill::ComponentNameFor("Grapple"), "Grapple");
    EXPECT_EQ(Skill::ComponentNameFor("Teleport"), "");
}

}  // namespace
}  // namespace mimicry::test
