// Each lesson of the tutorial scene finishes on its own action and on no other; the capture
// lesson keeps the local hunter a hunter; leaving from the pause menu counts as seen.
#include <algorithm>
#include <functional>
#include <vector>

#include "player/player_movement.h"
#include "player/player_score.h"
#include "player/player_transformer.h"
#include "platform/ui.h"
#include "settings/localization.h"
#include "skills/startle_mechanic.h"
#include "tutorial_fixture.h"

namespace mimicry::test {
namespace {

enum class Act {
    Walk, Look, TransformOther, TransformGoal, Copy, LimpDown, LimpUpRested, LimpUpSpent,
    Taunt, Skill, ReachGoal, Capture, Startle,
};

const char* NameOf(Act a) {
    switch (a) {
        case Act::Walk: return "walk";
        case Act::Look: return "look";
        case Act::TransformOther: return "transform into another object";
        case Act::TransformGoal: return "transform into the ringed object";
        case Act::Copy: return "copy";
        case Act::LimpDown: return "go limp";
        case Act::LimpUpRested: return "get up with stamina left";
        case Act::LimpUpSpent: return "get up with the stamina spent";
        case Act::Taunt: return "taunt";
        case Act::Skill: return "use the skill";
        case Act::ReachGoal: return "reach an exit";
        case Act::Capture: return "capture a prop";
        case Act::Startle: return "startle";
    }
    return "?";
}

struct StageCase {
    const char* name;
    const char* stage;  // the stage object's name in the scene
    std::vector<Act> wrong;
    std::vector<Act> right;
    const char* shownAfterWrong = nullptr;  // a text of the stage that the wrong acts bring up
};

class Lessons : public TutorialTest, public ::testing::WithParamInterface<StageCase> {
protected:
    // Starts the named stage by itself: the chain stops after it.
    TutorialStage* Start(World& w, const char* name) {
        World::Scope scope(w);
        Tutorial& tutorial = *TutorialOf(w);
        if (TutorialStage* running = tutorial.currentStage()) {
            running->_finished = true;
            running->gameObject().SetActive(false);
        }
        TutorialStage* stage = nullptr;
        for (TutorialStage* s : w.FindObjectsOfType<TutorialStage>(true)) {
            if (s->gameObject().name() == name) stage = s;
        }
        if (stage == nullptr) return nullptr;
        stage->nextStage = nullptr;
        tutorial._currentStage = stage;
        stage->Init(tutorial, 99);
        return stage;
    }

    void Do(World& w, Act act) {
        World::Scope scope(w);
        PlayerController& pc = *Local(w);
        PlayerMovement* movement = pc.GetComponent<PlayerMovement>();
        auto prop = [&](const char* name) -> GameObject& {
            for (Prop* p : w.FindObjectsOfType<Prop>()) {
                if (p->gameObject().name() == name) return p->gameObject();
            }
            ADD_FAILURE() << "no prop " << name;
            return pc.gameObject();
        };
        switch (act) {
            case Act::Walk: pc.OnPlayerMove(); break;
            case Act::Look: pc.OnPlayerLook(); break;
            case Act::TransformOther: pc._transformer->TransformToProp(prop("Chair1")); break;
            case Act::TransformGoal: pc._transformer->TransformToProp(prop("GoalBarrel")); break;
            case Act::Copy: pc.OnCopied(4); break;
            case Act::LimpDown: movement->GoLimp(); break;
            case Act::LimpUpRested:
                stamina->_cooldownImagePropFill = 0.5f;
                movement->RecoverFromLimp();
                break;
            case Act::LimpUpSpent:
                stamina->_cooldownImagePropFill = 0.f;
                movement->RecoverFromLimp();
                break;
            case Act::Taunt: pc.OnTaunt(); break;
            case Act::Skill: pc.OnSkillUsed(1.f); break;
            case Act::ReachGoal: pc.score().OnLocalPlayerReachedGoal(10, {10, 0, 0, 0}); break;
            case Act::Capture: pc.score().OnLocalPlayerCapturedProp(5, "Dummy", {5}); break;
            case Act::Startle: pc.OnHunterStartle(nullptr); break;
        }
        mc.StepFor(0.3, kTutorialDt);
    }

