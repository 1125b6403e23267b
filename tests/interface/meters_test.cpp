// The HUD's meters with real characters on the room server: the prop's stamina drains only
// while its own character is limp and stands only that one up; the meter shows the local
// player's side; the proximity meter follows the nearest prop, only for a hunter and only in a
// room that switches it on.
#include <nlohmann/json.hpp>

#include "interface/proximity_slider.h"
#include "platform/ui.h"
#include "player/player_input_callbacks.h"
#include "player/controller_fixture.h"
#include "skills/startle_mechanic.h"

namespace mimicry::test {
namespace {

// Builds small HUD meters from JSON inside a client's world and checks them against characters
// that live on several clients at once. A test spawns the characters, waits until they are ready,
// adds a meter, then steps time and reads the meter's fields and panels. Each client has its own
// World, so a change is made under a Scope of the world it belongs to, and other clients are
// judged by their own copies after some stepping.
class Meters : public TwoClients {
  protected:
    // One client more than the hunter's and the prop's; the first test spawns its second prop
    // there, in extra[0]. Set in the constructor, so the value stands before the test framework
    // calls SetUp.
    Meters() { extraClients = 1; }

    // The "@" values name the ids of objects further down in the same JSON. Both side panels start
    // inactive, so a panel seen active later was switched on by running code, not by the setup.
    // The world keeps the object; the caller only borrows the reference.
    StaminaSlider& StaminaIn(World& w) {
        World::Scope scope(w);
        const auto made = BuildObjects(w, nlohmann::json::parse(R"([{"name": "StaminaMeter",
            "components": [{"type": "StaminaSlider", "_cooldownImageProp": "@PropFill", "_cooldownStartleHunter": "@HunterFill",
                            "_propMeter": "@PropMeter", "_hunterMeter": "@HunterMeter", "_staminaDuration": 5.0,
                            "_cooldownStartle": 8.0}],
            "children": [
              {"name": "PropMeter", "id": "PropMeter", "active": false,
               "children": [{"name": "Fill", "id": "PropFill", "components": [{"type": "Image"}]}]},
              {"name": "HunterMeter", "id": "HunterMeter", "active": false,
               "children": [{"name": "Fill", "id": "HunterFill", "components": [{"type": "Image"}]}]}]}])"),
                                       nullptr, "stamina meter");
        return *made.at(0)->GetComponent<StaminaSlider>();
    }
    ProximitySlider& ProximityIn(World& w) {
        World::Scope scope(w);
        const auto made = BuildObjects(w, nlohmann::json::parse(R"([{"name": "ProximityMeter",
            "components": [{"type": "ProximitySlider", "_slider": "@Slider"}],
            "children": [{"name": "Slider", "id": "Slider", "active": false, "components": [{"type": "Slider"}]}]}])"),
                                       nullptr, "proximity meter");
        return *made.at(0)->GetComponent<ProximitySlider>();
    }
    // False means either "standing" or "no copy here yet", so the result proves something only
    // when it is true.
    bool LimpIn(World& w, PlayerController& pc) {
        PlayerController* seen = CopyIn(w, pc.viewId());
        return seen != nullptr && seen->_movement && seen->_movement->IsLimp();
    }
    // Calls the movement directly, without the hide key, under the scope of the character's own
    // world.
    void GoLimp(PlayerController& pc) {
        World::Scope scope(pc.world());
        pc._movement->GoLimp();
    }
    // Looks at the object's own switch, not its parents', and counts a null object as hidden.
    static bool Shown(const GameObject* go) { return go != nullptr && go->activeSelf(); }
};

