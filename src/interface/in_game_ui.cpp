/*
 * Runs the in-match HUD: it turns events of the GameController, the Level and the local player
 * into panels, labels, countdowns and menus. OnCreate subscribes to the controller, whose
 * initialization leads to the Level subscriptions and to binding the player. OnGameStateChanged is
 * the centre: it resets the panels and lets one handler per state show its own. _clickedStart
 * holds back the round displays until Start is pressed, after which DoStart replays the current
 * state. Timed effects run as routines whose handles let a newer one replace the older. The small
 * button classes at the end reach the HUD through InGameUI::Find.
 */
#include "interface/in_game_ui.h"

#include <algorithm>

#include "interface/corner_status_panel.h"
#include "interface/scale_tween.h"
#include "interface/ui_transition.h"
#include "lobby/menu_host.h"
#include "match/game_controller.h"
#include "match/level.h"
#include "match/ui_utilities.h"
#include "platform/graphics.h"
#include "platform/multiplayer.h"
#include "platform/ui.h"
#include "player/player_controller.h"
#include "player/player_input_callbacks.h"
#include "player/player_movement.h"
#include "player/player_score.h"
#include "progression/coin_widget.h"
#include "progression/economy.h"
#include "progression/level_widget.h"
#include "skills/skill.h"
#include "settings/localization.h"
#include "settings/localized_text.h"
#include "interface/goal_overlay.h"

