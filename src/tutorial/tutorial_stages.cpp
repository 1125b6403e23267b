/*
 * Implements the lessons themselves, mostly on one pattern. Init runs the shared Init first,
 * because that fills player() and ui(), then sets up the HUD and looks up its texts; a handler on
 * one of the character's events sets _canFinish, and the next OnUpdate sees it and calls Finish,
 * which unsubscribes before passing on to the base. EndRoundStage departs from this by calling
 * Finish from its own routine, and EndTutorialStage loads the main menu instead of finishing.
 * State carries over between lessons: the player's team, the HUD's goal marker and the level's
 * round.
 */
#include "tutorial/tutorial_stages.h"

#include "interface/in_game_ui.h"
#include "match/game_controller.h"
#include "match/level.h"
#include "match/scene_loader.h"
#include "platform/multiplayer.h"
#include "player/player_controller.h"
#include "player/player_movement.h"
#include "player/player_score.h"
#include "player/player_transformer.h"
#include "player/prop.h"
#include "settings/sfx_music_manager.h"
#include "skills/player_auto_taunt.h"
#include "skills/startle_mechanic.h"

namespace mimicry {
namespace {

// Child returns null for an object the scene lacks; accepting that here lets a lesson run on
// without one of its texts.
void Show(GameObject* go, bool on) {
    if (go != nullptr) go->SetActive(on);
}

Level* LevelOf(World& world) { return Level::Find(world); }

// The HUD's exit marker points at a lesson's ring too; its "EXIT" caption is for exits only.
void MarkRing(World& world, GameObject* ring, bool on) {
    // The calls come in pairs. With `on` the caption is hidden and the level is told of the ring;
    // without it the caption comes back and the goal is reported as gone. Leaving out the second
    // call would keep the caption hidden when a real exit opens.
    if (InGameUI* hud = InGameUI::Find(world)) {
        if (Transform* icon = hud->transform().FindDeep("GoalIcon")) {
            if (Transform* caption = icon->Find("Caption")) caption->gameObject().SetActive(!on);
        }
    }
    if (ring != nullptr) ring->SetActive(on);
    if (Level* level = LevelOf(world)) {
        if (on) {
            level->OnGoalActivated(ring, 0);
        } else {
            level->OnGoalDeactivated();
        }
    }
}

void PlayStateMusic(World& world, GAMESTATE state) {
    if (SFXMusicManager* music = SFXMusicManager::InstanceIn(world)) music->PlayStateMusic(state);
}

}  // namespace

// ---- IntroStage ---------------------------------------------------------------------------

void IntroStage::Init(Tutorial& tutorial, int stepNum) {
    InGameTutorialStage::Init(tutorial, stepNum);
    Multiplayer::Of(world()).SetLocalPlayerProperties(
        {{GameProperties::PLAYER_TEAM, Value(std::int32_t(GameProperties::PROPS))}});
    if (InGameUI* hud = ui()) {
        hud->TutorialStage1();
        if (hud->transform().childCount() > 0) hud->transform().GetChild(0).gameObject().SetActive(true);
    }
    if (PlayerController* pc = player()) pc->Pause(true);
    PlayStateMusic(world(), PREGAME);
}

void IntroStage::OnPlayerSpawn(PlayerController& pc) {
    InGameTutorialStage::OnPlayerSpawn(pc);
    // The spawn subscription outlives the stage: without this test the hunter's character, spawned
    // after the round change, would get its customization from here as well.
    if (!_finished) pc.AssignCustomization();
}

// There is nothing to wait for: the first OnUpdate after Init ends the stage, and the character is
// paused just until then. `delay` does not hold it back, as it postpones Execute and not Check.
bool IntroStage::Check() {
    _canFinish = true;
    return true;
}

bool IntroStage::Finish() {
    if (PlayerController* pc = player()) pc->Pause(false);
    return InGameTutorialStage::Finish();
}

// ---- MovementTutorial ---------------------------------------------------------------------

void MovementTutorial::Init(Tutorial& tutorial, int stepNum) {
    InGameTutorialStage::Init(tutorial, stepNum);
    if (InGameUI* hud = ui()) {
        hud->gameObject().SetActive(true);
        hud->MovementStage();
        if (hud->transform().childCount() > 0) hud->transform().GetChild(0).gameObject().SetActive(true);
    }
    _moveText = Child("MoveText");
    _lookText = Child("LookText");
    _moveArrows.clear();
    _lookArrows.clear();
    for (const char* name : {"arrowup", "arrowdown", "arrowleft", "arrowright"}) _moveArrows.push_back(Child(name));
    for (const char* name : {"arrowupLook", "arrowdownLook", "arrowleftLook", "arrowrightLook"}) {
        _lookArrows.push_back(Child(name));
    }
    Show(_moveText, true);
    for (GameObject* arrow : _moveArrows) Show(arrow, true);
    Show(_lookText, false);
    for (GameObject* arrow : _lookArrows) Show(arrow, false);
}

void MovementTutorial::OnPlayerSpawn(PlayerController& pc) {
    // Has to precede the base call, which replaces _playerController: afterwards Unsubscribe would
    // look at the new character and leave the handlers on the old one.
    if (_playerController) Unsubscribe();
    InGameTutorialStage::OnPlayerSpawn(pc);
    pc.OnPlayerMove.Subscribe([this] { OnMoved(); }, this);
    pc.OnPlayerLook.Subscribe([this] { OnLooked(); }, this);
}

void MovementTutorial::OnMoved() {
    if (_finished || _moved) return;
    _moved = true;
    // On to looking around.
    Show(_moveText, false);
    for (GameObject* arrow : _moveArrows) Show(arrow, false);
    Show(_lookText, true);
    for (GameObject* arrow : _lookArrows) Show(arrow, true);
}

// Traced for the order look, move, look: the first look is dropped because _moved is false, the
// move shows the second page, and the second look sets _canFinish.
void MovementTutorial::OnLooked() {
    // Looking counts once the player has walked: the look page is the second one.
    if (_finished || !_moved) return;
    _looked = true;
    _canFinish = true;
}

void MovementTutorial::Unsubscribe() {
    if (PlayerController* pc = _playerController.get()) {
        pc->OnPlayerMove.Unsubscribe(this);
        pc->OnPlayerLook.Unsubscribe(this);
    }
}

bool MovementTutorial::Finish() {
    Unsubscribe();
    return InGameTutorialStage::Finish();
}

// ---- TransformStage -----------------------------------------------------------------------

void TransformStage::Init(Tutorial& tutorial, int stepNum) {
    InGameTutorialStage::Init(tutorial, stepNum);
    _stage2Text = Child("Stage2Text");
    _reminderText = Child("ReminderText");
    _click = Child("Click");
    Show(_reminderText, false);
    // The ring goes below the prop: x and z are taken over and y is set to 0, so a prop at (3,
    // 1.2, -4) puts it at (3, 0, -4). With either reference missing, no ring is marked.
    if (_goalRing != nullptr && _goalProp != nullptr) {
        const glm::vec3 at = _goalProp->transform().position();
        _goalRing->transform().SetPosition({at.x, 0.f, at.z});
        MarkRing(world(), _goalRing, true);
    }
    if (InGameUI* hud = ui()) {
        hud->gameObject().SetActive(true);
        hud->TransformStage();
        if (hud->transform().childCount() > 0) hud->transform().GetChild(0).gameObject().SetActive(true);
    }
}

void TransformStage::OnPlayerSpawn(PlayerController& pc) {
    Unsubscribe();
    InGameTutorialStage::OnPlayerSpawn(pc);
    _transformer = pc._transformer;
    if (PlayerTransformer* t = _transformer.get()) t->OnPlayerTransformed.Subscribe([this] { OnPlayerTransformed(); }, this);
}

void TransformStage::OnPlayerTransformed() {
    if (_finished) return;
    PlayerTransformer* t = _transformer.get();
    const Prop* goal = _goalProp != nullptr ? _goalProp->GetComponent<Prop>() : nullptr;
    // Compares the object itself and not its kind: another prop that looks the same does not
    // count. The null tests matter too, since no current prop and a goal without a Prop would
    // otherwise compare equal.
    if (t != nullptr && goal != nullptr && t->_currentProp.get() == goal) {
        MarkRing(world(), _goalRing, false);
        _canFinish = true;
        return;
    }
    // Some other object: point at the right one again.
    Show(_stage2Text, false);
    Show(_click, false);
    Show(_reminderText, true);
}

void TransformStage::Unsubscribe() {
    if (PlayerTransformer* t = _transformer.get()) t->OnPlayerTransformed.Unsubscribe(this);
    // Cleared so that a repeated call, from a respawn or from Finish, finds nothing left to undo.
    _transformer = nullptr;
}

bool TransformStage::Finish() {
    Unsubscribe();
    return InGameTutorialStage::Finish();
}

// ---- CopyStage ----------------------------------------------------------------------------

void CopyStage::Init(Tutorial& tutorial, int stepNum) {
    InGameTutorialStage::Init(tutorial, stepNum);
    if (InGameUI* hud = ui()) hud->TutorialCopyStage();
    _successText = Child("SuccessCloneText");
    _statusContainter = Child("StatusTextContainer");
    Show(_successText, false);
    PlayerController* pc = player();
    // The subscription is made in this Init and not in OnPlayerSpawn, so the character has to
    // exist when the stage starts.
    if (pc == nullptr) return;
    // The reset raises OnCopied itself: listen only after it.
    pc->Tutorial_ResetCopyCount();
    pc->OnCopied.Subscribe([this](int left) { OnCopied(left); }, this);
    _subscribed = true;
}

void CopyStage::OnCopied(int /*copiesLeft*/) {
    // _copied keeps further copies made during the pause from starting FinishLater again.
    if (_finished || _copied) return;
    _copied = true;
    Show(_statusContainter, false);
    Show(_successText, true);
    StartRoutine(FinishLater());
}

Routine CopyStage::FinishLater() {
    // Reuses `delay` as the time the success text stays readable, 0.5 seconds by default; the next
    // OnUpdate then picks up _canFinish.
    co_await Wait(delay);
    _canFinish = true;
}

bool CopyStage::Finish() {
    if (_subscribed && player() != nullptr) player()->OnCopied.Unsubscribe(this);
    _subscribed = false;
    return InGameTutorialStage::Finish();
}

// ---- HideStage ----------------------------------------------------------------------------

void HideStage::Init(Tutorial& tutorial, int stepNum) {
    InGameTutorialStage::Init(tutorial, stepNum);
    if (InGameUI* hud = ui()) hud->TutorialHideStage();
    _statusText = Child("StatusContainer");
    _staminaText = Child("StaminaStatusText");
    _unhideText = Child("UnhideText");
    Show(_staminaText, false);
    Show(_unhideText, false);
    if (PlayerController* pc = player()) {
        // Kept in its own Ref so that Finish unsubscribes from the same component, whatever
        // player() returns by then.
        _movement = pc->GetComponent<PlayerMovement>();
        if (PlayerMovement* m = _movement.get()) m->OnLimp.Subscribe([this](bool limp) { OnLimp(limp); }, this);
    }
}

void HideStage::OnLimp(bool limp) {
    if (_finished) return;
    Show(_statusText, false);
    if (limp) {
        Show(_staminaText, true);
        Show(_unhideText, false);
        return;
    }
    Show(_unhideText, true);
    Show(_staminaText, false);
    // Getting up by hand teaches nothing: the lesson is to stay down until the stamina is gone.
    PlayerController* pc = player();
    // Stamina is read inside the event, so it must still be 0 or less when OnLimp(false) is
    // raised. Getting up with 30 left changes the texts and the stage goes on; at 0 it ends.
    if (pc != nullptr && pc->GetPlayerStamina() <= 0.f) _canFinish = true;
}

bool HideStage::Finish() {
    if (PlayerMovement* m = _movement.get()) m->OnLimp.Unsubscribe(this);
    return InGameTutorialStage::Finish();
}

// ---- TauntStage ---------------------------------------------------------------------------

void TauntStage::Init(Tutorial& tutorial, int stepNum) {
    InGameTutorialStage::Init(tutorial, stepNum);
    if (InGameUI* hud = ui()) hud->TutorialTauntStage();
    PlayerController* pc = player();
    if (pc == nullptr) return;
    if (PlayerAutoTaunt* autoTaunt = pc->GetComponent<PlayerAutoTaunt>()) autoTaunt->EnableAutoTaunt();
    pc->OnTaunt.Subscribe([this] { OnTaunt(); }, this);
}

void TauntStage::OnTaunt() {
    if (!_finished) _canFinish = true;
}

bool TauntStage::Finish() {
    if (PlayerController* pc = player()) pc->OnTaunt.Unsubscribe(this);
    return InGameTutorialStage::Finish();
}

// ---- UseSkillStage ------------------------------------------------------------------------

void UseSkillStage::Init(Tutorial& tutorial, int stepNum) {
    InGameTutorialStage::Init(tutorial, stepNum);
    if (InGameUI* hud = ui()) hud->TutorialSkillStage();
    StartRoutine(AssignLater());
    if (PlayerController* pc = player()) pc->OnSkillUsed.Subscribe([this](float c) { OnSkillUsed(c); }, this);
}

Routine UseSkillStage::AssignLater() {
    co_await Wait(0.25);
    // player() is asked after the wait and not before, so a character that spawned in between is
    // the one to get its customization.
    if (PlayerController* pc = player()) pc->AssignCustomization();
}

void UseSkillStage::OnSkillUsed(float /*cooldown*/) {
    if (!_finished) _canFinish = true;
}

bool UseSkillStage::Finish() {
    if (PlayerController* pc = player()) pc->OnSkillUsed.Unsubscribe(this);
    return InGameTutorialStage::Finish();
}

// ---- EscapeStage --------------------------------------------------------------------------

void EscapeStage::Init(Tutorial& tutorial, int stepNum) {
    InGameTutorialStage::Init(tutorial, stepNum);
    if (PlayerController* pc = player()) {
        pc->score().OnLocalPlayerReachedGoal.Subscribe([this](int, const std::vector<int>&) { OnReachedGoal(); }, this);
    }
    if (Level* level = LevelOf(world())) {
        // Both values go in before OpenGoal. The large one keeps the level from ending in the
        // middle of the lesson, which has no time limit of its own.
        level->_timeUntilLevelEnd = 999999;
        level->_goalCycleTime = 10;
        level->OpenGoal();
    }
}

void EscapeStage::OnReachedGoal() {
    if (_finished) return;
    if (Level* level = LevelOf(world())) level->CloseGoal();
    _canFinish = true;
}

bool EscapeStage::Finish() {
    if (PlayerController* pc = player()) pc->score().OnLocalPlayerReachedGoal.Unsubscribe(this);
    return InGameTutorialStage::Finish();
}

// ---- EndRoundStage ------------------------------------------------------------------------

void EndRoundStage::Init(Tutorial& tutorial, int stepNum) {
    InGameTutorialStage::Init(tutorial, stepNum);
    // _canFinish stays false in this stage, so the polling in OnUpdate does not end it;
    // EndRoundLater does.
    StartRoutine(EndRoundLater());
}

Routine EndRoundStage::EndRoundLater() {
    co_await Wait(_wait);
    // Handing over first works because the next stage's Init comes half a second later. What
    // follows runs through without a co_await, so the team, the round and the new character are
    // dealt with by then; a wait of that length added below would let the next lesson start on the
    // old state.
    Finish();
    World& w = world();
    // The level's choice for the next round: in a room of one, the one player hunts.
    MoppleUtilities::ChooseHunters(w, GameProperties::DEFAULT_HUNTER_RATIO);
    // Written after ChooseHunters, so that this value is the one that stands, and before
    // ForceNextRound, so that the new round finds it.
    Multiplayer::Of(w).SetLocalPlayerProperties(
        {{GameProperties::PLAYER_TEAM, Value(std::int32_t(GameProperties::HUNTERS))}});
    if (Level* level = LevelOf(w)) level->ForceNextRound();
    // The reset takes the character away; the new round's character comes as a hunter.
    if (GameController* gc = GameController::InstanceIn(w); gc != nullptr && gc->localPlayer() == nullptr) {
        // Reached when there is no local character, so a controller that already has one does not
        // get a second.
        gc->SpawnLocalPlayer(GameProperties::HUNTERS);
    }
    if (InGameUI* hud = ui()) hud->TutorialStage1();
}

// ---- CapturePropStage ---------------------------------------------------------------------

void CapturePropStage::Init(Tutorial& tutorial, int stepNum) {
    InGameTutorialStage::Init(tutorial, stepNum);
    if (InGameUI* hud = ui()) hud->CapturePropStage();
    // Comes before the ring, which is placed at the dummy's position. With no dummy the ring stays
    // where the scene put it and is marked all the same.
    SpawnDummy();
    if (_goalRing != nullptr) {
        if (PlayerController* d = _dummy.get()) {
            const glm::vec3 at = d->transform().position();
            _goalRing->transform().SetPosition({at.x, 0.f, at.z});
        }
        MarkRing(world(), _goalRing, true);
    }
    _arrowPointer = Child("Arrow");
    _propSeenText = Child("PropSeenText");
    _propNotSeenText = Child("PropNotSeenText");
    _propSearchText = Child("PropSearchText");
    _statusText = Child("StatusText");
    Show(_arrowPointer, false);
    Show(_propSeenText, false);
    Show(_propNotSeenText, false);
    Show(_propSearchText, false);
    StartRoutine(ShowSearchLater());
}

PlayerController* CapturePropStage::dummy() const { return _dummy.get(); }

void CapturePropStage::SpawnDummy() {
    Multiplayer& net = Multiplayer::Of(world());
    // Without a spawn point the dummy appears at (0, 1, 0), unrotated: glm's quaternion takes w
    // first, so (1, 0, 0, 0) is the identity.
    const glm::vec3 at = _propSpawn != nullptr ? _propSpawn->transform().position() : glm::vec3(0.f, 1.f, 0.f);
    const glm::quat rotation = _propSpawn != nullptr ? _propSpawn->transform().rotation() : glm::quat(1.f, 0.f, 0.f, 0.f);
    GameObject* made = net.Instantiate("Player", at, rotation, {Value(std::int32_t(GameProperties::PROPS))});
    PlayerController* dummy = made != nullptr ? made->GetComponent<PlayerController>() : nullptr;
    if (dummy == nullptr) {
        Logger::LogError("tutorial: could not create the dummy prop from \"Player\"");
        return;
    }
    _dummy = dummy;
    // Offline first: set up as a prop while still counted as ours, it would write its team into
    // the local player's properties, and the hunter would be a prop again.
    dummy->SetOffline(false);
    dummy->PreInitialize(GameProperties::PROPS, false);
    // An offline character does not announce itself: this is its one announcement.
    if (GameController* gc = GameController::InstanceIn(world())) gc->NotifyPlayerSpawned(*dummy);
    // The hunter's beam and rays look for characters on "Players".
    const int players = world().NameToLayer("Players");
    if (players >= 0) {
        // Walks the whole hierarchy with an explicit stack, because a ray may hit a collider on a
        // child and not on the root.
        std::vector<Transform*> stack{&made->transform()};
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            t->gameObject().SetLayer(players);
            for (Transform* child : t->children()) stack.push_back(child);
        }
    }
    // Added if the prefab lacks it: two of these would hop and laugh twice per period.
    if (made->GetComponent<MakePropJumpPeriodically>() == nullptr) made->AddComponent<MakePropJumpPeriodically>();
}