TEST_F(Meters, StaminaRunsOutOnlyForItsOwnLimpProp) {
    PlayerController* hunter = Spawn(*hunterWorld, TEAM::HUNTERS, {20, 0, 20});
    PlayerController* mine = Spawn(*propWorld, TEAM::PROPS, {0, 0, 0});
    PlayerController* other = Spawn(*extra[0], TEAM::PROPS, {4, 0, 0});
    ASSERT_TRUE(BothReady(hunter, mine));
    // BothReady was given only the first two characters, so the third is waited for here, both on
    // its own client and as a copy on the prop's.
    ASSERT_TRUE(
        StepUntil([&] { return CopyIn(*propWorld, other->viewId()) != nullptr && other->IsInitComplete(); }));
    StaminaSlider& stamina = StaminaIn(*propWorld);
    mine->_staminaPlayer = &stamina;
    StepFor(0.1);
    // Two props exist in this world by now; the meter must have settled on the one this client
    // plays.
    ASSERT_EQ(stamina._localPlayer.get(), mine);
    GoLimp(*mine);
    GoLimp(*other);
    // The wait also drains the meter, which is why the fill below gets some slack.
    ASSERT_TRUE(StepUntil([&] { return LimpIn(*propWorld, *other); }, 2.0));
    StepFor(2.5);
    // 2.5 s of the 5 s duration leave 1 - 2.5 / 5 = 0.5. The tolerance of 0.05 is 0.25 s of
    // draining, room for the wait above.
    EXPECT_NEAR(stamina._cooldownImagePropFill, 0.5f, 0.05f);
    EXPECT_NEAR(stamina._cooldownImageProp->fillAmount, stamina._cooldownImagePropFill, 1e-6f)
        << "the bar shows it";
    // About 2.5 s of stamina are left, so 3 s is enough to run out.
    ASSERT_TRUE(StepUntil([&] { return !mine->_movement->IsLimp(); }, 3.0)) << "empty: back on its feet";
    StepFor(0.05);
    // Only 0.05 s after standing up, too short for a refill at the pace it drained: that would
    // give about 0.01.
    EXPECT_FLOAT_EQ(stamina._cooldownImagePropFill, 1.f) << "full again the moment it stands";
    // The other prop on this client is not ours to stand up, empty meter or not.
    StepFor(1.0);
    EXPECT_TRUE(LimpIn(*propWorld, *other));
    // The owner's own character, between two copies of it. It has been limp for about 6 s, longer
    // than the 5 s one meter lasts.
    EXPECT_TRUE(other->_movement->IsLimp());
    EXPECT_TRUE(LimpIn(*hunterWorld, *other));
}

TEST_F(Meters, APropStoodUpWhileHoldingTheKeyStaysUpWhenItLetsGo) {
    PlayerController* hunter = Spawn(*hunterWorld, TEAM::HUNTERS, {20, 0, 20});
    PlayerController* prop = Spawn(*propWorld, TEAM::PROPS, {0, 0, 0});
    ASSERT_TRUE(BothReady(hunter, prop));
    StaminaSlider& stamina = StaminaIn(*propWorld);
    prop->_staminaPlayer = &stamina;
    StepFor(0.1);
    auto* keys = prop->GetComponent<PlayerInputCallbacks>();
    // Press and release both arrive as Performed; only the pressed flag tells them apart.
    auto hide = [&](bool down) {
        World::Scope scope(*propWorld);
        Message m;
        m.phase = Message::Phase::Performed;
        m.pressed = down;
        keys->OnMessage("OnHide", m);
    };
    hide(true);
    ASSERT_TRUE(prop->_movement->IsLimp());
    // The key is still down here, so it is the empty meter that ends the limp state, within 5 s
    // and one to spare.
    ASSERT_TRUE(StepUntil([&] { return !prop->_movement->IsLimp(); }, stamina._staminaDuration + 1.0));
    // The release comes when the prop already stands. A handler that merely toggled would lay it
    // down again.
    hide(false);
    StepFor(0.2);
    EXPECT_FALSE(prop->_movement->IsLimp()) << "letting go gets up, it never lays down";
    // Held and let go in time: up on the release, as before (once the hop of getting up landed).
    StepFor(1.0);
    hide(true);
    StepFor(1.0);
    EXPECT_TRUE(prop->_movement->IsLimp());
    hide(false);
    // No step lies between the release and this check, so the handler must stand the prop up
    // within the call. One second of five was used, so the meter cannot have done it.
    EXPECT_FALSE(prop->_movement->IsLimp());
}

