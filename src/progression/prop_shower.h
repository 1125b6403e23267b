// Showers of props: the portal of the castle's crypt throws toys at the players, and the main
// menu lets a few tumble for decoration.
//
// The networked shower is the master's: it makes up to `_spawnLimit` networked copies of random
// templates, one every `_spawnRate` (+ a random extra) seconds, and removes each again after
// `_timeUntillDestroy`. Every copy carries its push in its creation data ("PropShower", the
// push), and its ShowerPush gives each client's copy that same shove as it is made.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace mimicry {

class RandomPropSpawnerMultiplayer : public Component {
    MIMICRY_COMPONENT(RandomPropSpawnerMultiplayer)
public:
    static constexpr const char* SHOWER_TAG = "PropShower";

    std::vector<std::string> _assetList;  // network templates ("Items/Props/DuckToy")
    int _spawnLimit = 40;
    float _spawnRate = 0.15f;
    float _spawnRateRandom = 0.1f;
    float _spawnForce = 100.f;
    float _timeUntillDestroy = 20.f;  // 0 or less: the copies stay

    // On the master client: starts the shower (once at a time); elsewhere nothing.
    void StartSpawningProps();
    int spawned() const { return _spawned; }
    bool spawning() const { return static_cast<bool>(_routine); }

    void OnStart() override;
    void OnUpdate() override;
    void OnDestroyed() override;
    void OnMessage(std::string_view name, const Message& message) override;

private:
    Routine Spawning();
    // On the master: takes away every shower copy whose time is up, its own and those of a
    // master that left (timed from when this client first saw them).
    void RemoveExpired(bool all);
    RoutineHandle _routine;
    int _spawned = 0;
    double _nextSweep = 0;
};

// On the prop templates a shower throws: a copy made with the shower's data gets its shove at
// its first frame, on every client. A shove larger than any shower's is another client's
// mischief and is ignored.
class ShowerPush : public Component {
    MIMICRY_COMPONENT(ShowerPush)
public:
    static constexpr float MAX_FORCE = 400.f;
    bool pushed() const { return _pushed; }
    // Made by a shower (its data says so), and when this client first saw it.
    bool showerCopy() const { return _showerCopy; }
    double seenAt() const { return _seenAt; }
    void OnStart() override;

private:
    bool _pushed = false;
    bool _showerCopy = false;
    double _seenAt = 0;
};

// The menu's decoration: local copies without networking, thrown in random directions, for
// as long as it is enabled.
class RandomPropSpawner : public Component {
    MIMICRY_COMPONENT(RandomPropSpawner)
public:
    std::vector<std::string> _assetList;
    float _spawnRate = 0.6f;
    float _spawnRateRandom = 0.4f;
    float _spawnForce = 100.f;
    float _timeUntillDestroy = 8.f;
    int spawned() const { return _spawned; }

    void OnEnabled() override;
    void OnDisabled() override;

private:
    Routine Spawning();
    RoutineHandle _routine;
    int _spawned = 0;
};

}  // namespace mimicry
