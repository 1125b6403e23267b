// The heads-up display of a map: the one controller that decides, for each round state, which
// panels, labels and countdowns show. It follows the match controller, the level and the local
// character, runs a queue of status messages shown one group at a time, the crosshair, the
// skill cooldown, the round and game end screens and the pre-spawn customization panel.
// Its object carries the tag "UI".
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "interface/button_on_click.h"
#include "match/game_properties.h"
#include "platform/engine.h"

namespace mimicry {

class Button;
class CornerStatusPanel;
class GameController;
class Image;
class Level;
class PlayerController;
class PlayerInputCallbacks;
class PlayerMovement;
class PlayerScore;
class Text;

class InGameUI : public Component {
    MIMICRY_COMPONENT(InGameUI)
public:
    // The HUD of the world's map (on the object tagged "UI"), or null.
    static InGameUI* Find(World& world);

    // ---- settings
    float _statusTextLerpTime = 1.f;
    float _statusTextDisplayTime = 2.f;
    // A client no window shows (a bot, a load client) has nobody to press Start: it starts as
    // soon as its character spawns. Tests of the panel turn this off.
    bool _autoStartWithoutWindow = true;

    // ---- widgets (scene data; any may be missing)
    GameObject* _waitingPanel = nullptr;
    GameObject* _waitingText = nullptr;
    GameObject* _startingGameText = nullptr;
    Text* _startGameText = nullptr;
    GameObject* _customizationPanel = nullptr;
    Button* _startGameButton = nullptr;
    GameObject* _skillSelectionPanel = nullptr;

    GameObject* _inGamePanel = nullptr;
    Text* _roundText = nullptr;
    Text* _levelStartCountdown = nullptr;
    Text* _goalActivateCountDown = nullptr;
    Text* _roundEndCountdown = nullptr;
    Text* _hunterCountLabel = nullptr;
    Text* _escapeScoreLabel = nullptr;
    Text* _hideScoreLabel = nullptr;

    GameObject* _proximityMeter = nullptr;
    GameObject* _staminaMeter = nullptr;
    GameObject* _staminaMeterDesktop = nullptr;
    GameObject* _startleButton = nullptr;
    GameObject* _startleButtonDesktop = nullptr;

    GameObject* _emptyCrossair = nullptr;
    GameObject* _fullcrossair = nullptr;
    Image* _capturingCrossair = nullptr;

    Image* _skillCooldown = nullptr;
    Image* _skillCooldownDesktop = nullptr;

    GameObject* _lockedCamIcon = nullptr;
    GameObject* _freeCamIcon = nullptr;

    GameObject* _levelStartLabel = nullptr;
    GameObject* _huntBeginsLabel = nullptr;
    GameObject* _goalOpensInLabel = nullptr;
    GameObject* _getToGoalText = nullptr;
    GameObject* _roundEndLabel = nullptr;
    GameObject* _hunterInstructionsLabel = nullptr;
    GameObject* _propInstructionsLabel = nullptr;
    Text* _scoreIncrementLabel = nullptr;
    Text* _scoreDetailsLabel = nullptr;
    Text* _hunterCapturedPropLabel = nullptr;
    Text* _capturedPropNameLabel = nullptr;
    GameObject* _waitingForNextRoundLabel = nullptr;
    GameObject* _playerInstantReconnectLabel = nullptr;
    Text* _beingCapturedLabel = nullptr;  // a prop held in a hunter's beam, with how far along

    GameObject* _endRoundPanel = nullptr;
    Text* _endRoundLabel = nullptr;
    GameObject* _endGamePanel = nullptr;
    Text* _nextGameTimer = nullptr;
    GameObject* _podiumUI = nullptr;
    GameObject* _coinWidget = nullptr;   // its Text (or a child's) counts the coins
    GameObject* _levelWidget = nullptr;  // its Text (or a child's) shows the experience
    GameObject* _coinEffect = nullptr;

    GameObject* _scoreBoard = nullptr;
    CornerStatusPanel* _cornerStatusPanel = nullptr;
    GameObject* _pauseMenu = nullptr;
    GameObject* _settingPanel = nullptr;
    GameObject* _minimap = nullptr;
    GameObject* _helperPanel = nullptr;
    GameObject* _chatPanel = nullptr;

    // ---- state
    Text* _activeText = nullptr;
    Ref<PlayerController> _player;
    bool _forceScoreboard = false;
    bool _isPauseMenuOpen = false;
    std::deque<std::vector<GameObject*>> _messageQueue;
    bool _clickedStart = false;
    bool _waitForNextRound = false;
    bool _initialized = false;
    bool _hideAim = false;  // the round is over: no crosshair, no exit marker
    bool _chatHiddenForBoard = false;  // the board took the chat's corner while it is up
    bool _teamCardEmpty = false;  // the team card is away for want of a line (FitTeamCard)

