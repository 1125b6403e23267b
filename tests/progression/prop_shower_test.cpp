// The portal's prop shower over the network: only the master throws, every client sees each
// copy pushed the same way and gone again, and a shove from another client is kept in bounds.
#include <gtest/gtest.h>

#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "progression/prop_shower.h"
#include "support/multi_client.h"

namespace mimicry {
namespace {

// Sets up two clients in one room, each with the same prop spawner, and checks what the shower
// looks like from both sides. The spawners and their settings are created locally in each world,
// while the thrown copies travel over the network and are found again through the tag in their
// instantiation data. Tests act inside a World::Scope of the client concerned, then step both
// clients together until the result has arrived. The client added first is expected to be the
// master.
struct Shower {
    test::MultiClient mc;
    World* master = nullptr;
    World* other = nullptr;

    Shower() {
        master = &mc.AddClient("Master");
        other = &mc.AddClient("Other");
        EXPECT_TRUE(mc.JoinAll("crypt"));
        for (World* w : {master, other}) {
            World::Scope scope(*w);
            GameObject& gate = w->CreateObject("PropShower");
            gate.transform().SetPosition({0.f, 1.f, 0.f});
            gate.transform().SetEulerAngles({-80.f, 0.f, 0.f});
            auto& spawner = gate.AddComponent<RandomPropSpawnerMultiplayer>();
            spawner._assetList = {"Items/Props/DuckToy", "Items/Props/GiftBox"};
            // Four copies that live three seconds keep a whole shower, throwing and clearing,
            // within the ten-second waits of the tests.
            spawner._spawnLimit = 4;
            spawner._timeUntillDestroy = 3.f;
        }
        mc.Step();
    }
    // Dereferences the search result directly, so the world must still hold its spawner.
    RandomPropSpawnerMultiplayer& Spawner(World& w) { return *w.FindObjectOfType<RandomPropSpawnerMultiplayer>(); }
    std::vector<GameObject*> Copies(World& w) {
        std::vector<GameObject*> out;
        for (NetworkView* v : w.FindObjectsOfType<NetworkView>()) {
            // The order matters: the list must not be empty before its first entry is read, and
            // that entry must be a string before it is compared.
            if (!v->instantiationData.empty() && v->instantiationData[0].IsString() &&
                v->instantiationData[0].AsString() == RandomPropSpawnerMultiplayer::SHOWER_TAG) {
                out.push_back(&v->gameObject());
            }
        }
        return out;
    }
};

TEST(PropShower, TheMastersCopiesReachEveryClientPushedAlikeAndGoAgain) {
    Shower s;
    ASSERT_TRUE(s.mc.Net(*s.master).IsMasterClient());
    {
        World::Scope scope(*s.other);
        s.Spawner(*s.other).gameObject().SendMessage("StartSpawningProps", {});
    }
    // Leaves the other client's request time to take effect, so that an empty list means it was
    // ignored and not merely late.
    s.mc.StepFor(1.5);
    EXPECT_TRUE(s.Copies(*s.other).empty()) << "only the master throws";

    {
        World::Scope scope(*s.master);
        s.Spawner(*s.master).gameObject().SendMessage("StartSpawningProps", {});
        s.Spawner(*s.master).StartSpawningProps();  // asked again while it throws: one shower
    }
    // Needs all four copies to be present on the other client at the same moment.
    ASSERT_TRUE(s.mc.StepUntil([&] { return s.Copies(*s.other).size() == 4; }, 10.0));
    s.mc.Step();
    // Still four, though the master was asked twice.
    EXPECT_EQ(s.Spawner(*s.master).spawned(), 4);
    for (World* w : {s.master, s.other}) {
        for (GameObject* copy : s.Copies(*w)) {
            EXPECT_TRUE(copy->GetComponent<ShowerPush>()->pushed()) << w->name();
        }
    }
    ASSERT_TRUE(s.mc.StepUntil([&] { return s.Copies(*s.master).empty() && s.Copies(*s.other).empty(); }, 10.0));
}

TEST(PropShower, AHostileShoveInACopysDataIsIgnored) {
    Shower s;
    GameObject* thrown = nullptr;
    {
        World::Scope scope(*s.other);
        // Creates a copy by hand in the layout the shower uses, the tag first and the push second,
        // with a push of ten million along x.
        thrown = s.mc.Net(*s.other).Instantiate("Items/Props/DuckToy", {0.f, 1.f, 0.f}, {1.f, 0.f, 0.f, 0.f},
                                                ValueList{Value(RandomPropSpawnerMultiplayer::SHOWER_TAG),
                                                          Value(glm::vec3(1e7f, 0.f, 0.f))});
    }
    ASSERT_NE(thrown, nullptr);
    ASSERT_TRUE(s.mc.StepUntil([&] { return s.Copies(*s.master).size() == 1; }, 10.0));
    s.mc.StepFor(0.3);
    GameObject* copy = s.Copies(*s.master).front();
    // The copy itself still arrives; just the push is refused, so its sideways speed stays near
    // zero.
    EXPECT_FALSE(copy->GetComponent<ShowerPush>()->pushed());
    EXPECT_LT(std::abs(copy->GetComponent<Rigidbody>()->velocity().x), 1.f);
}


TEST(PropShower, WhenTheMasterLeavesMidShowerTheNewMasterTakesTheCopiesAway) {
    Shower s;
    {
        World::Scope scope(*s.master);
        s.Spawner(*s.master).StartSpawningProps();
    }
    // Two of the four copies are enough to have the master leave during the shower.
    ASSERT_TRUE(s.mc.StepUntil([&] { return s.Copies(*s.other).size() >= 2; }, 10.0));
    World* other = s.other;
    s.mc.RemoveClient(*s.master);
    // The removed client's world must not be reached through the fixture any more.
    s.master = nullptr;
    ASSERT_TRUE(s.mc.StepUntil([&] { return s.mc.Net(*other).IsMasterClient(); }, 10.0));
    EXPECT_FALSE(s.Copies(*other).empty()) << "a leaving player's objects stay in the room";
    EXPECT_TRUE(s.mc.StepUntil([&] { return s.Copies(*other).empty(); }, 10.0));
}

}  // namespace
}  // namespace mimicry
