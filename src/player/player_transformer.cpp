/*
 * Gives a character its visible body: a prop model, the default prop or a hunter, each built from
 * a template as a child of this object. Every change first destroys the current model, which also
 * clears _hunterBase, and then stores the new one in _currentTransformation. Hunter models travel
 * as names: the owner sends its selected name and the clients build from it, while a remote copy
 * that learns its team is the hunters asks the owner for that name. Hats and faces follow in a
 * separate call, since they need the _hunterBase of a finished hunter model. While limp the body
 * is handed to physics, and recovery puts it back under the root.
 */
#include "player/player_transformer.h"

#include <nlohmann/json.hpp>

#include "match/game_properties.h"
#include "match/game_utilities.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "player/hunter_base.h"
#include "player/player_animation.h"
#include "player/hunter_capture.h"
#include "player/player_controller.h"
#include "player/player_utilities.h"
#include "progression/customization.h"

namespace mimicry {

MIMICRY_REGISTER(PlayerTransformer, Field("_defaultPropTemplate", &PlayerTransformer::_defaultPropTemplate),
                 Field("_currentPropSize", &PlayerTransformer::_currentPropSize));

MIMICRY_CHILD_RPC(PlayerTransformer, RPCTransformHunter, RpcDelivery::All, RpcSender::Owner);
// The one call that travels toward the owner, so it accepts any member as sender. The other four
// come from the owner and run on all clients.
MIMICRY_CHILD_RPC(PlayerTransformer, RPCInitHunterRequest, RpcDelivery::Owner, RpcSender::Member);
MIMICRY_CHILD_RPC(PlayerTransformer, RPCInitHunterResponse, RpcDelivery::All, RpcSender::Owner);
MIMICRY_CHILD_RPC(PlayerTransformer, RPCSpawnItems, RpcDelivery::All, RpcSender::Owner);
MIMICRY_CHILD_RPC(PlayerTransformer, RPCPlayDoubleJumpAnimation, RpcDelivery::All, RpcSender::Owner);

// The name is joined on unchecked. The callers below pass either a name returned by Checked or the
// default hunter.
std::string PlayerTransformer::HunterPath(std::string_view name) { return "Items/Hunters/" + std::string(name); }
std::string PlayerTransformer::HatPath(std::string_view name) { return "Items/Hats/" + std::string(name); }
std::string PlayerTransformer::FacePath(std::string_view name) { return "Items/Faces/" + std::string(name); }

// Accepts 1 to 64 characters, limited to ASCII letters, digits, underscore, hyphen and space. With
// no dot or slash allowed, a name cannot change the folder it is joined to: "Hat_01" passes, "a/b"
// fails at the slash.
bool PlayerTransformer::IsItemName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == ' ';
        if (!ok) return false;
    }
    return true;
}

void PlayerTransformer::OnCreate() {
    _playerController = Controller();
    _rigidBody = GetComponent<Rigidbody>();
    _animation = GetComponent<PlayerAnimation>();
}

// Caches only a successful lookup, so a call made before this object has a parent returns null and
// a later call tries again. The search starts at the parent, as the controller sits above the
// transformer.
PlayerController* PlayerTransformer::Controller() {
    if (_playerController == nullptr && transform().parent() != nullptr) {
        _playerController = transform().parent()->gameObject().GetComponentInParent<PlayerController>();
    }
    return _playerController;
}

bool PlayerTransformer::IsOwner() const { return IsCharacterOwner(*this); }

void PlayerTransformer::OnStart() {
    Controller();
    if (_rigidBody == nullptr) _rigidBody = GetComponent<Rigidbody>();
    if (_animation == nullptr) _animation = GetComponent<PlayerAnimation>();
    RequestHunterModel();
}

// The controller learns a remote copy's team during its own initialisation, which may come
// before or after this start: keep asking each frame until the team is known, once.
void PlayerTransformer::OnUpdate() {
    if (!_hunterRequested) RequestHunterModel();
}

// Every early return that leaves _hunterRequested false means "not yet", and OnUpdate comes back
// next frame. The flag is set only when the request goes out or when it is settled that none is
// needed. On the owner it stays false and the method returns each time.
void PlayerTransformer::RequestHunterModel() {
    PlayerController* controller = Controller();
    if (controller == nullptr || IsOwner() || _hunterRequested) return;
    // An unknown team must wait here: below it would compare unequal to HUNTERS and settle the
    // question for good without a request.
    if (!controller->_team.has_value()) return;
    // Decided once, when the copy first knows its team: a prop that turns hunter later gets its
    // model from the owner's "RPCTransformHunter" like everyone else.
    if (controller->_isDecoy || controller->_team != GameProperties::HUNTERS || _hunterBase != nullptr) {
        _hunterRequested = true;
        return;
    }
    NetworkView* view = CharacterView(*this);
    if (view == nullptr || view->viewId == 0) return;
    const NetPlayer* me = Multiplayer::Of(world()).localPlayer();
    if (me == nullptr) return;
    _hunterRequested = true;
    SendCharacterRpc(*this, "RPCInitHunterRequest", me->actorNumber);
}

