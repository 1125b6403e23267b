#include "skills/grapple.h"

#include "match/game_controller.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "player/player_animation.h"
#include "player/player_audio.h"
#include "player/player_controller.h"
#include "player/player_movement.h"
#include "player/player_transformer.h"
#include "player/player_utilities.h"

namespace mimicry {

MIMICRY_REGISTER(Grapple, Field("_distance", &Grapple::_distance), Field("_minDistance", &Grapple::_minDistance),
                 Field("_speed", &Grapple::_speed));

namespace {

// A prop object's new owner is told by the server; past this the pull is given up.
constexpr double kOwnershipWait = 1.0;

GameObject* NetworkedRoot(GameObject* object) {
    for (Transform* t = object != nullptr ? &object->transform() : nullptr; t != nullptr; t = t->parent()) {
        if (t->gameObject().GetComponent<NetworkView>() != nullptr) return &t->gameObject();
    }
    return object;
}

void PauseAnimation(PlayerController& pc, bool pause) {
    if (pc._transformer != nullptr && pc._transformer->_animation != nullptr) pc._transformer->_animation->PauseAnimation(pause);
}

void HookSound(PlayerController& pc, const glm::vec3& at, int i) {
    if (pc._playerAudio != nullptr) pc._playerAudio->PlayHookSound(at, i);
}

}  // namespace

void Grapple::OnCreate() { _cooldown = kCooldown; }

bool Grapple::Execute(PlayerController& pc, float multiplier) {
    if (!IsCharacterOwner(*this)) return false;
    NetworkView* v = pc.view();
    if (v == nullptr) return false;
    std::optional<RaycastHit> hit = pc.DoGrappleRaycast(_distance);
    Throw use;
    float length = _distance;
    use.dest = pc._forwardRay.origin + glm::normalize(pc._forwardRay.direction) * _distance;
    const glm::vec3 user = pc.transform().position();
    if (hit) {
        GameObject* root = NetworkedRoot(hit->object);
        PlayerController* other = PlayerUtilities::GetPlayerController(hit->object);
        const bool movable = other != nullptr || (root != nullptr && root->CompareTag("Prop"));
        // The aim starts at the camera, behind the user: a wall or floor that the ray reaches
        // but the user cannot is no hold for the hook.
        if (glm::length(user - hit->point) > _distance && !movable) hit.reset();
    }
    if (hit) {
        use.delta = user - hit->point;
        const float d = glm::length(use.delta);
        if (d <= _minDistance) return false;
        if (!Skill::Execute(pc, multiplier)) return false;
        use.hit = true;
        GameObject* root = NetworkedRoot(hit->object);
        PlayerController* other = PlayerUtilities::GetPlayerController(hit->object);
        use.character = other != nullptr;
        use.target = other != nullptr ? &other->gameObject() : root;
        if (d <= _distance) {
            length = d;
            const float w = pc._movement ? pc._movement->_groundBoxCastHalfExtent.x : 0.f;
            use.dest = hit->point + glm::normalize(use.delta) * 2.f * w;
            if (root != nullptr && root->CompareTag("Prop") && !use.character) {
                use.pullTarget = true;
                if (NetworkView* target = root->GetComponent<NetworkView>()) target->RequestOwnership();
            } else {
                use.pullTarget = use.character;
            }
        } else {
            use.pullTarget = true;
        }
    } else {
        if (_onCooldown) return false;
        use.pullTarget = true;
    }
    HookSound(pc, user, 0);
    use.travelTime = length / _speed;
    v->RPC("RPCGrappleEffect", use.travelTime, use.dest, use.pullTarget);
    StartRoutine(Fly(&pc, use));
    return use.hit;
}

Routine Grapple::Fly(Ref<PlayerController> pc, Throw use) {
    co_await Wait(use.travelTime);
    if (!pc) co_return;
    HookSound(*pc, pc->transform().position(), 2);
    if (!use.hit) co_return;
    HookSound(*pc, use.dest, 1);
    if (use.pullTarget) {
        GameObject* target = use.target.get();
        if (target == nullptr) co_return;
        const float w = pc->_movement ? pc->_movement->_groundBoxCastHalfExtent.x : 0.f;
        const glm::vec3 dir = glm::length(use.delta) > 0.f ? glm::normalize(use.delta) : glm::vec3(0.f);
        const glm::vec3 toPos = pc->transform().position() - dir * 2.f * w;
        if (use.character) {
            // Its owner moves it; the owner checks that we could have thrown this hook.
            if (NetworkView* view = target->GetComponent<NetworkView>()) view->RPC("RPCPullSelfTowards", toPos, use.travelTime);
        } else {
            StartRoutine(PullWhenOwned(target, toPos, use.travelTime));
        }
        co_return;
    }
    // To the wall: we fly, and the animation holds still until we land.
    PauseAnimation(*pc, true);
    MoppleUtilities::PullObject(*pc, pc->transform(), use.dest, use.travelTime);
    co_await Wait(use.travelTime);
    if (pc) PauseAnimation(*pc, false);
}

Routine Grapple::PullWhenOwned(Ref<GameObject> object, glm::vec3 toPos, float time) {
    // A prop object moves through its owner's synchronisation: moving one that is not ours yet
    // would be undone by its owner. Wait for the ownership we asked for, or let it go.
    NetworkView* view = object ? object->GetComponent<NetworkView>() : nullptr;
    if (view != nullptr && !view->isMine()) {
        const double until = world().time().time + kOwnershipWait;
        while (object && !object->GetComponent<NetworkView>()->isMine() && world().time().time < until) co_await NextFrame();
        if (!object || !object->GetComponent<NetworkView>()->isMine()) co_return;
    }
    if (object) MoppleUtilities::PullObject(*this, object->transform(), toPos, time);
}

}  // namespace mimicry
