// What a completed link gives: nothing after the round ended, nothing for a decoy (which hears
// of it), and the shot's cooldown whether it hit or not; a claim no held link explains turns
// nobody.
#include "controller_fixture.h"
#include "match/game_controller.h"

namespace mimicry::test {
namespace {

// Plays capture links between clients that each run their own world, and checks who gains what
// when a link completes, breaks or is falsely claimed. SetUpPair spawns a hunter and a prop or
// decoy, waits until both are ready and aims the hunter; a test then shoots, steps time and
// compares scores, teams and events. Copies of a player in other worlds are found by view id, and
// calls made for a client run inside that world's scope. The derived fixtures add further clients
// for a second hunter and for onlookers.
class CaptureRules : public TwoClients {
protected:
    // The link conditions pass straight to the base, so a derived fixture can choose its own.
    explicit CaptureRules(net::LinkConditions link = {}) : TwoClients(link) {}

    // A hunter at the origin aiming along +z at a prop (or decoy) 4 m ahead.
    void SetUpPair(bool decoy) {
        hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
        if (decoy) {
            // A decoy belongs to a prop player and looks like a map object from the start.
            Net(*propWorld).SetLocalPlayerProperties({{GameProperties::PLAYER_TEAM, Value(int(GameProperties::PROPS))}});
            StepFor(0.1);
        }
        prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 4}, decoy);
        // Fatal gtest checks need a void function, so the pair is handed over through the members
        // and not returned.
        ASSERT_NE(hunter, nullptr);
        ASSERT_NE(prop, nullptr);
        if (decoy) {
            GameObject* item = SpawnMapProp("Crate", {12, 0, 12});
            ASSERT_NE(item, nullptr);
            const int itemView = item->GetComponent<NetworkView>()->viewId;
            // The call below names the crate by its view id, so the crate must first exist in the
            // prop's world.
            ASSERT_TRUE(StepUntil([&] { return Net(*propWorld).FindView(itemView) != nullptr; }));
            World::Scope scope(*propWorld);
            prop->view()->RPC("RPCDoDecoyTransformation", itemView);
        }
        ASSERT_TRUE(BothReady(hunter, prop));
        AimLevel(*hunter, {0, 0, 1});
        StepFor(0.3);
    }
    PlayerController* hunter = nullptr;
    PlayerController* prop = nullptr;
};

TEST_F(CaptureRules, AfterTheRoundEndedNoPointsButTheLinkEndsAsCaptured) {
    SetUpPair(false);
    const auto captured = CountCaptures(*hunter);
    Shoot(*hunter);
    ASSERT_TRUE(hunter->hunterCapture().IsCatching());
    StepFor(1.0);
    // The round ends one second into the link, so the link starts under the old state and finishes
    // under the new one.
    SetRoundState(GAMESTATE::ROUNDEND);
    ASSERT_TRUE(StepUntil([&] { return !hunter->hunterCapture().IsCatching(); }, 5.0));
    StepFor(0.5);
    EXPECT_EQ(*captured, 0);
    EXPECT_EQ(ScoreOf(*hunterWorld), 0);
    EXPECT_EQ(prop->_team, GameProperties::PROPS);
    EXPECT_FALSE(prop->propCapture().IsBeingCaptured());
}

TEST_F(CaptureRules, ADecoyTakesOneSecondGivesNothingAndHearsOfIt) {
    SetUpPair(true);
    int decoyCaptured = 0;
    // The decoy's own client is told, so the event is read there and not on the hunter's side.
    prop->OnWasCaptured.Subscribe([&] { ++decoyCaptured; });
    const auto captured = CountCaptures(*hunter);
    Shoot(*hunter);
    ASSERT_TRUE(hunter->hunterCapture().IsCatching());
    EXPECT_FLOAT_EQ(hunter->hunterCapture().TimeToCatch(), 1.f);
    // Two seconds leave room for the one-second link and for the message to the decoy's client.
    ASSERT_TRUE(StepUntil([&] { return decoyCaptured > 0; }, 2.0));
    EXPECT_EQ(*captured, 0);
    EXPECT_EQ(ScoreOf(*hunterWorld), 0);
    EXPECT_FALSE(hunter->hunterCapture().IsCatching());
    EXPECT_EQ(prop->_team, GameProperties::PROPS);
}