void CapturePropStage::OnPlayerSpawn(PlayerController& pc) {
    Unsubscribe();
    InGameTutorialStage::OnPlayerSpawn(pc);
    pc.score().OnLocalPlayerCapturedProp.Subscribe(
        [this](int, const std::string&, const std::vector<int>&) { OnCapturedProp(); }, this);
    pc.OnHunterStartle.Subscribe([this](PlayerController* startled) { OnHunterStartle(startled); }, this);
}

Routine CapturePropStage::ShowSearchLater() {
    // One more pot among the pots, once the dummy's own start-up has given it its first look:
    // the hop and the laugh give it away.
    Ref<PlayerController> dummy = _dummy.get();
    // The condition holds its own copy of the Ref, and a dummy that is missing or goes away ends
    // the wait: with none spawned, !dummy is true at once and the texts still come after `delay`.
    co_await WaitUntil([dummy] { return !dummy || dummy->IsInitComplete(); });
    if (dummy && _disguiseAs != nullptr && dummy->_transformer != nullptr) {
        dummy->_transformer->TransformToProp(*_disguiseAs);
    }
    co_await Wait(delay);
    // The dummy can be caught during either wait; the search texts would then come too late.
    if (_finished) co_return;
    Show(_statusText, false);
    Show(_arrowPointer, true);
    Show(_propSearchText, true);
}

