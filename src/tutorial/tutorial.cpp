/*
 * Runs a linked chain of lessons one at a time. TutorialInit joins an offline room, waits for the
 * match controller and the local character, then starts Tutorial, which pauses half a second and
 * calls the stage's Init. From then on the stage polls its own Check each frame; once that is
 * true, Finish deactivates it and calls back Tutorial::FinishStage, which follows nextStage past
 * the stages skipped on this platform. The small components at the end make a prop hop, swap texts
 * on phones and hide objects.
 */
#include "tutorial/tutorial.h"

#include <algorithm>

#include "interface/in_game_ui.h"
#include "match/game_controller.h"
#include "match/level.h"
#include "platform/multiplayer.h"
#include "platform/touch.h"
#include "platform/ui.h"
#include "player/player_controller.h"
#include "player/player_movement.h"
#include "settings/localized_text.h"
#include "settings/sfx_music_manager.h"

namespace mimicry {

bool RunsOnPhone(World& world) {
#if defined(__ANDROID__) || defined(MIMICRY_PHONE)
    (void)world;
    return true;
#else
    return TouchScreen::Of(world).present();
#endif
}

// ---- TutorialStage ------------------------------------------------------------------------

void TutorialStage::Init(Tutorial& tutorial, int stepNum) {
    _tutorial = &tutorial;
    _stageNumber = stepNum;
    gameObject().SetActive(true);
    StartRoutine(RunExecute());
}

// Execute starts after `delay`, while Check is already polled from OnUpdate. A stage whose
// condition is met during the delay therefore ends before its Execute has run.
Routine TutorialStage::RunExecute() {
    co_await Wait(delay);
    StartRoutine(Execute());
}

Routine TutorialStage::Execute() { co_await NextFrame(); }

void TutorialStage::OnUpdate() {
    if (_tutorial == nullptr || _finished) return;
    // A check may finish the stage itself (through an event it raised): finish once.
    if (Check() && !_finished) Finish();
}

bool TutorialStage::Finish() {
    // The flag goes up first, so whatever the deactivation or the handover sets off finds the
    // stage already over. Overrides undo their own subscriptions before calling this.
    _finished = true;
    gameObject().SetActive(false);
    if (_tutorial != nullptr) _tutorial->FinishStage();
    return true;
}

GameObject* TutorialStage::Child(std::string_view name) const {
    Transform* found = transform().FindDeep(name);
    if (found == nullptr) {
        Logger::LogWarning("tutorial: stage \"" + gameObject().name() + "\" has no child \"" + std::string(name) + "\"");
        return nullptr;
    }
    return &found->gameObject();
}

// ---- WaitOrClickStage ---------------------------------------------------------------------

Routine WaitOrClickStage::Execute() {
    // With the defaults, delay 0.5 and waitTime 5, the page goes by itself 5.5 seconds after Init.
    // A tap counts during the first 0.5 seconds too, since Check does not wait for Execute.
    co_await Wait(waitTime);
    _waited = true;
}

bool WaitOrClickStage::Check() {
    if (_waited) return true;
    // A tap on the screen turns the page at once.
    for (const Touch& touch : TouchScreen::Of(world()).touches()) {
        if (touch.began) return true;
    }
    return false;
}

// ---- InGameTutorialStage ------------------------------------------------------------------

PlayerController* InGameTutorialStage::player() const { return _playerController.get(); }
InGameUI* InGameTutorialStage::ui() const { return _ui.get(); }

// Overrides call this first, since it fills ui() and player(). OnPlayerSpawn is virtual and may
// run from inside this call, so a derived OnPlayerSpawn must not count on what its own Init sets
// up afterwards.
void InGameTutorialStage::Init(Tutorial& tutorial, int stepNum) {
    TutorialStage::Init(tutorial, stepNum);
    GameController* gc = GameController::InstanceIn(world());
    _ui = InGameUI::Find(world());
    if (gc == nullptr) return;
    // Subscribed once, even if Init runs again. The subscription lasts until OnDestroyed and not
    // until Finish, so OnPlayerSpawn is also called for characters that appear after the lesson is
    // over.
    if (!_spawnSubscribed) {
        gc->OnLocalPlayerSpawn.Subscribe([this](PlayerController& pc) { OnPlayerSpawn(pc); }, this);
        _spawnSubscribed = true;
    }
    if (PlayerController* local = gc->localPlayer()) OnPlayerSpawn(*local);
}

void InGameTutorialStage::OnPlayerSpawn(PlayerController& pc) {
    // Moves the team subscription to the new character; when the same one comes twice, this keeps
    // the handler from being registered twice.
    if (_playerController) _playerController->OnTeamAssignment.Unsubscribe(this);
    _playerController = &pc;
    pc.OnTeamAssignment.Subscribe([this](std::optional<TEAM> team) { OnPlayerChangedTeam(team); }, this);
}

void InGameTutorialStage::OnDestroyed() {
    if (GameController* gc = GameController::InstanceIn(world())) gc->OnLocalPlayerSpawn.Unsubscribe(this);
    if (_playerController) _playerController->OnTeamAssignment.Unsubscribe(this);
}

// ---- Tutorial -----------------------------------------------------------------------------

void Tutorial::StartTutorial() {
    _stageNumber = 0;
    // The first stage starts whatever its skip flags say; those are consulted in FinishStage, on
    // the way to the following ones.
    _currentStage = firstStage;
    ExecuteNextStage();
}

void Tutorial::ExecuteNextStage() {
    StopRoutine(_next);
    _next = StartRoutine(NextStageRoutine());
}

Routine Tutorial::NextStageRoutine() {
    co_await Wait(0.5);
    // Cleared before Init: a stage that ends inside its own Init comes back through
    // ExecuteNextStage, whose StopRoutine would otherwise hit the routine running right now.
    _next = {};
    if (_currentStage == nullptr) co_return;
    Logger::Log("tutorial: stage " + std::to_string(_stageNumber) + " \"" + _currentStage->gameObject().name() + "\"");
    _currentStage->Init(*this, _stageNumber);
    OnStageStarted(*_currentStage);
}

void Tutorial::FindNextStage() {
    // Skipped stages use up a number as well. If stage 4 ends and the next one is skipped here,
    // the count goes 4, 5, 6 and the stage that starts gets 6.
    _stageNumber += 1;
    _currentStage = _currentStage != nullptr ? _currentStage->nextStage : nullptr;
}

void Tutorial::FinishStage() {
    const bool phone = RunsOnPhone(world());
    FindNextStage();
    while (_currentStage != nullptr && _currentStage->SkippedOn(phone)) FindNextStage();
    // The end of the chain: nothing more happens.
    if (_currentStage == nullptr) return;
    ExecuteNextStage();
}

void Tutorial::OnDestroyed() { OnStageStarted.Clear(); }

// ---- TutorialInit -------------------------------------------------------------------------

void TutorialInit::OnStart() {
    Multiplayer& net = Multiplayer::Of(world());
    // The offline join may complete at once, and with it the match controller's start: listen
    // before joining.
    if (GameController* gc = GameController::InstanceIn(world())) {
        gc->OnInitialized.Subscribe([this] { OnInitialized(); }, this);
        _subscribed = true;
        // A controller that initialised earlier will not raise the event for us. Should the event
        // come as well, the guard in OnInitialized swallows the second call.
        if (gc->_initialized) OnInitialized();
    }
    // Offline first: an online room is left by the switch itself (leaving it by hand would
    // bring the "left the room" way back to the menu).
    net.SetOfflineMode(true);
    if (net.InRoom()) net.LeaveRoom();
    net.JoinRandomRoom();
    if (_pauseNote != nullptr) _pauseNote->SetActive(false);
}

void TutorialInit::OnInitialized() {
    if (_started || _waitingForSpawn) return;
    if (Level* level = Level::Find(world())) level->_tutorial = true;
    // The round messages of the HUD have no place here; the stages show what they need.
    if (GameObject* ui = world().FindWithTag("UI"); ui != nullptr && ui->transform().childCount() > 0) {
        ui->transform().GetChild(0).gameObject().SetActive(false);
    }
    StartWhenSpawned();
}

// Takes two passes when the character is late: the first subscribes and returns, then the spawn
// handler clears _waitingForSpawn and calls this again, which gets through to StartTutorial.
void TutorialInit::StartWhenSpawned() {
    GameController* gc = GameController::InstanceIn(world());
    if (gc == nullptr) return;
    // The lessons need the character: the match controller spawns it a second after it
    // initialised, so the first stage waits for it rather than for the clock.
    if (gc->localPlayer() == nullptr) {
        _waitingForSpawn = true;
        gc->OnLocalPlayerSpawn.Subscribe(
            [this](PlayerController&) {
                // The subscription stays until OnDestroyed, so later spawns, such as the hunter's
                // after the round change, stop here instead of restarting the chain.
                if (!_waitingForSpawn) return;
                _waitingForSpawn = false;
                StartWhenSpawned();
            },
            this);
        return;
    }
    _started = true;
    if (Tutorial* tutorial = GetComponent<Tutorial>()) tutorial->StartTutorial();
}

void TutorialInit::OnUpdate() {
    if (_pauseNote == nullptr) return;
    InGameUI* ui = InGameUI::Find(world());
    const bool paused = ui != nullptr && ui->_isPauseMenuOpen;
    if (_pauseNote->activeSelf() != paused) _pauseNote->SetActive(paused);
}

void TutorialInit::OnDestroyed() {
    if (_subscribed) {
        if (GameController* gc = GameController::InstanceIn(world())) {
            gc->OnInitialized.Unsubscribe(this);
            gc->OnLocalPlayerSpawn.Unsubscribe(this);
        }
    }
    Multiplayer::Of(world()).SetOfflineMode(false);
}

// ---- MakePropJumpPeriodically -------------------------------------------------------------

void MakePropJumpPeriodically::OnStart() {
    _playerController = GetComponent<PlayerController>();
    _disabled = false;
    _loop = StartRoutine(JumpLoop());
}

// The wait comes first: with kPeriod at 5 the hops fall about 5, 10 and 15 seconds after OnStart,
// and jumps() is then 3. _disabled is tested again after the wait because it may have changed
// meanwhile.
Routine MakePropJumpPeriodically::JumpLoop() {
    while (!_disabled) {
        co_await Wait(kPeriod);
        if (_disabled) break;
        PlayerController* pc = _playerController.get();
        if (pc == nullptr) break;
        if (PlayerMovement* movement = pc->GetComponent<PlayerMovement>()) movement->TutorialForceJump();
        ++_jumps;
        if (SFXMusicManager* sfx = SFXMusicManager::InstanceIn(world())) {
            // The laugh is played on a copy of the sound source under the dummy: remember which
            // copies are ours, so catching the dummy ends its laugh and nothing else.
            std::vector<Transform*> before = transform().children();
            sfx->PlayTaunt(kTaunt, transform());
            for (Transform* child : transform().children()) {
                if (std::find(before.begin(), before.end(), child) == before.end()) _taunts.emplace_back(&child->gameObject());
            }
        }
    }
}

void MakePropJumpPeriodically::DisableJump() {
    _disabled = true;
    // The flag ends the loop at its next test; stopping the routine also cuts short a wait in
    // progress.
    StopRoutine(_loop);
    for (Ref<GameObject>& taunt : _taunts) {
        if (GameObject* go = taunt.get()) world().Destroy(*go);
    }
    _taunts.clear();
}

// ---- PlatformText -------------------------------------------------------------------------

void PlatformText::OnCreate() {
    if (_touchKey.empty() || !RunsOnPhone(world())) return;
    if (LocalizedText* localized = GetComponent<LocalizedText>()) {
        localized->_key = _touchKey;
    } else if (Text* text = GetComponent<Text>()) {
        text->SetText(_touchKey);
    }
}

// ---- DisableInTutorial --------------------------------------------------------------------

void DisableInTutorial::OnStart() {
    // Matched by exact name: renaming the scene would leave these objects visible in it.
    if (world().sceneName() == "TutorialScene") gameObject().SetActive(false);
}

MIMICRY_REGISTER(TutorialStage, Field("nextStage", &TutorialStage::nextStage), Field("delay", &TutorialStage::delay),
                 Field("skipOnPC", &TutorialStage::skipOnPC), Field("skipOnMobile", &TutorialStage::skipOnMobile));
// The base fields are written out again for this type, so a new scene field in TutorialStage has
// to be added here and in MIMICRY_STAGE_FIELDS as well.
MIMICRY_REGISTER(WaitOrClickStage, Field("nextStage", &TutorialStage::nextStage), Field("delay", &TutorialStage::delay),
                 Field("skipOnPC", &TutorialStage::skipOnPC), Field("skipOnMobile", &TutorialStage::skipOnMobile),
                 Field("waitTime", &WaitOrClickStage::waitTime));
MIMICRY_REGISTER(Tutorial, Field("firstStage", &Tutorial::firstStage));
MIMICRY_REGISTER(TutorialInit, Field("_pauseNote", &TutorialInit::_pauseNote));
MIMICRY_REGISTER(MakePropJumpPeriodically);
MIMICRY_REGISTER(PlatformText, Field("_touchKey", &PlatformText::_touchKey));
MIMICRY_REGISTER(DisableInTutorial);

}  // namespace mimicry
