#include "skills/smoke_screen.h"

#include "platform/graphics.h"
#include "platform/multiplayer.h"
#include "player/player_controller.h"
#include "player/prop_capture.h"
#include "player/hunter_capture.h"
#include "player/player_utilities.h"

namespace mimicry {

MIMICRY_REGISTER(SmokeScreen);
MIMICRY_REGISTER(SmokeScreenVFX, Field("_lifetime", &SmokeScreenVFX::_lifetime),
                 Field("_startBurst", &SmokeScreenVFX::_startBurst));

namespace {

// Ends a networked effect: everywhere when it is ours, else only here.
void EndEffect(GameObject& effect) {
    if (effect.destroyed()) return;  // the skill's timer and the effect's own may meet
    NetworkView* view = effect.GetComponent<NetworkView>();
    if (view != nullptr && view->viewId != 0 && view->isMine()) {
        Multiplayer::Of(effect.world()).Destroy(effect);
    } else {
        effect.world().Destroy(effect);
    }
}

}  // namespace

void SmokeScreen::OnCreate() { _cooldown = 12.f; }

bool SmokeScreen::Execute(PlayerController& pc, float multiplier) {
    if (!Skill::Execute(pc, multiplier)) return false;
    if (!IsCharacterOwner(*this)) return false;

    if (const int holder = pc.propCapture().CatchingHunterID(); holder > 0) {
        // Our copy of the hunter asks its owner to let go when it is not ours.
        if (PlayerController* hunter = pc.FindControllerOfView(holder)) hunter->hunterCapture().BreakCapture();
    }

    Multiplayer& net = Multiplayer::Of(world());
    GameObject* effect = net.Instantiate(kEffectTemplate, pc.transform().position(), glm::quat(1.f, 0.f, 0.f, 0.f),
                                         {Value(static_cast<float>(net.serverTime()))});
    if (effect != nullptr) StartRoutine(RemoveAfter(effect, _duration));
    return true;
}

Routine SmokeScreen::RemoveAfter(Ref<GameObject> effect, float seconds) {
    co_await Wait(seconds);
    // A network destroy rather than a local one: the room would otherwise keep the cloud and
    // build it again at every map reload.
    if (GameObject* go = effect.get()) EndEffect(*go);
}

void SmokeScreenVFX::OnStart() {
    _createdAt = Multiplayer::Of(world()).serverTime();
    NetworkView* view = GetComponent<NetworkView>();
    if (view != nullptr && !view->instantiationData.empty() && view->instantiationData[0].IsFloat()) {
        _createdAt = view->instantiationData[0].AsFloat();
    }
    // Started here rather than by the systems' own settings: a preset read from the file would
    // undo a start flag written beside it.
    for (ParticleSystem* particles : gameObject().GetComponentsInChildren<ParticleSystem>()) {
        particles->Play();
        particles->Emit(_startBurst);
    }
}

void SmokeScreenVFX::OnUpdate() {
    if (Multiplayer::Of(world()).serverTime() - _createdAt >= _lifetime) EndEffect(gameObject());
}

}  // namespace mimicry
