// Prop actions (transform, copy), carrying map objects, the hunter's startle, the skill and the
// grapple ray.
#include <cmath>
#include <string>

#include "match/level.h"
#include "mechanisms/button_press.h"
#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "player/player_audio.h"
#include "player/player_camera_controller.h"
#include "player/hunter_capture.h"
#include "player/player_controller.h"
#include "player/player_effects.h"
#include "player/player_movement.h"
#include "player/player_transformer.h"
#include "player/prop.h"
#include "progression/level_rewards.h"
#include "skills/skill.h"
#include "skills/startle_mechanic.h"

namespace mimicry {

namespace {

// Seconds between the two passes of StartleSweep. A prop that enters the startle list within this
// time is still reached by the second pass.
constexpr float kStartleRepeat = 2.f;

// A null object answers false, so callers can hand over whatever the aim ray left them without a
// test of their own.
bool OnLayer(const World& world, const GameObject* go, std::string_view layer) {
    return go != nullptr && go->layer() == world.NameToLayer(layer);
}

// An object without a ButtonPress is passed over silently: being on the "Buttons" layer is not
// enough to make it react.
void PressButton(GameObject* go) {
    if (go == nullptr) return;
    if (ButtonPress* button = go->GetComponent<ButtonPress>()) button->Press();
}

// A map prop's collider object: the first child of its "Model" (its first child).
GameObject* ColliderObjectOf(GameObject& prop) {
    Transform& t = prop.transform();
    // Both child counts are tested before GetChild. A prop lacking either level gives null, and
    // the carrying code then skips the layer change but still parents the object.
    if (t.childCount() == 0) return nullptr;
    Transform& model = t.GetChild(0);
    if (model.childCount() == 0) return nullptr;
    return &model.GetChild(0).gameObject();
}

}  // namespace

// ---- transform --------------------------------------------------------------------------------

void PlayerController::OnPlayerTransform() {
    // A call turned away here costs nothing. The cooldown flag is shared with copying and the
    // hunter's shot, so any of these actions locks the others until Unlock clears it.
    if (_paused || _team != GameProperties::PROPS || _skillCoollingDown) return;
    GameObject* hit = _hitObject.get();
    // The null test has to come first: UpdateInteractionRaycast clears _hitObject on a miss but
    // leaves _latestRaycastHit as it was, so the distance means something only while an object is
    // set.
    const bool inReach = hit != nullptr && _latestRaycastHit.distance <= _interactionDistance;
    if (inReach && OnLayer(world(), hit, "Props")) {
        // The hop happens here, on the acting player's own client, while the change of shape goes
        // through the RPC below.
        if (_movement && _movement->IsGrounded()) _movement->TransformJump();
        NetworkView* target = hit->GetComponent<NetworkView>();
        // The view id is sent instead of a pointer, because each client has to find its own
        // instance of the object.
        if (NetworkView* v = view(); v != nullptr && target != nullptr) v->RPC("RPCDoTransformation", target->viewId);
    }
    if (inReach && OnLayer(world(), hit, "Buttons")) PressButton(hit);
    // Whatever was aimed at, the attempt costs its cooldown.
    StartCooldown(_skillCooldown);
}

// Receiving side of OnPlayerTransform. The call is dropped while this character is still
// initialising, or when the id no longer leads to an object with a Prop.
void PlayerController::RPCDoTransformation(int otherObjectViewID) {
    if (!IsInitComplete()) return;
    NetworkView* target = Multiplayer::Of(world()).FindView(otherObjectViewID);
    if (target == nullptr || target->GetComponent<Prop>() == nullptr || _transformer == nullptr) return;
    // Limpness is ended before the shape changes, so the transformer starts from a character that
    // is upright again.
    if (_movement && _movement->IsLimp()) _movement->RecoverFromLimp();
    _transformer->TransformToProp(target->gameObject());
    if (_playerEffects != nullptr && _playerEffects->_poofEffect != nullptr) _playerEffects->_poofEffect->Play();
    if (_playerAudio != nullptr && _playerAudio->_transformSound != nullptr) _playerAudio->_transformSound->Play();
}

// Differs from RPCDoTransformation in two ways: it runs InitComponents itself instead of dropping
// an early call, and it switches the source object off at the end.
void PlayerController::RPCDoDecoyTransformation(int otherObjectViewID) {
    InitComponents();
    NetworkView* target = Multiplayer::Of(world()).FindView(otherObjectViewID);
    if (target == nullptr || _transformer == nullptr || target->GetComponent<Prop>() == nullptr) return;
    if (_movement && _movement->IsLimp()) _movement->RecoverFromLimp();
    _transformer->TransformToProp(target->gameObject());
    if (_playerEffects != nullptr && _playerEffects->_poofEffect != nullptr) _playerEffects->_poofEffect->Play();
    if (_playerAudio != nullptr && _playerAudio->_transformSound != nullptr) _playerAudio->_transformSound->Play();
    // This comes last because TransformToProp still works from the target object above.
    target->gameObject().SetActive(false);
}

// ---- copy -------------------------------------------------------------------------------------

void PlayerController::OnPlayerCopy() {
    // Having no copies left is refused before the cooldown starts, so such a press does not block
    // a transformation.
    if (_paused || _team != GameProperties::PROPS || _skillCoollingDown || _copiesLeft <= 0) return;
    GameObject* hit = _hitObject.get();
    Prop* prop = hit != nullptr ? hit->GetComponent<Prop>() : nullptr;
    // Copying is ruled out while something is being carried. The resource path is what Instantiate
    // builds from, so a prop with an empty one cannot be copied.
    if (!_interacting && prop != nullptr && _latestRaycastHit.distance <= _interactionDistance &&
        !prop->resourcePath.empty()) {
        _copiesLeft -= 1;
        Transform& source = hit->transform();
        // The copy is created through the multiplayer layer at the original's exact position and
        // rotation, so the two overlap at first.
        GameObject* copy =
            Multiplayer::Of(world()).Instantiate(prop->resourcePath, source.position(), source.rotation());
        // Only here does the copy join the original's parent; others see it at the top level.
        if (copy != nullptr && source.parent() != nullptr) copy->transform().SetParent(source.parent(), true);
        // Listeners receive the number that remains: with 3 copies before the press they are told
        // 2.
        OnCopied(_copiesLeft);
    }
    // Reached whether or not a copy was made, so aiming at nothing also costs the cooldown.
    StartCooldown(_skillCooldown);
}

// ---- carrying ---------------------------------------------------------------------------------

void PlayerController::OnPlayerAction() {
    // One input both picks up and lets go. Unlike transforming and copying, it neither checks nor
    // starts the shared cooldown.
    if (_paused) return;
    NetworkView* v = view();
    if (v == nullptr) return;
    // Letting go is decided before the aim is looked at, so a carried object can be dropped while
    // pointing anywhere. The return keeps the same press from picking up something else.
    if (!hunterCapture().IsCatching() && _interacting) {
        v->RPC("RPCStopInteractionEffects");
        return;
    }
    GameObject* hit = _hitObject.get();
    if (hit == nullptr || _latestRaycastHit.distance > _interactionDistance) return;
    if (OnLayer(world(), hit, "Props")) {
        NetworkView* target = hit->GetComponent<NetworkView>();
        // Receivers look the object up by its view id, so an id of 0 is refused. IsInitComplete is
        // tested here as well because our own handler would drop the call.
        if (target != nullptr && target->viewId != 0 && IsInitComplete()) {
            // Ownership is requested before the pick-up is announced, and the code goes on without
            // waiting for an answer.
            target->RequestOwnership();
            v->RPC("RPCStartInteractionEffects", target->viewId);
        }
    } else if (OnLayer(world(), hit, "Buttons")) {
        PressButton(hit);
    }
}

// Attaches the object to this character on the receiving client. Everything changed here, namely
// parent, kinematic state, layer, line and particle effect, is undone by
// RPCStopInteractionEffects, so the two have to be kept in step.
void PlayerController::RPCStartInteractionEffects(int otherObjectViewID) {
    if (!IsInitComplete()) return;
    NetworkView* target = Multiplayer::Of(world()).FindView(otherObjectViewID);
    if (target == nullptr || target->GetComponent<Prop>() == nullptr) return;
    GameObject& object = target->gameObject();
    _interacting = true;
    _interactingObject = &object;
    // The true argument keeps the object's world pose, so it stays where it was picked up instead
    // of jumping to our root.
    object.transform().SetParent(&transform(), true);
    // A kinematic body is not moved by forces or gravity, which would otherwise pull the object
    // away from the parent that now carries it.
    if (Rigidbody* body = object.GetComponent<Rigidbody>()) body->SetKinematic(true);
    // The aiming masks name "Props" but not "InteractProps", so the carried collider no longer
    // blocks the crosshair ray.
    if (GameObject* collider = ColliderObjectOf(object)) collider->SetLayer(world().NameToLayer("InteractProps"));
    if (_playerEffects != nullptr) {
        if (_playerEffects->_interactionLine != nullptr) _playerEffects->_interactionLine->SetEnabled(true);
        if (ParticleSystem* fx = _playerEffects->_interactionEffect) {
            // The effect is moved under the carried object, and the zero local position then
            // places it at that object's origin.
            fx->transform().SetParent(&object.transform(), false);
            fx->transform().SetLocalPosition(glm::vec3(0.f));
            fx->Play();
        }
    }
}

void PlayerController::RPCStopInteractionEffects() {
    // Testing _interacting makes a second stop do nothing, so an object picked up by someone else
    // in the meantime is not detached by it.
    if (!IsInitComplete() || !_interacting) return;
    _interacting = false;
    // The object may be gone by now. The flags, the line and the effect are still reset in that
    // case.
    if (GameObject* object = _interactingObject.get()) {
        // The object is left at the top level in its current world pose; the parent it had before
        // the pick-up is not remembered.
        object->transform().SetParent(nullptr, true);
        if (GameObject* collider = ColliderObjectOf(*object)) collider->SetLayer(world().NameToLayer("Props"));
        if (Rigidbody* body = object->GetComponent<Rigidbody>()) body->SetKinematic(false);
    }
    _interactingObject = nullptr;
    if (_playerEffects != nullptr) {
        if (_playerEffects->_interactionLine != nullptr) _playerEffects->_interactionLine->SetEnabled(false);
        if (ParticleSystem* fx = _playerEffects->_interactionEffect) {
            // Brings the effect back under the player's effects, ready for the next pick-up.
            fx->transform().SetParent(&_playerEffects->transform(), false);
            fx->Stop();
        }
    }
}

void PlayerController::UpdateCarrying() {
    GameObject* object = _interactingObject.get();
    if (!_interacting || object == nullptr) return;
    // The carried object hangs under our root, and the root turns with the camera's yaw, so it
    // swings round us with every camera step and keeps the height it was picked up at. Turning
    // it by the camera's yaw step as well would swing it twice as fast as the view. What is left
    // is to let go of an object that someone else has taken from us.
    if (object->transform().parent() != &transform()) {
        // Just our own record of the hold is dropped. Parent, layer and kinematic state stay as
        // they are, since they now serve another holder.
        _interacting = false;
        _interactingObject = nullptr;
    }
}

// ---- startle ----------------------------------------------------------------------------------

void PlayerController::StartlePropButton() {
    // Both references are looked up on first use and kept. The stamina slider is searched for in
    // the whole world because it is not part of the character.
    if (!_startleMechanic) _startleMechanic = GetComponent<StartleMechanic>();
    if (!_staminaPlayer) _staminaPlayer = world().FindObjectOfType<StaminaSlider>(true);
    if (!_startleCooldownFinised) return;
    NetworkView* v = view();
    if (v == nullptr) return;
    // The effect is shown even when no prop is near enough to be startled.
    v->RPC("RPCStartleVFX", true);
    // Listeners of OnHunterStartle can tell a hit from a miss: they get this controller when the
    // list has entries and null when it is empty. The sweep is sent out for a hit only.
    if (_startleMechanic && !_startleMechanic->PlayersToStartle().empty()) {
        OnHunterStartle(this);
        v->RPC("StartleProp");
    } else {
        OnHunterStartle(nullptr);
    }
    if (_staminaPlayer) _staminaPlayer->_startlePressed = true;
}

// RPC target. The work is in a routine because the sweep pauses between its passes.
void PlayerController::StartleProp() { StartRoutine(StartleSweep()); }

// Sweeps at once and again after kStartleRepeat, that is at 0 and 2 seconds. The list is fetched
// anew for each pass, so the second one sees who has come or gone.
Routine PlayerController::StartleSweep() {
    for (int pass = 0; pass < 2; ++pass) {
        if (pass > 0) co_await Wait(kStartleRepeat);
        if (!_startleMechanic) _startleMechanic = GetComponent<StartleMechanic>();
        if (!_startleMechanic) co_return;
        // The list as this client knows it. Only a prop's own client gets it up: the owner
        // tells the others, and nobody else may stand another player's character up.
        const std::vector<Ref<PlayerController>> inside = _startleMechanic->PlayersToStartle();
        // The loop runs over a local copy, so a change to the mechanic's list while props react
        // cannot upset the iteration.
        for (const Ref<PlayerController>& entry : inside) {
            PlayerController* pc = entry.get();
            if (pc == nullptr) continue;
            // The controller is looked up again by view id, and the list entry itself serves if
            // that finds nothing.
            PlayerController* target = FindControllerOfView(pc->viewId());
            if (target == nullptr) target = pc;
            NetworkView* tv = target->view();
            // The team is checked now rather than trusted from the list, since a listed prop may
            // have been caught and become a hunter between the passes.
            if (tv == nullptr || !tv->isMine() || target->_team != GameProperties::PROPS) continue;
            if (target->_movement) target->_movement->ToggleStartlingFromHunter();
        }
    }
}

void PlayerController::RPCStartleVFX(bool shouldPlayEffect) {
    if (_playerEffects != nullptr && _playerEffects->isActiveAndEnabled()) _playerEffects->PlayStartleVFX(shouldPlayEffect);
}

// ---- skill ------------------------------------------------------------------------------------

void PlayerController::AssignSkill() {
    // The skill is attached on the owning client alone. The stored choice passes through
    // AllowedSkill, is mapped to a component name and is then looked up in the registry; a failure
    // at either of the last two steps leaves the character without a skill.
    if (!_isMine) return;
    if (GetComponent<Skill>() != nullptr) return;  // one skill per character
    const std::string stored = AllowedSkill(world(), world().prefs().GetString(GameProperties::SELECTED_SKILL, ""));
    const std::string_view type = Skill::ComponentNameFor(stored);
    if (type.empty()) return;  // an unknown name leaves the player without a skill
    const ComponentType* registered = ComponentRegistry::Instance().Find(type);
    if (registered == nullptr) {
        Logger::LogWarning("PlayerController: skill " + std::string(type) + " is not built in");
        return;
    }
    gameObject().Attach(registered->make());
}

void PlayerController::OnPlayerUseSkill() {
    if (_paused) return;
    Skill* skill = GetComponent<Skill>();
    // A skill that returns false from Execute reports no use. Otherwise listeners get the scaled
    // cooldown: a _cooldown of 10 with a multiplier of 0.5 is announced as 5.
    if (skill != nullptr && skill->Execute(*this, _cooldownMultiplier)) {
        OnSkillUsed(skill->_cooldown * _cooldownMultiplier);
    }
}

// Gives the first thing in front of the crosshair that a grapple may hold, or nothing.
std::optional<RaycastHit> PlayerController::DoGrappleRaycast(float distance) {
    // "Cage" is in the mask although a cage is refused below: it has to stop the ray, or the
    // grapple would reach through it to whatever lies behind.
    const LayerMask mask = world().GetMask({"StaticEnvironment", "DynamicEnvironment", "Props", "Players", "Cage"});
    RaycastHit hit;
    if (!FirstHitNotOwn(_forwardRay, distance, mask, hit)) return std::nullopt;
    if (OnLayer(world(), hit.object, "Cage") || OnLayer(world(), hit.object, "Default")) return std::nullopt;
    return hit;
}

}  // namespace mimicry
