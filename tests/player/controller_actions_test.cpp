// Prop actions seen alike on both clients (transform, copy, carry), and the input that drives
// them: the left button, the R key, look input before the character is ready.
#include "controller_fixture.h"
#include "platform/input.h"
#include "player/player_input_callbacks.h"
#include "skills/startle_mechanic.h"

namespace mimicry::test {
namespace {

// Both players live in one process but in different worlds: hunter is the object of the hunter's
// world, prop that of the prop's. Each world has its own object for the crate too, so the tests
// look it up by crateView, which is the same number in both. The members stay null until
// SetUpPropFacingCrate runs.
class ControllerActions : public TwoClients {
protected:
    // A hunter far off, a prop at the origin looking along +z at a crate 3 m ahead.
    void SetUpPropFacingCrate() {
        hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {20, 0, 20});
        prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 0});
        ASSERT_NE(hunter, nullptr);
        ASSERT_NE(prop, nullptr);
        crate = SpawnMapProp("Crate", {0, 0, 3});
        ASSERT_NE(crate, nullptr);
        crateView = crate->GetComponent<NetworkView>()->viewId;
        ASSERT_TRUE(StepUntil([&] { return Net(*propWorld).FindView(crateView) != nullptr; }));
        ASSERT_TRUE(BothReady(hunter, prop));
        AimLevel(*prop, {0, 0, 1});
        // The tests expect the prop's actions to act on the crate ahead, so setup ends only when
        // _hitObject is the crate as the prop's own world holds it.
        ASSERT_TRUE(StepUntil([&] { return prop->_hitObject.get() == &Net(*propWorld).FindView(crateView)->gameObject(); }, 2.0))
            << "the prop's aim never rested on the crate";
    }
    template <class F>
    void OnProp(F f) {
        // Makes the prop's world current just for the call; the scope has ended again by the time
        // the test steps on.
        World::Scope scope(*propWorld);
        f();
    }

    PlayerController* hunter = nullptr;
    PlayerController* prop = nullptr;
    GameObject* crate = nullptr;
    int crateView = 0;
};

TEST_F(ControllerActions, TransformIsSeenAlikeOnBothClients) {
    SetUpPropFacingCrate();
    std::vector<float> used;
    prop->OnActionUsed.Subscribe([&](float s) { used.push_back(s); });
    OnProp([&] { prop->OnPlayerTransform(); });
    StepFor(0.3);
    PlayerController* remote = CopyIn(*hunterWorld, prop->viewId());
    for (PlayerController* pc : {prop, remote}) {
        ASSERT_NE(pc->_transformer->_currentProp, nullptr);
        EXPECT_EQ(pc->_transformer->_currentProp->resourcePath, "Items/Props/Crate");
        EXPECT_EQ(pc->_transformer->_currentPropSize, Prop::MEDIUM);
        EXPECT_TRUE(pc->_transformer->_hasTransformed);
    }
    // Comparing the whole list proves that one transformation reports its use exactly once, with
    // the cooldown length in seconds.
    EXPECT_EQ(used, std::vector<float>{prop->_skillCooldown});
    // The map object stays where it is.
    EXPECT_TRUE(crate->activeInHierarchy());
}

TEST_F(ControllerActions, CopyPlacesAPlayerOwnedObjectSeenByBoth) {
    SetUpPropFacingCrate();
    std::vector<int> left;
    prop->OnCopied.Subscribe([&](int n) { left.push_back(n); });
    OnProp([&] { prop->OnPlayerCopy(); });
    StepFor(0.3);
    EXPECT_EQ(prop->_copiesLeft, GameProperties::DEFAULT_NUMBER_OF_COPIES - 1);
    EXPECT_EQ(left, std::vector<int>{GameProperties::DEFAULT_NUMBER_OF_COPIES - 1});
    const int propActor = Net(*propWorld).localPlayer()->actorNumber;
    for (World* w : {propWorld, hunterWorld}) {
        int copies = 0;
        for (Prop* p : w->FindObjectsOfType<Prop>()) {
            NetworkView* v = p->GetComponent<NetworkView>();
            // The search also finds the original crate, which has the same resource path, so it is
            // left out by its view id. What remains must be exactly one object in each world.
            if (p->resourcePath == "Items/Props/Crate" && v != nullptr && v->viewId != crateView) {
                ++copies;
                EXPECT_EQ(v->ownerActorNumber, propActor);
                // Made where the original stands; the two bodies then push each other apart a little.
                EXPECT_LT(glm::length(p->transform().position() - glm::vec3(0, 0, 3)), 1.5f);
            }
        }
        EXPECT_EQ(copies, 1) << w->name();
    }
    // A copy attempt on cooldown does nothing; with no copies left, nothing at all.
    OnProp([&] { prop->OnPlayerCopy(); });
    // Only 0.3 s have passed since the first copy, so the cooldown is still running and the count
    // must not drop a second time.
    EXPECT_EQ(prop->_copiesLeft, GameProperties::DEFAULT_NUMBER_OF_COPIES - 1);
    StepFor(prop->_skillCooldown + 0.1);
    // The cooldown is over by now, so the zero count alone can stop the next attempt. That attempt
    // must neither send OnCopied nor start a new cooldown.
    prop->_copiesLeft = 0;
    left.clear();
    OnProp([&] { prop->OnPlayerCopy(); });
    EXPECT_FALSE(prop->_skillCoollingDown);
    EXPECT_TRUE(left.empty());
}

