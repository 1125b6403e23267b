/*
 * Spawns coins at random intervals while enabled and pushes those with a Rigidbody in a random
 * direction. Enabling starts the coroutine and disabling stops it; it also ends by itself when its
 * time is up or no coin can be made.
 */
#include "progression/coin_spawner.h"

#include <glm/gtc/quaternion.hpp>

#include "platform/physics.h"

namespace mimicry {

MIMICRY_REGISTER(CoinSpawner, Field("_coinGO", &CoinSpawner::_coinGO), Field("_spawnRate", &CoinSpawner::_spawnRate),
                 Field("_spawnRateRandom", &CoinSpawner::_spawnRateRandom),
                 Field("_timeUntillDestroy", &CoinSpawner::_timeUntillDestroy),
                 Field("_spawnForce", &CoinSpawner::_spawnForce), Field("_canSpawn", &CoinSpawner::_canSpawn),
                 Field("_stopSpawningTimer", &CoinSpawner::_stopSpawningTimer));

void CoinSpawner::OnEnabled() { StartSpawningCoins(); }

void CoinSpawner::OnDisabled() { StopRoutine(_routine); }

void CoinSpawner::StartSpawningCoins() {
    // Ending the previous routine first keeps a repeated call from running two spawners at once.
    StopRoutine(_routine);
    _canSpawn = true;
    _routine = StartRoutine(Spawning());
}

Routine CoinSpawner::Spawning() {
    Random& random = world().random();
    const double stopAt = world().time().time + _stopSpawningTimer;
    while (_canSpawn) {
        co_await Wait(_spawnRate + random.Range(0.f, _spawnRateRandom));
        // Checked after the wait, so no coin appears past the deadline: with a stop timer of 10
        // and a steady wait of 3, coins come at about 3, 6 and 9.
        if (world().time().time >= stopAt) break;
        const glm::vec3 euler(random.Range(0.f, 360.f), random.Range(0.f, 360.f), random.Range(0.f, 360.f));
        const glm::quat rotation = glm::quat(glm::radians(euler));
        GameObject* coin = world().Instantiate(_coinGO, transform().position(), rotation);
        if (coin == nullptr) break;  // the template is missing: the error was logged once
        ++_spawned;
        glm::vec3 direction = random.InsideUnitSphere();
        // A vector of almost no length has no usable direction to normalize, so the coin goes
        // straight up.
        direction = glm::length(direction) > 1e-4f ? glm::normalize(direction) : glm::vec3(0.f, 1.f, 0.f);
        if (Rigidbody* body = coin->GetComponent<Rigidbody>()) body->AddForce(direction * _spawnForce);
        // A lifetime of zero or less schedules no destruction.
        if (_timeUntillDestroy > 0.f) world().Destroy(*coin, _timeUntillDestroy);
    }
    _canSpawn = false;
    _routine = {};
}

}  // namespace mimicry
