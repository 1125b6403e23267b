// Bots with their skills and senses in a small arena against a real room: the skill a prop
// presses in a hunter's beam, a hunter's hook, and where the radar's ping and a taunt heard send
// a hunter; a prop that gave itself away by taunting moves on when no hunter sees it go.
#include <gtest/gtest.h>

#include "bots/bot_brain.h"
#include "bots/bot_profile.h"
#include "interface/minimap.h"
#include "interface/radar_fixture.h"
#include "match/game_properties.h"
#include "player/controller_fixture.h"
#include "progression/economy.h"
#include "progression/unlockables.h"
#include "skills/skill.h"

namespace mimicry::test {
namespace {

float Flat(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

class BotSkills : public TwoClients {
protected:
    // The world's client plays `character` with a bot carrying `skill` (none when empty).
    BotBrain* PlayWithBot(World& w, PlayerController& character, const std::string& skill) {
        World::Scope scope(w);
        GameController::InstanceIn(w)->_localPlayer = &character;
        if (!skill.empty()) {
            const ComponentType* type = ComponentRegistry::Instance().Find(Skill::ComponentNameFor(skill));
            EXPECT_NE(type, nullptr) << skill;
            if (type != nullptr) character.gameObject().Attach(type->make());
        }
        return &w.CreateObject("Bot").AddComponent<BotBrain>();
    }
    // Counts the skill's uses from now on.
    static std::shared_ptr<int> CountUses(PlayerController& pc) {
        auto uses = std::make_shared<int>(0);
        pc.OnSkillUsed.Subscribe([uses](float) { ++*uses; });
        return uses;
    }
};

// Caught in a beam, a prop bot presses its skill: the smoke frees it, the stun stops the hunter
// close behind it, the boost and the dive carry it off.
class BotInABeam : public BotSkills, public ::testing::WithParamInterface<const char*> {};

TEST_P(BotInABeam, PressesItsSkill) {
    const std::string skill = GetParam();
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, -4});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 0});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    PlayWithBot(*propWorld, *prop, skill);
    auto uses = CountUses(*prop);
    AimLevel(*hunter, {0, 0, 1}, 0.2f);
    StepFor(0.2);
    Shoot(*hunter);
    ASSERT_TRUE(StepUntil([&] { return prop->propCapture().IsBeingCaptured(); }, 1.0));
    EXPECT_TRUE(StepUntil([&] { return *uses > 0; }, 2.0));
    if (skill == "Smoke") {
        StepFor(0.3);
        EXPECT_FALSE(prop->propCapture().IsBeingCaptured());
        StepFor(4.0);
        EXPECT_EQ(prop->_team, GameProperties::PROPS);
    }
}

INSTANTIATE_TEST_SUITE_P(Skills, BotInABeam, ::testing::Values("Smoke", "Stun", "Speed", "Dive"),
                         [](const auto& info) { return std::string(info.param); });

// A hunter bot with the hook throws it at the prop it is after and pulls it into its beam.
TEST_F(BotSkills, AHunterHooksTheSuspectItIsAfter) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {12, 0, -8});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {12, 0, 5});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    PlayWithBot(*hunterWorld, *hunter, "Grapple");
    auto uses = CountUses(*hunter);
    glm::vec3 thrownAt{0.f};
    float gap = 0.f;
    ASSERT_TRUE(StepUntil([&] {
        thrownAt = prop->transform().position();
        gap = Flat(thrownAt, hunter->transform().position());
        return *uses > 0;
    }, 10.0));
    EXPECT_GT(gap, 5.f);
    // The hook reaches it and brings it towards the hunter (the prop itself stands still).
    EXPECT_TRUE(StepUntil([&] { return Flat(prop->transform().position(), thrownAt) > 3.f; }, 2.0))
        << "the prop was not pulled";
    EXPECT_LT(Flat(prop->transform().position(), hunter->transform().position()), gap);
}

// At a ping the radar shows where the props stood: a hunter bot that saw it goes there, and a
// taunt it hears sends it to where the sound came from.
TEST_F(BotSkills, AHunterGoesWhereThePingShowedAPropAndWhereATauntCameFrom) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, -25});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {18, 0, 20});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    BotBrain* brain = PlayWithBot(*hunterWorld, *hunter, "");
    ASSERT_NE(AddRadar(*hunterWorld), nullptr);
    StepFor(1.0);
    EXPECT_FALSE(brain->lead().has_value());
    {
        World::Scope scope(*hunterWorld);
        Level::Find(*hunterWorld)->RPCLevelPing();
    }
    const glm::vec3 pinged = CopyIn(*hunterWorld, prop->viewId())->transform().position();
    ASSERT_TRUE(StepUntil([&] { return brain->lead().has_value(); }, 0.5));
    EXPECT_EQ(brain->lead()->why, BotBrain::Lead::Radar);
    EXPECT_LT(Flat(brain->lead()->position, pinged), 1.f);
    EXPECT_TRUE(StepUntil([&] { return Flat(hunter->transform().position(), pinged) < 10.f; }, 20.0))
        << "the hunter stayed " << Flat(hunter->transform().position(), pinged) << " m from the ping";

    // The prop slips off and taunts some way off: the hunter hears where.
    {
        World::Scope scope(*propWorld);
        prop->Teleport({2, 0, 10});
    }
    StepFor(0.5);
    const glm::vec3 heard = CopyIn(*hunterWorld, prop->viewId())->transform().position();
    {
        World::Scope scope(*propWorld);
        prop->OnPlayerTaunt(false);
    }
    ASSERT_TRUE(StepUntil([&] { return brain->lead() && brain->lead()->why == BotBrain::Lead::Taunt; }, 0.5));
    EXPECT_LT(Flat(brain->lead()->position, heard), 3.f);
}