    // ---- handlers and entry points
    void OnGameInitialized();
    void OnLocalPlayerSpawn(PlayerController& player);
    void OnHunterWasChosen() {}
    void OnPlayerInstantReconnect();
    void OnHunterCountUpdate(int hunters);
    void OnLocalPlayerWasCaptured(const std::string& capturerName);
    void OnFreeCamSpawned(bool forceUIOff);
    void OnGameStateChanged();
    void OnCountdown(int seconds);
    void OnMidPodium(int beforeXp, int addedXp, int earnedCoins);
    void OnPodiumEnd(int position, int nextGameDelay);
    void UpdateCrossair(bool capturing, bool hitObject, float progress);
    void OnLocalPlayerCapturedProp(int score, const std::string& capturedPropName, const std::vector<int>& breakdown);
    void OnLocalPlayerReachedGoal(int score, const std::vector<int>& breakdown);
    void OnPropRemainAtEndRound(int score, const std::vector<int>& breakdown);
    void OnTeamAssignment(std::optional<TEAM> team);
    void OnSkillUsed(float cooldown);
    void OnLimp(bool limp);
    void OnShowScoreboard();
    void OnHideScoreboard();
    void ToggleScoreboard();
    void OnTogglePauseMenu();
    void OnToggleHelperMenu();
    void OnStartClicked();
    void EnqueueScoreLabel(int score, const std::string& details);
    void Enqueue(std::vector<GameObject*> group);
    void EaseIn(GameObject* go);
    void EaseOut(GameObject* go);
    void InitFreeCam();
    void ResetAllPanels();
    bool scoreboardShown() const;

    // ---- the tutorial's layouts, one per lesson (in_game_ui_tutorial.cpp)
    void TutorialStage1();
    void MovementStage();
    void TransformStage();
    void TutorialCopyStage();
    void TutorialHideStage();
    void TutorialTauntStage();
    void TutorialSkillStage();
    void CapturePropStage();
    // True while the bound character waits on the Start panel (held, pointer free).
    bool WaitingForStart() const;

    // ---- component calls
    void OnCreate() override;
    void OnStart() override { Subscribe(); }
    void OnLateUpdate() override { FitTeamCard(); }
    void OnDestroyed() override;
    // The spectator camera speaks to the HUD by message ("SpectatorMode", "ShowScoreboard", ...).
    void OnMessage(std::string_view name, const Message& message) override;

private:
    void Subscribe();
    void Unsubscribe();
    void BindPlayer(PlayerController* player);
    void UnbindPlayer();
    void DoStart();
    void KeepHeldForStart();
    void HideAim();
    void ShowScoreBoard(bool on);
    void ShowSkillName();
    // The team card is the plate of its lines: with none of them up (before the sides are
    // chosen) the plate goes too, instead of an empty bar in the corner.
    void FitTeamCard();
    void FillHelpScoring();
    void PlaceHelp(bool overPauseMenu);
    struct HelpPlace {
        glm::vec2 anchorMin, anchorMax, pivot, position;
    };
    std::optional<HelpPlace> _helpHome;
    Routine HideHelpLater(float seconds);
    void OnWaitingForPlayers();
    void OnStartingGame();
    void OnPreRoundStart();
    void OnRoundStart();
    void OnGoalPhase();
    void OnRoundEnd();
    void OnGameEnd();
    std::optional<TEAM> PlayerTeam() const;

    Routine MessageRoutine();
    Routine RoundEndSequence(int round, bool lastRound);
    Routine CooldownFill(float cooldown);
    Routine HideAfter(GameObject* go, float seconds);
    Routine DoStartLater(float seconds);
    Routine HoldUntilStart(PlayerController* player);
    Routine CoinsLater(int earnedCoins, float seconds);
    Routine NextGameCountdown(int seconds);

    Ref<GameController> _gameController;
    Ref<Level> _level;
    Ref<PlayerInputCallbacks> _inputCallbacks;
    Ref<PlayerMovement> _movement;
    Ref<PlayerScore> _score;
    RoutineHandle _messageRoutine;
    RoutineHandle _roundEndRoutine;
    RoutineHandle _cooldownRoutine;
    RoutineHandle _nextGameRoutine;
    RoutineHandle _coinRoutine;
    RoutineHandle _holdRoutine;
    RoutineHandle _helpRoutine;
};

// The customization panel's start button.
class StartGameButton : public ButtonOnClick {
    MIMICRY_COMPONENT(StartGameButton)
public:
    void OnClick() override;
};

// The pause menu's help button: shows or hides the controls and how points are earned.
class HelpButton : public ButtonOnClick {
    MIMICRY_COMPONENT(HelpButton)
public:
    void OnClick() override;
};

// The pause menu's resume button: closes the menu as the menu key does.
class ResumeGameButton : public ButtonOnClick {
    MIMICRY_COMPONENT(ResumeGameButton)
public:
    void OnClick() override;
};

// The pause menu's leave button: clears the player's score and team, then leaves the room.
class LeaveGameButton : public ButtonOnClick {
    MIMICRY_COMPONENT(LeaveGameButton)
public:
    void OnClick() override;
    static void LeaveRoom(World& world);
};

// The pause menu's quit button: leaves the room as the leave button does, then ends the
// program. Where the program offers no way to quit (a phone, a bot host) it hides and the menu's
// card closes up under the leave button.
class QuitGameButton : public ButtonOnClick {
    MIMICRY_COMPONENT(QuitGameButton)
public:
    void OnStart() override;
    void OnClick() override;
};

// An on-screen button that opens and closes the scoreboard.
class ScoreboardButton : public ButtonOnClick {
    MIMICRY_COMPONENT(ScoreboardButton)
public:
    void OnClick() override;
};

}  // namespace mimicry