TEST_F(ControllerActions, CarryAndDropAreSeenAlikeOnBothClients) {
    SetUpPropFacingCrate();
    OnProp([&] { prop->OnPlayerAction(); });
    StepFor(0.3);
    for (World* w : {propWorld, hunterWorld}) {
        SCOPED_TRACE(w->name());
        PlayerController* carrier = CopyIn(*w, prop->viewId());
        GameObject& box = Net(*w).FindView(crateView)->gameObject();
        EXPECT_TRUE(carrier->_interacting);
        EXPECT_EQ(carrier->_interactingObject.get(), &box);
        EXPECT_EQ(box.transform().parent(), &carrier->transform());
        EXPECT_TRUE(box.GetComponent<Rigidbody>()->isKinematic());
        // The layer is read two levels below the root, so the switch has to reach the nested
        // object and not just the box itself.
        EXPECT_EQ(box.transform().GetChild(0).GetChild(0).gameObject().layer(), w->NameToLayer("InteractProps"));
    }
    // The same action that picked the crate up now drops it, and the drop must undo parent,
    // kinematic flag and layer.
    OnProp([&] { prop->OnPlayerAction(); });
    StepFor(0.3);
    for (World* w : {propWorld, hunterWorld}) {
        SCOPED_TRACE(w->name());
        PlayerController* carrier = CopyIn(*w, prop->viewId());
        GameObject& box = Net(*w).FindView(crateView)->gameObject();
        EXPECT_FALSE(carrier->_interacting);
        EXPECT_EQ(box.transform().parent(), nullptr);
        EXPECT_FALSE(box.GetComponent<Rigidbody>()->isKinematic());
        EXPECT_EQ(box.transform().GetChild(0).GetChild(0).gameObject().layer(), w->NameToLayer("Props"));
    }
}

TEST_F(ControllerActions, TheLeftButtonTransformsAPropAndShootsForAHunter) {
    SetUpPropFacingCrate();
    // The hunter stands at (20, 0, 20) and the prop at the origin, so aiming along +x points away
    // from prop and crate and the shot misses.
    AimLevel(*hunter, {1, 0, 0});
    StepFor(0.3);
    std::vector<float> hunterUsed;
    hunter->OnActionUsed.Subscribe([&](float s) { hunterUsed.push_back(s); });
    // Both taps come before the next step, so the two clients get the same button and only the
    // team decides what it does.
    VirtualInput::Of(*propWorld).Tap("<Mouse>/leftButton");
    VirtualInput::Of(*hunterWorld).Tap("<Mouse>/leftButton");
    StepFor(0.3);
    EXPECT_TRUE(prop->_transformer->_hasTransformed);
    EXPECT_EQ(CopyIn(*hunterWorld, prop->viewId())->_transformer->_currentPropSize, Prop::MEDIUM);
    // The hunter shot (a miss into the distance): the shot's cooldown, no transformation.
    EXPECT_EQ(hunterUsed, std::vector<float>{hunter->hunterCapture()._hunterShootCooldown});
    EXPECT_FALSE(hunter->_transformer->_hasTransformed);
}

TEST_F(ControllerActions, HoldingRKeepsAPropLimpAndMakesAHunterStartle) {
    SetUpPropFacingCrate();
    PlayerMovement* movement = prop->GetComponent<PlayerMovement>();
    VirtualInput::Of(*propWorld).Press("<Keyboard>/r");
    StepFor(0.2);
    EXPECT_TRUE(movement->IsLimp());
    // Another second with the key still down, 1.2 s in all, shows that the prop stays limp while
    // the key is held instead of getting up by itself.
    StepFor(1.0);
    EXPECT_TRUE(movement->IsLimp());
    VirtualInput::Of(*propWorld).Release("<Keyboard>/r");
    StepFor(0.2);
    EXPECT_FALSE(movement->IsLimp());

    std::vector<PlayerController*> startles;
    hunter->OnHunterStartle.Subscribe([&](PlayerController* pc) { startles.push_back(pc); });
    // The key is held for half a second, yet the list below must have one entry: holding does not
    // repeat the startle. The prop is about 28 m away, and with nobody in range the event carries
    // null.
    VirtualInput::Of(*hunterWorld).Press("<Keyboard>/r");
    StepFor(0.5);
    VirtualInput::Of(*hunterWorld).Release("<Keyboard>/r");
    StepFor(0.2);
    EXPECT_EQ(startles, std::vector<PlayerController*>{nullptr});  // nobody in range
    EXPECT_FALSE(hunter->GetComponent<PlayerMovement>()->IsLimp());
}

