// Team and score of the character: escapes through a goal, the end-of-round points of a hidden
// prop, decoys and remote copies that must never touch the player's properties, name labels.
#include "controller_fixture.h"
#include "platform/input.h"
#include "platform/audio.h"
#include "player/player_audio.h"

namespace mimicry::test {
namespace {

// Checks which events may change a player's score and team, reading the result both from the score
// events and from the networked player properties. Each EscapeCase row describes the state of a
// prop before it reaches the goal and whether the escape should count. Expected totals are built
// from the GameProperties constants and a hunter count written straight into the match controller
// of the prop's client. The later tests apply the same idea to the end of a round, to decoys and
// to remote copies, where the main point is what must stay unchanged.
struct EscapeCase {
    const char* name;
    bool transformFirst;
    bool beingCaptured;
    bool roundEnded;
    bool escapes;
};

class EscapeScoring : public TwoClients, public ::testing::WithParamInterface<EscapeCase> {};

// Brings the prop into the state the row asks for, reports the goal twice, and then expects either
// one complete payout or no change at all.
TEST_P(EscapeScoring, ScoresOnceWithTheBonusOfTheNeverTransformed) {
    const EscapeCase c = GetParam();
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 6});
    ASSERT_NE(prop, nullptr);
    ASSERT_TRUE(BothReady(hunter, prop));
    if (c.transformFirst) {
        // The crate is spawned far from both characters. Its view must exist on the prop's client
        // before the transformation call, which names the crate only by its view id.
        GameObject* item = SpawnMapProp("Crate", {12, 0, 12});
        const int itemView = item->GetComponent<NetworkView>()->viewId;
        ASSERT_TRUE(StepUntil([&] { return Net(*propWorld).FindView(itemView) != nullptr; }));
        World::Scope scope(*propWorld);
        prop->view()->RPC("RPCDoTransformation", itemView);
    }
    StepFor(0.2);
    // The round is ended only after both characters are ready and any transformation has had time
    // to run, so the round state is the only reason left to refuse the escape.
    if (c.roundEnded) SetRoundState(GAMESTATE::ROUNDEND);
    if (c.beingCaptured) prop->propCapture().OnLinkStarted(hunter->viewId(), 3.f, true);  // a hunter holds it
    GameController* gc = GameController::InstanceIn(*propWorld);
    ASSERT_NE(gc, nullptr);
    gc->_hunterCount = 2;  // the match controller's count (it is not running its own loop here)

    std::vector<std::vector<int>> breakdowns;
    std::vector<int> scores;
    prop->score().OnLocalPlayerReachedGoal.Subscribe([&](int score, std::vector<int> b) {
        scores.push_back(score);
        breakdowns.push_back(b);
    });
    // The payout is checked as a difference from this value, so a score already present would not
    // disturb the result.
    const int before = ScoreOf(*propWorld);
    for (int i = 0; i < 2; ++i) {
        World::Scope scope(*propWorld);
        prop->OnPropGoal();  // the second call must change nothing
        // The pause between the two calls lets the first escape settle, so the second meets a
        // player whose score and team have already changed.
        StepFor(0.2);
    }
    // A refused escape must leave no trace: no event, the same score, and the character still on
    // the props' team.
    if (!c.escapes) {
        EXPECT_TRUE(scores.empty());
        EXPECT_EQ(ScoreOf(*propWorld), before);
        EXPECT_EQ(prop->_team, GameProperties::PROPS);
        return;
    }
    // The bonus is only for a prop that never transformed. After a transformation it is 0, and the
    // breakdown still carries that 0 as its fourth entry.
    const int bonus = c.transformFirst ? 0 : GameProperties::DEFAULT_PROP_ESCAPE_BONUS;
    // With two hunters the total is the base, plus twice the per-hunter points, plus the bonus.
    // The breakdown lists base, points per hunter, hunter count and bonus, in that order.
    const int expected = GameProperties::PROPS_ESCAPE_BASE_POINTS + 2 * GameProperties::PROPS_ESCAPE_INCREMENT_PER_HUNTER_POINTS + bonus;
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0], expected);
    EXPECT_EQ(breakdowns[0], (std::vector<int>{GameProperties::PROPS_ESCAPE_BASE_POINTS,
                                               GameProperties::PROPS_ESCAPE_INCREMENT_PER_HUNTER_POINTS, 2, bonus}));
    EXPECT_EQ(ScoreOf(*propWorld), before + expected);
    // Escaping also turns the player into a hunter, which must show both in the owner's team
    // property and on the character's copy on the other client.
    EXPECT_EQ(TeamPropertyOf(*propWorld), GameProperties::HUNTERS);
    EXPECT_EQ(CopyIn(*hunterWorld, prop->viewId())->_team, GameProperties::HUNTERS);
}