void CapturePropStage::OnHunterStartle(PlayerController* startled) {
    if (_finished) return;
    // Offline there is no startle sphere (a room of one has nobody to startle), so the press
    // alone would always say "nobody here": the lesson measures the dummy's distance itself.
    bool seen = startled != nullptr;
    PlayerController* hunter = player();
    PlayerController* dummy = _dummy.get();
    if (!seen && hunter != nullptr && dummy != nullptr) {
        const StartleMechanic* startle = hunter->GetComponent<StartleMechanic>();
        // The edge of the radius counts as seen, and height is part of the distance. With the
        // fallback of 6, a dummy 6.0 away is seen and one 6.1 away is not.
        const float radius = startle != nullptr ? float(startle->_radiusStartle) : 6.f;
        seen = glm::distance(hunter->transform().position(), dummy->transform().position()) <= radius;
    }
    Show(_propSearchText, false);
    Show(_arrowPointer, false);
    // One of the two texts shows after a press, and each press decides anew. The stage does not
    // end on it: that takes the capture.
    Show(_propSeenText, seen);
    Show(_propNotSeenText, !seen);
}

void CapturePropStage::OnCapturedProp() {
    if (_finished) return;
    MarkRing(world(), _goalRing, false);
    _canFinish = true;
}

void CapturePropStage::Unsubscribe() {
    if (PlayerController* pc = _playerController.get()) {
        pc->score().OnLocalPlayerCapturedProp.Unsubscribe(this);
        pc->OnHunterStartle.Unsubscribe(this);
    }
}