    // The stamina meter the HUD would hold, its fill set by the test.
    StaminaSlider* stamina = nullptr;
};

TEST_P(Lessons, FinishOnTheirOwnActionAndNoOther) {
    const StageCase& c = GetParam();
    World& w = EnterTutorial();
    ASSERT_NE(Local(w), nullptr);
    {
        World::Scope scope(w);
        GameObject& meter = w.CreateObject("StaminaMeter");
        stamina = &meter.AddComponent<StaminaSlider>();
        Local(w)->_staminaPlayer = stamina;
    }
    TutorialStage* stage = Start(w, c.stage);
    ASSERT_NE(stage, nullptr) << c.stage;
    mc.StepFor(1.0, kTutorialDt);  // past the stage's own delay
    for (Act act : c.wrong) {
        Do(w, act);
        EXPECT_FALSE(stage->_finished) << c.stage << " finished on: " << NameOf(act);
    }
    if (c.shownAfterWrong != nullptr) {
        Transform* text = stage->transform().FindDeep(c.shownAfterWrong);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->gameObject().activeSelf()) << c.shownAfterWrong;
    }
    for (Act act : c.right) Do(w, act);
    mc.StepFor(2.0, kTutorialDt);  // a stage may pause a moment on its success
    EXPECT_TRUE(stage->_finished) << c.stage;
    EXPECT_FALSE(stage->gameObject().activeSelf());
}

INSTANTIATE_TEST_SUITE_P(
    Tutorial, Lessons,
    ::testing::Values(
        StageCase{"Movement", "Movement", {Act::Look, Act::Copy, Act::Taunt, Act::Skill}, {Act::Walk, Act::Look}},
        StageCase{"Transform", "Transform", {Act::Walk, Act::Look, Act::TransformOther, Act::Copy, Act::Taunt},
                  {Act::TransformGoal}, "ReminderText"},
        StageCase{"Copy", "Copy", {Act::Walk, Act::TransformOther, Act::Taunt, Act::Skill, Act::ReachGoal},
                  {Act::Copy}, nullptr},
        StageCase{"Hide", "Hide", {Act::Walk, Act::Copy, Act::Taunt, Act::LimpDown, Act::LimpUpRested},
                  {Act::LimpDown, Act::LimpUpSpent}, "UnhideText"},
        StageCase{"Taunt", "Taunt", {Act::Walk, Act::Copy, Act::Skill, Act::ReachGoal, Act::LimpDown}, {Act::Taunt}},
        StageCase{"Skill", "Skill", {Act::Walk, Act::Copy, Act::Taunt, Act::ReachGoal}, {Act::Skill}},
        StageCase{"Escape", "Escape", {Act::Walk, Act::Copy, Act::Taunt, Act::Skill, Act::Capture}, {Act::ReachGoal}},
        StageCase{"Capture", "Hunter", {Act::Walk, Act::Taunt, Act::Skill, Act::ReachGoal, Act::Startle},
                  {Act::Capture}, "PropNotSeenText"}),
    [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

// The capture lesson's dummy is set up offline before it becomes a prop: the hunter stays a
// hunter in the room, and the dummy is announced once.
TEST_F(TutorialTest, TheCaptureLessonLeavesTheHunterAHunter) {
    World& w = EnterTutorial();
    int dummyAnnouncements = 0;
    {
        World::Scope scope(w);
        GameController::InstanceIn(w)->OnAnyPlayerSpawn.Subscribe([&](PlayerController& pc) {
            if (pc._offline) ++dummyAnnouncements;
        });
        // The end of the prop's round, shortened: the next round makes the player a hunter.
        auto* endRound = StageOf<EndRoundStage>(w);
        ASSERT_NE(endRound, nullptr);
        endRound->_wait = 0.2f;
        Tutorial& tutorial = *TutorialOf(w);
        tutorial.currentStage()->_finished = true;
        tutorial.currentStage()->gameObject().SetActive(false);
        tutorial._currentStage = endRound;
        endRound->Init(tutorial, 10);
    }
    ASSERT_TRUE(StepUntil([&] { return StageOf<CapturePropStage>(w)->dummy() != nullptr; }, 10.0));
    mc.StepFor(2.0, kTutorialDt);
    PlayerController* me = Local(w);
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->_team, GameProperties::HUNTERS);
    const NetPlayer* local = mc.Net(w).localPlayer();
    ASSERT_NE(local, nullptr);
    auto team = local->customProperties.find(GameProperties::PLAYER_TEAM);
    ASSERT_NE(team, local->customProperties.end());
    EXPECT_EQ(team->second.AsInt(), GameProperties::HUNTERS);
    PlayerController* dummy = StageOf<CapturePropStage>(w)->dummy();
    EXPECT_EQ(dummy->_team, GameProperties::PROPS);
    EXPECT_TRUE(dummy->_offline);
    EXPECT_EQ(dummyAnnouncements, 1);
    EXPECT_EQ(dummy->gameObject().layer(), w.NameToLayer("Players"));
    // The room counts no prop: the dummy is no player of it.
    EXPECT_EQ(GameController::InstanceIn(w)->propCount(), 0);

    // The startle key tells a hunter far from the dummy that nobody is near, and one beside it
    // that a prop is (offline, with no startle sphere to ask).
    CapturePropStage& stage = *StageOf<CapturePropStage>(w);
    Transform& seen = *stage.transform().FindDeep("PropSeenText");
    Transform& notSeen = *stage.transform().FindDeep("PropNotSeenText");
    struct Press {
        float metres;
        bool expectSeen;
    };
    for (const Press press : {Press{20.f, false}, Press{3.f, true}}) {
        {
            World::Scope scope(w);
            me->Teleport(dummy->transform().position() + glm::vec3(press.metres, 0.f, 0.f));
        }
        mc.StepFor(0.2, kTutorialDt);
        {
            World::Scope scope(w);
            me->FinishCooldownStartle(true);
            me->StartlePropButton();
        }
        mc.StepFor(0.2, kTutorialDt);
        EXPECT_EQ(seen.gameObject().activeSelf(), press.expectSeen) << press.metres << " m";
        EXPECT_EQ(notSeen.gameObject().activeSelf(), !press.expectSeen) << press.metres << " m";
    }
}

// The dummy hops every few seconds until it is told to stop (a capture tells it).
TEST_F(TutorialTest, TheDummyHopsUntilStopped) {
    World& w = EnterTutorial();
    World::Scope scope(w);
    GameObject* dummyObject = mc.Net(w).Instantiate("Player", glm::vec3(11, 1.5f, 9), glm::quat(1, 0, 0, 0), {});
    ASSERT_NE(dummyObject, nullptr);
    PlayerController& dummy = *dummyObject->GetComponent<PlayerController>();
    dummy.SetOffline(false);
    dummy.PreInitialize(GameProperties::PROPS, false);
    auto& jumper = dummyObject->AddComponent<MakePropJumpPeriodically>();
    mc.StepFor(MakePropJumpPeriodically::kPeriod * 2 + 0.5, kTutorialDt);
    EXPECT_EQ(jumper.jumps(), 2);
    jumper.DisableJump();
    mc.StepFor(MakePropJumpPeriodically::kPeriod * 2, kTutorialDt);
    EXPECT_EQ(jumper.jumps(), 2);
}

// Leaving from the pause menu: the menu says it skips the tutorial, and it counts as seen.
TEST_F(TutorialTest, LeavingFromThePauseMenuCountsAsSeen) {
    World& w = EnterTutorial();
    InGameUI* ui = InGameUI::Find(w);
    ASSERT_NE(ui, nullptr);
    GameObject* note = nullptr;
    {
        World::Scope scope(w);
        note = w.FindObjectOfType<TutorialInit>()->_pauseNote;
        ASSERT_NE(note, nullptr);
        EXPECT_FALSE(note->activeSelf());
        ui->OnTogglePauseMenu();
    }
    mc.StepFor(0.5, kTutorialDt);
    EXPECT_TRUE(note->activeSelf());
    {
        World::Scope scope(w);
        ASSERT_TRUE(UISystem::Of(w).Click("LeaveButton"));
    }
    EXPECT_EQ(w.prefs().GetInt(TUTORIAL_COMPLETE, 0), 1);
    ASSERT_TRUE(StepUntil([&] { return w.sceneIndex() == SceneLoader::MAIN_MENU; }, 10.0));
    EXPECT_FALSE(mc.Net(w).offlineMode());
}

}  // namespace
}  // namespace mimicry::test

