// The held beam captures a prop after the time its size gives, seen from both clients; the
// captured prop's owner turns hunter and watches its capturer for a while.
#include <algorithm>

#include "controller_fixture.h"

namespace mimicry::test {
namespace {

// One row of the table at the bottom: imitating the item must give the size, and that size the
// catch time. The Crate row expects MEDIUM and then 3.25 s.
struct SizeCase {
    const char* item;  // map prop to imitate
    Prop::PROPSIZE size;
    float seconds;
};

class CaptureTiming : public TwoClients, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(CaptureTiming, CompletesAfterTheSizeTime) {
    const SizeCase c = GetParam();
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 4});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));

    // The prop takes the size of a map object, on both clients.
    GameObject* item = SpawnMapProp(c.item, {12, 0, 12});
    ASSERT_NE(item, nullptr);
    const int itemView = item->GetComponent<NetworkView>()->viewId;
    ASSERT_TRUE(StepUntil([&] { return Net(*propWorld).FindView(itemView) != nullptr; }));
    {
        World::Scope scope(*propWorld);
        prop->view()->RPC("RPCDoTransformation", itemView);
    }
    PlayerController* propOnHunter = CopyIn(*hunterWorld, prop->viewId());
    ASSERT_TRUE(StepUntil([&] { return propOnHunter->_transformer->_currentPropSize == c.size; }));
    EXPECT_EQ(prop->_transformer->_currentPropSize, c.size);

    AimLevel(*hunter, {0, 0, 1});
    StepFor(0.3);
    int captured = 0;
    // The handlers go in before the shot so that no event is missed. This one counts its calls
    // instead of setting a flag, so a second award for the same capture fails the check for
    // exactly 1 further down.
    hunter->score().OnLocalPlayerCapturedProp.Subscribe([&](int score, std::string, std::vector<int> breakdown) {
        ++captured;
        EXPECT_EQ(score, GameProperties::HUNTER_CAPTURE_PROP_POINTS);
        EXPECT_EQ(breakdown, std::vector<int>{GameProperties::HUNTER_CAPTURE_PROP_POINTS});
    });
    // The match-wide announcement reaches both clients; the captured one is told who did it.
    std::vector<std::string> announced;
    for (World* w : {hunterWorld, propWorld}) {
        // The world is captured by value because the loop variable is gone when the event fires.
        // Its name in front tells the two announcements apart, as in "Prop:Hunter>Prop" for the
        // one heard in the prop's world.
        GameController::InstanceIn(*w)->OnPropCaptured.Subscribe(
            [&announced, w](const std::string& capturer, const std::string& captured) {
                announced.push_back(w->name() + ":" + capturer + ">" + captured);
            });
    }
    std::vector<std::string> toldBy;
    GameController::InstanceIn(*propWorld)->OnLocalPlayerWasCaptured.Subscribe(
        [&](const std::string& capturer) { toldBy.push_back(capturer); });
    {
        World::Scope scope(*hunterWorld);
        hunter->OnPlayerCapture();
    }
    ASSERT_TRUE(hunter->hunterCapture().IsCatching()) << "the shot found no prop";
    EXPECT_FLOAT_EQ(hunter->hunterCapture().TimeToCatch(), c.seconds);
    // Read straight after the shot with no step between, so the wait for the prop's side below
    // counts toward the measured time. That wait is limited to 1 s, well under the shortest catch
    // time of 2.5 s.
    const double start = hunterWorld->time().time;
    PlayerController* hunterOnProp = CopyIn(*propWorld, hunter->viewId());
    ASSERT_TRUE(StepUntil([&] { return prop->propCapture().IsBeingCaptured(); }, 1.0));
    EXPECT_TRUE(hunterOnProp->hunterCapture().IsCatching());  // the link shows on the prop's screen too
    EXPECT_EQ(prop->propCapture().CatchingHunterID(), hunter->viewId());

    // The link completes on time; the award follows when the server hands the claim back.
    ASSERT_TRUE(StepUntil([&] { return !hunter->hunterCapture().IsCatching(); }, c.seconds + 1.0));
    const double took = hunterWorld->time().time - start;
    // The wait above may run a second over the expected time, so that a moderately late finish is
    // reported here with its measured value. An early finish fails too: the Bucket row accepts 2.5
    // s plus or minus 2.5 frames.
    EXPECT_NEAR(took, c.seconds, 2.5 * kFrame);
    // A beam that is broken off also stops catching, so the end of IsCatching is no proof of a
    // capture; the award event is.
    ASSERT_TRUE(StepUntil([&] { return captured > 0; }, 1.0));

    ASSERT_TRUE(StepUntil([&] { return ScoreOf(*hunterWorld) == GameProperties::HUNTER_CAPTURE_PROP_POINTS; }));
    ASSERT_TRUE(StepUntil([&] { return TeamPropertyOf(*propWorld) == GameProperties::HUNTERS; }));
    EXPECT_EQ(prop->_team, GameProperties::HUNTERS);
    EXPECT_EQ(propOnHunter->_team, GameProperties::HUNTERS);
    EXPECT_FALSE(prop->propCapture().IsBeingCaptured());
    EXPECT_EQ(prop->propCapture().CatchingHunterID(), -1);
    EXPECT_EQ(captured, 1);
    // The test does not fix which world announces first; sorting puts "Hunter:" before "Prop:".
    // Comparing the whole list also catches a lost or doubled announcement.
    std::sort(announced.begin(), announced.end());
    EXPECT_EQ(announced, (std::vector<std::string>{"Hunter:Hunter>Prop", "Prop:Hunter>Prop"}));
    EXPECT_EQ(toldBy, std::vector<std::string>{"Hunter"});

    // The captured player's camera follows its capturer for 3 s, between two short fades.
    PlayerCameraController* propCamera = prop->GetComponent<PlayerCameraController>();
    ASSERT_NE(propCamera, nullptr);
    EXPECT_TRUE(propCamera->followingOther());
    StepFor(prop->propCapture()._delayAfterCapture);
    EXPECT_TRUE(propCamera->followingOther());
    StepFor(1.0);
    EXPECT_FALSE(propCamera->followingOther());
}

