// Water and pads on real characters: the water returns its owner's character even while it is
// paused, and a character carrying several colliders across a pad is served once.
#include <gtest/gtest.h>

#include "mechanism_fixture.h"
#include "mechanisms/pads.h"

namespace mimicry::test {
namespace {

// Four places are added to the bench: a pond with its return point, a button with a rising
// platform, and a gravity pad. The Hazard fixture hands them to MechanismBench, which builds them
// in each client before the room is joined, then spawns a hunter and a prop, each in its own
// client's world. The tests move the prop by teleporting it inside its owner's World::Scope, step
// the clients, and read the resulting position or gravity multiplier.
nlohmann::json Hazards() {
    return nlohmann::json::parse(R"([
      {"id": "shore", "name": "Shore", "position": [0, 1, -6]},
      {"name": "Pond", "position": [20, 0.5, 0],
       "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 2, 4]},
                      {"type": "FallInWater", "_destinationPos": "@shore"}]},
      {"id": "PlatformButton", "name": "PlatformButton", "position": [14, 1, 14],
       "components": [{"type": "NetworkView", "viewId": 90}, {"type": "ButtonPress"}]},
      {"name": "Platform", "layer": "StaticEnvironment", "position": [10, -0.2, 10],
       "components": [{"type": "NetworkView", "viewId": 91}, {"type": "BoxCollider", "size": [3, 0.4, 3]},
                      {"type": "MoveDownControl", "buttonList": ["@PlatformButton"], "isItLow": true,
                       "moveAmount": 3, "timeMove": 2}]},
      {"name": "GravityPad", "position": [-20, 0.5, 0],
       "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 2, 4]},
                      {"type": "GravityModifier", "_newGravityMultiplier": 0.5}]}
    ])");
}

class Hazard : public MechanismBench {
protected:
    nlohmann::json MoreObjects() override { return Hazards(); }
    void SetUp() override {
        // The base must run first: it creates the two worlds that SpawnPair dereferences and
        // builds the objects from MoreObjects.
        MechanismBench::SetUp();
        SpawnPair({0, 0, 8}, {0, 0, 0});
    }
    PlayerController* hunter = nullptr;
    PlayerController* prop = nullptr;

    void SpawnPair(const glm::vec3& hunterAt, const glm::vec3& propAt) {
        hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, hunterAt);
        prop = Spawn(*propWorld, GameProperties::PROPS, propAt);
        // A fatal failure here leaves only this function, but as SetUp is the caller, gtest then
        // skips the test body, so the tests can use both pointers unchecked.
        ASSERT_TRUE(hunter != nullptr && prop != nullptr);
        ASSERT_TRUE(BothReady(hunter, prop));
    }
};

TEST_F(Hazard, ACharacterFallingIntoWaterWhileChattingIsReturnedByItsOwnerOnly) {
    {
        World::Scope scope(*propWorld);
        // The 60 s pause far outlasts the 6 s stepped below, so the return has to happen while the
        // character is still paused.
        prop->PauseFor(60.f, true);  // typing in the chat
        // The pond's trigger spans x 18 to 22 and y -0.5 to 1.5, so this point is inside it.
        prop->Teleport({20, 0.2f, 0});
    }
    StepFor(6.0);
    // The shore is 6 m from the spawn point and about 21 m from the pond, so neither staying put
    // nor going back to the spawn would pass.
    EXPECT_LT(glm::distance(prop->transform().position(), glm::vec3(0, 1, -6)), 1.0f);
    // The hunter's client saw the copy fall in and left it to its owner.
    PlayerController* copy = CopyIn(*hunterWorld, prop->viewId());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponent<HazardCatch>(), nullptr);
    EXPECT_TRUE(StepUntil([&] { return glm::distance(copy->transform().position(), glm::vec3(0, 1, -6)) < 1.0f; }, 2.0));
}

TEST_F(Hazard, APropWithSeveralCollidersCrossingAGravityPadFlipsGravityOnce) {
    {
        World::Scope scope(*propWorld);
        // The look of a big object: three colliders beside the character's own capsule.
        for (int i = 0; i < 3; ++i) {
            GameObject& part = propWorld->CreateObject("Part" + std::to_string(i), &prop->transform());
            part.SetLayer(propWorld->NameToLayer("Props"));
            // The offsets are -0.6, 0 and 0.6 with boxes 0.5 wide, which leaves gaps of 0.1
            // between them: three separate colliders meet the pad.
            part.transform().SetLocalPosition({0.6f * float(i - 1), 0.5f, 0});
            part.AddComponent<BoxCollider>().SetSize({0.5f, 0.5f, 0.5f});
        }
    }
    PlayerMovement* movement = prop->GetComponent<PlayerMovement>();
    ASSERT_NE(movement, nullptr);
    {
        World::Scope scope(*propWorld);
        prop->Teleport({-20, 0.2f, 0});
    }
    StepFor(0.5);
    // With the capsule there are four colliders. If each one flipped the multiplier, the even
    // number of flips would end at 1 instead of 0.5.
    EXPECT_FLOAT_EQ(movement->_gravityMultiplier, 0.5f);
    {
        World::Scope scope(*propWorld);
        // The prop has to leave the pad in between, so that the next teleport counts as a new
        // crossing.
        prop->Teleport({0, 0.2f, 0});
    }
    StepFor(0.5);
    {
        World::Scope scope(*propWorld);
        prop->Teleport({-20, 0.2f, 0});
    }
    StepFor(0.5);
    EXPECT_FLOAT_EQ(movement->_gravityMultiplier, 1.f);  // crossed twice: normal again
}

TEST_F(Hazard, ACharacterStandingOnARisingPlatformRidesUpWithIt) {
    {
        World::Scope scope(*propWorld);
        prop->Teleport({10, 0.1f, 10});
    }
    StepFor(0.5);
    // The press comes from the hunter's client while the rider belongs to the prop's, so the
    // platform's move has to reach the rider's owner over the network.
    Press(*hunterWorld, "PlatformButton");
    // The ride takes 2 s; the extra second covers the delay of the press and lets the character
    // settle.
    StepFor(3.0);
    // The platform starts at -0.2 and moves up by 3, which gives 2.8 for its centre.
    EXPECT_NEAR(Find<MoveDownControl>(*propWorld, "Platform")->transform().position().y, 2.8f, 1e-3f);
    // The platform is 0.4 thick, so its top ends at 3.0; the range 2.8 to 3.4 accepts a character
    // standing there and rejects one left on the ground or thrown upwards.
    EXPECT_GT(prop->transform().position().y, 2.8f);
    EXPECT_LT(prop->transform().position().y, 3.4f);
}

}  // namespace
}  // namespace mimicry::test
