// The player character's controller: one per networked character, on the owner and on every
// remote copy alike.
//
// Who decides: the owning client alone reads input, runs the aiming rays and the capture
// timers, and decides captures, transformations, copies, escapes and points. It announces each
// decision as a remote procedure call on the character's own network view; every client (the
// owner included) applies the visible result in the handler. Team and score live in the
// owner's player properties ("PlayerTeam", "PlayerScore"), written by the owner only.
//
// Everything runs on the world's main thread. Handlers that look up another networked object
// do nothing before IsInitComplete() (such calls arriving during initialisation are dropped).
//
// The code is split by concern: player_controller_init.cpp (creation, phases, pausing,
// lifecycle), _team.cpp (team, score, goal and round end, chat, taunt), _capture.cpp (aiming
// rays, capture shot, sweep, link, crosshair), _actions.cpp (transform, copy, carry, startle,
// skill, grapple), _rpc.cpp (the RPC table and the small effect handlers).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "match/game_properties.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace mimicry {

class CharacterController;
class GameController;
class InGameUI;
class Level;
class NetworkView;
class PlayerAudio;
class PlayerCameraController;
class PlayerEffects;
class PlayerInput;
class PlayerInputCallbacks;
class PlayerMovement;
class PlayerTransformer;
class StaminaSlider;
class StartleMechanic;

class PlayerController : public Component {
    MIMICRY_COMPONENT(PlayerController)

public:
    using TEAM = GameProperties::TEAM;

    // ---- tunables (template fields; defaults are the component's own)
    bool DEBUG = false;
    float _timeToCatchSmallProp = 2.5f;
    float _timeToCatchMediumProp = 3.25f;
    float _timeToCatchLargeProp = 4.f;
    float _timeToBreakCatchWhenOccluded = 0.7f;
    float _catchDistance = 7.f;
    float _hunterInteractionDistance = 7.f;
    float _propInteractionDistance = 8.f;
    float _catchingBreakDistance = 6.f;
    float _catchingBreakAngle = 110.f;  // degrees
    float _skillCooldown = 1.f;
    float _raycastWidth = 0.25f;
    float _delayAfterCapture = 3.f;
    float _hunterShootCooldown = 2.f;
    Transform* _hunterMuzzle = nullptr;  // the current hunter model's muzzle replaces it
    PlayerTransformer* _transformer = nullptr;
    PlayerAudio* _playerAudio = nullptr;
    PlayerEffects* _playerEffects = nullptr;
    GameObject* _nameLabel = nullptr;
    GameObject* _shadowDecal = nullptr;

    // ---- state
    std::optional<TEAM> _team;
    bool _isMine = false;
    bool _offline = false;
    bool _isDecoy = false;
    bool _initialized = false;
    bool _componentsInitialized = false;
    bool _paused = false;
    bool _chatting = false;
    bool _taunting = false;
    bool _escaped = false;
    bool _skillCoollingDown = false;
    float _cooldownMultiplier = 1.f;
    int _copiesLeft = GameProperties::DEFAULT_NUMBER_OF_COPIES;
    bool _autoShoot = false;
    float _interactionDistance = 8.f;

    // Hunter side of a capture (every client; occlusion and strain only on the owner).
    bool _isCatching = false;
    Ref<GameObject> _catchingPropPlayer;
    float _catchTimer = 0.f;
    float _timeToCatchProps = 0.f;
    bool _catchLinkOccluded = false;
    float _catchLinkOcclusionTimer = 0.f;
    float _captureLinkStrain = 0.f;
    // Prop side, kept on the prop's owning client.
    bool _isBeingCaptured = false;
    int _catchingHunterID = -1;
    int _catchingHunterCount = 0;

    bool _interacting = false;
    Ref<GameObject> _interactingObject;

    Ref<GameObject> _hitObject;
    RaycastHit _latestRaycastHit;
    Ray _forwardRay;

    glm::vec3 _characterHalfHeight{0.f};
    glm::vec3 _captureBoxCastHalfExtent{0.125f};
    bool _startleCooldownFinised = true;