TEST_F(CaptureRules, TheShotCostsItsCooldownHitOrMiss) {
    SetUpPair(false);
    // The miss comes first and leaves no link behind; the hit has to break its own link below.
    for (bool aimAtProp : {false, true}) {
        SCOPED_TRACE(aimAtProp ? "hit" : "miss");
        AimLevel(*hunter, aimAtProp ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0));
        StepFor(0.3);
        std::vector<float> used;
        EventToken token = hunter->OnActionUsed.Subscribe([&](float s) { used.push_back(s); });
        Shoot(*hunter);
        EXPECT_EQ(hunter->hunterCapture().IsCatching(), aimAtProp);
        EXPECT_TRUE(hunter->_skillCoollingDown);
        // Compares the whole list, so a second report or a different duration would fail too.
        EXPECT_EQ(used, std::vector<float>{hunter->hunterCapture()._hunterShootCooldown});
        if (aimAtProp) {
            World::Scope scope(*hunterWorld);
            // Let go early, or the link could complete during the cooldown wait and turn the prop.
            hunter->hunterCapture().BreakCapture();
        }
        Shoot(*hunter);  // locked: nothing happens
        EXPECT_EQ(used.size(), 1u);
        // Checks both sides of the end: still locked 0.1 s before it, free 0.1 s after it.
        StepFor(hunter->hunterCapture()._hunterShootCooldown - 0.1);
        EXPECT_TRUE(hunter->_skillCoollingDown);
        StepFor(0.2);
        EXPECT_FALSE(hunter->_skillCoollingDown);
        // The handler writes to a list that lives for one pass of the loop, so it must go before
        // the list does.
        hunter->OnActionUsed.Unsubscribe(token);
    }
}

TEST_F(CaptureRules, APropThatGoesAwayEndsTheLinkEverywhere) {
    SetUpPair(false);
    Shoot(*hunter);
    ASSERT_TRUE(hunter->hunterCapture().IsCatching());
    // The hunter as the prop's client sees it; this copy must drop the link as well.
    PlayerController* hunterOnProp = CopyIn(*propWorld, hunter->viewId());
    ASSERT_TRUE(StepUntil([&] { return hunterOnProp->hunterCapture().IsCatching(); }, 1.0));
    {
        World::Scope scope(*propWorld);
        // Removed by its own client while held. Nothing below uses prop again.
        Net(*propWorld).Destroy(prop->gameObject());
    }
    ASSERT_TRUE(StepUntil([&] { return !hunter->hunterCapture().IsCatching() && !hunterOnProp->hunterCapture().IsCatching(); }, 2.0));
    EXPECT_EQ(ScoreOf(*hunterWorld), 0);
}

class TwoHunters : public CaptureRules {
protected:
    // Set during construction, before gtest calls SetUp; the tests reach this client as extra[0].
    TwoHunters() { extraClients = 1; }
};

