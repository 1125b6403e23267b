/*
 * Throws randomly chosen props in two ways: a networked shower driven by the master client, and a
 * local one for decoration. The networked spawner starts on a message, creates copies whose
 * creation data holds a tag and a force, and sweeps them away when their time is up. ShowerPush
 * reads that data on each client, applies the force and notes when the copy was first seen, which
 * is the time the sweep goes by. The local spawner builds, pushes and expires its copies itself.
 */
#include "progression/prop_shower.h"

#include <glm/gtc/quaternion.hpp>

#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "progression/item_icons.h"

namespace mimicry {

MIMICRY_REGISTER(RandomPropSpawnerMultiplayer, Field("_assetList", &RandomPropSpawnerMultiplayer::_assetList),
                 Field("_spawnLimit", &RandomPropSpawnerMultiplayer::_spawnLimit),
                 Field("_spawnRate", &RandomPropSpawnerMultiplayer::_spawnRate),
                 Field("_spawnRateRandom", &RandomPropSpawnerMultiplayer::_spawnRateRandom),
                 Field("_spawnForce", &RandomPropSpawnerMultiplayer::_spawnForce),
                 Field("_timeUntillDestroy", &RandomPropSpawnerMultiplayer::_timeUntillDestroy));
MIMICRY_REGISTER(ShowerPush);
MIMICRY_REGISTER(RandomPropSpawner, Field("_assetList", &RandomPropSpawner::_assetList),
                 Field("_spawnRate", &RandomPropSpawner::_spawnRate),
                 Field("_spawnRateRandom", &RandomPropSpawner::_spawnRateRandom),
                 Field("_spawnForce", &RandomPropSpawner::_spawnForce),
                 Field("_timeUntillDestroy", &RandomPropSpawner::_timeUntillDestroy));

namespace {

glm::quat RandomRotation(Random& random) {
    return glm::quat(glm::radians(glm::vec3(random.Range(0.f, 360.f), random.Range(0.f, 360.f), random.Range(0.f, 360.f))));
}

void Push(GameObject& copy, const glm::vec3& force) {
    if (Rigidbody* body = copy.GetComponent<Rigidbody>()) {
        // A kinematic body ignores forces, so the flag is cleared before the push. A prop without
        // a Rigidbody is left as it is.
        body->SetKinematic(false);
        body->AddForce(force);
    }
}

}  // namespace

void RandomPropSpawnerMultiplayer::OnStart() {
    // A template the service cannot build would fail on every client: said once, here.
    for (const std::string& path : _assetList) {
        if (world().content().Json("templates/" + path) == nullptr) {
            Logger::LogError("Prop shower " + gameObject().name() + ": no template " + path);
        }
    }
}

void RandomPropSpawnerMultiplayer::OnMessage(std::string_view name, const Message&) {
    if (name == "StartSpawningProps") StartSpawningProps();
}

void RandomPropSpawnerMultiplayer::StartSpawningProps() {
    // Clients other than the master do nothing, a message during a running shower is dropped, and
    // an empty list stops here because Spawning picks an index from it.
    if (!Multiplayer::Of(world()).IsMasterClient() || _assetList.empty() || _routine) return;
    _routine = StartRoutine(Spawning());
}

Routine RandomPropSpawnerMultiplayer::Spawning() {
    Random& random = world().random();
    Multiplayer& net = Multiplayer::Of(world());
    for (int i = 0; i < _spawnLimit; ++i) {
        // The wait comes before the copy. With the defaults it lasts 0.15 to 0.25 seconds, so 40
        // copies take about 6 to 10 seconds.
        co_await Wait(_spawnRate + random.Range(0.f, _spawnRateRandom));
        const std::string& path = _assetList[std::size_t(random.Range(0, int(_assetList.size())))];
        const glm::vec3 force = transform().forward() * _spawnForce;
        // ShowerPush::OnStart reads these two values by position, tag first and force second, so
        // both places have to change together.
        GameObject* copy = net.Instantiate(path, transform().position(), RandomRotation(random),
                                           ValueList{Value(SHOWER_TAG), Value(force)});
        // A refused copy still uses up one of the _spawnLimit turns.
        if (copy == nullptr) continue;  // refused (the service said why)
        ++_spawned;
    }
    // Clearing the handle lets a later message start another shower.
    _routine = {};
}

void RandomPropSpawnerMultiplayer::OnUpdate() {
    const double now = world().time().time;
    if (now < _nextSweep) return;
    // A sweep searches the world for ShowerPush components, so it runs about four times a second
    // instead of on each frame.
    _nextSweep = now + 0.25;
    RemoveExpired(false);
}

void RandomPropSpawnerMultiplayer::RemoveExpired(bool all) {
    // A lifetime of 0 or less turns timed removal off, but the final call from OnDestroyed still
    // clears the copies.
    if (_timeUntillDestroy <= 0.f && !all) return;
    Multiplayer& net = Multiplayer::Of(world());
    if (!net.IsMasterClient()) return;
    const double now = world().time().time;
    for (ShowerPush* copy : world().FindObjectsOfType<ShowerPush>()) {
        if (!copy->showerCopy() || copy->gameObject().destroyed()) continue;
        if (all || now >= copy->seenAt() + _timeUntillDestroy) net.Destroy(copy->gameObject());
    }
}

void ShowerPush::OnStart() {
    NetworkView* view = gameObject().GetComponent<NetworkView>();
    if (view == nullptr) return;
    const ValueList& data = view->instantiationData;
    if (data.size() != 2 || !data[0].IsString() || data[0].AsString() != RandomPropSpawnerMultiplayer::SHOWER_TAG) return;
    // Marked and timed before the force is checked, so a copy whose force is rejected is still
    // removed by the sweep.
    _showerCopy = true;
    _seenAt = world().time().time;
    const glm::vec3 force = data[1].AsVec3();
    // Negating <= also rejects a NaN length, which a plain > test would let through.
    if (!(glm::length(force) <= MAX_FORCE)) return;
    Push(gameObject(), force);
    _pushed = true;
}

void RandomPropSpawnerMultiplayer::OnDestroyed() {
    // The round ends (the map reloads) before every copy's time is up: the master takes the
    // rest away, so no shower outlives its round.
    RemoveExpired(true);
}

// ---- the menu's decoration ------------------------------------------------------------------

void RandomPropSpawner::OnEnabled() {
    StopRoutine(_routine);
    if (!_assetList.empty()) _routine = StartRoutine(Spawning());
}

void RandomPropSpawner::OnDisabled() { StopRoutine(_routine); }

Routine RandomPropSpawner::Spawning() {
    Random& random = world().random();
    while (true) {
        co_await Wait(_spawnRate + random.Range(0.f, _spawnRateRandom));
        const std::string& path = _assetList[std::size_t(random.Range(0, int(_assetList.size())))];
        // Built where it starts, so its body starts there too.
        GameObject& holder = world().CreateObject("PropShower");
        holder.transform().SetPositionAndRotation(transform().position(), RandomRotation(random));
        GameObject* copy = BuildShowpiece(world(), path, &holder.transform(), /*keepPhysics=*/true);
        if (copy == nullptr) {
            world().Destroy(holder);
            co_return;  // the template is missing: said once
        }
        ++_spawned;
        // Detached with its world pose kept before the holder goes; as a child it would be
        // destroyed along with it.
        copy->transform().SetParent(nullptr, true);
        world().Destroy(holder);
        glm::vec3 direction = random.InsideUnitSphere();
        // A vector this close to zero has no usable direction, and normalising zero gives NaN, so
        // the prop goes straight up.
        direction = glm::length(direction) > 1e-4f ? glm::normalize(direction) : glm::vec3(0.f, 1.f, 0.f);
        Push(*copy, direction * _spawnForce);
        if (_timeUntillDestroy > 0.f) world().Destroy(*copy, _timeUntillDestroy);
    }
}

}  // namespace mimicry