// The flags run in the order transformed, being captured, round ended, escapes. The last argument
// turns each row's name into the test's suffix, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EscapeScoring,
                         ::testing::Values(EscapeCase{"NeverTransformed", false, false, false, true},
                                           EscapeCase{"Transformed", true, false, false, true},
                                           EscapeCase{"BeingCaptured", false, true, false, false},
                                           EscapeCase{"AfterRoundEnd", false, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

using ControllerScore = TwoClients;

TEST_F(ControllerScore, AHiddenPropScoresTheRoundEndOnceThoughTheEventComesTwice) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 6});
    ASSERT_TRUE(BothReady(hunter, prop));
    // Set to 3 although only one hunter is in the room, so the total shows that the points follow
    // this count: the finish points plus three times the per-hunter points.
    GameController::InstanceIn(*propWorld)->_hunterCount = 3;
    std::vector<std::vector<int>> breakdowns;
    prop->score().OnPropRemainAtEndRound.Subscribe([&](int, std::vector<int> b) { breakdowns.push_back(b); });
    int hunterRemain = 0;
    hunter->score().OnPropRemainAtEndRound.Subscribe([&](int, std::vector<int>) { ++hunterRemain; });
    // Both clients raise the end of the round in their own level, so the hunter's character and
    // the remote copies get the event too. Only the owned prop may score from it.
    for (World* w : {propWorld, hunterWorld}) {
        World::Scope scope(*w);
        Level::Find(*w)->OnRoundEnd(0, false);  // from the state change
        Level::Find(*w)->OnRoundEnd(0, false);  // and from "RPCOnRoundEnd"
    }
    StepFor(0.3);
    const int expected = GameProperties::PROP_FINISH_ROUND_POINTS + 3 * GameProperties::PROPS_HIDDEN_INCREMENT_PER_HUNTER_POINTS;
    ASSERT_EQ(breakdowns.size(), 1u);
    EXPECT_EQ(breakdowns[0], (std::vector<int>{GameProperties::PROP_FINISH_ROUND_POINTS,
                                               GameProperties::PROPS_HIDDEN_INCREMENT_PER_HUNTER_POINTS, 3}));
    EXPECT_EQ(ScoreOf(*propWorld), expected);
    EXPECT_EQ(ScoreOf(*hunterWorld), 0);
    EXPECT_EQ(hunterRemain, 0);
}

TEST_F(ControllerScore, ADecoyNeverWritesTheTeamNorAnnouncesOne) {
    // A hunter may carry the decoy skill too: its decoy looks like a prop, its team stays.
    Net(*propWorld).SetLocalPlayerProperties({{GameProperties::PLAYER_TEAM, Value(int(GameProperties::HUNTERS))}});
    StepFor(0.1);
    GameObject* go = nullptr;
    int assignments = 0;
    {
        World::Scope scope(*propWorld);
        // Instantiated by hand because Spawn calls PreInitialize before it returns, which would be
        // too early for the subscription below to catch a team announced during that call.
        go = Net(*propWorld).Instantiate("Player", {3, 0, 3}, glm::quat(1, 0, 0, 0));
        ASSERT_NE(go, nullptr);
        PlayerController* decoy = go->GetComponent<PlayerController>();
        decoy->OnTeamAssignment.Subscribe([&](std::optional<TEAM>) { ++assignments; });
        decoy->PreInitialize(GameProperties::PROPS, true);
    }
    StepFor(0.5);
    PlayerController* decoy = go->GetComponent<PlayerController>();
    EXPECT_TRUE(decoy->_initialized);
    EXPECT_TRUE(decoy->_isDecoy);
    EXPECT_EQ(TeamPropertyOf(*propWorld), GameProperties::HUNTERS);
    EXPECT_EQ(assignments, 0);
    PlayerAudio* audio = decoy->_playerAudio;
    ASSERT_NE(audio, nullptr);
    // The decoy belongs to a client whose player has a character of their own, so it must not
    // bring a second listener into that world.
    EXPECT_EQ(audio->GetComponent<AudioListener>(), nullptr);
    // Every client learns that it is a decoy.
    ASSERT_TRUE(StepUntil([&] {
        PlayerController* copy = CopyIn(*hunterWorld, decoy->viewId());
        return copy != nullptr && copy->_isDecoy;
    }));
}

TEST_F(ControllerScore, ARemoteCopyHasNoInputNorCameraAndNeverScores) {
    PlayerController* hunter = Spawn(*hunterWorld, GameProperties::HUNTERS, {0, 0, 0});
    PlayerController* prop = Spawn(*propWorld, GameProperties::PROPS, {0, 0, 6});
    ASSERT_TRUE(BothReady(hunter, prop));
    StepFor(0.2);
    EXPECT_NE(prop->GetComponent<PlayerInput>(), nullptr);
    EXPECT_NE(prop->GetComponent<PlayerCameraController>(), nullptr);
    EXPECT_TRUE(prop->_isMine);
    // Pairs each world with the view id of the character owned by the other one, so both remote
    // copies go through the same checks.
    for (auto [w, id] : {std::pair{hunterWorld, prop->viewId()}, std::pair{propWorld, hunter->viewId()}}) {
        PlayerController* copy = CopyIn(*w, id);
        ASSERT_NE(copy, nullptr);
        EXPECT_FALSE(copy->_isMine);
        EXPECT_EQ(copy->GetComponent<PlayerInput>(), nullptr);
        EXPECT_EQ(copy->GetComponent<PlayerCameraController>(), nullptr);
        World::Scope scope(*w);
        // These are the calls that would pay out on an owner, made directly on the copy. Each must
        // stop there without writing to either player's properties.
        copy->score().IncrementScore(7);
        copy->OnPropGoal();
        copy->OnRoundEnd(0, false);
    }
    StepFor(0.3);
    // Zero is stricter than it looks: ScoreOf returns -1 when the property is missing, so the
    // score must exist and be untouched.
    EXPECT_EQ(ScoreOf(*hunterWorld), 0);
    EXPECT_EQ(ScoreOf(*propWorld), 0);
    // A successful goal would have switched this player to hunters, so the unchanged team shows
    // that the copy's goal call had no effect.
    EXPECT_EQ(TeamPropertyOf(*propWorld), GameProperties::PROPS);
}

}  // namespace
}  // namespace mimicry::test