TEST_F(Meters, TheStaminaMeterShowsTheLocalPlayersSide) {
    PlayerController* hunter = Spawn(*hunterWorld, TEAM::HUNTERS, {20, 0, 20});
    PlayerController* prop = Spawn(*propWorld, TEAM::PROPS, {0, 0, 0});
    ASSERT_TRUE(BothReady(hunter, prop));
    StaminaSlider& forProp = StaminaIn(*propWorld);
    StaminaSlider& forHunter = StaminaIn(*hunterWorld);
    StepFor(0.1);
    // Same JSON in both worlds; the panels differ only through the local player's team.
    EXPECT_TRUE(Shown(forProp._propMeter));
    EXPECT_FALSE(Shown(forProp._hunterMeter));
    EXPECT_FALSE(Shown(forHunter._propMeter));
    EXPECT_TRUE(Shown(forHunter._hunterMeter));
    EXPECT_EQ(forProp._cooldownImageProp->type, ImageType::Filled);
    // Captured: the prop now hunts, and its meter is the startle's.
    {
        World::Scope scope(*propWorld);
        prop->SetTeam(TEAM::HUNTERS);
    }
    StepFor(0.1);
    EXPECT_FALSE(Shown(forProp._propMeter));
    EXPECT_TRUE(Shown(forProp._hunterMeter));
    // The character goes: no meter until the next one.
    {
        World::Scope scope(*propWorld);
        Net(*propWorld).Destroy(prop->gameObject());
    }
    StepFor(0.2);
    EXPECT_FALSE(Shown(forProp._propMeter));
    EXPECT_FALSE(Shown(forProp._hunterMeter));
}

TEST_F(Meters, TheProximityMeterFollowsTheNearestPropForAHunter) {
    // Set before the characters and meters exist, with a short step for the property to reach both
    // clients.
    Net(*hunterWorld).SetRoomProperties({{GameProperties::ENABLE_PROXY_METER, Value(true)}});
    StepFor(0.1);
    PlayerController* hunter = Spawn(*hunterWorld, TEAM::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, TEAM::PROPS, {30, 0, 0});
    ASSERT_TRUE(BothReady(hunter, prop));
    ProximitySlider& meter = ProximityIn(*hunterWorld);
    ProximitySlider& propsMeter = ProximityIn(*propWorld);
    StepFor(0.1);
    ASSERT_TRUE(meter._gameAllowsProxyMeter);
    EXPECT_TRUE(Shown(&meter._slider->gameObject()));
    EXPECT_FALSE(Shown(&propsMeter._slider->gameObject())) << "a prop has no use for it";
    struct Case {
        float distance;
        float value;
    };
    // The values fit a straight line from 1 at 5 m to 0 at 20 m, flat outside it: 12.5 m gives (20
    // - 12.5) / (20 - 5) = 0.5.
    for (const Case c :
         {Case{3.f, 1.f}, Case{5.f, 1.f}, Case{12.5f, 0.5f}, Case{20.f, 0.f}, Case{30.f, 0.f}}) {
        {
            World::Scope scope(*propWorld);
            prop->Teleport({c.distance, 0, 0});
        }
        StepFor(0.5);  // the copy follows its owner's stream
        // Measured to the hunter's own copy of the prop, the position this client can know, so a
        // copy slightly off its owner does not upset the exact comparison below.
        const float d = glm::distance(CopyIn(*hunterWorld, prop->viewId())->transform().position(),
                                      hunter->transform().position());
        EXPECT_NEAR(meter.value(), meter.ValueAt(d), 1e-4f) << c.distance << " m";
        // Against the intended distance the slack is wider: 0.03 is 0.45 m on the 15 m slope.
        EXPECT_NEAR(meter.value(), c.value, 0.03f) << c.distance << " m";
    }
    // Only hunters about: cold.
    {
        World::Scope scope(*propWorld);
        // At 3 m a prop would read 1, so the 0 below can only come from the change of team.
        prop->Teleport({3, 0, 0});
    }
    // As a capture makes it: a hunter on every client.
    for (World* w : {hunterWorld, propWorld}) {
        World::Scope scope(*w);
        CopyIn(*w, prop->viewId())->SetTeam(TEAM::HUNTERS);
    }
    StepFor(0.5);
    EXPECT_FLOAT_EQ(meter.value(), 0.f);
}

TEST_F(Meters, ARoomWithoutTheProximityMeterNeverShowsIt) {
    PlayerController* hunter = Spawn(*hunterWorld, TEAM::HUNTERS, {0, 0, 0});
    // Again at 3 m, where a meter switched on would read 1; here no test code sets the room
    // property.
    PlayerController* prop = Spawn(*propWorld, TEAM::PROPS, {3, 0, 0});
    ASSERT_TRUE(BothReady(hunter, prop));
    ProximitySlider& meter = ProximityIn(*hunterWorld);
    StepFor(0.5);
    EXPECT_FALSE(meter._gameAllowsProxyMeter);
    EXPECT_FALSE(Shown(&meter._slider->gameObject()));
    EXPECT_FLOAT_EQ(meter.value(), 0.f);
}

}  // namespace
}  // namespace mimicry::test
