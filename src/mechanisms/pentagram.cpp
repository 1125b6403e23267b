/*
 * Opens a portal once enough torches burn together. Each torch reports to its manager when a press
 * on it is accepted; the manager counts its burning torches and, if the threshold is met during
 * play, presses itself. That press then drives the portal effects and the prop shower through the
 * manager's own Mechanism callbacks.
 */
#include "mechanisms/pentagram.h"

#include "match/level.h"
#include "platform/audio.h"
#include "platform/graphics.h"

namespace mimicry {

namespace {

void SetParticles(GameObject* object, bool on) {
    if (object == nullptr) return;
    for (ParticleSystem* effect : object->GetComponentsInChildren<ParticleSystem>(true)) {
        if (on) {
            effect->Play();
        } else {
            effect->Stop();
        }
    }
}

}  // namespace

// ---- PentagramControl

void PentagramControl::OnCreate() {
    Mechanism::OnCreate();
    // Looked up once here; SetFlame copes with a torch that has no effect object or no sound.
    if (_lightFromTorchVFX != nullptr) _torchSound = _lightFromTorchVFX->GetComponent<AudioSource>();
}

void PentagramControl::SetFlame(bool on) {
    SetParticles(_lightFromTorchVFX, on);
    if (_lightFromTorchVFX != nullptr) {
        for (Light* light : _lightFromTorchVFX->GetComponentsInChildren<Light>(true)) light->SetEnabled(on);
    }
    if (_torchSound != nullptr) {
        if (on) {
            _torchSound->Play();
        } else {
            _torchSound->Stop();
        }
    }
}

void PentagramControl::Accepted(int, int) {
    if (_pentagramManager != nullptr) _pentagramManager->TorchLit();
}

// ---- PentagramManager

int PentagramManager::BurningTorches() const {
    int burning = 0;
    // Counted afresh from the torches themselves, so one that burns out lowers the score without
    // having to report it. With a threshold of 3, lighting a third torch after the first went out
    // gives 2 and the gate stays shut. The cast is there because this method is const and the
    // search is called on a non-const world.
    for (PentagramControl* torch : const_cast<World&>(world()).FindObjectsOfType<PentagramControl>()) {
        if (torch->_pentagramManager == this && torch->burning()) ++burning;
    }
    return burning;
}

void PentagramManager::OnUpdate() {
    Mechanism::OnUpdate();
    _currentScore = BurningTorches();
}

void PentagramManager::TorchLit() {
    // Counts again because the value from the last update may predate this torch.
    _currentScore = BurningTorches();
    if (_hasAlreadyOpen || state() != 0 || _currentScore < _successThreshold) return;
    // Only a round being played opens the gate: not the hiding time, not between rounds.
    Level* level = Level::Find(world());
    const auto gameState = level != nullptr ? level->state() : std::nullopt;
    // A map without a Level may open at any time, but a Level whose state is not known yet
    // refuses.
    if (level != nullptr && (!gameState || (*gameState != INGAME && *gameState != GOALACTIVE))) return;
    RPCPress(0);
}

void PentagramManager::MovementStarted(int, int, double) {
    // Never cleared in this code, so TorchLit does not press again after the first opening.
    _hasAlreadyOpen = true;
    SetPortal(true);
}

void PentagramManager::Accepted(int, int) {
    if (_showerStarted) return;
    _showerStarted = true;
    OnShowerStart();
    // Sent by name, so the manager needs no knowledge of the spawner's type. The flag above limits
    // it to the first accepted press.
    if (_propSpawner != nullptr) _propSpawner->SendMessage("StartSpawningProps", {});
}

void PentagramManager::SetPortal(bool on) {
    SetParticles(_portalVFX, on);
    if (_portalVFX != nullptr) _portalVFX->SetActive(on);
    if (_portalSFX != nullptr) {
        if (on) {
            _portalSFX->Play();
        } else {
            _portalSFX->Stop();
        }
    }
}

MIMICRY_REGISTER(PentagramControl, Field("buttonList", &PentagramControl::buttonList),
                 Field("_torchCountdownTimer", &PentagramControl::_torchCountdownTimer),
                 Field("_lightFromTorchVFX", &PentagramControl::_lightFromTorchVFX),
                 Field("_pentagramManager", &PentagramControl::_pentagramManager));
MIMICRY_REGISTER(PentagramManager, Field("_propSpawner", &PentagramManager::_propSpawner),
                 Field("_portalVFX", &PentagramManager::_portalVFX), Field("_portalTimer", &PentagramManager::_portalTimer),
                 Field("_successThreshold", &PentagramManager::_successThreshold),
                 Field("_portalSFX", &PentagramManager::_portalSFX));

}  // namespace mimicry