    Level* _level = nullptr;
    InGameUI* _inGameUI = nullptr;
    Ref<PlayerMovement> _movement;
    Ref<PlayerCameraController> _cameraController;
    Ref<PlayerInputCallbacks> _inputCallbacks;
    Ref<StartleMechanic> _startleMechanic;
    Ref<StaminaSlider> _staminaPlayer;
    Ref<CharacterController> _character;

    // ---- events
    Event<bool, bool, float> OnCrossairUpdate;  // capturing, hitObject, progress
    Event<std::optional<TEAM>> OnTeamAssignment;
    Event<float> OnActionUsed;  // cooldown seconds
    Event<float> OnSkillUsed;   // cooldown seconds
    Event<int> OnCopied;        // copies left
    Event<bool> OnChatPressed;
    Event<> OnTaunt;
    Event<> OnWasCaptured;
    Event<PlayerController*> OnHunterStartle;  // null when nobody was in range
    Event<> OnPlayerMove;
    Event<> OnPlayerLook;
    // Assigned, not added: the stamina meter reports the end of the startle cooldown here.
    std::function<void(bool)> OnFinishCooldownStartle;
    Event<int, std::string, std::vector<int>> OnLocalPlayerCapturedProp;  // score, name, [score]
    // score, [base, per-hunter points, hunter count, never-transformed bonus]
    Event<int, std::vector<int>> OnLocalPlayerReachedGoal;
    // score, [finish points, per-hunter points, hunter count]
    Event<int, std::vector<int>> OnPropRemainAtEndRound;
    Event<> OnPlayerReconnected;

    // ---- initialisation and lifecycle
    // Owner, right after the character is created: components, decoy flag, team, reach, layer.
    // Create the character with the team as its first instantiation value ({Value(int(team))}):
    // remote copies then know it at once, while "PlayerTeam" may still show last round's.
    void PreInitialize(TEAM team, bool decoy);
    // Idempotent; false while the "UI" or "Level" object or the Level component is missing.
    bool InitComponents();
    // Initialised, components found, the transformer exists and shows a model.
    bool IsInitComplete();
    void SetTeam(TEAM t);
    void SetDecoy(bool decoy);
    void SetOffline(bool canControl);

    // ---- team and score
    // Owner only: read-modify-write of the owner's "PlayerScore".
    void IncrementScore(int inc);
    void ResetScore();
    int GetScore() const;
    // A prop owner stands in an open goal.
    void OnPropGoal();
    // Level round-end event (every client, every character).
    void OnRoundEnd(int round, bool lastRound);
    void PlayEscapeEffects();
    void SetModelFromTeam();
    void TransformToHunter();
    void SetupNameLabel(std::optional<TEAM> t);
    void ShowMyLabel();

    // ---- control
    void Teleport(const glm::vec3& pos);
    void Pause(bool pause);
    bool IsPaused() const { return _paused; }
    // Pauses at once (the camera too unless keepCameraControl) and lifts it after delay seconds.
    void PauseFor(float delay, bool keepCameraControl);
    void TogglePlayerInput();  // disables the player input for 0.5 s
    void AddForce(const glm::vec3& force);
    GameObject* GetActiveModel() const;
    void Disappear();
    void PlayWaterTeleportVFX();
    void PlayAcidFogTeleportVFX();
    // Owner: attaches the selected skill, then the selected cosmetics.
    void AssignCustomization();
    void AssignSkill();
    void Tutorial_ResetCopyCount();
    // Fill (0 to 1) of the stamina meter's prop cooldown image; 1 while there is no meter.
    float GetPlayerStamina() const;
    void FinishCooldownStartle(bool finished) { _startleCooldownFinised = finished; }

    // ---- capture and prop actions
    // Ends this hunter's link as a break. On a copy of the hunter it asks the hunter's owner.
    void BreakCapture();
    // The capture sweep: -1 (no prop) for a non-hunter, else the swept length.
    float DoCaptureRaycast(GameObject*& prop, std::optional<glm::vec3>& hitPoint);
    // `_forwardRay` up to distance against the grapple's layers; "Cage" and "Default" count as no hit.
    std::optional<RaycastHit> DoGrappleRaycast(float distance);
    // True for any object of a PROPS character.
    static bool IsPropPlayer(GameObject* go);