bool CapturePropStage::Finish() {
    Unsubscribe();
    return InGameTutorialStage::Finish();
}

// ---- EndTutorialStage ---------------------------------------------------------------------

void EndTutorialStage::Init(Tutorial& tutorial, int stepNum) {
    InGameTutorialStage::Init(tutorial, stepNum);
    PlayStateMusic(world(), ROUNDEND);
    // Seen: stored now, before the wait, so leaving during it does not bring the tutorial back.
    world().prefs().SetInt(TUTORIAL_COMPLETE, 1);
    // _canFinish stays unset, so the tutorial ends by leaving the scene and not through
    // FinishStage.
    StartRoutine(LeaveLater());
}

Routine EndTutorialStage::LeaveLater() {
    co_await Wait(_wait);
    // Without a loader in the world the scene is loaded directly, so the player is not left
    // standing in the finished tutorial.
    if (SceneLoader* loader = SceneLoader::InstanceIn(world())) {
        loader->LoadMainMenu();
    } else {
        world().LoadScene(SceneLoader::MAIN_MENU);
    }
}

// Shared by the registrations below so that their lists cannot drift apart. A scene field added to
// TutorialStage belongs in here too.
#define MIMICRY_STAGE_FIELDS                                                               \
    Field("nextStage", &TutorialStage::nextStage), Field("delay", &TutorialStage::delay), \
        Field("skipOnPC", &TutorialStage::skipOnPC), Field("skipOnMobile", &TutorialStage::skipOnMobile)

