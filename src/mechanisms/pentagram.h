// The torch puzzle: torches lit by buttons burn for a few seconds; when enough different torches
// burn at once, the gate's portal opens for a while and the master starts the prop shower. Once
// per round, and only while the round is being played.
//
// Torches and the gate are mechanisms: the master decides (a burning torch cannot be lit again,
// so the count is of distinct torches) and every client shows the same flames from the time each
// was lit, and puts each out on its own clock, whoever lit it and whether that player stayed.
#pragma once

#include "mechanisms/mechanism.h"

namespace mimicry {

class PentagramManager;

class PentagramControl : public Mechanism {
    MIMICRY_COMPONENT(PentagramControl)
public:
    float _torchCountdownTimer = 3.f;
    GameObject* _lightFromTorchVFX = nullptr;  // the flame; its object carries the torch sound
    PentagramManager* _pentagramManager = nullptr;
    AudioSource* _torchSound = nullptr;

    bool burning() const { return isMoving(); }
    void OnCreate() override;

protected:
    int NextState(int state, int) const override { return state + 1; }
    double BusyTime(int, int) const override { return _torchCountdownTimer; }
    void Pose(int, int, double) override {}
    void MovementStarted(int, int, double) override { SetFlame(true); }
    void MovementEnded(int) override { SetFlame(false); }
    void Accepted(int from, int to) override;
    void Rest() override { SetFlame(false); }

private:
    void SetFlame(bool on);
};

class PentagramManager : public Mechanism {
    MIMICRY_COMPONENT(PentagramManager)
public:
    GameObject* _propSpawner = nullptr;  // the prop shower; told "StartSpawningProps" on the master
    GameObject* _portalVFX = nullptr;
    float _portalTimer = 10.f;
    bool _hasAlreadyOpen = false;
    int _successThreshold = 5;
    AudioSource* _portalSFX = nullptr;
    int _currentScore = 0;  // torches burning now

    // Raised on the master when the portal opens: the shower starts (once per round).
    Event<> OnShowerStart;

    // On the master: a torch of this gate was lit.
    void TorchLit();
    // Torches of this gate burning now.
    int BurningTorches() const;
    void OnUpdate() override;

protected:
    int NextState(int state, int) const override { return state == 0 ? 1 : -1; }
    double BusyTime(int, int) const override { return _portalTimer; }
    void Pose(int, int, double) override {}
    void MovementStarted(int, int, double) override;
    void MovementEnded(int) override { SetPortal(false); }
    void Accepted(int from, int to) override;
    void Rest() override { SetPortal(false); }

private:
    void SetPortal(bool on);
    bool _showerStarted = false;
};

}  // namespace mimicry