    // ---- input entry points (owner; the touch buttons and the auto-taunt call them too)
    void OnPlayerAction();
    void OnPlayerCapture();
    void OnPlayerTransform();
    void OnPlayerCopy();
    void OnPlayerUseSkill();
    void OnPlayerChat();
    void OnPlayerTaunt(bool autoTaunt);
    void StartlePropButton();

    // ---- remote procedures (declared in player_controller_rpc.cpp)
    void RPCSetDecoy(bool decoy);
    void RPCDoTransformation(int otherObjectViewID);
    void RPCDoDecoyTransformation(int otherObjectViewID);
    void RPCStartInteractionEffects(int otherObjectViewID);
    void RPCStopInteractionEffects();
    void RPCPlayCaptureRaycastEffect(glm::vec3 end);
    void RPCStartCapture(int propViewID, int hunterViewID, glm::vec3 hitPoint);
    void RPCStopCapture(int propViewID, bool captured);
    // To the hunter's owner: the held prop's player asks to end the link (the smoke skill).
    void RPCRequestBreakCapture(int propViewID);
    void RPCOnPropWasCaptured(int capturedPropViewID, int capturerHunterViewID, std::string capturerName);
    void RPCOnDecoyCaptured(int capturedPropViewID);
    void StartleProp();
    void RPCStartleVFX(bool shouldPlayEffect);
    void RPCOnReachGoal();
    void RPCOnTaunt(std::string selectedTauntName);
    void RPCDisappear();
    void RPCWaterTeleportVFX();
    void RPCPlayAcidFogTeleportVFX();
    void RPCFreezeBurstFX();
    void RPCFreezeIfMoving(float duration);
    void RPCPlayFreezeFX();
    void RPCGrappleEffect(float travel_time, glm::vec3 dest, bool pull_target);
    void RPCPullSelfTowards(glm::vec3 dest, float time);

    // ---- helpers others use
    NetworkView* view() const;
    int viewId() const;
    // The owner's nickname (the local one for offline characters).
    std::string OwnerNickName() const;
    // Controller of the character whose network view has this id, or null.
    PlayerController* FindControllerOfView(int viewId) const;
    // Set by the end-of-round scoring: a hidden prop scores its end-of-round points once.
    bool _roundEndScored = false;

    // ---- component calls
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroyed() override;

private:
    void TryInit();
    void InitTeam();
    static std::optional<TEAM> TeamFromCreation(const NetworkView& v);
    bool WaitingForOwnersTeam();
    void InitPlatformSettings();
    Routine SecondStart(bool reconnected);
    Routine Unlock(float seconds);   // clears _skillCoollingDown
    Routine UnpauseAfter(float delay);
    Routine TauntLock();
    Routine TauntBubble(float length);
    Routine ShotBlend();
    Routine StartleSweep();
    Routine EscapeEffectsRoutine();
    Routine PullSelf(glm::vec3 dest, float time);
    Routine ReenableInput(float seconds);
    void StartCooldown(float seconds);
    bool FirstHitNotOwn(const Ray& ray, float distance, LayerMask mask, RaycastHit& out);

    // Per-frame parts (capture and actions files).
    void UpdateForwardRay();
    void UpdateInteractionRaycast();
    void UpdateOcclusionRay();
    void UpdateCapture();
    void UpdateCarrying();
    void UpdateCrosshair();
    void UpdateLinkLook();

    bool _roundEndSubscribed = false;
    EventToken _roundEndToken = 0;
    RoutineHandle _unlockRoutine;
    RoutineHandle _pauseRoutine;
    RoutineHandle _shotBlendRoutine;
    RoutineHandle _escapeRoutine;
    bool _spawnNotified = false;
    static constexpr double kTeamWaitSeconds = 3.0;
    double _teamWaitSince = -1;
    glm::vec3 _confettiHome{0.f};
    std::optional<int> _pendingScore;  // our last score write, until its echo arrives
};

}  // namespace mimicry