namespace mimicry::test {
namespace {

// Pieces marked for it stay out of the tutorial scene and nowhere else.
TEST_F(TutorialTest, DisableInTutorialHidesItsObjectOnlyThere) {
    World& w = EnterTutorial();
    GameObject* inTutorial = nullptr;
    {
        World::Scope scope(w);
        inTutorial = &w.CreateObject("MapOnlyPiece");
        inTutorial->AddComponent<DisableInTutorial>();
    }
    mc.StepFor(0.2, kTutorialDt);
    EXPECT_FALSE(inTutorial->activeSelf());

    World& menu = mc.AddClient("Other");
    GameObject* inMenu = nullptr;
    {
        World::Scope scope(menu);
        MenuHost::Of(menu).scripted = true;
        menu.LoadScene(SceneLoader::MAIN_MENU);
        inMenu = &menu.CreateObject("MapOnlyPiece");
        inMenu->AddComponent<DisableInTutorial>();
    }
    mc.StepFor(0.2, kTutorialDt);
    EXPECT_TRUE(inMenu->activeSelf());
}

}  // namespace
}  // namespace mimicry::test

namespace mimicry::test {
namespace {

// The lessons speak of keys on a desktop and of the touch controls on a touch screen.
class Wording : public TutorialTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Wording, LessonTextsAreWordedForTheDevice) {
    const bool touch = GetParam();
    World& w = EnterTutorial(touch);
    auto* movement = StageOf<MovementTutorial>(w);
    ASSERT_NE(movement, nullptr);
    {
        World::Scope scope(w);
        movement->gameObject().SetActive(true);  // its turn: the texts come up
    }
    mc.StepFor(0.2, kTutorialDt);
    Transform* move = movement->transform().FindDeep("MoveText");
    ASSERT_NE(move, nullptr);
    World::Scope scope(w);
    const std::string expected =
        Localization::Of(w).Get(touch ? "tutorial.move.touch" : "tutorial.move");
    EXPECT_EQ(move->gameObject().GetComponent<Text>()->text, expected);
    Transform* cap = movement->transform().FindDeep("arrowup");
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->gameObject().GetComponentInChildren<Text>(true)->text, touch ? "^" : "W");
}

INSTANTIATE_TEST_SUITE_P(Tutorial, Wording, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Touch" : "Desktop");
                         });

}  // namespace
}  // namespace mimicry::test