// ---- models ----------------------------------------------------------------------------------

void PlayerTransformer::DestroyCurrentModel() {
    if (GameObject* model = _currentTransformation) {
        if (world().Alive(model->id()) && !model->destroyed()) {
            // Off the transformer at once, so the new model is the only child from now on.
            model->transform().SetParent(nullptr, false);
            model->SetActive(false);
            world().Destroy(*model);
        }
    }
    // Cleared even if the model was already gone. While _hunterBase is null, AssignCustomizations
    // and RPCSpawnItems do nothing, so no item is attached to a destroyed hunter.
    _currentTransformation = nullptr;
    _hunterBase = nullptr;
}

bool PlayerTransformer::FindCurrentTranformation() {
    if (_currentTransformation != nullptr && !world().Alive(_currentTransformation->id())) {
        _currentTransformation = nullptr;
    }
    // Falls back to the first child, which relies on DestroyCurrentModel detaching the old model
    // at once. Returns false when there is no child either.
    if (_currentTransformation == nullptr && transform().childCount() > 0) {
        _currentTransformation = &transform().GetChild(0).gameObject();
    }
    return _currentTransformation != nullptr;
}

void PlayerTransformer::TransforToDefaultProp() {
    DestroyCurrentModel();
    _currentProp = nullptr;
    // Stays MEDIUM when the template cannot be read or has no Prop component with an integer
    // _propSize.
    _currentPropSize = Prop::MEDIUM;
    // The default prop's size is whatever its template says.
    if (const nlohmann::json* json = world().content().Json("templates/" + _defaultPropTemplate)) {
        for (const auto& c : json->value("components", nlohmann::json::array())) {
            if (c.value("type", std::string()) == "Prop" && c.contains("_propSize") && c["_propSize"].is_number_integer()) {
                _currentPropSize = static_cast<Prop::PROPSIZE>(c["_propSize"].get<int>());
            }
        }
    }
    if (GameObject* model = PlayerUtilities::BuildTemplateChild(world(), _defaultPropTemplate, "Model", &transform())) {
        model->transform().SetLocalPosition(glm::vec3(0.f));
        model->transform().SetLocalRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
        GameUtilities::SetLayerRecursively(*model, world().NameToLayer(IsOwner() ? "Ignore Raycast" : "Players"),
                                           world().NameToLayer("Eyes"));
        _currentTransformation = model;
    }
    // Marks the character as not transformed, where TransformToProp sets true. Listeners are told
    // last, after model, size and flag are in place.
    _hasTransformed = false;
    OnPlayerTransformed.Invoke();
}

void PlayerTransformer::TransformToProp(GameObject& baseProp) {
    DestroyCurrentModel();
    Prop* prop = baseProp.GetComponent<Prop>();
    _currentProp = prop;
    // A base object without a Prop component leaves the previous size standing. PlayJumpSFX in the
    // movement reads this size to choose the jump sound.
    if (prop != nullptr) _currentPropSize = prop->_propSize;
    Transform* model = baseProp.transform().Find("Model");
    if (model == nullptr) {
        Logger::LogError("Prop " + baseProp.name() + " has no Model to transform into");
    } else {
        // A player's own aiming rays never strike its own prop body; other players' beams do.
        TransfromIntoModel(model->gameObject(), IsOwner() ? "Ignore Raycast" : "Players");
    }
    _hasTransformed = true;
    OnPlayerTransformed.Invoke();
}

// The given model is only read, for its name, local rotation and scale, and for the template path
// of the Prop above it. The old body is destroyed before the build, so a failed build leaves the
// character without a model.
void PlayerTransformer::TransfromIntoModel(GameObject& model, std::string_view layerName) {
    DestroyCurrentModel();
    // Models are built from the prop's template rather than copied from the scene object: the
    // same file gives the same model on every client.
    GameObject* clone = nullptr;
    Prop* prop = model.GetComponentInParent<Prop>();
    if (prop != nullptr && !prop->resourcePath.empty()) {
        clone = PlayerUtilities::BuildTemplateChild(world(), prop->resourcePath, model.name(), &transform());
    }
    if (clone == nullptr) {
        Logger::LogError("Cannot build the model of " + model.name() + ": its prop has no template");
        return;
    }
    clone->transform().SetLocalPosition(glm::vec3(0.f));
    clone->transform().SetLocalRotation(model.transform().localRotation());
    clone->transform().SetLocalScale(model.transform().localScale());
    GameUtilities::SetLayerRecursively(*clone, world().NameToLayer(layerName), world().NameToLayer("Eyes"));
    _currentTransformation = clone;
}

