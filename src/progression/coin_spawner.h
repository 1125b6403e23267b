// The shower of coins over the end-of-game podium: switched on when the local player's award is
// given, it throws a coin every 0.15 s (plus up to 0.1 s) for 25 s, each a small physics body
// pushed in a random direction that disappears 20 s later.
#pragma once

#include <string>

#include "platform/engine.h"

namespace mimicry {

class CoinSpawner : public Component {
    MIMICRY_COMPONENT(CoinSpawner)
public:
    std::string _coinGO = "VFX/Coin";  // template with a physics body
    float _spawnRate = 0.15f;
    float _spawnRateRandom = 0.1f;
    float _timeUntillDestroy = 20.f;
    float _spawnForce = 100.f;
    bool _canSpawn = true;
    float _stopSpawningTimer = 25.f;

    // Starts the shower again (it also starts each time the spawner is switched on).
    void StartSpawningCoins();
    int spawnedCount() const { return _spawned; }

    void OnEnabled() override;
    void OnDisabled() override;

private:
    Routine Spawning();
    RoutineHandle _routine;
    int _spawned = 0;
};

}  // namespace mimicry