// A still prop that taunts by itself has told the hunters where it is. With one close by in
// plain sight, running would show it too: it keeps still. One that heard it from behind a wall
// cannot see it go: it moves on, away from that hunter.
struct TauntCase {
    const char* name;
    glm::vec3 hunterAt;
    bool wall;   // a wall between the two
    bool moves;
};

class BotTaunted : public BotSkills, public ::testing::WithParamInterface<TauntCase> {};

TEST_P(BotTaunted, APropThatTauntedByItselfMovesOnOnlyOutOfSight) {
    const TauntCase c = GetParam();
    if (c.wall) {
        for (World* w : {hunterWorld, propWorld}) {
            World::Scope scope(*w);
            BuildObjects(*w, nlohmann::json::parse(R"([{"name": "Wall", "layer": "StaticEnvironment", "position": [0, 1.5, 0],
                "components": [{"type": "BoxCollider", "size": [16, 3, 0.5]}]}])"), nullptr, "wall");
        }
    }
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, c.hunterAt);
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 6});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    BotBrain* brain = PlayWithBot(*propWorld, *prop, "");
    StepFor(1.5);
    const glm::vec3 stood = prop->transform().position();
    {
        World::Scope scope(*propWorld);
        prop->OnPlayerTaunt(true);  // what the countdown does when it runs out
    }
    EXPECT_EQ(brain->autoTaunts(), 1);
    float moved = 0;
    StepUntil([&] {
        moved = std::max(moved, Flat(prop->transform().position(), stood));
        return moved > 3.f;
    }, 5.0);
    if (c.moves) {
        EXPECT_GT(moved, 3.f);
        EXPECT_GT(Flat(prop->transform().position(), hunter->transform().position()), Flat(stood, hunter->transform().position()));
    } else {
        EXPECT_LT(moved, 0.5f) << "ran off in front of the hunter that heard it";
    }
}

INSTANTIATE_TEST_SUITE_P(Hunters, BotTaunted,
                         ::testing::Values(TauntCase{"closeInSight", {0, 0, 0}, false, false},
                                           TauntCase{"behindAWall", {0, 0, -6}, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Disguised and keeping still with a hunter coming near, a prop with the decoy brings another
// object to life to draw the hunter off.
TEST_F(BotSkills, ADisguisedPropThrowsItsDecoyWhenAHunterComesNear) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {4, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {12, 0, 1});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    GameObject* pot = SpawnMapProp("FlowerPot", {12, 0, 4});
    GameObject* other = SpawnMapProp("FlowerPot", {18, 0, 10});
    ASSERT_NE(pot, nullptr);
    ASSERT_NE(other, nullptr);
    const int otherView = other->GetComponent<NetworkView>()->viewId;
    ASSERT_TRUE(StepUntil([&] { return Net(*propWorld).FindView(otherView) != nullptr; }));
    PlayWithBot(*propWorld, *prop, "Decoy");
    auto uses = CountUses(*prop);
    ASSERT_TRUE(StepUntil([&] { return prop->_transformer->_hasTransformed; }, 10.0));
    EXPECT_TRUE(StepUntil([&] { return *uses > 0; }, 20.0)) << "no decoy thrown";
}

// A bot plays as a player of a level drawn from its seed: it owns the skills that level grants
// and no other, and each pick is one of them.
TEST(BotProfileLevel, OwnsAndPicksWhatItsLevelGrants) {
    std::map<std::string, int> picked;
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        WorldOptions options;
        options.seed = seed;
        World w(std::move(options));
        World::Scope scope(w);
        const int level = BotProfile::PlayAsLevelFromSeed(w);
        EXPECT_GE(level, BotProfile::kLowestLevel);
        EXPECT_LE(level, BotProfile::kHighestLevel);
        EXPECT_EQ(w.Get<Economy>().GetLevel(), level);
        // Dive after level 2, Smoke 4, Decoy 6, Stun 8, Grapple 10 (the completed level).
        for (const auto& [skill, completed] : std::vector<std::pair<std::string, int>>{
                 {"Dive", 2}, {"Smoke", 4}, {"Decoy", 6}, {"Stun", 8}, {"Grapple", 10}}) {
            EXPECT_EQ(w.Get<Unlockables>().IsSkillUnlocked(skill), level > completed) << skill << " at level " << level;
        }
        const std::vector<std::string> owned = BotProfile::OwnedSkills(w);
        for (int round = 0; round < 3; ++round) {
            const std::string skill = BotProfile::ChooseSkill(w);
            EXPECT_NE(std::find(owned.begin(), owned.end(), skill), owned.end()) << skill;
            EXPECT_EQ(w.prefs().GetString(GameProperties::SELECTED_SKILL, ""), skill);
            ++picked[skill];
        }
    }
    // A room of such players carries most skills.
    EXPECT_GE(picked.size(), 5u);
}

}  // namespace
}  // namespace mimicry::test