// Builds nothing itself: the owner's own model also changes only when RPCTransformHunter runs.
void PlayerTransformer::TransformToHunter() {
    if (!IsOwner()) return;
    const std::string name = world().Get<Customization>().GetSelectedHunterName();
    SendCharacterRpc(*this, "RPCTransformHunter", name);
}

// Falls back in stages: a malformed name becomes the default hunter, Checked then settles the name
// against the catalogue, and a template that fails to build is replaced by the default one. Unlike
// the prop changes, this leaves _currentProp, _currentPropSize and _hasTransformed alone and does
// not raise OnPlayerTransformed.
void PlayerTransformer::BuildHunterModel(const std::string& requestedName) {
    std::string hunterName = requestedName;
    if (!IsItemName(hunterName)) {
        Logger::LogWarning("Hunter model name refused: not a plain item name");
        hunterName = GameProperties::DEFAULT_HUNTER;
    }
    // Names come from other clients' calls: only the catalogue's become content paths.
    hunterName = world().Get<Customization>().Checked(HUNTER, hunterName);
    DestroyCurrentModel();
    GameObject* model = PlayerUtilities::BuildTemplate(world(), HunterPath(hunterName), &transform());
    if (model == nullptr && hunterName != GameProperties::DEFAULT_HUNTER) {
        model = PlayerUtilities::BuildTemplate(world(), HunterPath(GameProperties::DEFAULT_HUNTER), &transform());
    }
    if (model == nullptr) return;
    model->transform().SetLocalPosition(glm::vec3(0.f));
    GameUtilities::SetLayerRecursively(*model, world().NameToLayer("Players"), world().NameToLayer("Eyes"));
    _currentTransformation = model;
    _hunterBase = model->GetComponent<HunterBase>();
    if (_hunterBase == nullptr) {
        Logger::LogError("Hunter model " + hunterName + " has no HunterBase");
    } else if (PlayerController* controller = Controller(); controller != nullptr && _hunterBase->_hunterMuzzle) {
        // The muzzle belongs to the model just built, so the capture has to be pointed at it again
        // after each build.
        controller->hunterCapture().SetMuzzle(&_hunterBase->_hunterMuzzle->transform());
    }
}

void PlayerTransformer::RPCTransformHunter(std::string hunterName) {
    BuildHunterModel(hunterName);
    // Must follow the build, because it gives up while _hunterBase is null. Forcing skips the team
    // test, so the items go out even if the controller still has the character down as a prop.
    // Clients other than the owner return at once.
    AssignCustomizations(true);
}

void PlayerTransformer::RPCInitHunterRequest(int requesterActorNumber) {
    // A player asks for itself only.
    if (!IsOwner() || Multiplayer::Of(world()).currentRpc().senderActor != requesterActorNumber) return;
    bool found = false;
    for (const NetPlayer* player : Multiplayer::Of(world()).PlayerList()) {
        if (player->actorNumber == requesterActorNumber) found = true;
    }
    // A requester who has left the player list gets no answer.
    if (!found) return;
    const std::string name = world().Get<Customization>().GetSelectedHunterName();
    SendCharacterRpc(*this, "RPCInitHunterResponse", requesterActorNumber, name);
    // Sent after the response, since RPCSpawnItems is dropped on a client that has no hunter model
    // yet. It reaches all clients, so those that already had the model receive the items again.
    AssignCustomizations(true);
}

void PlayerTransformer::RPCInitHunterResponse(int requesterActorNumber, std::string skinName) {
    const NetPlayer* me = Multiplayer::Of(world()).localPlayer();
    // The response is delivered to everyone but meant for one: if actor 3 asked, actors 1 and 2
    // return here and keep the model they have.
    if (me == nullptr || me->actorNumber != requesterActorNumber) return;
    BuildHunterModel(skinName);
}

void PlayerTransformer::AssignCustomizations(bool force) {
    if (!IsOwner()) return;
    PlayerController* controller = Controller();
    if (!force && controller != nullptr && controller->_team == GameProperties::PROPS) return;
    if (_hunterBase == nullptr) return;
    const Customization& catalogue = world().Get<Customization>();
    const std::string hat = catalogue.GetSelectedHatName();
    const std::string face = catalogue.GetSelectedFaceName();
    SendCharacterRpc(*this, "RPCSpawnItems", hat, face);
}

