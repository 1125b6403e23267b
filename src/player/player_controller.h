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
// Beside it on the "Player" object: HunterCapture (the hunter's beam and link), PropCapture
// (the prop's side of a link) and PlayerScore (the score and its announcements); each owns its
// state and takes its own remote procedures.
//
// The code is split by concern: player_controller_init.cpp (creation, phases, pausing,
// lifecycle), _team.cpp (team, goal and round end, chat, taunt), _aim.cpp (aiming rays, the
// capture input, crosshair), _actions.cpp (transform, copy, carry, startle, skill, grapple),
// _rpc.cpp (the RPC table and the small effect handlers).
#pragma once

#include <functional>
#include <map>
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
class HunterCapture;
class InGameUI;
class Level;
class NetworkView;
class PlayerAudio;
class PlayerCameraController;
class PlayerEffects;
class PlayerInput;
class PlayerInputCallbacks;
class PlayerMovement;
class PlayerScore;
class PlayerTransformer;
class PropCapture;
class StaminaSlider;
class StartleMechanic;

class PlayerController : public Component {
    MIMICRY_COMPONENT(PlayerController)

public:
    using TEAM = GameProperties::TEAM;
    // After a taunt the next one is refused for this long (seconds).
    static constexpr float TAUNT_LOCK = 5.f;

    // ---- tunables (template fields; defaults are the component's own)
    float _hunterInteractionDistance = 7.f;
    float _propInteractionDistance = 8.f;
    float _skillCooldown = 1.f;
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

    bool _interacting = false;
    Ref<GameObject> _interactingObject;

    Ref<GameObject> _hitObject;
    RaycastHit _latestRaycastHit;
    Ray _forwardRay;

    glm::vec3 _characterHalfHeight{0.f};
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
    Event<> OnTauntPlayed;  // on every copy, as its taunt is heard (bots listen)
    Event<> OnWasCaptured;
    Event<PlayerController*> OnHunterStartle;  // null when nobody was in range
    Event<> OnPlayerMove;
    Event<> OnPlayerLook;
    // Assigned, not added: the stamina meter reports the end of the startle cooldown here.
    std::function<void(bool)> OnFinishCooldownStartle;
    Event<> OnPlayerReconnected;

    // ---- initialisation and lifecycle
    // Owner, right after the character is created: components, decoy flag, team, reach, layer.
    // Create the character with the team as its first instantiation value ({Value(int(team))}):
    // remote copies then know it at once, while "PlayerTeam" may still show last round's. A
    // decoy adds true as the second value.
    void PreInitialize(TEAM team, bool decoy);
    // Idempotent; false while the "UI" or "Level" object or the Level component is missing.
    bool InitComponents();
    // Initialised, components found, the transformer exists and shows a model.
    bool IsInitComplete();
    void SetTeam(TEAM t);
    void SetDecoy(bool decoy);
    void SetOffline(bool canControl);

    // ---- the parts beside the controller (always on the "Player" template)
    HunterCapture& hunterCapture() const;
    PropCapture& propCapture() const;
    PlayerScore& score() const;
    // True while this character's own hunter link or a hunter's link on it is held.
    bool IsInCapture() const;

    // ---- team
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

    // ---- aiming
    // The first hit of a ray that is not part of this character.
    bool FirstHitNotOwn(const Ray& ray, float distance, LayerMask mask, RaycastHit& out);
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
    // The second creation value: true for a decoy (a decoy is made {PROPS, true}).
    static bool DecoyFromCreation(const NetworkView& v);
    bool WaitingForOwnersTeam();
    void InitPlatformSettings();
    Routine SecondStart(bool reconnected);
    Routine Unlock(float seconds);   // clears _skillCoollingDown
    Routine UnpauseAfter(float delay);
    Routine TauntLock();
    Routine TauntBubble(float length);
    Routine StartleSweep();
    Routine EscapeEffectsRoutine();
    Routine PullSelf(glm::vec3 dest, float time);
    // Whether the player `actor` could have grappled this character just now (owner side).
    bool AcceptsPullFrom(int actor, const glm::vec3& dest);
    // Whether the player `actor` could have stunned this character just now (owner side).
    bool AcceptsFreezeFrom(int actor);
    Routine ReenableInput(float seconds);
    void StartCooldown(float seconds);

    // Per-frame parts (capture and actions files).
    void UpdateForwardRay();
    void UpdateInteractionRaycast();
    void UpdateCapture();
    void UpdateCarrying();
    void UpdateCrosshair();
    void UpdateLinkLook();

    bool _roundEndSubscribed = false;
    EventToken _roundEndToken = 0;
    RoutineHandle _unlockRoutine;
    RoutineHandle _pauseRoutine;
    RoutineHandle _escapeRoutine;
    bool _spawnNotified = false;
    static constexpr double kTeamWaitSeconds = 3.0;
    double _teamWaitSince = -1;
    glm::vec3 _confettiHome{0.f};
    // The last hook this character threw, as this client saw it.
    struct HookThrow {
        double at = -1;
        float travelTime = 0.f;
        bool pullTarget = false;
    };
    HookThrow _lastHookThrow;
    std::map<int, double> _pullsAccepted;  // by thrower's actor: when we last let it pull us
    double _lastFreezeBurst = -1;           // this character's last stun burst, as this client saw it
    std::map<int, double> _freezesAccepted;  // by stunner's actor: when we last let it freeze us
};

}  // namespace mimicry
