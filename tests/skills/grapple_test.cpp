// The grapple against the real room server: to a wall the user flies, a player or a prop
// object comes to the user, a hold under 2 m is refused, and a pull that no hook explains
// (a third client's forgery) moves nobody.
#include <nlohmann/json.hpp>

#include "skill_fixture.h"
#include "skills/grapple.h"

namespace mimicry::test {
namespace {

class GrappleTest : public SkillTest {
protected:
    GrappleTest() { extraClients = 1; }

    // A wall of the map, in every client's world, its near face `near` metres down +x.
    void WallAt(float near) {
        for (World* w : {hunterWorld, propWorld, extra[0]}) {
            World::Scope scope(*w);
            nlohmann::json wall = nlohmann::json::parse(R"([{"name": "Wall", "layer": "StaticEnvironment",
                "components": [{"type": "BoxCollider", "size": [1, 8, 12]}]}])");
            wall[0]["position"] = {near + 0.5f, 2.f, 0.f};
            BuildObjects(*w, wall, nullptr, "wall");
        }
    }
    Grapple& Give(PlayerController& pc) {
        World::Scope scope(pc.world());
        return pc.gameObject().AddComponent<Grapple>();
    }
    float X(PlayerController& pc) { return pc.transform().position().x; }
};

TEST_F(GrappleTest, ToAWallTheUserFliesToJustShortOfIt) {
    // The aim starts at the camera, 3 m behind: a wall 12 m ahead is in its 16 m reach.
    SpawnPair({0, 0, 0}, {0, 0, 30});
    WallAt(12.f);
    Grapple& grapple = Give(*hunter);
    AimLevel(*hunter, {1, 0, 0}, 1.f);
    StepFor(0.1);
    ASSERT_TRUE(Use(*hunter));
    EXPECT_TRUE(grapple._onCooldown);
    StepFor(0.35);
    EXPECT_LT(X(*hunter), 1.f) << "the hook is still on its way";
    StepFor(0.6);
    const float w = hunter->_movement->_groundBoxCastHalfExtent.x;
    EXPECT_NEAR(X(*hunter), 12.f - 2.f * w, 0.6f);
}

TEST_F(GrappleTest, AHoldUnderTwoMetresIsRefusedAndCostsNothing) {
    SpawnPair({0, 0, 0}, {0, 0, 30});
    WallAt(1.5f);
    Grapple& grapple = Give(*hunter);
    AimLevel(*hunter, {1, 0, 0}, 1.f);
    StepFor(0.1);
    EXPECT_FALSE(Use(*hunter));
    EXPECT_FALSE(grapple._onCooldown);
    StepFor(1.0);
    EXPECT_NEAR(X(*hunter), 0.f, 0.2f);
}

TEST_F(GrappleTest, APlayerIsPulledByItsOwnerAndAForgedPullMovesNobody) {
    SpawnPair({0, 0, 0}, {10, 0, 0});
    Give(*hunter);
    AimLevel(*hunter, {1, 0, 0}, 1.f);
    ASSERT_TRUE(StepUntil([&] { return CopyIn(*extra[0], prop->viewId()) != nullptr; }));
    // A third client, with no hook in the air, tells the prop's owner to come to it.
    {
        World::Scope scope(*extra[0]);
        CopyIn(*extra[0], prop->viewId())->view()->RPC("RPCPullSelfTowards", glm::vec3(40, 0, 40), 0.3f);
    }
    StepFor(1.0);
    EXPECT_NEAR(X(*prop), 10.f, 0.3f);
    // The hunter's hook: the prop's owner moves it to just in front of the hunter.
    ASSERT_TRUE(Use(*hunter));
    ASSERT_TRUE(StepUntil([&] { return X(*prop) < 3.f; }, 2.0));
    StepFor(0.5);
    EXPECT_LT(X(*prop), 3.f);
    // The same pull sent again inside the grapple's cooldown is refused.
    {
        World::Scope scope(*propWorld);
        prop->Teleport({10, 0, 0});
    }
    StepFor(0.2);
    {
        World::Scope scope(*hunterWorld);
        const float w = hunter->_movement->_groundBoxCastHalfExtent.x;
        CopyIn(*hunterWorld, prop->viewId())->view()->RPC("RPCPullSelfTowards", glm::vec3(2.f * w, 0, 0), 0.3f);
    }
    StepFor(1.0);
    EXPECT_NEAR(X(*prop), 10.f, 0.3f);
}

struct CrateCase {
    const char* name;
    bool ownCrate;  // made by the thrower's client, or by the master, who answers no request
    bool comes;
};

class GrapplePropObject : public GrappleTest, public ::testing::WithParamInterface<CrateCase> {};

TEST_P(GrapplePropObject, MovesOnlyAsItsOwnersOwnObject) {
    const CrateCase c = GetParam();
    SpawnPair({0, 0, 30}, {0, 0, 0});
    World& maker = c.ownCrate ? *propWorld : *hunterWorld;
    GameObject* made = nullptr;
    {
        World::Scope scope(maker);
        made = Net(maker).Instantiate("Items/Props/Crate", {8, 0, 0}, glm::quat(1, 0, 0, 0));
    }
    ASSERT_NE(made, nullptr);
    const int crateView = made->GetComponent<NetworkView>()->viewId;
    ASSERT_TRUE(StepUntil([&] { return Net(*propWorld).FindView(crateView) != nullptr; }));
    StepFor(0.5);
    Give(*prop);
    AimLevel(*prop, {1, 0, 0}, 0.6f);
    StepFor(0.3);
    ASSERT_TRUE(Use(*prop)) << c.name;
    StepFor(2.0);
    NetworkView* crate = Net(*propWorld).FindView(crateView);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->isMine(), c.ownCrate) << c.name;
    if (c.comes) {
        EXPECT_LT(crate->transform().position().x, 4.f) << c.name;
    } else {
        EXPECT_NEAR(crate->transform().position().x, 8.f, 0.3f) << c.name;  // given up, not fought over
    }
}

INSTANTIATE_TEST_SUITE_P(Crates, GrapplePropObject,
                         ::testing::Values(CrateCase{"our own crate", true, true},
                                           CrateCase{"a crate whose owner keeps it", false, false}),
                         [](const auto& info) { return std::string(info.param.ownCrate ? "own" : "kept"); });

}  // namespace
}  // namespace mimicry::test