TEST_F(TwoHunters, TheFirstCompletionCapturesTheSecondScoresNothing) {
    SetUpPair(false);
    World& second = *extra[0];
    PlayerController* other = Spawn(second, GameProperties::HUNTERS, {2, 0, 0});
    ASSERT_NE(other, nullptr);
    // The second hunter needs a ready copy of the prop to shoot at, and the prop's client needs a
    // ready copy of that hunter to show its link.
    ASSERT_TRUE(StepUntil([&] {
        return other->IsInitComplete() && CopyIn(second, prop->viewId()) != nullptr &&
               CopyIn(second, prop->viewId())->IsInitComplete() && CopyIn(*propWorld, other->viewId()) != nullptr &&
               CopyIn(*propWorld, other->viewId())->IsInitComplete();
    }));
    // From (2, 0, 0) to the prop at (0, 0, 4), which is about 4.5 m away.
    AimLevel(*other, glm::normalize(glm::vec3(-2, 0, 4)));
    StepFor(0.3);
    int firstCaptures = 0, secondCaptures = 0;
    hunter->score().OnLocalPlayerCapturedProp.Subscribe([&](int, std::string, std::vector<int>) { ++firstCaptures; });
    other->score().OnLocalPlayerCapturedProp.Subscribe([&](int, std::string, std::vector<int>) { ++secondCaptures; });

    Shoot(*hunter);
    // Half a second between the shots keeps the second link alive when the first completes, so the
    // count can be seen going from 2 to 1.
    StepFor(0.5);
    {
        World::Scope scope(second);
        other->OnPlayerCapture();
    }
    ASSERT_TRUE(other->hunterCapture().IsCatching()) << "the second shot found no prop";
    ASSERT_TRUE(StepUntil([&] { return prop->propCapture().CatchingHunterCount() == 2; }, 1.0));
    EXPECT_EQ(prop->propCapture().CatchingHunterID(), other->viewId());  // the last one that started

    ASSERT_TRUE(StepUntil([&] { return firstCaptures == 1; }, 4.0));
    ASSERT_TRUE(StepUntil([&] { return prop->propCapture().CatchingHunterCount() == 1; }, 1.0));
    EXPECT_EQ(prop->propCapture().CatchingHunterID(), -1);  // any link that ends clears it
    EXPECT_TRUE(prop->propCapture().IsBeingCaptured());
    ASSERT_TRUE(StepUntil([&] { return !other->hunterCapture().IsCatching(); }, 2.0));
    StepFor(0.3);
    // The second link ran to its end on a prop that was already taken, so it must bring neither an
    // event nor points.
    EXPECT_EQ(secondCaptures, 0);
    EXPECT_EQ(ScoreOf(*hunterWorld), GameProperties::HUNTER_CAPTURE_PROP_POINTS);
    EXPECT_EQ(ScoreOf(second), 0);
    EXPECT_EQ(prop->propCapture().CatchingHunterCount(), 0);
    EXPECT_FALSE(prop->propCapture().IsBeingCaptured());
    EXPECT_EQ(prop->_team, GameProperties::HUNTERS);
}

TEST_F(TwoHunters, OnlyTheHeldPropsPlayerCanBreakTheLinkFromAfar) {
    SetUpPair(false);
    Shoot(*hunter);
    ASSERT_TRUE(hunter->hunterCapture().IsCatching());
    // The prop's client must know it is held before it can ask for its release.
    ASSERT_TRUE(StepUntil([&] { return prop->propCapture().IsBeingCaptured(); }, 1.0));
    // A bystander's client asks the hunter to let go: refused.
    World& bystander = *extra[0];
    ASSERT_TRUE(StepUntil([&] {
        PlayerController* copy = CopyIn(bystander, hunter->viewId());
        return copy != nullptr && copy->hunterCapture().IsCatching();  // it sees the link too
    }));
    {
        World::Scope scope(bystander);
        CopyIn(bystander, hunter->viewId())->hunterCapture().BreakCapture();
    }
    // Time for the request to reach the hunter's client; a link still held afterwards shows the
    // refusal.
    StepFor(0.3);
    EXPECT_TRUE(hunter->hunterCapture().IsCatching());
    // The held prop's smoke frees it.
    {
        World::Scope scope(*propWorld);
        CopyIn(*propWorld, hunter->viewId())->hunterCapture().BreakCapture();
    }
    ASSERT_TRUE(StepUntil([&] { return !hunter->hunterCapture().IsCatching() && !prop->propCapture().IsBeingCaptured(); }, 1.0));
    // Waits one full capture time more, so a link that only looked broken would complete and show
    // up in the score.
    StepFor(hunter->hunterCapture().TimeToCatch());
    EXPECT_EQ(ScoreOf(*hunterWorld), 0);
    EXPECT_EQ(prop->_team, GameProperties::PROPS);
}

