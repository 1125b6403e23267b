// The torch gate with three clients: distinct burning torches count, each torch goes out on
// every client on time, and the portal opens at most once, only while the round is played.
#include <gtest/gtest.h>

#include "mechanism_fixture.h"

namespace mimicry::test {
namespace {

class Gate : public MechanismBench {
protected:
    PentagramManager* GateIn(World& w) { return Find<PentagramManager>(w, "Gate"); }
    bool Open(World& w) { return GateIn(w)->isMoving(); }
    bool OpenAnywhere() {
        for (World* w : Everyone()) {
            if (Open(*w)) return true;
        }
        return false;
    }
    // Presses the torches' buttons in turn, `gap` seconds apart, each from the next client.
    void Light(const std::vector<int>& torches, double gap) {
        std::vector<World*> all = Everyone();
        for (std::size_t i = 0; i < torches.size(); ++i) {
            Press(*all[i % all.size()], "TorchButton" + std::to_string(torches[i]));
            StepFor(gap);
        }
    }
};

TEST_F(Gate, FiveDifferentTorchesWithinTheirBurnOpenThePortalOnEveryClientFourNeverDo) {
    struct Case {
        const char* what;
        std::vector<int> torches;
        double gap;
        bool opens;
    };
    const Case cases[] = {
        {"four torches", {0, 1, 2, 3}, 0.4, false},
        {"one torch pressed by five players", {2, 2, 2, 2, 2}, 0.3, false},
        {"five torches too slowly", {0, 1, 2, 3, 4}, 0.9, false},
        {"five torches within 3 s", {0, 1, 2, 3, 4}, 0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Light(c.torches, c.gap);
        if (c.opens) {
            EXPECT_TRUE(StepUntil([&] { return Open(*hunterWorld) && Open(*propWorld) && Open(*extra[0]); }, 1.0));
        } else {
            EXPECT_FALSE(StepUntil([&] { return OpenAnywhere(); }, 1.0));
        }
        StepFor(3.5);  // every torch out again
    }
    // Once open, never again this round.
    StepFor(10.0);
    ASSERT_FALSE(OpenAnywhere());
    Light({0, 1, 2, 3, 4}, 0.3);
    EXPECT_FALSE(StepUntil([&] { return OpenAnywhere(); }, 1.0));
    EXPECT_TRUE(GateIn(*hunterWorld)->_hasAlreadyOpen);
}

TEST_F(Gate, TheShowerStartsOnceOnTheMasterAndNotBeforeTheRoundIsPlayed) {
    int showers = 0;
    GateIn(*hunterWorld)->OnShowerStart.Subscribe([&] { ++showers; });
    SetRoundState(GAMESTATE::PREGAME);
    Light({0, 1, 2, 3, 4}, 0.3);
    EXPECT_FALSE(StepUntil([&] { return OpenAnywhere(); }, 1.0));
    StepFor(3.0);
    SetRoundState(GAMESTATE::GOALACTIVE);
    Light({0, 1, 2, 3, 4}, 0.3);
    EXPECT_TRUE(StepUntil([&] { return Open(*propWorld); }, 1.0));
    StepFor(12.0);
    EXPECT_EQ(showers, 1);
}

TEST_F(Gate, ATorchWhoseLighterLeftGoesOutOnTime) {
    World& lighter = *extra[0];
    Press(lighter, "TorchButton3");
    ASSERT_TRUE(StepUntil([&] { return Find<PentagramControl>(*propWorld, "Torch3")->burning(); }, 1.0));
    mc.RemoveClient(lighter);
    extra.clear();
    StepFor(2.0);
    EXPECT_TRUE(Find<PentagramControl>(*propWorld, "Torch3")->burning());
    StepFor(1.5);
    for (World* w : Everyone()) {
        EXPECT_FALSE(Find<PentagramControl>(*w, "Torch3")->burning()) << w->name();
        EXPECT_EQ(GateIn(*w)->BurningTorches(), 0) << w->name();
    }
}

}  // namespace
}  // namespace mimicry::test