void PlayerTransformer::RPCSpawnItems(std::string hatName, std::string faceName) {
    if (_hunterBase == nullptr) return;
    // Only the catalogue's names become content paths; an unknown one wears the empty item.
    const Customization& catalogue = world().Get<Customization>();
    // An empty name leaves that item as it is, and hat and face are handled independently.
    if (!hatName.empty()) _hunterBase->SpawnHat(HatPath(catalogue.Checked(HAT, IsItemName(hatName) ? hatName : "")));
    if (!faceName.empty()) _hunterBase->SpawnFace(FacePath(catalogue.Checked(FACE, IsItemName(faceName) ? faceName : "")));
}

// ---- animation and limp ----------------------------------------------------------------------

void PlayerTransformer::DoubleJumpAnimation() {
    if (_animation == nullptr) return;
    SendCharacterRpc(*this, "RPCPlayDoubleJumpAnimation");
}

void PlayerTransformer::RPCPlayDoubleJumpAnimation() {
    if (_animation != nullptr) _animation->DoubleJumpAnimation();
}

void PlayerTransformer::ShootAnimation() {
    if (_animation == nullptr) return;
    _animation->ShootAnimation();
    // The model normally keeps its own facing while the root turns with the camera. A shot snaps
    // it to the root, so the body faces away from the camera, where the player aims.
    if (transform().parent() != nullptr) transform().SetRotation(transform().parent()->rotation());
}

// Called by the movement's GoLimp. It frees the body first and then shifts it clear of nearby
// walls.
void PlayerTransformer::GoLimp() {
    // The model stays under the root (so its pose streams with the character) but moves freely:
    // the movement keeps the root on it every frame.
    if (_rigidBody != nullptr) {
        _rigidBody->SetKinematic(false);
        _rigidBody->SetUseGravity(true);
        _rigidBody->SetFreezeRotation(false);
    }
    if (_animation != nullptr) _animation->ResetAnimation();

    const glm::vec3 rootPosition = transform().parent() != nullptr ? transform().parent()->position()
                                                                   : transform().position();
    Bounds b;
    // Starting at the model's position keeps the box tight; grown from another centre it would
    // stretch from there to the colliders. Triggers are left out, as they do not take up solid
    // space.
    b.center = transform().position();
    for (Collider* c : gameObject().GetComponentsInChildren<Collider>()) {
        if (!c->isTrigger()) b.Encapsulate(c->bounds());
    }
    // Push the free model off nearby walls by its own half size.
    const LayerMask mask = world().GetMask({"StaticEnvironment"});
    const glm::vec3 dirs[4] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
    glm::vec3 n(0.f);
    for (const glm::vec3& d : dirs) {
        RaycastHit hit;
        // Normals add up over the four world directions. In a corner with normals (0,0,-1) and
        // (-1,0,0) the sum normalises to about (-0.71,0,-0.71), and half sizes of 0.5 then give a
        // shift of about -0.35 on x and z.
        if (Physics::Raycast(world(), rootPosition, d, hit, b.extents.z, mask)) n += hit.normal;
    }
    // Walls on opposite sides cancel out, and open ground gives no normals at all. Both leave a
    // zero vector, which must not be normalised, and the model then stays at the root position.
    n = glm::length(n) > 0.00001f ? glm::normalize(n) : glm::vec3(0.f);
    const glm::quat q = transform().rotation();
    transform().SetPositionAndRotation(rootPosition + glm::vec3(n.x * b.extents.x, 0.f, n.z * b.extents.z), q);
}

// On the owner the movement has already moved the root to the model, so zeroing the local position
// keeps the body where it came to rest. On a remote copy ToggleLimpRPC calls this to bring the
// model back under the root.
void PlayerTransformer::RecoverFromLimp() {
    // Take the animation's offset off the model first, or zeroing it below would leave the
    // offset's negative behind once the animation plays again.
    if (_animation != nullptr) _animation->ResetAnimation();
    transform().SetLocalPosition(glm::vec3(0.f));
    if (FindCurrentTranformation()) _currentTransformation->transform().SetLocalPosition(glm::vec3(0.f));
    // Only the yaw survives the tumble.
    const glm::vec3 e = transform().eulerAngles();
    // A body lying at angles (70, 30, 15) stands up at (0, 30, 0).
    transform().SetEulerAngles(glm::vec3(0.f, e.y, 0.f));
    transform().SetLocalPosition(glm::vec3(0.f));
    if (_rigidBody != nullptr) {
        // Undoes the three settings made in GoLimp. Left non-kinematic, the body would go on
        // falling and turning by itself instead of following the root.
        _rigidBody->SetKinematic(true);
        _rigidBody->SetUseGravity(false);
        _rigidBody->SetFreezeRotation(true);
    }
}

}  // namespace mimicry