MIMICRY_REGISTER(InGameTutorialStage, MIMICRY_STAGE_FIELDS);
MIMICRY_REGISTER(IntroStage, MIMICRY_STAGE_FIELDS);
MIMICRY_REGISTER(MovementTutorial, MIMICRY_STAGE_FIELDS);
MIMICRY_REGISTER(TransformStage, MIMICRY_STAGE_FIELDS, Field("_goalProp", &TransformStage::_goalProp),
                 Field("_goalRing", &TransformStage::_goalRing));
MIMICRY_REGISTER(CopyStage, MIMICRY_STAGE_FIELDS);
MIMICRY_REGISTER(HideStage, MIMICRY_STAGE_FIELDS);
MIMICRY_REGISTER(TauntStage, MIMICRY_STAGE_FIELDS);
MIMICRY_REGISTER(UseSkillStage, MIMICRY_STAGE_FIELDS, Field("_propSpawn", &UseSkillStage::_propSpawn));
MIMICRY_REGISTER(EscapeStage, MIMICRY_STAGE_FIELDS);
MIMICRY_REGISTER(EndRoundStage, MIMICRY_STAGE_FIELDS, Field("_wait", &EndRoundStage::_wait));
// These references may be left unset in the scene: the stage tests each one before using it.
MIMICRY_REGISTER(CapturePropStage, MIMICRY_STAGE_FIELDS, Field("_propSpawn", &CapturePropStage::_propSpawn),
                 Field("_goalRing", &CapturePropStage::_goalRing), Field("_disguiseAs", &CapturePropStage::_disguiseAs));
MIMICRY_REGISTER(EndTutorialStage, MIMICRY_STAGE_FIELDS, Field("_wait", &EndTutorialStage::_wait));

}  // namespace mimicry
