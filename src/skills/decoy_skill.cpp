#include "skills/decoy_skill.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "match/game_properties.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "player/player_controller.h"
#include "player/player_movement.h"
#include "player/player_utilities.h"
#include "player/prop.h"
#include "progression/customization.h"

namespace mimicry {

MIMICRY_REGISTER(DecoySkill, Field("_duration", &DecoySkill::_duration),
                 Field("_skillRange", &DecoySkill::_skillRange));
MIMICRY_REGISTER(Decoy);

namespace {

// Ends a networked object everywhere when it is ours, else only here.
void DestroyEverywhere(GameObject& object) {
    if (object.destroyed()) return;
    NetworkView* view = object.GetComponent<NetworkView>();
    if (view != nullptr && view->viewId != 0 && view->isMine()) {
        Multiplayer::Of(object.world()).Destroy(object);
    } else {
        object.world().Destroy(object);
    }
}

}  // namespace

// ---- the skill --------------------------------------------------------------------------------

void DecoySkill::OnCreate() { _cooldown = kCooldown; }

bool DecoySkill::Execute(PlayerController& pc, float multiplier) {
    // Every check comes before the cooldown: a refused attempt costs nothing.
    if (_onCooldown || !IsCharacterOwner(*this)) return false;
    GameObject* target = pc._hitObject.get();
    if (target == nullptr || target->destroyed()) return false;
    if (glm::distance(target->transform().position(), pc.transform().position()) > _skillRange) return false;
    if (target->layer() != world().NameToLayer("Props")) return false;
    // Only a networked map object can be named to the other clients, and only one with its
    // template can come back as an object at the end.
    Prop* prop = target->GetComponent<Prop>();
    NetworkView* targetView = target->GetComponent<NetworkView>();
    if (prop == nullptr || prop->resourcePath.empty() || targetView == nullptr || targetView->viewId == 0)
        return false;
    if (CreateDecoy(*target) == nullptr) return false;
    _onCooldown = true;
    StartRoutine(DoCooldown(multiplier));
    return true;
}

PlayerController* DecoySkill::CreateDecoy(GameObject& targetProp) {
    const Transform& at = targetProp.transform();
    // A decoy is a prop whoever makes it, and a decoy from its first frame on every client: the
    // team and the flag come with the creation, not from the maker's own player properties.
    GameObject* made =
        Multiplayer::Of(world()).Instantiate("Player", at.position(), at.rotation(),
                                             {Value(static_cast<int>(GameProperties::PROPS)), Value(true)});
    if (made == nullptr) return nullptr;
    PlayerController* controller = made->GetComponent<PlayerController>();
    if (controller == nullptr) {
        DestroyEverywhere(*made);
        return nullptr;
    }
    made->AddComponent<Decoy>().Initialize(targetProp, _duration);
    return controller;
}

// ---- the decoy --------------------------------------------------------------------------------

void Decoy::Initialize(GameObject& targetProp, float duration) {
    _duration = duration;
    _routines.clear();
    StartRoutine(Execute(&targetProp));
}

Routine Decoy::Execute(Ref<GameObject> targetProp) {
    if (!targetProp) co_return;
    const std::string resourcePath = targetProp->GetComponent<Prop>()->resourcePath;
    const int targetViewId = targetProp->GetComponent<NetworkView>()->viewId;
    _decoyController = GetComponent<PlayerController>();
    PlayerController* pc = _decoyController.get();
    if (pc == nullptr) co_return;

    pc->PreInitialize(GameProperties::PROPS, true);
    _capturedToken = pc->OnWasCaptured.Subscribe([this] { OnWasCaptured(); }, this);
    _subscribed = true;
    // Nobody's input drives it, and it must not take the player's ears.
    pc->SetOffline(false);

    if (NetworkView* v = pc->view()) {
        v->RPC("RPCDoDecoyTransformation", targetViewId);
        v->RPC("RPCOnTaunt", world().Get<Customization>().GetSelectedTauntName());
    }
    // The controller stays paused (no input, no aiming); the legs must work for the jumps.
    if (pc->_movement) pc->_movement->PauseMovement(false);
    glm::vec3 forward = transform().forward();
    forward.y = 0.f;
    _moveDirection = glm::length(forward) > 1e-4f ? glm::normalize(forward) : glm::vec3(0.f, 0.f, 1.f);
    _routines.push_back(StartRoutine(DoRun()));
    _routines.push_back(StartRoutine(DoJumps()));
    _routines.push_back(StartRoutine(DoTurns()));

    co_await Wait(_duration + kRevertDelay);
    // A decoy that was caught in its last seconds has already vanished; it must not come
    // back as an object as well.
    if (_captured) co_return;
    Unsubscribe();
    Multiplayer::Of(world()).Instantiate(resourcePath, transform().position(), transform().rotation());
    DestroyEverywhere(gameObject());
}

Routine Decoy::DoRun() {
    for (float t = 0.f; t < _duration;) {
        const float dt = world().time().deltaTime;
        t += dt;
        co_await EndOfFrame();
        PlayerController* pc = _decoyController.get();
        if (pc == nullptr) co_return;
        const float speed = pc->_movement ? pc->_movement->_speed : 0.f;
        const glm::vec3 step = _moveDirection * speed * dt;
        // Through the capsule, so the decoy runs along a wall instead of into it and out of
        // the map; the ground and gravity stay the movement's.
        if (pc->_character && pc->_character->enabled()) {
            pc->_character->Move(step);
        } else {
            transform().SetPosition(transform().position() + step);
        }
    }
}

int Decoy::StepCount() {
    const int most = static_cast<int>(std::floor(_duration)) - 1;
    return world().random().Range(1, std::max(most, 1) + 1);
}

Routine Decoy::DoJumps() {
    const int n = StepCount();
    for (int i = 0; i < n; ++i) {
        co_await Wait(world().random().Range(0.f, 1.f));
        if (PlayerController* pc = _decoyController.get(); pc != nullptr && pc->_movement)
            pc->_movement->OnPlayerJump();
    }
}

Routine Decoy::DoTurns() {
    const int n = StepCount();
    for (int i = 0; i < n; ++i) {
        co_await Wait(1.f);
        const int degrees = world().random().Range(kMinTurn, kMaxTurn + 1);
        // Seen from above (looking down the world's up axis) a negative turn about up is
        // clockwise.
        const glm::quat turn =
            glm::angleAxis(-glm::radians(static_cast<float>(degrees)), glm::vec3(0.f, 1.f, 0.f));
        _moveDirection = glm::normalize(turn * _moveDirection);
    }
}

void Decoy::OnWasCaptured() {
    if (_captured) return;
    _captured = true;
    for (RoutineHandle& routine : _routines) StopRoutine(routine);
    _routines.clear();
    if (PlayerController* pc = _decoyController.get()) pc->Disappear();
    Unsubscribe();
    StartRoutine(RemoveLater());
}

Routine Decoy::RemoveLater() {
    co_await Wait(kRemoveAfterCapture);
    DestroyEverywhere(gameObject());
}

void Decoy::Unsubscribe() {
    if (!_subscribed) return;
    if (PlayerController* pc = _decoyController.get()) pc->OnWasCaptured.Unsubscribe(_capturedToken);
    _subscribed = false;
}

void Decoy::OnDestroyed() { Unsubscribe(); }

}  // namespace mimicry