namespace mimicry {
namespace {

// This and the helpers below accept null, so a layout may leave out widgets without each caller
// having to test for them.
void SetActive(GameObject* go, bool on) {
    if (go != nullptr) go->SetActive(on);
}
template <class T>
void SetActive(T* widget, bool on) {
    if (widget != nullptr) widget->gameObject().SetActive(on);
}
template <class T>
GameObject* ObjectOf(T* widget) {
    return widget != nullptr ? &widget->gameObject() : nullptr;
}
void SetText(Text* text, const std::string& value) {
    if (text != nullptr) text->SetText(value);
}
// A text with numbers filled in that keeps them through a change of language.
void ShowLocalized(Text* text, std::string key, std::vector<std::string> args) {
    if (text != nullptr) LocalizedText::ShowOn(text->gameObject(), std::move(key), std::move(args));
}
// The text of a widget object: its own, its child "Value" (a number beside its caption), or its
// first child's.
Text* TextOf(GameObject* go) {
    if (go == nullptr) return nullptr;
    if (Text* own = go->GetComponent<Text>()) return own;
    if (Transform* value = go->transform().Find("Value")) {
        if (Text* text = value->gameObject().GetComponent<Text>()) return text;
    }
    return go->GetComponentInChildren<Text>(true);
}
// Shows the language table's text of `key` on a widget; one that follows language changes keeps
// following them with the new key.
void ShowKey(GameObject* go, const std::string& key) {
    if (go == nullptr) return;
    if (auto* localized = go->GetComponent<LocalizedText>()) {
        localized->_key = key;
        localized->Refresh();
    } else if (Text* text = go->GetComponent<Text>()) {
        // A plain Text gets the wording of the present language once and does not follow a later
        // change.
        text->SetText(Localization::GetLocalized(key));
    }
}
constexpr float kFirstRoundHelpSeconds = 12.f;
void ShowChild(GameObject* parent, const char* name, bool on) {
    if (parent == nullptr) return;
    if (Transform* child = parent->transform().Find(name)) child->gameObject().SetActive(on);
}

}  // namespace

// Looks the HUD up by the tag "UI"; null means that no object has the tag or that it carries no
// InGameUI, and the buttons then do nothing.
InGameUI* InGameUI::Find(World& world) {
    GameObject* ui = world.FindWithTag("UI");
    return ui != nullptr ? ui->GetComponent<InGameUI>() : nullptr;
}

// ---- creation and subscriptions ----------------------------------------------------------

void InGameUI::OnCreate() {
    // The crosshair's capture ring and the cooldowns are always fill images, whatever the file says.
    for (Image* fill : {_capturingCrossair, _skillCooldown, _skillCooldownDesktop}) {
        if (fill == nullptr) continue;
        fill->type = ImageType::Filled;
        fill->fillMethod = FillMethod::Radial360;
    }
    _messageQueue.clear();
    SetActive(_settingPanel, false);
    // The boards set themselves up once while active; the reset below hides them again.
    SetActive(_scoreBoard, true);
    // Both panels stay up until ResetAllPanels runs, normally by way of OnGameInitialized.
    SetActive(_settingPanel, true);
    SetActive(_pauseMenu, false);
    SetActive(_helperPanel, false);
    SetActive(_customizationPanel, false);
    _waitForNextRound = false;
    Subscribe();
}

void InGameUI::Subscribe() {
    GameController* gc = GameController::InstanceIn(world());
    // _gameController doubles as the mark that this HUD is already subscribed, so a second call
    // adds no handlers.
    if (gc == nullptr || _gameController) return;
    _gameController = gc;
    gc->OnInitialized.Subscribe([this] { OnGameInitialized(); }, this);
    // The match controller may have finished before the HUD came.
    if (gc->_initialized) OnGameInitialized();
}

void InGameUI::OnGameInitialized() {
    Logger::LogVerbose("InGameUI Init");
    GameController* gc = _gameController.get();
    if (gc == nullptr) return;
    // This part runs at every initialization, while the subscriptions further down are made once.
    _clickedStart = false;
    ResetAllPanels();
    // _activeText is the one text OnCountdown writes to. The state handlers point it at the number
    // that belongs to their phase.
    _activeText = _levelStartCountdown;
    // OnInitialized can arrive again; without this guard each arrival would add a second set of
    // handlers and every announcement would show twice.
    if (!_initialized) {
        _initialized = true;
        gc->OnLocalPlayerSpawn.Subscribe([this](PlayerController& p) { OnLocalPlayerSpawn(p); }, this);
        gc->OnHunterWasChosen.Subscribe([this] { OnHunterWasChosen(); }, this);
        gc->OnPlayerInstantReconnect.Subscribe([this] { OnPlayerInstantReconnect(); }, this);
        gc->OnHunterCountUpdate.Subscribe([this](int n) { OnHunterCountUpdate(n); }, this);
        // The count may have been told before this HUD listened: show it in the player's language.
        OnHunterCountUpdate(gc->hunterCount());
        gc->OnPropCaptured.Subscribe(
            [this](const std::string& capturer, const std::string& captured) {
                if (_cornerStatusPanel != nullptr) _cornerStatusPanel->AddCapturedEntry(capturer, captured);
            },
            this);
        gc->OnPropReachedGoal.Subscribe(
            [this](const std::string& escapee) {
                if (_cornerStatusPanel != nullptr) _cornerStatusPanel->AddEscapedEntry(escapee);
            },
            this);
        gc->OnLocalPlayerWasCaptured.Subscribe([this](const std::string& c) { OnLocalPlayerWasCaptured(c); }, this);
        gc->OnFreeCamSpawned.Subscribe([this](bool off) { OnFreeCamSpawned(off); }, this);
        gc->OnToggleUI.Subscribe([this] { gameObject().SetActive(!gameObject().activeSelf()); }, this);
        // The Level is looked up at this one point. Without it _level stays null, and
        // OnGameStateChanged stops before any state handler.
        if (Level* level = Level::Find(world())) {
            _level = level;
            level->OnGameStateChanged.Subscribe([this] { OnGameStateChanged(); }, this);
            level->OnCountdown.Subscribe([this](int i) { OnCountdown(i); }, this);
            level->OnMidPodium.Subscribe([this](int a, int b, int c) { OnMidPodium(a, b, c); }, this);
            level->OnPodiumEnd.Subscribe([this](int p, int d) { OnPodiumEnd(p, d); }, this);
            level->OnPreReload.Subscribe([this] { ShowScoreBoard(false); }, this);
        }
        StopRoutine(_messageRoutine);
        // This routine loops without end, so one is started per HUD and it stops with
        // StopAllRoutines in OnDestroyed. Two of them would take groups from the same queue and
        // show them over each other.
        _messageRoutine = StartRoutine(MessageRoutine());
    }
    SetActive(_proximityMeter, true);
    // A character spawned before the HUD was ready is bound now.
    if (PlayerController* local = gc->localPlayer(); local != nullptr && _player.get() != local) {
        // Skipped for a character that is already bound, because binding it again would bring back
        // the Start panel and the pause.
        OnLocalPlayerSpawn(*local);
    }
}

void InGameUI::Unsubscribe() {
    // The player's handlers go first, through the references BindPlayer stored; the controller and
    // the level follow.
    UnbindPlayer();
    if (GameController* gc = _gameController.get()) {
        gc->OnInitialized.Unsubscribe(this);
        gc->OnLocalPlayerSpawn.Unsubscribe(this);
        gc->OnHunterWasChosen.Unsubscribe(this);
        gc->OnPlayerInstantReconnect.Unsubscribe(this);
        gc->OnHunterCountUpdate.Unsubscribe(this);
        gc->OnPropCaptured.Unsubscribe(this);
        gc->OnPropReachedGoal.Unsubscribe(this);
        gc->OnLocalPlayerWasCaptured.Unsubscribe(this);
        gc->OnFreeCamSpawned.Unsubscribe(this);
        gc->OnToggleUI.Unsubscribe(this);
    }
    if (Level* level = _level.get()) {
        level->OnGameStateChanged.Unsubscribe(this);
        level->OnCountdown.Unsubscribe(this);
        level->OnMidPodium.Unsubscribe(this);
        level->OnPodiumEnd.Unsubscribe(this);
        level->OnPreReload.Unsubscribe(this);
    }
    _gameController = nullptr;
    _level = nullptr;
}

void InGameUI::OnDestroyed() {
    // Running routines write to this HUD's members and widgets, so they end before anything else
    // is taken apart.
    StopAllRoutines();
    Unsubscribe();
}

void InGameUI::BindPlayer(PlayerController* player) {
    // The player, its score, its input and its movement are each kept in a reference of their own,
    // so UnbindPlayer can release exactly the objects subscribed here. A handler added here needs
    // its counterpart there.
    _player = player;
    if (player == nullptr) return;
    // A reconnected player may have missed state changes, so the panels are rebuilt from the
    // level's current state.
    player->OnPlayerReconnected.Subscribe([this] { OnGameStateChanged(); }, this);
    player->OnCrossairUpdate.Subscribe([this](bool c, bool h, float p) { UpdateCrossair(c, h, p); }, this);
    PlayerScore& points = player->score();
    _score = &points;
    points.OnLocalPlayerCapturedProp.Subscribe(
        [this](int s, std::string name, std::vector<int> b) { OnLocalPlayerCapturedProp(s, name, b); }, this);
    points.OnLocalPlayerReachedGoal.Subscribe([this](int s, std::vector<int> b) { OnLocalPlayerReachedGoal(s, b); },
                                              this);
    player->OnTeamAssignment.Subscribe([this](std::optional<TEAM> t) { OnTeamAssignment(t); }, this);
    player->OnActionUsed.Subscribe([](float) {}, this);
    player->OnSkillUsed.Subscribe([this](float cd) { OnSkillUsed(cd); }, this);
    points.OnPropRemainAtEndRound.Subscribe([this](int s, std::vector<int> b) { OnPropRemainAtEndRound(s, b); },
                                            this);
    // Closing the chat lifts the character's pause; on the Start panel it stays held.
    player->OnChatPressed.Subscribe([this](bool chatting) {
        if (!chatting) KeepHeldForStart();
    }, this);
    PlayerInputCallbacks* input = player->_inputCallbacks.get();
    // Falls back to a lookup on the object when the player's own reference is empty; the movement
    // below is treated the same way.
    if (input == nullptr) input = player->GetComponent<PlayerInputCallbacks>();
    _inputCallbacks = input;
    if (input != nullptr) {
        input->ShowScoreboard.Subscribe([this] { OnShowScoreboard(); }, this);
        input->HideScoreboard.Subscribe([this] { OnHideScoreboard(); }, this);
        input->OnTogglePauseMenu.Subscribe([this] { OnTogglePauseMenu(); }, this);
        input->OnToggleHelperMenu.Subscribe([this] { OnToggleHelperMenu(); }, this);
    }
    PlayerMovement* movement = player->_movement.get();
    if (movement == nullptr) movement = player->GetComponent<PlayerMovement>();
    _movement = movement;
    if (movement != nullptr) movement->OnLimp.Subscribe([this](bool limp) { OnLimp(limp); }, this);
}

void InGameUI::UnbindPlayer() {
    // Each source is tested by itself, since one of them may be gone while another still holds
    // handlers of this HUD.
    if (PlayerController* p = _player.get()) {
        p->OnPlayerReconnected.Unsubscribe(this);
        p->OnCrossairUpdate.Unsubscribe(this);
        p->OnTeamAssignment.Unsubscribe(this);
        p->OnActionUsed.Unsubscribe(this);
        p->OnSkillUsed.Unsubscribe(this);
        p->OnChatPressed.Unsubscribe(this);
    }
    if (PlayerScore* points = _score.get()) {
        points->OnLocalPlayerCapturedProp.Unsubscribe(this);
        points->OnLocalPlayerReachedGoal.Unsubscribe(this);
        points->OnPropRemainAtEndRound.Unsubscribe(this);
    }
    _score = nullptr;
    if (PlayerInputCallbacks* input = _inputCallbacks.get()) {
        input->ShowScoreboard.Unsubscribe(this);
        input->HideScoreboard.Unsubscribe(this);
        input->OnTogglePauseMenu.Unsubscribe(this);
        input->OnToggleHelperMenu.Unsubscribe(this);
    }
    if (PlayerMovement* movement = _movement.get()) movement->OnLimp.Unsubscribe(this);
    _player = nullptr;
    _inputCallbacks = nullptr;
    _movement = nullptr;
}

// ---- spawn and start ---------------------------------------------------------------------

void InGameUI::OnLocalPlayerSpawn(PlayerController& player) {
    // Ends the spectator's waiting display that OnFreeCamSpawned turned on; otherwise
    // OnGameStateChanged would go on showing just the waiting label.
    _waitForNextRound = false;
    UnbindPlayer();
    BindPlayer(&player);
    Level* level = _level.get();
    const bool tutorial = world().sceneName().find("Tutorial") != std::string::npos || (level && level->_tutorial);
    // After the round's end and in the tutorial there is no Start panel: the character is bound
    // but not paused here.
    if ((level != nullptr && level->RoundHasEnded()) || tutorial) {
        SetActive(_customizationPanel, false);
        return;
    }
    // Every spawn with a Start panel needs a press of its own, so the round handlers hold back
    // again until then.
    _clickedStart = false;
    SetActive(_customizationPanel, true);
    if (_startGameButton != nullptr) _startGameButton->interactable = true;
    player.Pause(true);
    // The character's own start-up clears its pause; hold it again once that has run.
    StopRoutine(_holdRoutine);
    // The pause above may be undone by the character's own initialization, hence the routine that
    // repeats it afterwards.
    _holdRoutine = StartRoutine(HoldUntilStart(&player));
    SetActive(_inGamePanel, true);
    SetActive(_settingPanel, false);
    OnGameStateChanged();
}

void InGameUI::OnStartClicked() {
    // Switched off at once so a second click cannot start twice; the next spawn with a Start panel
    // enables it again.
    if (_startGameButton != nullptr) _startGameButton->interactable = false;
    if (_player) {
        DoStart();
        return;
    }
    Logger::LogWarning("Using fallback. This shouldnt be required and is the symptom of an error somewhere.");
    if (GameController* gc = _gameController.get()) gc->SpawnPlayerFallback();
    // Gives the fallback spawn a tenth of a second to arrive. DoStart then goes ahead with or
    // without a character.
    StartRoutine(DoStartLater(0.1f));
}

Routine InGameUI::HoldUntilStart(PlayerController* player) {
    // The raw pointer could dangle across the wait, so a Ref is made before it; the wait also ends
    // when the character is destroyed.
    Ref<PlayerController> target = player;
    co_await WaitUntil([target] { return !target || target->_initialized; });
    _holdRoutine = {};  // done waiting: a start from here must not stop this very routine
    // Nothing is left to hold if the character is gone, Start was pressed during the wait, or
    // another character has been bound.
    if (!target || _clickedStart || _player.get() != target.get()) co_return;
    // With no window nobody can press the button, so with the option set the start is made from
    // here.
    if (_autoStartWithoutWindow && !Graphics::Of(world()).hasWindow()) {
        OnStartClicked();
    } else {
        target->Pause(true);
    }
}

Routine InGameUI::DoStartLater(float seconds) {
    co_await Wait(seconds);
    DoStart();
}

void InGameUI::DoStart() {
    // A hold still waiting must not pause the character again after this start.
    StopRoutine(_holdRoutine);
    // Has to be set before OnGameStateChanged below, because the handlers for the round, the goal
    // phase and the round's end return early while it is false.
    _clickedStart = true;
    Logger::LogVerbose("Start Button clicked.");
    PlayerController* player = _player.get();
    if (player != nullptr) {
        player->Pause(false);
        player->AssignCustomization();
    }
    SetActive(_customizationPanel, false);
    SetActive(_inGamePanel, true);
    ShowSkillName();
    _hideAim = false;
    // The first round of a game explains the controls and the points for a while.
    if (Level* level = _level.get(); level != nullptr && level->_round == 0 && _helperPanel != nullptr) {
        // Filled at each showing, so the numbers are worded in the language chosen by then.
        FillHelpScoring();
        PlaceHelp(false);
        _helperPanel->SetActive(true);
        StopRoutine(_helpRoutine);
        _helpRoutine = StartRoutine(HideHelpLater(kFirstRoundHelpSeconds));
    }
    const std::optional<TEAM> team = PlayerTeam();
    // A player without a team is not a hunter by this test and gets the prop's instructions.
    Enqueue({team == GameProperties::HUNTERS ? _hunterInstructionsLabel : _propInstructionsLabel});
    OnTeamAssignment(team);
    // Replays the state reached while the Start panel was up. A player who presses Start in the
    // middle of a round gets the round's labels and countdown from here.
    OnGameStateChanged();
}

std::optional<TEAM> InGameUI::PlayerTeam() const {
    PlayerController* player = _player.get();
    // Empty when no character is bound as well as when it has no team yet. Callers compare it with
    // a team, so both cases count as not that team.
    return player != nullptr ? player->_team : std::nullopt;
}

// ---- round states ------------------------------------------------------------------------

void InGameUI::ResetAllPanels() {
    // Clears what the single states put up, so that each handler needs to turn on just its own
    // parts.
    SetActive(_podiumUI, false);
    SetActive(_waitingPanel, false);
    SetActive(_fullcrossair, false);
    SetActive(_levelStartLabel, false);
    SetActive(_goalOpensInLabel, false);
    SetActive(_getToGoalText, false);
    SetActive(_endRoundPanel, false);
    SetActive(_endGamePanel, false);
    // Goes through ShowScoreBoard instead of plain hiding, because that also brings back a chat
    // panel the board had pushed aside.
    ShowScoreBoard(false);
    SetActive(_settingPanel, false);
}

void InGameUI::OnGameStateChanged() {
    ResetAllPanels();
    // A spectator waiting for the next round sees this one label and none of the state handlers'
    // panels.
    if (_waitForNextRound) {
        SetActive(_waitingForNextRoundLabel, true);
        return;
    }
    SetActive(_waitingForNextRoundLabel, false);
    Level* level = _level.get();
    if (level == nullptr) return;
    // _round counts from 0, so the first round is shown as 1.
    SetText(_roundText, Localization::GetLocalized("ingame.round", level->_round + 1));
    SetActive(_roundText, true);
    // Before the level has a state the panels stay in their reset form, with just the round number
    // showing.
    if (!level->state()) return;
    switch (*level->state()) {
        case WAITINGFORPLAYERS: OnWaitingForPlayers(); break;
        case STARTING: OnStartingGame(); break;
        case PREGAME: OnPreRoundStart(); break;
        case INGAME: OnRoundStart(); break;
        case GOALACTIVE: OnGoalPhase(); break;
        case ROUNDEND: OnRoundEnd(); break;
        case GAMEEND: OnGameEnd(); break;
    }
}

void InGameUI::OnWaitingForPlayers() {
    SetActive(_waitingText, true);
    SetActive(_waitingPanel, true);
    SetActive(_hunterCountLabel, false);
    SetActive(_escapeScoreLabel, false);
    SetActive(_hideScoreLabel, false);
}

void InGameUI::OnStartingGame() {
    SetActive(_waitingPanel, true);
    SetActive(_waitingText, false);
    SetActive(_startingGameText, true);
    SetActive(_inGamePanel, true);
    _activeText = _startGameText;
    // The "10" stands until the first OnCountdown overwrites it through _activeText.
    SetText(_startGameText, "10");
}

void InGameUI::OnPreRoundStart() {
    SetActive(_waitingPanel, false);
    EaseIn(_levelStartLabel);
    _activeText = _levelStartCountdown;
}

void InGameUI::OnRoundStart() {
    // Behind the Start panel nothing of the round is shown yet; DoStart runs this again after the
    // press.
    if (!_clickedStart) return;
    SetActive(_waitingPanel, false);
    SetActive(_levelStartLabel, false);
    SetActive(_hunterCountLabel, true);
    // The prop scoring lines are for props: a hunter keeps them hidden as its team display says.
    const bool hunter = PlayerTeam() == GameProperties::HUNTERS;
    SetActive(_escapeScoreLabel, !hunter);
    SetActive(_hideScoreLabel, !hunter);
    Enqueue({_huntBeginsLabel});
    // From here OnCountdown's numbers go to the text that counts down to the goal's opening.
    _activeText = _goalActivateCountDown;
    EaseIn(_goalOpensInLabel);
}

void InGameUI::OnGoalPhase() {
    if (!_clickedStart) return;
    SetActive(_waitingPanel, false);
    // The exit's marker takes the screen's edge from here: the help steps aside for it.
    StopRoutine(_helpRoutine);
    SetActive(_helperPanel, false);
    // Props run for the exit; hunters are told to keep them from it.
    ShowKey(_getToGoalText, PlayerTeam() == GameProperties::HUNTERS ? "ingame.gettogoalhunter" : "ingame.gettogoal");
    Enqueue({_getToGoalText});
    // The countdown moves on to the round's end. OnCountdown hides _roundEndLabel, shown below,
    // when it reaches zero.
    _activeText = _roundEndCountdown;
    EaseIn(_roundEndLabel);
}

void InGameUI::HideAim() {
    // Nothing to aim at once the round is over: the crosshair and the exit marker go until the
    // next round's start.
    _hideAim = true;
    // The flag set above is what lasts: UpdateCrossair would otherwise switch a crosshair back on
    // with its next call. DoStart clears it.
    SetActive(_emptyCrossair, false);
    SetActive(_fullcrossair, false);
    SetActive(_capturingCrossair, false);
    if (GoalOverlay* overlay = world().FindObjectOfType<GoalOverlay>()) overlay->OnGoalDeactivated();
}

void InGameUI::OnRoundEnd() {
    // Comes before the test of _clickedStart, so the exit marker also goes for a player still at
    // the Start panel.
    HideAim();
    if (!_clickedStart) return;
    SetActive(_waitingPanel, false);
    SetActive(_roundEndLabel, false);
    SetActive(_inGamePanel, false);
    Level* level = _level.get();
    StopRoutine(_roundEndRoutine);
    // _level is not null here, since OnGameStateChanged returns first without one. The round
    // number and the last-round flag are passed by value, so the sequence keeps them if the level
    // moves on during its waits.
    _roundEndRoutine = StartRoutine(RoundEndSequence(level->_round, level->IsLastRound()));
}

void InGameUI::OnGameEnd() {
    HideAim();
    SetActive(_inGamePanel, false);
}

void InGameUI::OnCountdown(int seconds) {
    // Zero is not written: the text keeps its last number while the round-end label shrinks away.
    // Negative values are ignored.
    if (seconds > 0) {
        SetText(_activeText, std::to_string(seconds));
    } else if (seconds == 0) {
        EaseOut(_roundEndLabel);
    }
}

Routine InGameUI::RoundEndSequence(int round, bool lastRound) {
    SetActive(_roundEndLabel, false);
    // Waits as long as a message takes to ease in and be read, before the round-end panel comes
    // up.
    co_await Wait(_statusTextLerpTime + _statusTextDisplayTime);
    SetActive(_inGamePanel, false);
    SetActive(_roundEndLabel, false);
    SetActive(_endRoundPanel, true);
    SetText(_endRoundLabel, Localization::GetLocalized("ingame.roundend", round + 1));
    EaseIn(ObjectOf(_endRoundLabel));
    co_await Wait(3.0);
    // After the last round the board is left out, as the podium's displays follow their own
    // events.
    if (!lastRound) {
        // From here to the reload the board stays up whatever the keys say.
        _forceScoreboard = true;
        ShowScoreBoard(true);
    }
    _roundEndRoutine = {};
}

// ---- messages ----------------------------------------------------------------------------

void InGameUI::Enqueue(std::vector<GameObject*> group) {
    // Missing labels are dropped, and a group left empty is not queued, since it would hold up the
    // messages behind it for a full cycle with nothing on screen.
    std::erase(group, nullptr);
    if (!group.empty()) _messageQueue.push_back(std::move(group));
}

Routine InGameUI::MessageRoutine() {
    for (;;) {
        // An empty queue is looked at again each frame, so a new message starts within a frame
        // once the one before has finished.
        if (_messageQueue.empty()) {
            co_await NextFrame();
            continue;
        }
        std::vector<Ref<GameObject>> group;
        // The labels are kept as Refs because they may be destroyed during the waits below; EaseIn
        // and EaseOut accept the null that results.
        for (GameObject* go : _messageQueue.front()) group.emplace_back(go);
        _messageQueue.pop_front();
        for (auto& go : group) EaseIn(go.get());
        // With an ease of 0.5 seconds and a display time of 2, a group holds the queue for 0.5 + 2
        // + 0.5 = 3 seconds, and the next one starts once it has shrunk away.
        co_await Wait(_statusTextLerpTime + _statusTextDisplayTime);
        for (auto& go : group) EaseOut(go.get());
        co_await Wait(_statusTextLerpTime);
    }
}

void InGameUI::EaseIn(GameObject* go) {
    if (go == nullptr) return;
    // Activated before the tween starts, which then grows it from nothing to full size.
    go->SetActive(true);
    ScaleTween::On(*go).Play(glm::vec3(0.f), glm::vec3(1.f), _statusTextLerpTime, Ease::OutBounce);
}

void InGameUI::EaseOut(GameObject* go) {
    if (go == nullptr) return;
    ScaleTween::On(*go).Play(glm::vec3(1.f), glm::vec3(0.f), _statusTextLerpTime, Ease::InBounce);
    // The object is switched off after the tween's own length, so the shrinking stays visible.
    StartRoutine(HideAfter(go, _statusTextLerpTime));
}

Routine InGameUI::HideAfter(GameObject* go, float seconds) {
    Ref<GameObject> target = go;
    // Read after EaseOut has started its tween, so the count includes it. A different count after
    // the wait means another ease has begun, and this hiding no longer applies.
    const int plays = ScaleTween::On(*go).plays();
    co_await Wait(seconds);
    // A label eased in again meanwhile stays up.
    if (target && ScaleTween::On(*target).plays() == plays) target->SetActive(false);
}

void InGameUI::EnqueueScoreLabel(int score, const std::string& details) {
    SetText(_scoreIncrementLabel, Localization::GetLocalized("ingame.score", score));
    SetText(_scoreDetailsLabel, details);
    // Both labels form one group and so come and go together; separate calls would show them one
    // after the other.
    Enqueue({ObjectOf(_scoreIncrementLabel), ObjectOf(_scoreDetailsLabel)});
}

void InGameUI::OnLocalPlayerCapturedProp(int score, const std::string& capturedPropName, const std::vector<int>& breakdown) {
    SetText(_hunterCapturedPropLabel, Localization::GetLocalized("ingame.huntercapture", capturedPropName));
    Enqueue({ObjectOf(_hunterCapturedPropLabel)});
    // Without a breakdown the whole score stands in for the capture's points.
    const int first = breakdown.empty() ? score : breakdown[0];
    EnqueueScoreLabel(score, Localization::GetLocalized("ingame.capturebreakdown", first));
}

void InGameUI::OnLocalPlayerWasCaptured(const std::string& capturerName) {
    SetText(_capturedPropNameLabel, Localization::GetLocalized("ingame.propcaptured", capturerName));
    Enqueue({ObjectOf(_capturedPropNameLabel)});
    GameController* gc = _gameController.get();
    if (gc != nullptr && gc->propCount() > 1) Enqueue({_hunterInstructionsLabel});
}

void InGameUI::OnLocalPlayerReachedGoal(int score, const std::vector<int>& breakdown) {
    // A short breakdown from a broken caller counts as zeros rather than reading past its end.
    auto at = [&](std::size_t i) { return i < breakdown.size() ? breakdown[i] : 0; };
    std::string details = Localization::GetLocalized("ingame.escapebreakdown1", at(0)) + "\n" +
                          Localization::GetLocalized("ingame.escapebreakdown2", at(1), at(2));
    // The third line appears just for a non-zero fourth entry: {100, 3, 30, 0} gives two lines,
    // the first with 100 and the second with 3 and 30.
    if (at(3) != 0) details += "\n" + Localization::GetLocalized("ingame.escapebreakdown3", at(3));
    EnqueueScoreLabel(score, details);
    GameController* gc = _gameController.get();
    // For whole counts this is the same test as the > 1 in OnLocalPlayerWasCaptured; change the
    // two together.
    if (gc != nullptr && gc->propCount() >= 2) Enqueue({_hunterInstructionsLabel});
}

void InGameUI::OnPropRemainAtEndRound(int score, const std::vector<int>& breakdown) {
    auto at = [&](std::size_t i) { return i < breakdown.size() ? breakdown[i] : 0; };
    // Worded like the escape breakdown, from the language table like every other text on screen.
    const std::string details = Localization::GetLocalized("ingame.hiddenbreakdown1", at(0)) + "\n" +
                                Localization::GetLocalized("ingame.escapebreakdown2", at(1), at(2));
    EnqueueScoreLabel(score, details);
}

void InGameUI::OnHunterCountUpdate(int hunters) {
    ShowLocalized(_hunterCountLabel, "ingame.huntercount", {std::to_string(hunters)});
    // What a prop earns now, counted as the escape and the round's end count it (an escape in the
    // prop's own default look earns a bonus on top).
    const int escape = GameProperties::PROPS_ESCAPE_BASE_POINTS + hunters * GameProperties::PROPS_ESCAPE_INCREMENT_PER_HUNTER_POINTS;
    // As an example, a base of 100 and 10 points per hunter would give 130 with three hunters.
    const int hidden = GameProperties::PROP_FINISH_ROUND_POINTS + hunters * GameProperties::PROPS_HIDDEN_INCREMENT_PER_HUNTER_POINTS;
    // The arguments fill the language entry by position: the hunter count first, then the points.
    ShowLocalized(_escapeScoreLabel, "ingame.escapescore", {std::to_string(hunters), std::to_string(escape)});
    ShowLocalized(_hideScoreLabel, "ingame.hidescore", {std::to_string(hunters), std::to_string(hidden)});
}

// ---- character displays ------------------------------------------------------------------

void InGameUI::FitTeamCard() {
    if (_hunterCountLabel == nullptr) return;
    Transform* card = _hunterCountLabel->gameObject().transform().parent();
    if (card == nullptr) return;
    bool anyLine = false;
    for (const Text* line : {_hunterCountLabel, _escapeScoreLabel, _hideScoreLabel}) {
        // Uses each line's own switch, not its visibility in the hierarchy. The hunter count hangs
        // under the card, so with the card hidden it would look hidden too, and the card could not
        // come back.
        anyLine = anyLine || (line != nullptr && line->gameObject().activeSelf());
    }
    // Only a plate this took away comes back: a layout that hides the card (the tutorial's) keeps it hidden.
    if (!anyLine && card->gameObject().activeSelf()) {
        card->gameObject().SetActive(false);
        _teamCardEmpty = true;
    } else if (anyLine && _teamCardEmpty) {
        card->gameObject().SetActive(true);
        _teamCardEmpty = false;
    }
}

void InGameUI::OnTeamAssignment(std::optional<TEAM> team) {
    // A player without a team gets the prop's lines and captions, since an empty team is not equal
    // to HUNTERS.
    const bool hunter = team == GameProperties::HUNTERS;
    SetActive(_hideScoreLabel, !hunter);
    SetActive(_escapeScoreLabel, !hunter);
    // One on-screen button is the prop's hide button and the hunter's startle button.
    ShowChild(_startleButton, "Text", !hunter);
    ShowChild(_startleButton, "TextStartle", hunter);
    ShowChild(_startleButtonDesktop, "Text", !hunter);
    ShowChild(_startleButtonDesktop, "TextStartle", hunter);
}

void InGameUI::UpdateCrossair(bool capturing, bool hitObject, float progress) {
    // A prop in a beam is told so, and how close the capture is, as long as it lasts.
    const bool held = capturing && !_hideAim && PlayerTeam() == GameProperties::PROPS;
    // Set on every update, so the warning also goes away when the beam stops or the round ends.
    SetActive(_beingCapturedLabel, held);
    // Help opened from the pause menu stays up, because the player asked for it there.
    if (held && !_isPauseMenuOpen && _helperPanel != nullptr && _helperPanel->activeSelf()) {
        // A prop in a beam has to act now, and the warning needs the width of the screen.
        StopRoutine(_helpRoutine);
        _helperPanel->SetActive(false);
    }
    if (held) {
        // The conversion drops the fraction: a progress of 0.756 shows 75, and anything above 1
        // shows 100.
        const int percent = int(std::clamp(progress, 0.f, 1.f) * 100.f);
        SetText(_beingCapturedLabel, Localization::GetLocalized("ingame.beingcaptured", percent));
    }
    // Placed after the warning's update, so that label can still be switched off once the
    // crosshairs are blocked.
    if (_hideAim) return;
    if (capturing) {
        SetActive(_fullcrossair, false);
        SetActive(_emptyCrossair, false);
        SetActive(_capturingCrossair, true);
        if (_capturingCrossair != nullptr) _capturingCrossair->fillAmount = progress;
        return;
    }
    SetActive(_capturingCrossair, false);
    GameObject* show = hitObject ? _fullcrossair : _emptyCrossair;
    GameObject* hide = hitObject ? _emptyCrossair : _fullcrossair;
    // Switched just on a real change, since this runs with every crosshair update.
    if (show != nullptr && !show->activeSelf()) show->SetActive(true);
    if (hide != nullptr && hide->activeSelf()) hide->SetActive(false);
}

void InGameUI::OnSkillUsed(float cooldown) {
    // A skill used again before its cooldown has run out starts the fill anew; two routines would
    // make it jump between two values.
    StopRoutine(_cooldownRoutine);
    _cooldownRoutine = StartRoutine(CooldownFill(cooldown));
}

Routine InGameUI::CooldownFill(float cooldown) {
    float t = 0.f;
    auto fill = [&](float amount) {
        if (_skillCooldown != nullptr) _skillCooldown->fillAmount = amount;
        if (_skillCooldownDesktop != nullptr) _skillCooldownDesktop->fillAmount = amount;
    };
    // With a cooldown of 4 seconds the fill is 0.25 after one second. A cooldown of zero or less
    // skips the loop and shows full at once.
    while (cooldown > 0.f && t < cooldown) {
        fill(t / cooldown);
        co_await NextFrame();
        t += world().time().deltaTime;
    }
    // The loop leaves before writing the last step, so the full value is set here.
    fill(1.f);
    _cooldownRoutine = {};
}

void InGameUI::OnLimp(bool limp) {
    SetActive(_lockedCamIcon, !limp);
    SetActive(_freeCamIcon, limp);
}

// ---- boards and menus --------------------------------------------------------------------

bool InGameUI::scoreboardShown() const { return _scoreBoard != nullptr && _scoreBoard->activeSelf(); }

void InGameUI::OnShowScoreboard() {
    // The Start panel has priority: the scoreboard keys do nothing while it is up.
    if (_customizationPanel != nullptr && _customizationPanel->activeSelf()) return;
    ShowScoreBoard(true);
}

void InGameUI::OnHideScoreboard() {
    // _forceScoreboard stops the keys from closing the board; direct calls of
    // ShowScoreBoard(false), as in ResetAllPanels, still close it.
    if ((_customizationPanel != nullptr && _customizationPanel->activeSelf()) || _forceScoreboard) return;
    ShowScoreBoard(false);
}

void InGameUI::ShowScoreBoard(bool on) {
    SetActive(_scoreBoard, on);
    if (on && !_isPauseMenuOpen && _helperPanel != nullptr && _helperPanel->activeSelf()) {
        // The board takes the middle of the screen; the help card would lie over it.
        StopRoutine(_helpRoutine);
        _helperPanel->SetActive(false);
    }
    if (_chatPanel == nullptr) return;
    if (!on) {
        // Brings back just a chat this method hid itself, so one switched off by OnFreeCamSpawned
        // stays off.
        if (_chatHiddenForBoard) _chatPanel->SetActive(true);
        _chatHiddenForBoard = false;
        return;
    }
    // With the chat already hidden there is nothing to measure. A repeated call for an open board
    // ends here and leaves _chatHiddenForBoard as it was.
    if (!_chatPanel->activeSelf() || _scoreBoard == nullptr) return;
    // On a screen too narrow for both side by side, the board takes the chat's corner while it
    // is up (an open chat field stays: someone is typing).
    UISystem::Of(world()).Layout();
    const RectTransform* board = _scoreBoard->GetComponent<RectTransform>();
    const RectTransform* chat = _chatPanel->GetComponent<RectTransform>();
    if (board == nullptr || chat == nullptr) return;
    // These rectangles are fresh because of the layout pass above; the board has just been
    // activated and might still hold old ones.
    const UIRect a = board->screenRect();
    const UIRect b = chat->screenRect();
    // Two rectangles cross when they overlap on both axes. A board from x 400 to 1500 and a chat
    // from 0 to 500 overlap from 400 to 500; edges that merely touch do not count.
    const bool crossing = std::min(a.max.x, b.max.x) > std::max(a.min.x, b.min.x) &&
                          std::min(a.max.y, b.max.y) > std::max(a.min.y, b.min.y);
    const bool typing = _player && _player->_chatting;
    if (crossing && !typing) {
        _chatPanel->SetActive(false);
        _chatHiddenForBoard = true;
    }
}

void InGameUI::ToggleScoreboard() {
    if (scoreboardShown()) {
        OnHideScoreboard();
    } else {
        OnShowScoreboard();
    }
}

bool InGameUI::WaitingForStart() const {
    // Tests the panel's visibility as well as the flag, because a character spawned after the
    // round's end or in the tutorial has no Start panel to wait for.
    return _player && !_clickedStart && _customizationPanel != nullptr && _customizationPanel->activeInHierarchy();
}

void InGameUI::KeepHeldForStart() {
    // The Start panel holds the character (and leaves the pointer free to press Start) until it
    // is pressed, whatever menu or chat opened and closed meanwhile.
    if (WaitingForStart()) _player->Pause(true);
}

void InGameUI::OnTogglePauseMenu() {
    // While the settings screen is up, its own Escape closes it and the pause menu stays.
    if (_settingPanel != nullptr && _settingPanel->activeInHierarchy()) return;
    PlayerController* player = _player.get();
    // The flag, not the panel's own state, decides the direction, and it is flipped before the
    // transition is started.
    if (_isPauseMenuOpen) {
        _isPauseMenuOpen = false;
        // Closing the menu frees the character, unless the Start panel still has to hold it.
        if (player != nullptr) player->Pause(WaitingForStart());
        if (_pauseMenu != nullptr) UITransition::TransitionOut(*_pauseMenu);
    } else {
        _isPauseMenuOpen = true;
        if (player != nullptr) player->Pause(true);
        if (_pauseMenu != nullptr) UITransition::TransitionIn(*_pauseMenu);
    }
}

void InGameUI::OnToggleHelperMenu() {
    // The player has taken over the card: a pending automatic hide would close it shortly after it
    // was opened by hand.
    StopRoutine(_helpRoutine);
    if (_helperPanel == nullptr) return;
    // Text and place are refreshed on opening, while the card is still hidden.
    if (!_helperPanel->activeSelf()) {
        FillHelpScoring();
        PlaceHelp(_isPauseMenuOpen);
    }
    _helperPanel->SetActive(!_helperPanel->activeSelf());
}

void InGameUI::PlaceHelp(bool overPauseMenu) {
    // Its own place at the side during play; asked for from the pause menu, it comes over the
    // menu in the middle of the screen.
    RectTransform* rt = _helperPanel != nullptr ? _helperPanel->GetComponent<RectTransform>() : nullptr;
    if (rt == nullptr) return;
    // The place from the layout is stored at the first call, before anything here moves the card.
    // Taken later, it could be the centre position.
    if (!_helpHome) _helpHome = HelpPlace{rt->anchorMin, rt->anchorMax, rt->pivot, rt->anchoredPosition};
    const HelpPlace centre{{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.f, 0.f}};
    // Each call writes all four values, so a card opened over the pause menu returns to its side
    // place the next time it opens in play.
    const HelpPlace& at = overPauseMenu ? centre : *_helpHome;
    rt->anchorMin = at.anchorMin;
    rt->anchorMax = at.anchorMax;
    rt->pivot = at.pivot;
    rt->anchoredPosition = at.position;
}

void InGameUI::FillHelpScoring() {
    // The points as the game counts them, in the player's language of the moment.
    Transform* scoring = _helperPanel != nullptr ? _helperPanel->transform().Find("Scoring") : nullptr;
    Text* text = scoring != nullptr ? scoring->gameObject().GetComponent<Text>() : nullptr;
    if (text == nullptr) return;
    // The values fill the language entry by position, so their order has to follow the
    // placeholders of "ingame.helpscoring".
    text->SetText(Localization::GetLocalized(
        "ingame.helpscoring", GameProperties::HUNTER_CAPTURE_PROP_POINTS, GameProperties::PROPS_ESCAPE_BASE_POINTS,
        GameProperties::PROPS_ESCAPE_INCREMENT_PER_HUNTER_POINTS, GameProperties::PROP_FINISH_ROUND_POINTS,
        GameProperties::PROPS_HIDDEN_INCREMENT_PER_HUNTER_POINTS));
}

Routine InGameUI::HideHelpLater(float seconds) {
    co_await Wait(seconds);
    // Cleared once the wait is over, so a later StopRoutine does not act on a finished routine.
    _helpRoutine = {};
    SetActive(_helperPanel, false);
}

void InGameUI::ShowSkillName() {
    // The skill button names the skill it fires.
    if (_skillCooldownDesktop == nullptr) return;
    // The caption is expected beside the cooldown image, under the same button.
    Transform* button = _skillCooldownDesktop->transform().parent();
    Transform* caption = button != nullptr ? button->Find("Caption") : nullptr;
    if (caption == nullptr) return;
    std::string stored = world().prefs().GetString(GameProperties::SELECTED_SKILL, "");
    if (stored.empty()) stored = "Speed";  // nothing chosen yet carries the speed boost
    // A stored name that Skill does not know gets the general caption; a known one such as "Speed"
    // gives the key "skill.Speed".
    ShowKey(&caption->gameObject(), Skill::ComponentNameFor(stored).empty() ? "ingame.skill" : "skill." + stored);
}

void InGameUI::OnPlayerInstantReconnect() {
    SetActive(_playerInstantReconnectLabel, true);
    if (_playerInstantReconnectLabel == nullptr) return;
    Ref<GameObject> label = _playerInstantReconnectLabel;
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // its parameters but not its captures. Those would die with the temporary lambda at the first
    // wait. The HUD pointer stays valid because OnDestroyed stops all routines.
    StartRoutine([](InGameUI* self, Ref<GameObject> target) -> Routine {
        co_await Wait(self->_statusTextDisplayTime);
        if (target) UITransition::TransitionOut(*target);
    }(this, label));
}

// ---- spectators --------------------------------------------------------------------------

void InGameUI::OnFreeCamSpawned(bool forceUIOff) {
    // Set before OnGameStateChanged, which then shows the waiting label instead of the state's
    // panels.
    _waitForNextRound = true;
    OnGameStateChanged();
    if (!forceUIOff) return;
    // With the interface forced off, the label that OnGameStateChanged has just shown is taken
    // away again, together with the chat and the status labels.
    SetActive(_waitingForNextRoundLabel, false);
    SetActive(_waitingPanel, false);
    SetActive(_chatPanel, false);
    if (transform().childCount() > 0) ShowChild(&transform().GetChild(0).gameObject(), "StatusLabels", false);
}

void InGameUI::InitFreeCam() {
    ResetAllPanels();
    SetActive(_chatPanel, true);
    SetActive(_customizationPanel, false);
    SetActive(_inGamePanel, false);
}

void InGameUI::OnMessage(std::string_view name, const Message&) {
    // Names are compared as plain strings, and a message with another name is ignored.
    if (name == "SpectatorMode") {
        InitFreeCam();
    } else if (name == "ShowScoreboard") {
        OnShowScoreboard();
    } else if (name == "HideScoreboard") {
        OnHideScoreboard();
    } else if (name == "TogglePauseMenu") {
        OnTogglePauseMenu();
    }
}

// ---- podium ------------------------------------------------------------------------------

void InGameUI::OnMidPodium(int beforeXp, int addedXp, int earnedCoins) {
    HideAim();
    // Hidden first, because CoinsLater eases it in ten seconds after the experience display.
    SetActive(_coinWidget, false);
    SetActive(_podiumUI, true);
    // Prefers the animated widget; a plain text instead counts from the old total to the new one,
    // such as 200 to 250 for 50 points added.
    if (LevelWidget* widget = _levelWidget != nullptr ? _levelWidget->GetComponent<LevelWidget>() : nullptr) {
        widget->UpdateXP(beforeXp, addedXp);
    } else if (Text* xp = TextOf(_levelWidget)) {
        UIUtilities::TextFromTo(*this, *xp, beforeXp, beforeXp + addedXp, 1.f);
    }
    StopRoutine(_coinRoutine);
    _coinRoutine = StartRoutine(CoinsLater(earnedCoins, 10.f));
}

Routine InGameUI::CoinsLater(int earnedCoins, float seconds) {
    co_await Wait(seconds);
    EaseIn(_coinWidget);
    // Read after the wait and taken to include the new coins, so the display starts below it: 120
    // now with 20 earned counts from 100 to 120.
    const int coins = world().Get<Economy>().GetCurrency();
    if (CoinWidget* widget = _coinWidget != nullptr ? _coinWidget->GetComponent<CoinWidget>() : nullptr) {
        widget->UpdateCoins(coins - earnedCoins, earnedCoins, true);
    } else {
        co_await Wait(1.0);
        if (Text* text = TextOf(_coinWidget)) UIUtilities::TextFromTo(*this, *text, coins - earnedCoins, coins, 1.f);
    }
    SetActive(_coinEffect, true);
    _coinRoutine = {};
}

void InGameUI::OnPodiumEnd(int /*position*/, int nextGameDelay) {
    // Takes the podium display down as well, before the end panel goes up.
    ResetAllPanels();
    SetActive(_endGamePanel, true);
    SetActive(_nextGameTimer, true);
    StopRoutine(_nextGameRoutine);
    _nextGameRoutine = StartRoutine(NextGameCountdown(nextGameDelay));
}

Routine InGameUI::NextGameCountdown(int seconds) {
    // A delay of 3 shows 3, 2 and 1 for a second each; zero or less goes straight to the closing
    // text.
    for (int i = seconds; i > 0; --i) {
        SetText(_nextGameTimer, Localization::GetLocalized("ingame.nextroundtime", i));
        co_await Wait(1.0);
    }
    SetText(_nextGameTimer, Localization::GetLocalized("ingame.nextgamestarting"));
    _nextGameRoutine = {};
}

// ---- buttons -----------------------------------------------------------------------------

void StartGameButton::OnClick() {
    if (InGameUI* ui = InGameUI::Find(world())) ui->OnStartClicked();
}

void HelpButton::OnClick() {
    if (InGameUI* ui = InGameUI::Find(world())) ui->OnToggleHelperMenu();
}

void ResumeGameButton::OnClick() {
    // OnTogglePauseMenu works both ways, so without this test a press with the menu already closed
    // would open it.
    if (InGameUI* ui = InGameUI::Find(world()); ui != nullptr && ui->_isPauseMenuOpen) ui->OnTogglePauseMenu();
}

void LeaveGameButton::OnClick() { LeaveRoom(world()); }

void LeaveGameButton::LeaveRoom(World& world) {
    // Leaving any game, the tutorial included, counts as having seen the tutorial.
    world.prefs().SetInt("tutorial_complete", 1);
    // The controller is told while the client is still in the room; leaving comes after it.
    if (GameController* gc = GameController::InstanceIn(world)) gc->LocalPlayerWillLeaveGame();
    Multiplayer& net = Multiplayer::Of(world);
    if (net.InRoom()) net.LeaveRoom();
}

void QuitGameButton::OnStart() {
    // The base class binds the click handler here, so an override has to call it.
    ButtonOnClick::OnStart();
    // Without a quit action from the host the button is hidden and its card shortened: a button 56
    // high takes 56 + 24 = 80 off the card.
    if (MenuHost::Of(world()).quit) return;
    gameObject().SetActive(false);
    Transform* card = transform().parent();
    RectTransform* own = GetComponent<RectTransform>();
    RectTransform* cardRect = card != nullptr ? card->gameObject().GetComponent<RectTransform>() : nullptr;
    if (own != nullptr && cardRect != nullptr) {
        // The button's height and the gap above it, as between the other buttons.
        cardRect->size.y -= own->size.y + 24.f;
    }
}

void QuitGameButton::OnClick() {
    // A copy is taken before leaving the room, so the action can still be called whatever happens
    // to the host's entry meanwhile.
    const auto quit = MenuHost::Of(world()).quit;
    if (!quit) return;
    LeaveGameButton::LeaveRoom(world());
    quit();
}

void ScoreboardButton::OnClick() {
    if (InGameUI* ui = InGameUI::Find(world())) ui->ToggleScoreboard();
}

MIMICRY_REGISTER(StartGameButton);
MIMICRY_REGISTER(ResumeGameButton);
MIMICRY_REGISTER(HelpButton);
MIMICRY_REGISTER(LeaveGameButton);
MIMICRY_REGISTER(QuitGameButton);
MIMICRY_REGISTER(ScoreboardButton);

// Turns the member's name into the registered field name, so renaming a member also renames the
// field that layouts refer to.
#define HUD_FIELD(name) Field(#name, &InGameUI::name)
MIMICRY_REGISTER(InGameUI, HUD_FIELD(_statusTextLerpTime), HUD_FIELD(_statusTextDisplayTime), HUD_FIELD(_autoStartWithoutWindow), HUD_FIELD(_waitingPanel),
                 HUD_FIELD(_waitingText), HUD_FIELD(_startingGameText), HUD_FIELD(_startGameText),
                 HUD_FIELD(_customizationPanel), HUD_FIELD(_startGameButton), HUD_FIELD(_skillSelectionPanel),
                 HUD_FIELD(_inGamePanel), HUD_FIELD(_roundText), HUD_FIELD(_levelStartCountdown),
                 HUD_FIELD(_goalActivateCountDown), HUD_FIELD(_roundEndCountdown), HUD_FIELD(_hunterCountLabel),
                 HUD_FIELD(_escapeScoreLabel), HUD_FIELD(_hideScoreLabel), HUD_FIELD(_proximityMeter),
                 HUD_FIELD(_staminaMeter), HUD_FIELD(_staminaMeterDesktop), HUD_FIELD(_startleButton),
                 HUD_FIELD(_startleButtonDesktop), HUD_FIELD(_emptyCrossair), HUD_FIELD(_fullcrossair),
                 HUD_FIELD(_capturingCrossair), HUD_FIELD(_skillCooldown), HUD_FIELD(_skillCooldownDesktop),
                 HUD_FIELD(_lockedCamIcon), HUD_FIELD(_freeCamIcon), HUD_FIELD(_levelStartLabel),
                 HUD_FIELD(_huntBeginsLabel), HUD_FIELD(_goalOpensInLabel), HUD_FIELD(_getToGoalText),
                 HUD_FIELD(_roundEndLabel), HUD_FIELD(_hunterInstructionsLabel), HUD_FIELD(_propInstructionsLabel),
                 HUD_FIELD(_scoreIncrementLabel), HUD_FIELD(_scoreDetailsLabel), HUD_FIELD(_hunterCapturedPropLabel),
                 HUD_FIELD(_capturedPropNameLabel), HUD_FIELD(_waitingForNextRoundLabel),
                 HUD_FIELD(_playerInstantReconnectLabel), HUD_FIELD(_beingCapturedLabel), HUD_FIELD(_endRoundPanel), HUD_FIELD(_endRoundLabel),
                 HUD_FIELD(_endGamePanel), HUD_FIELD(_nextGameTimer), HUD_FIELD(_podiumUI), HUD_FIELD(_coinWidget),
                 HUD_FIELD(_levelWidget), HUD_FIELD(_coinEffect), HUD_FIELD(_scoreBoard),
                 HUD_FIELD(_cornerStatusPanel), HUD_FIELD(_pauseMenu), HUD_FIELD(_settingPanel), HUD_FIELD(_minimap),
                 HUD_FIELD(_helperPanel), HUD_FIELD(_chatPanel));
#undef HUD_FIELD

}  // namespace mimicry
