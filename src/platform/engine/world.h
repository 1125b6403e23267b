// A World is one client: its scene, objects, clock, random generator, preference store and
// the single-instance managers of the game. Several worlds run side by side in one process
// (bots, tests); nothing is shared between them but read-only content.
//
// One frame (RunFrame) calls, in this order:
//   1. network phase hooks (the multiplayer client delivers its callbacks here)
//   2. OnStart of new components, then the fixed steps: OnFixedStep of every component, then the
//      physics phase hooks (physics step, trigger and collision calls), as often as the clock asks
//   3. input phase hooks
//   4. OnStart of new components, OnUpdate
//   5. routines waiting on seconds, a frame or a condition
//   6. OnLateUpdate
//   7. render phase hooks
//   8. end-of-frame routines
//   9. deferred destruction, then a requested scene load, then saving changed preferences
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/prefs.h"
#include "platform/engine/routine.h"
#include "platform/log.h"

namespace mimicry {

class Content;
class RoutineScheduler;
class SceneFileBuilder;

// The clock of one world. The app drives it from wall time, tests and --fast by hand.
struct Time {
    double time = 0;            // simulated seconds since the world started
    float deltaTime = 0;        // this frame
    float fixedDeltaTime = 0.02f;
    double fixedTime = 0;       // time of the fixed step being run
    bool inFixedStep = false;
    std::uint64_t frameCount = 0;
    // Wall date of the world's start (seconds since 1970) plus `time`; the app sets it, tests pin it.
    double startDateUnix = 0;
    double NowUnix() const { return startDateUnix + time; }
};

// The client's seeded random generator: every draw of game code comes from here.
class Random {
public:
    explicit Random(std::uint64_t seed) { Reseed(seed); }
    void Reseed(std::uint64_t seed) {
        seed_ = seed;
        engine_.seed(seed);
    }
    std::uint64_t seed() const { return seed_; }
    // Integer in [min, maxExclusive); min when the range is empty.
    int Range(int min, int maxExclusive);
    // Float in [min, max].
    float Range(float min, float max);
    float Value() { return Range(0.f, 1.f); }  // [0, 1]
    bool Chance(float probability) { return Value() < probability; }
    std::uint64_t Next() { return engine_(); }
    glm::vec3 InsideUnitSphere();

private:
    std::uint64_t seed_ = 0;
    std::mt19937_64 engine_;
};

// Named layers (physics and rendering); the table comes from content/layers.json.
struct LayerMask {
    std::uint32_t bits = 0;
    bool Contains(int layer) const { return layer >= 0 && layer < 32 && (bits >> layer) & 1u; }
    static constexpr LayerMask All() { return {0xffffffffu}; }
};

enum class FramePhase { Network, Physics, Input, Render };

struct WorldOptions {
    std::string name = "client";      // nickname shown in logs
    std::uint64_t seed = 1;
    std::string preferencesFile{};    // empty: memory only
    std::shared_ptr<const Content> content{};  // null: the default content folder
    double startDateUnix = 0;
};

class World {
public:
    explicit World(WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world running the current frame on this thread (set by RunFrame and WorldScope).
    static World& Current();
    static World* CurrentOrNull();

    const std::string& name() const;
    void SetName(std::string name);
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Random& random() { return random_; }
    Preferences& prefs() { return *prefs_; }
    const Content& content() const { return *content_; }
    std::shared_ptr<const Content> sharedContent() const { return content_; }

    // Runs one frame of `dt` seconds.
    void RunFrame(float dt);
    // Runs frames of `dt` until `seconds` have passed (tests).
    void Advance(double seconds, float dt = 1.f / 60.f);

    // Objects.
    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    // Marks the object (and its children) or the component for destruction at the end of the frame.
    void Destroy(GameObject& object, float delaySeconds = 0);
    void Destroy(Component& component);
    // Keeps a root object (and its children) across scene loads.
    void KeepAcrossLoads(GameObject& object);
    GameObject* FindObject(ObjectId id) const;
    bool Alive(ObjectId id) const { return FindObject(id) != nullptr; }
    GameObject* FindWithTag(std::string_view tag) const;            // first active one
    std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;
    GameObject* FindByName(std::string_view name) const;            // first active root-or-child
    std::vector<GameObject*> RootObjects() const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
    std::size_t objectCount() const { return objects_.size(); }

    // Templates and scenes (see platform/engine/scene.h for the file format).
    // Builds the template at `path` ("Player", "Items/Props/Chair"); nullptr (and an ERROR line) if missing.
    GameObject* Instantiate(std::string_view path, const glm::vec3& position = {0, 0, 0},
                            const glm::quat& rotation = {1, 0, 0, 0}, Transform* parent = nullptr);
    // Copies an object of this world, components and fields included, through its registered types.
    GameObject* Clone(GameObject& original, Transform* parent = nullptr);
    // Loads the build scene at `index` at the end of this frame (at once when called outside a
    // frame, as at start-up). False if there is no such scene.
    bool LoadScene(int index);
    int sceneIndex() const { return sceneIndex_; }
    std::string sceneName() const;
    int sceneCount() const;
    // Build index of the scene whose path is "Scenes/" + name (or name itself); -1 if none.
    int SceneIndexByPath(std::string_view path) const;
    Event<int> OnSceneLoaded;  // after the new scene's objects are created and their OnCreate ran

    // Layers.
    int NameToLayer(std::string_view name) const;   // -1 if unknown
    std::string LayerToName(int layer) const;
    LayerMask GetMask(std::initializer_list<std::string_view> names) const;

    // The single-instance managers and statics of the game, one of each type per world.
    // Made on first use with `T(World&)` or `T()`.
    template <class T>
    T& Get();
    template <class T>
    T* TryGet() const;
    template <class T>
    void Reset();  // drops the world's instance (a test starts over)

    // Engine layers (physics, network, renderer) hook into the frame.
    using HookId = std::uint64_t;
    HookId AddPhaseHook(FramePhase phase, std::function<void()> hook);
    void RemovePhaseHook(HookId id);

    // Engine layers keep their per-world state here (physics world, network client, renderer).
    // Destroyed after every object, in reverse order of creation.
    template <class T>
    T& Subsystem();
    template <class T>
    T* TryGetSubsystem() const;

    // Lines written through Logger while this world runs go here, and to the process log.
    Event<LogLevel, std::string_view> OnLogLine;
    std::size_t errorCount() const { return errorCount_; }

    RoutineScheduler& routines() { return *routines_; }
    std::size_t routineCount() const;

    // Calls are routed to this world (Logger, World::Current) for the scope's lifetime.
    class Scope {
    public:
        explicit Scope(World& world);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        World* previous_;
        void* logRoute_;
    };

private:
    friend class GameObject;
    friend class Component;
    friend class Transform;
    friend class SceneFileBuilder;

    void Register(Component& component);
    void CreateAndEnable(Component& component);
    void RunStarts();
    void RunHooks(FramePhase phase);
    void DestroyMarked(bool everything = false);
    void DestroyNow(GameObject& object);
    void FinishSceneLoad();
    void RefreshEnabled(Component& component);

    struct Singleton {
        std::shared_ptr<void> instance;
    };
    struct Hook {
        HookId id;
        FramePhase phase;
        std::function<void()> fn;
    };

    WorldOptions options_;
    Time time_;
    Random random_;
    std::unique_ptr<Preferences> prefs_;
    std::shared_ptr<const Content> content_;
    std::unique_ptr<RoutineScheduler> routines_;
    std::unique_ptr<struct LogRoute> logRoute_;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::unordered_map<ObjectId, GameObject*> byId_;
    ObjectId nextId_ = 1;
    std::vector<Component*> components_;     // in creation order; nulls once destroyed
    std::vector<Component*> pendingStart_;
    bool startsPending_ = false;  // something in pendingStart_ may be able to start now
    struct DelayedDestroy {
        ObjectId id;
        double when;
    };
    std::vector<DelayedDestroy> delayedDestroys_;
    bool destroyPending_ = false;
    double fixedAccumulator_ = 0;

    int sceneIndex_ = -1;
    int requestedScene_ = -1;
    bool inFrame_ = false;

    std::unordered_map<std::type_index, std::shared_ptr<void>> singletons_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> subsystems_;
    std::vector<Hook> hooks_;
    HookId nextHook_ = 1;
    std::size_t errorCount_ = 0;
};

// ---- templates ---------------------------------------------------------------------------

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children()) {
        if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy()) return out;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (Transform* child : transform_.children()) {
        for (T* t : child->gameObject().GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
    }
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() {
    for (Transform* t = &transform_; t != nullptr; t = t->parent()) {
        if (T* c = t->gameObject().GetComponent<T>()) return c;
    }
    return nullptr;
}

template <class T>
T* World::FindObjectOfType(bool includeInactive) const {
    for (const auto& object : objects_) {
        if (object->destroyed() || (!includeInactive && !object->activeInHierarchy())) continue;
        if (T* t = object->GetComponent<T>()) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> World::FindObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (const auto& object : objects_) {
        if (object->destroyed() || (!includeInactive && !object->activeInHierarchy())) continue;
        for (T* t : object->GetComponents<T>()) out.push_back(t);
    }
    return out;
}

template <class T>
T& World::Get() {
    auto it = singletons_.find(typeid(T));
    if (it == singletons_.end()) {
        std::shared_ptr<T> made;
        if constexpr (std::is_constructible_v<T, World&>) {
            made = std::make_shared<T>(*this);
        } else {
            made = std::make_shared<T>();
        }
        it = singletons_.emplace(typeid(T), made).first;
    }
    return *static_cast<T*>(it->second.get());
}

template <class T>
T* World::TryGet() const {
    auto it = singletons_.find(typeid(T));
    return it == singletons_.end() ? nullptr : static_cast<T*>(it->second.get());
}

template <class T>
void World::Reset() {
    singletons_.erase(typeid(T));
}

template <class T>
T& World::Subsystem() {
    if (T* existing = TryGetSubsystem<T>()) return *existing;
    std::shared_ptr<T> made;
    if constexpr (std::is_constructible_v<T, World&>) {
        made = std::make_shared<T>(*this);
    } else {
        made = std::make_shared<T>();
    }
    subsystems_.emplace_back(typeid(T), made);
    return *made;
}

template <class T>
T* World::TryGetSubsystem() const {
    for (const auto& [type, ptr] : subsystems_) {
        if (type == typeid(T)) return static_cast<T*>(ptr.get());
    }
    return nullptr;
}

template <class T>
T* Ref<T>::get() const {
    if (target_ == nullptr) return nullptr;
    GameObject* object = world_->FindObject(id_);
    if (object == nullptr) return nullptr;
    if constexpr (std::is_base_of_v<Component, T>) {
        // A component destroyed on its own is deleted while its object lives on: make sure it
        // is still one of the object's before reading it.
        const Component* target = static_cast<const Component*>(target_);
        bool present = false;
        for (const auto& c : object->components()) present = present || c.get() == target;
        if (!present || target->destroyed()) return nullptr;
    }
    return target_;
}

template <class T>
void Ref<T>::Reset(T* target) {
    target_ = target;
    if (target == nullptr) {
        world_ = nullptr;
        id_ = 0;
        return;
    }
    if constexpr (std::is_base_of_v<Component, T>) {
        world_ = &target->world();
        id_ = target->gameObject().id();
    } else {
        world_ = &target->world();
        id_ = target->id();
    }
}

}  // namespace mimicry
