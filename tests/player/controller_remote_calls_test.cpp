// Calls another player makes on a character (the stun's freeze, the grapple's pull), map
// buttons, and the phone's automatic shot.
#include "controller_fixture.h"
#include "mechanisms/button_press.h"

namespace mimicry::test {
namespace {

class ControllerRemoteCalls : public TwoClients {
protected:
    void SetUpPair() {
        hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
        prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 4});
        ASSERT_NE(hunter, nullptr);
        ASSERT_NE(prop, nullptr);
        ASSERT_TRUE(BothReady(hunter, prop));
    }
    // The hunter's client calls `name` on its copy of the prop's character.
    template <class... A>
    void HunterCallsOnProp(const char* name, A... args) {
        World::Scope scope(*hunterWorld);
        CopyIn(*hunterWorld, prop->viewId())->view()->RPC(name, args...);
    }

    PlayerController* hunter = nullptr;
    PlayerController* prop = nullptr;
};

TEST_F(ControllerRemoteCalls, TheStunFreezesOnlyAMovingCharacterOnItsOwner) {
    SetUpPair();
    PlayerMovement* movement = prop->GetComponent<PlayerMovement>();
    HunterCallsOnProp("RPCFreezeIfMoving", 0.6f);
    StepFor(0.2);
    EXPECT_FALSE(prop->IsPaused());  // standing still

    movement->_moveInput = glm::vec4(1.f, 0.f, 0.f, 0.f);
    ASSERT_TRUE(StepUntil([&] { return movement->_isMoving; }, 1.0));
    // A freeze follows the stunner's burst, which every client sees.
    {
        World::Scope scope(*hunterWorld);
        hunter->view()->RPC("RPCFreezeBurstFX");
    }
    HunterCallsOnProp("RPCFreezeIfMoving", 0.6f);
    ASSERT_TRUE(StepUntil([&] { return prop->IsPaused(); }, 1.0));
    EXPECT_FALSE(prop->GetComponent<PlayerCameraController>()->_pauseMovement);  // can still look round
    StepFor(0.7);
    EXPECT_FALSE(prop->IsPaused());
}

TEST_F(ControllerRemoteCalls, TheGrapplePullMovesTheCharacterOnItsOwner) {
    SetUpPair();
    const glm::vec3 dest{0.f, 0.f, 1.5f};
    // The pull follows the hunter's hook, which every client sees fly.
    {
        World::Scope scope(*hunterWorld);
        hunter->view()->RPC("RPCGrappleEffect", 0.13f, glm::vec3(0.f, 0.f, 3.6f), true);
    }
    StepFor(0.13);
    HunterCallsOnProp("RPCPullSelfTowards", dest, 0.5f);
    StepFor(0.8);
    const glm::vec3 at = prop->transform().position();
    EXPECT_NEAR(at.x, dest.x, 0.2f);
    EXPECT_NEAR(at.z, dest.z, 0.2f);
    // The copy on the puller's screen follows through the transform stream.
    ASSERT_TRUE(StepUntil([&] {
        return glm::length(CopyIn(*hunterWorld, prop->viewId())->transform().position() - at) < 0.3f;
    }, 2.0));
}

TEST_F(ControllerRemoteCalls, TheActionAndTheBeamPressAButtonInReach) {
    SetUpPair();
    GameObject* button = nullptr;
    {
        World::Scope scope(*hunterWorld);
        button = &hunterWorld->CreateObject("Button");
        button->SetLayer(hunterWorld->NameToLayer("Buttons"));
        button->transform().SetPosition({-3, 0.5f, 0});
        button->AddComponent<BoxCollider>().SetSize({0.6f, 0.6f, 0.6f});
    }
    int presses = 0;
    button->AddComponent<ButtonPress>().OnPress.Subscribe([&](bool) { ++presses; });
    AimLevel(*hunter, {-1, 0, 0});
    ASSERT_TRUE(StepUntil([&] { return hunter->_hitObject.get() == button; }, 1.0));
    {
        World::Scope scope(*hunterWorld);
        hunter->OnPlayerAction();
    }
    EXPECT_EQ(presses, 1);
    {
        World::Scope scope(*hunterWorld);
        hunter->OnPlayerCapture();  // the beam works buttons too
    }
    EXPECT_EQ(presses, 2);
    EXPECT_FALSE(hunter->hunterCapture().IsCatching());
}

TEST_F(ControllerRemoteCalls, OnPhonesTheBeamFiresByItselfOnAPropInReach) {
    SetUpPair();
    hunter->_autoShoot = true;
    prop->_autoShoot = true;  // a prop aiming at the hunter shoots nothing
    AimLevel(*hunter, {1, 0, 0});
    AimLevel(*prop, {0, 0, -1});
    StepFor(0.5);
    EXPECT_FALSE(hunter->hunterCapture().IsCatching());
    AimLevel(*hunter, {0, 0, 1});
    ASSERT_TRUE(StepUntil([&] { return hunter->hunterCapture().IsCatching(); }, 1.0));
    EXPECT_FALSE(prop->_skillCoollingDown);
}

}  // namespace
}  // namespace mimicry::test