TEST_F(ControllerActions, LookInputBeforeInitialisationIsDropped) {
    GameObject* go = nullptr;
    int looks = 0;
    {
        World::Scope scope(*propWorld);
        // Built by hand here because the message has to arrive before the player's first frame; no
        // step runs between this call and SendMessage.
        go = Net(*propWorld).Instantiate("Player", {0, 0, 0}, glm::quat(1, 0, 0, 0));
        ASSERT_NE(go, nullptr);
        PlayerController* pc = go->GetComponent<PlayerController>();
        pc->OnPlayerLook.Subscribe([&] { ++looks; });
        pc->PreInitialize(GameProperties::PROPS, false);
        Message look;
        look.phase = Message::Phase::Performed;
        look.vector = {300.f, 0.f};
        go->SendMessage("OnLook", look);  // before its first frame
    }
    EXPECT_EQ(looks, 0);
    PlayerController* pc = go->GetComponent<PlayerController>();
    ASSERT_TRUE(StepUntil([&] { return pc->IsInitComplete(); }));
    PlayerCameraController* cam = pc->GetComponent<PlayerCameraController>();
    // Taken after initialisation and just before the second message, which equals the first, so a
    // changed angle comes from look input that was accepted.
    const float phi = cam->_phi;
    Message look;
    look.phase = Message::Phase::Performed;
    look.vector = {300.f, 0.f};
    {
        World::Scope scope(*propWorld);
        go->SendMessage("OnLook", look);
    }
    EXPECT_EQ(looks, 1);
    EXPECT_NE(cam->_phi, phi);
}

TEST_F(ControllerActions, AStartleGetsALimpPropInRangeUpAndWaitsForItsCooldown) {
    SetUpPropFacingCrate();
    PlayerMovement* movement = prop->GetComponent<PlayerMovement>();
    OnProp([&] { movement->GoLimp(); });
    StepFor(0.2);
    ASSERT_TRUE(movement->IsLimp());
    // The startle sphere is the stamina work's; here both clients know the prop is inside it.
    for (World* w : {hunterWorld, propWorld}) {
        StartleMechanic* sphere = CopyIn<StartleMechanic>(*w, hunter->viewId());
        ASSERT_NE(sphere, nullptr);
        sphere->playersToStartle.push_back(CopyIn(*w, prop->viewId()));
    }
    std::vector<PlayerController*> startles;
    hunter->OnHunterStartle.Subscribe([&](PlayerController* pc) { startles.push_back(pc); });
    // Setting the flag by hand simulates a startle still cooling down. The refused press must not
    // send the event at all, unlike a startle with nobody in range, where it is sent with null.
    hunter->_startleCooldownFinised = false;
    {
        World::Scope scope(*hunterWorld);
        hunter->StartlePropButton();  // still cooling down
    }
    EXPECT_TRUE(startles.empty());
    hunter->FinishCooldownStartle(true);
    {
        World::Scope scope(*hunterWorld);
        hunter->StartlePropButton();
    }
    EXPECT_EQ(startles, std::vector<PlayerController*>{hunter});
    ASSERT_TRUE(StepUntil([&] { return !movement->IsLimp(); }, 1.0));
    // A second sweep follows 2 s later.
    OnProp([&] { movement->GoLimp(); });
    // The prop goes limp again after the first sweep, and no second press follows. It must still
    // be limp after 0.5 s and up within 2 s more, which leaves the raising to the later sweep of
    // the same startle.
    StepFor(0.5);
    EXPECT_TRUE(movement->IsLimp());
    ASSERT_TRUE(StepUntil([&] { return !movement->IsLimp(); }, 2.0));
}

TEST_F(ControllerActions, KeysReachTheMovementAndTheHud) {
    SetUpPropFacingCrate();
    PlayerInputCallbacks* callbacks = prop->GetComponent<PlayerInputCallbacks>();
    ASSERT_NE(callbacks, nullptr);
    std::vector<std::string> hud;
    callbacks->ShowScoreboard.Subscribe([&] { hud.push_back("show"); });
    callbacks->HideScoreboard.Subscribe([&] { hud.push_back("hide"); });
    int moves = 0;
    prop->OnPlayerMove.Subscribe([&] { ++moves; });
    VirtualInput& keys = VirtualInput::Of(*propWorld);
    // Both keys are held at once, so opening the scoreboard must not block movement.
    keys.Press("<Keyboard>/tab");
    keys.Press("<Keyboard>/d");
    StepFor(0.3);
    EXPECT_EQ(hud, std::vector<std::string>{"show"});  // shown while held
    EXPECT_FLOAT_EQ(prop->GetComponent<PlayerMovement>()->_moveInput.w, 1.f);
    keys.Release("<Keyboard>/tab");
    keys.Release("<Keyboard>/d");
    StepFor(0.1);
    EXPECT_EQ(hud, (std::vector<std::string>{"show", "hide"}));
    EXPECT_FLOAT_EQ(prop->GetComponent<PlayerMovement>()->_moveInput.w, 0.f);
    // At least one move event for the press and one for the release; more are allowed, as the test
    // does not fix how often the event comes while the key is held.
    EXPECT_GE(moves, 2);
}

}  // namespace
}  // namespace mimicry::test