// The last argument names the cases after their item. GoogleTest needs these names to be unique
// and made of letters, digits or underscores, so a new row must not repeat an item.
INSTANTIATE_TEST_SUITE_P(Sizes, CaptureTiming,
                         ::testing::Values(SizeCase{"Bucket", Prop::SMALL, 2.5f}, SizeCase{"Crate", Prop::MEDIUM, 3.25f},
                                           SizeCase{"Wardrobe", Prop::BIG, 4.f}),
                         [](const auto& info) { return std::string(info.param.item); });

// 60 ms each way with jitter and lost movement updates: the hunter's clock alone decides.
class LaggyCapture : public TwoClients {
protected:
    LaggyCapture() : TwoClients(net::LinkConditions{0.06, 0.03, 0.1, 0.05}) {}
};

TEST_F(LaggyCapture, TheHuntersClockDecidesAndBothClientsAgree) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 4});
    ASSERT_NE(hunter, nullptr);
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    AimLevel(*hunter, {0, 0, 1});
    StepFor(0.5);
    const auto captured = CountCaptures(*hunter);
    Shoot(*hunter);
    ASSERT_TRUE(hunter->hunterCapture().IsCatching()) << "the shot found no prop";
    // This prop has not transformed, so no row of the size table is used and the expected time
    // comes from the beam itself.
    const float t = hunter->hunterCapture().TimeToCatch();
    const double start = hunterWorld->time().time;
    ASSERT_TRUE(StepUntil([&] { return prop->propCapture().IsBeingCaptured(); }, 1.0));
    ASSERT_TRUE(StepUntil([&] { return !hunter->hunterCapture().IsCatching(); }, t + 1.0));
    // The tolerance is the same 2.5 frames as in the size test, so network delay gets no
    // allowance.
    EXPECT_NEAR(hunterWorld->time().time - start, t, 2.5 * kFrame);
    // The results need not arrive together over this link, so award, team, score and the prop's
    // own state are waited for one by one, with 2 s for each.
    ASSERT_TRUE(StepUntil([&] { return *captured > 0; }, 2.0));
    ASSERT_TRUE(StepUntil([&] { return TeamPropertyOf(*propWorld) == GameProperties::HUNTERS; }, 2.0));
    ASSERT_TRUE(StepUntil([&] { return ScoreOf(*hunterWorld) == GameProperties::HUNTER_CAPTURE_PROP_POINTS; }, 2.0));
    ASSERT_TRUE(StepUntil([&] { return !prop->propCapture().IsBeingCaptured(); }, 2.0));
    EXPECT_EQ(CopyIn(*hunterWorld, prop->viewId())->_team, GameProperties::HUNTERS);
    EXPECT_FALSE(CopyIn(*propWorld, hunter->viewId())->hunterCapture().IsCatching());
}

}  // namespace
}  // namespace mimicry::test