// A hostile hunter's client claims captures and escapes it did not make, under its own name
// and under the real hunter's. Every client judges the claim by the sender's actor and the link
// it saw: the prop stays a prop everywhere and no screen hears of a capture.
TEST_F(TwoHunters, ClaimsThatNoHeldLinkExplainsTurnNobody) {
    SetUpPair(false);
    World& second = *extra[0];
    PlayerController* other = Spawn(second, GameProperties::HUNTERS, {2, 0, 0});
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(StepUntil([&] {
        PlayerController* propThere = CopyIn(second, prop->viewId());
        PlayerController* otherThere = CopyIn(*propWorld, other->viewId());
        return other->IsInitComplete() && propThere != nullptr && propThere->IsInitComplete() && otherThere != nullptr &&
               otherThere->IsInitComplete() && CopyIn(*hunterWorld, other->viewId()) != nullptr;
    }));
    // One list collects what all three clients announce, so a single emptiness check covers every
    // screen.
    std::vector<std::string> heard;
    for (World* w : {hunterWorld, propWorld, &second}) {
        GameController* gc = GameController::InstanceIn(*w);
        ASSERT_NE(gc, nullptr);
        gc->OnPropCaptured.Subscribe([&heard](const std::string& by, const std::string& whom) { heard.push_back(by + ">" + whom); });
        gc->OnPropReachedGoal.Subscribe([&heard](const std::string& who) { heard.push_back("escaped " + who); });
    }
    // Sends everything a cheating client could: the capture call on its own player's view, then
    // the announcements of a capture and of an escape.
    auto claim = [&](World& w, PlayerController& by) {
        World::Scope scope(w);
        by.view()->RPC("RPCOnPropWasCaptured", prop->viewId(), by.viewId(), std::string("Hunter"));
        GameController::InstanceIn(w)->DoRPCOnPropWasCaptured("Hunter", "Prop");
        GameController::InstanceIn(w)->DoRPCOnPropReachedGoal("Hunter");
    };
    // Gives the claims time to arrive, then checks the prop's team in each world, its stored team
    // property and the announcements. The list is cleared so one failing step does not fail the
    // next.
    auto expectStillAProp = [&](const char* what) {
        StepFor(0.3);
        for (World* w : {hunterWorld, propWorld, &second}) {
            PlayerController* seen = CopyIn(*w, prop->viewId());
            EXPECT_TRUE(seen != nullptr && seen->_team == GameProperties::PROPS) << what << ", on " << w->name();
        }
        EXPECT_EQ(TeamPropertyOf(*propWorld), std::optional<int>(GameProperties::PROPS)) << what;
        EXPECT_TRUE(heard.empty()) << what << ": " << (heard.empty() ? "" : heard[0]);
        heard.clear();
    };
    // The helper above compares this stored property with PROPS, so it is set before the first
    // claim.
    Net(*propWorld).SetLocalPlayerProperties({{GameProperties::PLAYER_TEAM, Value(int(GameProperties::PROPS))}});

    claim(second, *other);
    expectStillAProp("a hunter that holds nothing");

    Net(second).SetNickName("Hunter");  // the same name as the real hunter
    StepFor(0.2);
    claim(second, *other);
    expectStillAProp("a hunter under another's name");

    Shoot(*hunter);
    ASSERT_TRUE(hunter->hunterCapture().IsCatching());
    // The claim must meet a link that the claimant's client already shows, held by someone else.
    ASSERT_TRUE(StepUntil([&] { return CopyIn(second, hunter->viewId())->hunterCapture().IsCatching(); }, 1.0));
    claim(second, *other);
    expectStillAProp("a hunter while another holds the prop");

    // Right hunter and right prop, but the link has only just begun, so the elapsed time is the
    // only thing wrong.
    claim(*hunterWorld, *hunter);
    expectStillAProp("the holding hunter before its time");
    {
        World::Scope scope(*hunterWorld);
        hunter->hunterCapture().BreakCapture();
    }
    // A full capture time passes without a new claim, so nothing may complete late from the broken
    // link.
    StepFor(hunter->hunterCapture().TimeToCatch());
    expectStillAProp("after the link broke");

    // A link its owner ends as completed at once, then claims when the time would have passed.
    Shoot(*hunter);
    ASSERT_TRUE(hunter->hunterCapture().IsCatching());
    {
        World::Scope scope(*hunterWorld);
        // The flag reports the link as completed although it has only just started.
        hunter->view()->RPC("RPCStopCapture", prop->viewId(), true);
    }
    // By now enough time has passed since the shot, but the link was not held through it, so the
    // claim must still fail.
    StepFor(hunter->hunterCapture().TimeToCatch());
    claim(*hunterWorld, *hunter);
    expectStillAProp("a link ended as completed before its time");
    EXPECT_EQ(ScoreOf(*hunterWorld), 0);
}

// Two hunters' links on one prop complete in the same moment, each on its own client, while
// the messages are still on their way: the prop is captured once on every screen, with one
// announcement and one award, however often the winner announces it.
class TwoHuntersAtOnce : public CaptureRules {
protected:
    // Two extra clients: the second hunter, and a watcher that takes no part and only has to see
    // the same result.
    TwoHuntersAtOnce() : CaptureRules(net::LinkConditions{0.06}) { extraClients = 2; }
};

