// The tutorial: a map played offline, alone, where a chain of lessons shows a new player the
// game one thing at a time. Each lesson is a scene object with a stage component, inactive
// until its turn: it sets the HUD up for its lesson, waits for the player to do the thing once,
// and hands over to the next. The last one records that the tutorial was seen and goes back to
// the main menu.
//
// TutorialInit takes the client into its own offline room; once the match controller has
// initialised and the local character exists, Tutorial runs the chain from `firstStage`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "match/game_properties.h"
#include "platform/engine.h"

namespace mimicry {

class InGameUI;
class PlayerController;
class Tutorial;

// The preference the main menu reads: 1 once the tutorial was played or left.
inline constexpr const char* TUTORIAL_COMPLETE = "tutorial_complete";

// A phone build skips the stages marked for desktops and the other way round. A world with a
// touch screen (or --touch) counts as a phone.
bool RunsOnPhone(World& world);

class TutorialStage : public Component {
    MIMICRY_COMPONENT(TutorialStage)
public:
    // ---- scene data
    TutorialStage* nextStage = nullptr;
    float delay = 0.5f;  // between activation and Execute; some stages reuse it as a pause
    bool skipOnPC = false;
    bool skipOnMobile = false;

    // ---- state
    Tutorial* _tutorial = nullptr;
    bool _canFinish = false;
    bool _finished = false;
    int _stageNumber = -1;

    bool SkippedOn(bool phone) const { return phone ? skipOnMobile : skipOnPC; }

    virtual void Init(Tutorial& tutorial, int stepNum);
    // Runs `delay` after Init; the base waits one frame.
    virtual Routine Execute();
    virtual bool Check() { return _canFinish; }
    virtual bool Finish();

    void OnUpdate() override;

protected:
    // A child of this stage by name (at any depth), or null with a warning: the scene lacks it.
    GameObject* Child(std::string_view name) const;
    Routine RunExecute();
};

// A page of text between lessons: it goes after `waitTime`, or at once on a tap.
class WaitOrClickStage : public TutorialStage {
    MIMICRY_COMPONENT(WaitOrClickStage)
public:
    float waitTime = 5.f;
    bool Check() override;
    Routine Execute() override;

private:
    bool _waited = false;
};

// A lesson played on the map with the local character.
class InGameTutorialStage : public TutorialStage {
    MIMICRY_COMPONENT(InGameTutorialStage)
public:
    PlayerController* player() const;
    InGameUI* ui() const;

    void Init(Tutorial& tutorial, int stepNum) override;
    virtual void OnPlayerSpawn(PlayerController& player);
    virtual void OnPlayerChangedTeam(std::optional<TEAM> /*team*/) {}
    void OnDestroyed() override;

protected:
    Ref<PlayerController> _playerController;
    Ref<InGameUI> _ui;
    bool _spawnSubscribed = false;
};

// The sequencer: runs the stages one after another, passing over those skipped here.
class Tutorial : public Component {
    MIMICRY_COMPONENT(Tutorial)
public:
    TutorialStage* firstStage = nullptr;
    int _stageNumber = 0;
    TutorialStage* _currentStage = nullptr;

    // Raised when a stage starts (its Init has run), with its number; for the tests and the bot.
    Event<TutorialStage&> OnStageStarted;

    virtual void StartTutorial();
    void ExecuteNextStage();
    void FinishStage();
    void FindNextStage();
    TutorialStage* currentStage() const { return _currentStage; }

    void OnDestroyed() override;

private:
    Routine NextStageRoutine();
    RoutineHandle _next;
};

// On the tutorial scene's root: takes the client into an offline room of its own, and starts
// the tutorial once the map has initialised and the local character has spawned.
class TutorialInit : public Component {
    MIMICRY_COMPONENT(TutorialInit)
public:
    GameObject* _pauseNote = nullptr;  // "leaving now skips the tutorial", shown with the pause menu

    void OnStart() override;
    void OnUpdate() override;
    void OnDestroyed() override;

    void OnInitialized();
    bool started() const { return _started; }

private:
    void StartWhenSpawned();
    bool _subscribed = false;
    bool _started = false;
    bool _waitingForSpawn = false;
};

// On the dummy prop of the capture lesson: it hops and laughs every few seconds until caught.
class MakePropJumpPeriodically : public Component {
    MIMICRY_COMPONENT(MakePropJumpPeriodically)
public:
    static constexpr float kPeriod = 5.f;
    static constexpr const char* kTaunt = "hahaha";
    bool _disabled = false;

    void OnStart() override;
    // Stops the hopping and ends a laugh that is still sounding (nothing else that plays).
    void DisableJump();
    int jumps() const { return _jumps; }

private:
    Routine JumpLoop();
    Ref<PlayerController> _playerController;
    std::vector<Ref<GameObject>> _taunts;  // the laughs this dummy started
    RoutineHandle _loop;
    int _jumps = 0;
};

// A lesson's text that a touch screen words differently: on a phone its LocalizedText shows
// `_touchKey` (or, without one, the Text shows `_touchKey` as it is: a key cap's caption).
class PlatformText : public Component {
    MIMICRY_COMPONENT(PlatformText)
public:
    std::string _touchKey;
    void OnCreate() override;
};

// Hides its object in the tutorial scene (HUD pieces and map objects it has no use for).
class DisableInTutorial : public Component {
    MIMICRY_COMPONENT(DisableInTutorial)
public:
    void OnStart() override;
};

}  // namespace mimicry
