// The hunter's startle against the real room server: the sphere round every character knows
// which props are inside it, each once; a startle stands a limp prop in it up (on the prop's
// own client, seen by everyone); with nobody in range the effect still plays and the cooldown
// still runs; and no client lays down or stands up a character that is not its own.
#include "player/player_effects.h"
#include "player/player_movement.h"
#include "player/player_utilities.h"
#include "skill_fixture.h"
#include "skills/startle_mechanic.h"

namespace mimicry::test {
namespace {

class StartleTest : public SkillTest {
  protected:
    StartleTest() { extraClients = 1; }

    StartleMechanic* SphereOf(World& w, PlayerController& pc) {
        return CopyIn<StartleMechanic>(w, pc.viewId());
    }
    size_t InsideCount(World& w, PlayerController& pc) {
        World::Scope scope(w);
        StartleMechanic* m = SphereOf(w, pc);
        return m != nullptr ? m->PlayersToStartle().size() : 0;
    }
    void Press(PlayerController& hunterPc) {
        World::Scope scope(hunterPc.world());
        hunterPc.StartlePropButton();
    }
    // The hunter's meter on its own client, as the HUD carries it.
    StaminaSlider& Meter(World& w) {
        World::Scope scope(w);
        GameObject& meter = w.CreateObject("StaminaMeter");
        return meter.AddComponent<StaminaSlider>();
    }
    bool LimpIn(World& w, PlayerController& pc) {
        PlayerController* seen = CopyIn(w, pc.viewId());
        return seen != nullptr && seen->_movement && seen->_movement->IsLimp();
    }
    void GoLimp(PlayerController& pc) {
        World::Scope scope(pc.world());
        pc._movement->GoLimp();
    }
};

TEST_F(StartleTest, ALimpPropInTheSphereIsStoodUpOnEveryClient) {
    SpawnPair({0, 0, 0}, {3, 0, 0});
    ASSERT_TRUE(StepUntil([&] { return CopyIn(*extra[0], prop->viewId()) != nullptr; }));
    StepFor(0.3);
    // The prop has a capsule, a model collider and more; it is in the list once, on every client.
    for (World* w : {hunterWorld, propWorld, extra[0]}) EXPECT_EQ(InsideCount(*w, *hunter), 1u) << w->name();
    // A prop's own sphere never lists itself, and a hunter is no one to startle.
    EXPECT_EQ(InsideCount(*hunterWorld, *prop), 0u);
    GoLimp(*prop);
    ASSERT_TRUE(StepUntil([&] { return LimpIn(*hunterWorld, *prop) && LimpIn(*extra[0], *prop); }, 2.0));
    std::vector<PlayerController*> heard;
    hunter->OnHunterStartle.Subscribe([&](PlayerController* pc) { heard.push_back(pc); });
    Press(*hunter);
    EXPECT_EQ(heard, std::vector<PlayerController*>{hunter});
    ASSERT_TRUE(StepUntil([&] { return !prop->_movement->IsLimp(); }, 1.0));
    ASSERT_TRUE(StepUntil([&] { return !LimpIn(*hunterWorld, *prop) && !LimpIn(*extra[0], *prop); }, 2.0))
        << "the owner stood it up and told the others";
    // The sphere grew round the hunter on every client.
    for (World* w : {hunterWorld, propWorld, extra[0]}) {
        PlayerController* seen = CopyIn(*w, hunter->viewId());
        EXPECT_TRUE(seen->_playerEffects->_startleEffect->activeSelf() ||
                    seen->_playerEffects->_startleEffect->transform().localScale().x > 0.f)
            << w->name();
    }
}

TEST_F(StartleTest, WithNobodyInRangeTheEffectPlaysAndTheCooldownRunsAnyway) {
    SpawnPair({0, 0, 0}, {15, 0, 0});
    StaminaSlider& meter = Meter(*hunterWorld);
    hunter->_staminaPlayer = &meter;
    StepFor(0.2);
    EXPECT_EQ(InsideCount(*hunterWorld, *hunter), 0u);
    std::vector<PlayerController*> heard;
    hunter->OnHunterStartle.Subscribe([&](PlayerController* pc) { heard.push_back(pc); });
    Press(*hunter);
    EXPECT_EQ(heard, std::vector<PlayerController*>{nullptr});
    StepFor(0.1);
    EXPECT_TRUE(CopyIn(*propWorld, hunter->viewId())->_playerEffects->_startleEffect->activeSelf());
    EXPECT_FALSE(hunter->_startleCooldownFinised);
    EXPECT_LT(meter._cooldownStartleHunterFill, 1.f);
    // Pressed again while cooling down: nothing.
    Press(*hunter);
    EXPECT_EQ(heard.size(), 1u);
    ASSERT_TRUE(StepUntil([&] { return hunter->_startleCooldownFinised; }, meter._cooldownStartle + 1.0));
    EXPECT_FLOAT_EQ(meter._cooldownStartleHunterFill, 1.f);
    EXPECT_TRUE(meter._finishStartleCooldown);
    Press(*hunter);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(StartleTest, TheListHoldsEachPropOnceThroughItsChangesAndDropsItWhenItGoes) {
    SpawnPair({0, 0, 0}, {3, 0, 0});
    GameObject* crate = SpawnMapProp("Crate", {20, 0, 20});
    const int crateView = crate->GetComponent<NetworkView>()->viewId;
    ASSERT_TRUE(StepUntil([&] { return Net(*propWorld).FindView(crateView) != nullptr; }));
    StepFor(0.3);
    ASSERT_EQ(InsideCount(*hunterWorld, *prop), 0u);
    ASSERT_EQ(InsideCount(*hunterWorld, *hunter), 1u);
    // A new model (new colliders, the old ones destroyed), a tumble and getting up again.
    {
        World::Scope scope(*propWorld);
        prop->view()->RPC("RPCDoTransformation", crateView);
    }
    StepFor(0.3);
    GoLimp(*prop);
    StepFor(0.5);
    {
        World::Scope scope(*propWorld);
        prop->_movement->RecoverFromLimp();
    }
    StepFor(0.5);
    for (World* w : {hunterWorld, propWorld}) EXPECT_EQ(InsideCount(*w, *hunter), 1u) << w->name();
    // Out of the sphere and back in.
    {
        World::Scope scope(*propWorld);
        prop->Teleport({12, 0, 0});
    }
    StepFor(0.5);
    EXPECT_EQ(InsideCount(*hunterWorld, *hunter), 0u);
    {
        World::Scope scope(*propWorld);
        prop->Teleport({2, 0, 2});
    }
    StepFor(0.5);
    EXPECT_EQ(InsideCount(*hunterWorld, *hunter), 1u);
    // The character goes while inside.
    {
        World::Scope scope(*propWorld);
        Net(*propWorld).Destroy(prop->gameObject());
    }
    StepFor(0.5);
    for (World* w : {hunterWorld, propWorld}) EXPECT_EQ(InsideCount(*w, *hunter), 0u) << w->name();
}

TEST_F(StartleTest, APropThatBecomesAHunterFindsThePropsAlreadyInItsSphere) {
    SpawnPair({30, 0, 30}, {0, 0, 0});
    PlayerController* other = Spawn(*extra[0], GameProperties::PROPS, {3, 0, 0});
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(StepUntil([&] {
        return CopyIn(*propWorld, other->viewId()) != nullptr &&
               CopyIn(*hunterWorld, other->viewId()) != nullptr &&
               CopyIn(*extra[0], prop->viewId()) != nullptr;
    }));
    StepFor(0.3);
    // A prop startles nobody, so its sphere keeps no list.
    EXPECT_EQ(InsideCount(*propWorld, *prop), 0u);
    // Captured: a hunter on every client, as the capture's call makes it.
    for (World* w : {hunterWorld, propWorld, extra[0]}) {
        World::Scope scope(*w);
        CopyIn(*w, prop->viewId())->SetTeam(GameProperties::HUNTERS);
    }
    StepFor(0.2);
    for (World* w : {hunterWorld, propWorld, extra[0]}) EXPECT_EQ(InsideCount(*w, *prop), 1u) << w->name();
}

TEST_F(StartleTest, NoClientLaysDownOrStandsUpAnotherPlayersCharacter) {
    SpawnPair({0, 0, 0}, {3, 0, 0});
    ASSERT_TRUE(StepUntil([&] { return CopyIn(*extra[0], prop->viewId()) != nullptr; }));
    StepFor(0.2);
    // The hunter's client, on its own character's view, names the prop's view.
    {
        World::Scope scope(*hunterWorld);
        SendCharacterRpc(*hunter->_movement, "ToggleLimpRPC", prop->viewId(), true);
    }
    StepFor(0.5);
    for (World* w : {hunterWorld, propWorld, extra[0]}) EXPECT_FALSE(LimpIn(*w, *prop)) << w->name();
    GoLimp(*prop);
    ASSERT_TRUE(StepUntil([&] { return LimpIn(*hunterWorld, *prop) && LimpIn(*extra[0], *prop); }, 2.0));
    {
        World::Scope scope(*hunterWorld);
        SendCharacterRpc(*hunter->_movement, "ToggleLimpRPC", prop->viewId(), false);
    }
    StepFor(0.5);
    for (World* w : {hunterWorld, propWorld, extra[0]}) EXPECT_TRUE(LimpIn(*w, *prop)) << w->name();
    // A real startle: the prop's owner stands it up, once, and the others follow its word.
    int ups = 0;
    prop->_movement->OnLimp.Subscribe([&](bool limp) { ups += limp ? 0 : 1; });
    Press(*hunter);
    ASSERT_TRUE(StepUntil([&] { return !prop->_movement->IsLimp(); }, 1.0));
    ASSERT_TRUE(StepUntil([&] { return !LimpIn(*hunterWorld, *prop) && !LimpIn(*extra[0], *prop); }, 2.0));
    EXPECT_EQ(ups, 1);
}

}  // namespace
}  // namespace mimicry::test