TEST_F(TwoHuntersAtOnce, OnePropIsCapturedOnceEverywhere) {
    SetUpPair(false);
    World& second = *extra[0];
    World& watcher = *extra[1];
    std::vector<World*> all{hunterWorld, propWorld, &second, &watcher};
    PlayerController* other = Spawn(second, GameProperties::HUNTERS, {2, 0, 0});
    ASSERT_NE(other, nullptr);
    // Four worlds with three players each make twelve copies to wait for. The subscriptions below
    // use the copies without a null check.
    ASSERT_TRUE(StepUntil([&] {
        for (World* w : all) {
            for (int view : {hunter->viewId(), prop->viewId(), other->viewId()}) {
                PlayerController* seen = CopyIn(*w, view);
                if (seen == nullptr || !seen->IsInitComplete()) return false;
            }
        }
        return true;
    }));
    AimLevel(*other, glm::normalize(glm::vec3(-2, 0, 4)));
    StepFor(0.3);
    // Counts by world name. Reading a name that was never counted gives 0, so a client that heard
    // nothing fails the check for 1.
    std::map<std::string, int> heard, turned;
    for (World* w : all) {
        GameController::InstanceIn(*w)->OnPropCaptured.Subscribe([&heard, w](const std::string&, const std::string&) { ++heard[w->name()]; });
        CopyIn(*w, prop->viewId())->OnWasCaptured.Subscribe([&turned, w] { ++turned[w->name()]; });
    }
    // Counted in the prop's world alone, since only that player is the one captured.
    int told = 0;
    GameController::InstanceIn(*propWorld)->OnLocalPlayerWasCaptured.Subscribe([&told](const std::string&) { ++told; });
    const auto firstAwards = CountCaptures(*hunter);
    const auto secondAwards = CountCaptures(*other);

    // Both shots fall in the same moment, with no step written between them, so the two links run
    // side by side.
    Shoot(*hunter);
    Shoot(*other);
    ASSERT_TRUE(hunter->hunterCapture().IsCatching());
    ASSERT_TRUE(other->hunterCapture().IsCatching()) << "the second shot found no prop";
    // Each hunter's link ends on its own client, whichever of them wins.
    ASSERT_TRUE(StepUntil([&] { return !hunter->hunterCapture().IsCatching() && !other->hunterCapture().IsCatching(); }, 6.0));
    // The stored team changes only once the capture has been settled, so this waits for the
    // outcome and not just for the links.
    ASSERT_TRUE(StepUntil([&] { return TeamPropertyOf(*propWorld) == std::optional<int>(GameProperties::HUNTERS); }, 2.0));
    StepFor(0.5);
    // The winner's client sends its announcement once more: nobody hears it twice.
    PlayerController* winner = *firstAwards == 1 ? hunter : other;
    {
        World::Scope scope(winner->world());
        // Sent under the winner's real name, so the repetition is the only reason to ignore it.
        GameController::InstanceIn(winner->world())->DoRPCOnPropWasCaptured(winner->OwnerNickName(), "Prop");
    }
    StepFor(0.5);

    // Either hunter may win, so the sums are checked: 1 + 0 and 0 + 1 both pass, while a double
    // award gives 2.
    EXPECT_EQ(*firstAwards + *secondAwards, 1);
    EXPECT_EQ(ScoreOf(*hunterWorld) + ScoreOf(second), GameProperties::HUNTER_CAPTURE_PROP_POINTS);
    EXPECT_EQ(told, 1);
    for (World* w : all) {
        SCOPED_TRACE(w->name());
        // Exactly one on each client rules out both a missed announcement and one repeated by the
        // second link or by the resend.
        EXPECT_EQ(heard[w->name()], 1);
        EXPECT_EQ(turned[w->name()], 1);
        EXPECT_EQ(CopyIn(*w, prop->viewId())->_team, GameProperties::HUNTERS);
    }
    EXPECT_EQ(prop->propCapture().CatchingHunterCount(), 0);
    EXPECT_FALSE(prop->propCapture().IsBeingCaptured());
}

}  // namespace
}  // namespace mimicry::test
