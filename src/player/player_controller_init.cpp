// Creation, the numbered initialisation phases, pausing and the end of the character.
#include <string>

#include "match/game_controller.h"
#include "match/level.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "player/hunter_capture.h"
#include "player/player_audio.h"
#include "player/player_camera_controller.h"
#include "player/player_controller.h"
#include "player/player_effects.h"
#include "player/player_input_callbacks.h"
#include "player/player_movement.h"
#include "player/player_score.h"
#include "player/player_transformer.h"
#include "player/prop_capture.h"
#include "skills/startle_mechanic.h"

namespace mimicry {

// Brings a networked character from creation to a playable state, pauses and moves it, and cuts
// its outside ties when it goes. OnCreate fills in missing parts, PreInitialize sets the role, and
// OnStart calls TryInit. OnUpdate calls TryInit again until _initialized is true, so a level or
// team that arrives late only delays the start. After that, the ray, capture and crosshair steps
// run only for an unpaused character that this client owns. The setup branches on _isMine,
// _isDecoy and _offline, so these must be right before the phases that read them.
MIMICRY_REGISTER(PlayerController, Field("_hunterInteractionDistance", &PlayerController::_hunterInteractionDistance),
                 Field("_propInteractionDistance", &PlayerController::_propInteractionDistance),
                 Field("_skillCooldown", &PlayerController::_skillCooldown),
                 Field("_transformer", &PlayerController::_transformer),
                 Field("_playerAudio", &PlayerController::_playerAudio),
                 Field("_playerEffects", &PlayerController::_playerEffects),
                 Field("_nameLabel", &PlayerController::_nameLabel),
                 Field("_shadowDecal", &PlayerController::_shadowDecal));

namespace {

void Phase(int n) { Logger::LogVerbose("Init phase " + std::to_string(n)); }

void SetLayerRecursively(GameObject& object, int layer) {
    object.SetLayer(layer);
    for (Transform* child : object.transform().children()) SetLayerRecursively(child->gameObject(), layer);
}

// The listener is looked up on the object that carries PlayerAudio. A missing PlayerAudio and a
// missing listener both give null, so callers need only one check.
AudioListener* ListenerOf(PlayerAudio* audio) {
    return audio != nullptr ? audio->GetComponent<AudioListener>() : nullptr;
}

}  // namespace

// ---- helpers ----------------------------------------------------------------------------

NetworkView* PlayerController::view() const { return GetComponent<NetworkView>(); }

// Gives 0 for a character without a view, which FindControllerOfView in turn treats as no
// character.
int PlayerController::viewId() const {
    NetworkView* v = view();
    return v != nullptr ? v->viewId : 0;
}

// Falls back to the local player's name when the character is offline, has no view, or its view
// has no owner.
std::string PlayerController::OwnerNickName() const {
    Multiplayer& net = Multiplayer::Of(world());
    if (NetworkView* v = view(); v != nullptr && !_offline) {
        if (const NetPlayer* owner = v->owner()) return owner->nickName;
    }
    return net.nickName();
}

PlayerController* PlayerController::FindControllerOfView(int id) const {
    if (id <= 0) return nullptr;
    NetworkView* v = Multiplayer::Of(world()).FindView(id);
    return v != nullptr ? v->GetComponent<PlayerController>() : nullptr;
}

// ---- creation and initialisation ---------------------------------------------------------

void PlayerController::OnCreate() {
    // The template names its parts; these lookups only cover a template that forgot one.
    if (_transformer == nullptr) {
        if (Transform* t = transform().Find("Transformer")) _transformer = t->gameObject().GetComponent<PlayerTransformer>();
    }
    if (_playerEffects == nullptr) _playerEffects = GetComponentInChildren<PlayerEffects>(true);
    if (_playerAudio == nullptr) _playerAudio = GetComponentInChildren<PlayerAudio>(true);
    // A broken template is a content fault: say so, but let the game go on.
    if (_transformer == nullptr) Logger::LogWarning("PlayerController: the template has no \"Transformer\" with a PlayerTransformer");
    if (_playerAudio == nullptr) Logger::LogWarning("PlayerController: the template has no PlayerAudio");
    // The capture and the score are parts of the character, not options of the template.
    if (GetComponent<HunterCapture>() == nullptr) gameObject().AddComponent<HunterCapture>();
    // TryInit later resets both captures, so they are put in place at creation. One that the
    // template already carries is kept.
    if (GetComponent<PropCapture>() == nullptr) gameObject().AddComponent<PropCapture>();
    if (GetComponent<PlayerScore>() == nullptr) gameObject().AddComponent<PlayerScore>();
}

void PlayerController::PreInitialize(TEAM team, bool decoy) {
    Logger::LogVerbose("Initializing PlayerController");
    // A false result is not acted on here, because TryInit calls InitComponents again and is the
    // one that waits for it.
    InitComponents();
    SetDecoy(decoy);
    SetTeam(team);
    // Reads _team, so it has to come after SetTeam. Any value other than hunters gets the prop
    // distance.
    _interactionDistance = _team == GameProperties::HUNTERS ? _hunterInteractionDistance : _propInteractionDistance;
    if (_cameraController) _cameraController->SetEnabled(true);
    // Our own rays must never strike our own character; each model clone picks its own layer.
    const int ignore = world().NameToLayer("Ignore Raycast");
    // A negative index means the world has no such layer; the character then keeps the layers it
    // has.
    if (ignore >= 0) SetLayerRecursively(gameObject(), ignore);
}

// Returns false as long as the UI object, the Level object or its Level component is not there,
// and the caller tries again later. It can run several times for one character, from
// PreInitialize, from each TryInit attempt and from IsInitComplete, so whatever is added here must
// bear repeating.
bool PlayerController::InitComponents() {
    GameObject* ui = world().FindWithTag("UI");
    GameObject* levelObject = world().FindWithTag("Level");
    if (ui == nullptr || levelObject == nullptr) return false;
    _level = levelObject->GetComponent<Level>();
    if (_level == nullptr) {
        Logger::Log("Error finding Level in PlayerController");
        return false;
    }
    // The HUD's own component comes with the HUD; until then the crosshair is the screen centre.
    _cameraController = GetComponent<PlayerCameraController>();
    _character = GetComponent<CharacterController>();
    _movement = GetComponent<PlayerMovement>();
    _inputCallbacks = GetComponent<PlayerInputCallbacks>();
    if (_inputCallbacks) _inputCallbacks->SetEnabled(true);
    _startleMechanic = GetComponent<StartleMechanic>();
    if (_movement) _movement->InitComponents();
    _staminaPlayer = world().FindObjectOfType<StaminaSlider>(true);  // the meter may sit in a hidden panel

    OnFinishCooldownStartle = [this](bool finished) { FinishCooldownStartle(finished); };
    // PreInitialize calls this method before SetDecoy, so the flag may still be unset on that
    // pass. The pass from TryInit then removes the listener.
    if (_isDecoy) {
        // A decoy must not steal the player's ears.
        if (AudioListener* listener = ListenerOf(_playerAudio)) world().Destroy(*listener);
    }
    _componentsInitialized = true;
    return true;
}

// More than a query: it may fetch the components or look for the current model, and it answers
// true only once both are there. OnUpdate uses it as a gate each frame after TryInit has finished.
bool PlayerController::IsInitComplete() {
    if (!_initialized) return false;
    if (!_componentsInitialized && !InitComponents()) return false;
    if (_transformer == nullptr) return false;
    return _transformer->_currentTransformation != nullptr || _transformer->FindCurrentTranformation();
}

void PlayerController::OnStart() { TryInit(); }

void PlayerController::TryInit() {
    Logger::LogVerbose("On Player Init.");
    // A decoy says so with its creation: its copies must never be taken for their owner's
    // character, whenever the "RPCSetDecoy" call reaches them.
    if (NetworkView* v = view(); v != nullptr && DecoyFromCreation(*v)) _isDecoy = true;
    // Leaving here keeps _initialized false, so OnUpdate makes a new attempt on the next frame.
    if (!InitComponents()) {
        Logger::Log("Error initing components in PlayerController");
        return;
    }
    // Stands before Phase 1, so a copy that is still waiting can repeat the attempt without any
    // phase having run twice.
    if (WaitingForOwnersTeam()) return;
    Phase(1);
    // Only our own character takes the ears from the camera; a remote copy must not leave a
    // spectator deaf.
    if (_cameraController && !_isDecoy && (_offline || (view() != nullptr && view()->isMine()))) {
        _cameraController->DisableAudioListener();
    }
    Phase(2);
    if (_playerEffects != nullptr) {
        if (_playerEffects->_interactionLine != nullptr) _playerEffects->_interactionLine->SetEnabled(false);
        if (_playerEffects->_captureDebugLine != nullptr) _playerEffects->_captureDebugLine->SetEnabled(false);
    }
    Phase(3);
    // The flag keeps a repeated attempt from subscribing twice, and tells OnDestroyed whether
    // there is a token to give back.
    if (!_roundEndSubscribed) {
        _roundEndToken = _level->OnRoundEnd.Subscribe([this](int round, bool last) { OnRoundEnd(round, last); }, this);
        _roundEndSubscribed = true;
    }
    Phase(4);
    _paused = false;
    hunterCapture().Reset();
    _interacting = false;
    _skillCoollingDown = false;
    propCapture().Reset();
    _chatting = false;
    _taunting = false;
    _escaped = false;
    // Ownership counts as absent until Phase 12 finds the view to be ours. The offline path
    // returns before that and leaves this false.
    _isMine = false;
    // Without a controller the height counts as 2, which gives an offset of (0, 1, 0); a
    // controller 1.8 high gives (0, 0.9, 0).
    const float capsuleHeight = _character ? _character->height() : 2.f;
    _characterHalfHeight = glm::vec3(0.f, capsuleHeight * 0.5f, 0.f);
    _cooldownMultiplier = 1.f;
    Phase(5);
    Phase(6);
    // Fills in the team for remote copies only. Our own or an offline character must have received
    // its team before this point, or the check below switches it off.
    InitTeam();
    Phase(7);
    if (!_team) {
        Logger::Log("Player Start, but no Teams.");
        gameObject().SetActive(false);
        return;
    }
    Phase(8);
    if (!_isDecoy) SetModelFromTeam();
    Phase(9);
    SetupNameLabel(_team);
    InitPlatformSettings();
    Phase(10);
    // Offline setup ends here: no player or room properties are touched, the GameController is not
    // notified and SecondStart is not run.
    if (_offline) {
        _initialized = true;
        return;
    }
    Phase(11);
    Multiplayer& net = Multiplayer::Of(world());
    NetworkView* v = view();
    PlayerInput* input = GetComponent<PlayerInput>();
    if (v != nullptr && v->isMine()) {
        Phase(12);
        Logger::LogVerbose("Player is mine.");
        _isMine = true;
        if (input != nullptr) input->SetIsOwner(true);
        const NetPlayer* me = net.localPlayer();
        if (me != nullptr && me->customProperties.count(GameProperties::PLAYER_SCORE) > 0) {
            // Adding zero keeps a score that the player's properties already hold. Only a player
            // without one gets 0 written.
            score().IncrementScore(0);
        } else {
            net.SetLocalPlayerProperties({{GameProperties::PLAYER_SCORE, Value(0)}});
        }
        Phase(13);
        const Properties& room = net.roomProperties();
        // Only a float counts. A room that stores the integer 2 is ignored and the multiplier
        // stays at the 1 set in Phase 4.
        if (auto it = room.find(GameProperties::SKILL_COOLDOWN_MULTIPLIER); it != room.end() && it->second.IsFloat()) {
            _cooldownMultiplier = GameProperties::ClampSetting(GameProperties::SKILL_COOLDOWN_MULTIPLIER, it->second.AsFloat());
        }
        // The default goes in first, so a room without the setting, or with one that is not an
        // integer, still leaves a usable count.
        _copiesLeft = GameProperties::DEFAULT_NUMBER_OF_COPIES;
        if (auto it = room.find(GameProperties::PROP_COPIES); it != room.end() && it->second.IsInt()) {
            _copiesLeft = GameProperties::ClampSetting(GameProperties::PROP_COPIES, it->second.AsInt());
        }
        Phase(14);
        // The mark is written by the owner alone, and only while the round is in its pre-game; a
        // hunter set up later is not marked here.
        if (_team == GameProperties::HUNTERS && _level->RoundIsPreGame()) {
            net.SetLocalPlayerProperties({{GameProperties::PLAYER_WAS_HUNTER, Value(true)}});
        }
        Phase(15);
    } else {
        Logger::LogVerbose("Player is not mine.");
        _isMine = false;
        if (!_isDecoy) {
            if (AudioListener* listener = ListenerOf(_playerAudio)) listener->SetEnabled(false);
        }
        // A remote copy reads no input and drives no camera.
        if (input != nullptr) world().Destroy(*input);
        if (_cameraController) world().Destroy(*_cameraController);
        _cameraController = nullptr;
        // Cleared so that Phase 18 does not touch the component just given to Destroy. The camera
        // controller is cleared for the same reason: other methods test it before use.
        input = nullptr;
        if (_shadowDecal != nullptr) _shadowDecal->SetActive(false);
        Phase(16);
    }
    if (GameController* gc = GameController::InstanceIn(world())) {
        gc->NotifyPlayerSpawned(*this);
        // The flag is set only when a GameController was there to be told, so that OnDestroyed
        // sends a matching notice and no stray one.
        _spawnNotified = true;
    }
    Phase(17);
    OnCopied(_copiesLeft);
    Phase(18);
    // Our own input stays off until SecondStart turns it on at the end of the frame, so the rest
    // of the setup runs without it.
    if (input != nullptr) input->SetEnabled(false);
    StartRoutine(SecondStart(false));
    Phase(19);
    // Set last, because OnUpdate takes it as the sign that every phase for this kind of character
    // is done.
    _initialized = true;
}

// Relies on _isMine being settled before the routine starts, since a remote copy leaves at once.
// When reconnected is true, the reconnect handling runs before the team assignment.
Routine PlayerController::SecondStart(bool reconnected) {
    if (!_isMine) co_return;
    co_await EndOfFrame();
    if (PlayerInput* input = GetComponent<PlayerInput>()) input->SetEnabled(true);
    if (reconnected) OnPlayerReconnected();
    // A decoy is no team member of its own: the HUD and meters must not follow it.
    if (!_isDecoy) OnTeamAssignment(_team);
}

// True means "try again later". Offline characters and our own do not wait, nor does a copy whose
// team is in its creation data or its owner's properties.
bool PlayerController::WaitingForOwnersTeam() {
    // The owner writes its team right after creating the character, but the new object and the
    // property change may reach us in different frames. A copy waits a little for the team
    // before it gives up on it.
    NetworkView* v = view();
    if (_offline || v == nullptr || v->isMine()) return false;
    if (TeamFromCreation(*v)) return false;
    const NetPlayer* owner = v->owner();
    if (owner != nullptr && owner->customProperties.count(GameProperties::PLAYER_TEAM) > 0) return false;
    const double now = world().time().time;
    // A negative value means the wait has not begun. If the first call comes at 10.0, that is
    // stored; at 10.5 the elapsed time is 0.5, and the wait goes on while this is below
    // kTeamWaitSeconds. After that TryInit proceeds, and a copy still without a team is
    // deactivated.
    if (_teamWaitSince < 0) _teamWaitSince = now;
    return now - _teamWaitSince < kTeamWaitSeconds;
}

// The creation data holds the team as an integer in slot 0 and the decoy mark as a bool in slot 1.
// A missing, wrongly typed or unknown team gives nullopt, which sends InitTeam on to the owner's
// property.
std::optional<GameProperties::TEAM> PlayerController::TeamFromCreation(const NetworkView& v) {
    if (v.instantiationData.empty() || !v.instantiationData[0].IsInt()) return std::nullopt;
    const int t = v.instantiationData[0].AsInt();
    if (t != GameProperties::HUNTERS && t != GameProperties::PROPS) return std::nullopt;
    return static_cast<TEAM>(t);
}

// The size is tested first, so data with a team alone reads as "not a decoy" and slot 1 is not
// touched.
bool PlayerController::DecoyFromCreation(const NetworkView& v) {
    return v.instantiationData.size() > 1 && v.instantiationData[1].IsBool() && v.instantiationData[1].AsBool();
}

void PlayerController::InitTeam() {
    NetworkView* v = view();
    if (_offline || v == nullptr || v->isMine()) return;
    // A team given with the creation is the one meant; "PlayerTeam" may still hold last round's.
    if (auto t = TeamFromCreation(*v)) {
        _team = t;
        return;
    }
    if (const NetPlayer* owner = v->owner()) {
        if (auto it = owner->customProperties.find(GameProperties::PLAYER_TEAM);
            it != owner->customProperties.end() && it->second.IsInt()) {
            // A number that is neither team leaves _team as it was, rather than casting it to a
            // value the enum does not name.
            const int t = it->second.AsInt();
            if (t == GameProperties::HUNTERS || t == GameProperties::PROPS) _team = static_cast<TEAM>(t);
        }
    }
    if (!_team) Logger::LogWarning("Player Spawned that doesn't have a team.");
}

void PlayerController::InitPlatformSettings() {
#if defined(__ANDROID__) || defined(MIMICRY_PHONE)
    _autoShoot = true;
#endif
}

// The local flag changes at once, so code that follows on this client need not wait for the call.
// RPCSetDecoy accepts only the owner as sender, so this belongs on the owning client.
void PlayerController::SetDecoy(bool decoy) {
    _isDecoy = decoy;
    if (NetworkView* v = view()) v->RPC("RPCSetDecoy", decoy);
}

// Has to run before TryInit, which reads _offline to skip the team wait and the network phases.
void PlayerController::SetOffline(bool canControl) {
    _offline = true;
    if (!canControl) Pause(true);
    if (AudioListener* listener = ListenerOf(_playerAudio)) world().Destroy(*listener);
}

// ---- per frame ------------------------------------------------------------------------------

void PlayerController::OnUpdate() {
    if (!_initialized) {
        TryInit();
        return;
    }
    if (!IsInitComplete()) return;

    HunterCapture& beam = hunterCapture();
    // This and UpdateLinkLook also run for remote copies and during a pause; the steps further
    // down need ownership and no pause.
    beam.DropVanishedProp(_isMine);
    UpdateLinkLook();

    if (_isMine && !_paused) {
        UpdateForwardRay();
        UpdateInteractionRaycast();
        if (beam.IsCatching()) beam.UpdateOcclusionRay();
    }
    if (!_isMine || _paused) return;
    UpdateCapture();
    UpdateCarrying();
    UpdateCrosshair();
}

// ---- pausing and small controls ------------------------------------------------------------

void PlayerController::Pause(bool pause) {
    _paused = pause;
    if (_movement) _movement->PauseMovement(pause);
    if (_cameraController) _cameraController->PauseMovement(pause);
}

// With keepCameraControl the player can still look around while held in place, which is how
// RPCFreezeIfMoving uses it.
void PlayerController::PauseFor(float delay, bool keepCameraControl) {
    _paused = true;
    if (_movement) _movement->PauseMovement(true);
    if (!keepCameraControl && _cameraController) _cameraController->PauseMovement(true);
    // Stops the earlier timer so that it cannot cut the new pause short. With two calls of 2
    // seconds made 1 second apart, the pause ends at 3 seconds, not at 2.
    StopRoutine(_pauseRoutine);
    _pauseRoutine = StartRoutine(UnpauseAfter(delay));
}

Routine PlayerController::UnpauseAfter(float delay) {
    co_await Wait(delay);
    // Releases movement and camera together, including a camera that PauseFor left alone.
    Pause(false);
}

// Not a switch between two states: input goes off and comes back by itself after half a second.
void PlayerController::TogglePlayerInput() {
    PlayerInput* input = GetComponent<PlayerInput>();
    if (input == nullptr) return;
    input->SetEnabled(false);
    StartRoutine(ReenableInput(0.5f));
}

Routine PlayerController::ReenableInput(float seconds) {
    co_await Wait(seconds);
    // Looked up again after the wait, because the component may have been destroyed meanwhile, as
    // TryInit does on remote copies.
    if (PlayerInput* input = GetComponent<PlayerInput>()) input->SetEnabled(true);
}

void PlayerController::Teleport(const glm::vec3& pos) {
    if (!_movement || !_character) return;
    if (_movement->IsLimp() && _transformer != nullptr) {
        // While limp the free model is the character; the root follows it.
        _transformer->transform().SetPosition(pos);
        return;
    }
    // The controller is off while the position is set and comes back on at the new place. No room
    // is checked for here, so the caller must choose a spot where the character fits.
    _character->SetEnabled(false);
    transform().SetPosition(pos);
    _character->SetEnabled(true);
}

void PlayerController::AddForce(const glm::vec3& force) {
    // Without a rigid body the force is dropped, not stored for later.
    if (_transformer != nullptr && _transformer->_rigidBody != nullptr) _transformer->_rigidBody->AddForce(force);
}

GameObject* PlayerController::GetActiveModel() const {
    return _transformer != nullptr ? _transformer->_currentTransformation : nullptr;
}

void PlayerController::ShowMyLabel() {
    if (_nameLabel != nullptr) _nameLabel->SetActive(true);
}

void PlayerController::Disappear() {
    // RPCDisappear does the work on the clients, hiding the transformer's object and playing the
    // effects. Without a view nothing happens, not even locally.
    if (NetworkView* v = view()) v->RPC("RPCDisappear");
}

void PlayerController::PlayWaterTeleportVFX() {
    if (NetworkView* v = view()) v->RPC("RPCWaterTeleportVFX");
}

void PlayerController::PlayAcidFogTeleportVFX() {
    if (NetworkView* v = view()) v->RPC("RPCPlayAcidFogTeleportVFX");
}

float PlayerController::GetPlayerStamina() const {
    // Without a meter nothing drains, so a limp prop is never forced up.
    return _staminaPlayer ? _staminaPlayer->_cooldownImagePropFill : 1.f;
}

void PlayerController::Tutorial_ResetCopyCount() {
    _copiesLeft = GameProperties::DEFAULT_NUMBER_OF_COPIES;
    // Passes the restored count on through OnCopied, as Phase 17 does at the start.
    OnCopied(_copiesLeft);
}

void PlayerController::AssignCustomization() {
    AssignSkill();
    if (_transformer != nullptr) _transformer->AssignCustomizations(false);
}

// ---- destruction ------------------------------------------------------------------------------

void PlayerController::OnDestroyed() {
    if (_roundEndSubscribed) {
        // The level is looked up afresh and compared with _level, so the stored pointer is not
        // followed if the level went first. A different level knows nothing of this token.
        if (Level* level = Level::Find(world()); level != nullptr && level == _level) level->OnRoundEnd.Unsubscribe(_roundEndToken);
        _roundEndSubscribed = false;
    }
    if (_spawnNotified) {
        // Only a character announced in TryInit is reported as gone; one that ended its setup
        // early, such as an offline one, was not announced.
        if (GameController* gc = GameController::InstanceIn(world())) gc->NotifyPlayerDestroyed(*this);
    }
    OnCrossairUpdate.Clear();
    if (!_isDecoy && _isMine) {
        // Our listener goes with us; give the scene its ear back.
        if (GameObject* cam = world().FindWithTag("MainCamera")) {
            if (AudioListener* listener = cam->GetComponent<AudioListener>()) listener->SetEnabled(true);
        }
    }
}

}  // namespace mimicry
