/*
 * Owns the objects of one game world and drives them frame by frame. RunFrame advances the clock,
 * then goes through phase hooks, starts, fixed steps, updates, routines and late updates, and
 * leaves destruction and scene changes to the end. Components pass through OnCreate, OnEnabled and
 * OnStart, and later OnDisabled and OnDestroyed; flags on the component keep these from repeating
 * wrongly. Destroy just marks, and DestroyMarked does the freeing, so pointers stay usable during
 * the callbacks of a frame.
 */
#include "platform/engine/world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log_route.h"
#include "engine/core/routine_scheduler.h"
#include "platform/engine/scene.h"

namespace mimicry {
namespace {
// One value per thread, so worlds on different threads do not disturb each other.
thread_local World* t_current = nullptr;
}

// ---- Random ---------------------------------------------------------------------------------

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    // The distribution includes both ends, hence the -1: Range(0, 3) gives 0, 1 or 2. An empty
    // range returns min.
    std::uniform_int_distribution<int> d(min, maxExclusive - 1);
    return d(engine_);
}

float Random::Range(float min, float max) {
    if (max <= min) return min;
    // 24 random bits give every float step of [0, 1] the same chance, independent of the library.
    const double unit = double(engine_() >> 40) / double((1ull << 24) - 1);
    return float(min + (max - min) * unit);
}

glm::vec3 Random::InsideUnitSphere() {
    for (;;) {
        glm::vec3 p(Range(-1.f, 1.f), Range(-1.f, 1.f), Range(-1.f, 1.f));
        // Draws from the enclosing cube until a point falls in the sphere, which keeps the spread
        // even. About half the tries succeed, so the number of values taken from the engine
        // varies.
        if (glm::dot(p, p) <= 1.f) return p;
    }
}

// ---- World ----------------------------------------------------------------------------------

World::World(WorldOptions options)
    : options_(std::move(options)),
      random_(options_.seed),
      prefs_(std::make_unique<Preferences>(options_.preferencesFile)),
      content_(options_.content ? options_.content : Content::Default()),
      routines_(std::make_unique<RoutineScheduler>(time_)),
      logRoute_(std::make_unique<LogRoute>()) {
    time_.startDateUnix = options_.startDateUnix;
    logRoute_->source = options_.name;
    // Log lines written while this world is current arrive here: errors are counted, listeners are
    // told, and the line goes on to the process log.
    logRoute_->sink = [this](LogLevel level, std::string_view source, std::string_view line) {
        if (level == LogLevel::Error) ++errorCount_;
        OnLogLine.Invoke(level, line);
        WriteProcessLog(level, source, line);
    };
}

World::~World() {
    // Makes this world current, so that callbacks during the teardown still find it.
    Scope scope(*this);
    for (auto& object : objects_) object->destroyed_ = true;
    DestroyMarked(true);
    // Singletons go after the objects, whose callbacks may still use them. Subsystems go last,
    // newest first, so one added later is gone before those it may build on.
    singletons_.clear();
    while (!subsystems_.empty()) subsystems_.pop_back();
}

// Needs a Scope on this thread, as the pointer is not checked; CurrentOrNull is for callers that
// cannot be sure of one.
World& World::Current() { return *t_current; }
World* World::CurrentOrNull() { return t_current; }

// Remembers the previous world, so scopes can nest; they must end in reverse order to restore it.
World::Scope::Scope(World& world) : previous_(t_current), logRoute_(new ScopedLogRoute(world.logRoute_.get())) {
    t_current = &world;
}
World::Scope::~Scope() {
    delete static_cast<ScopedLogRoute*>(logRoute_);
    t_current = previous_;
}

std::size_t World::routineCount() const { return routines_->count(); }

const std::string& World::name() const { return options_.name; }
void World::SetName(std::string name) {
    options_.name = name;
    // The log route has its own copy of the name, so both must change together.
    logRoute_->source = std::move(name);
}

// Runs whole frames until the time is reached, so it may overshoot: 1.0 seconds with dt 0.25 takes
// four frames, with dt 0.4 three frames that end at 1.2. The small slack avoids an extra frame
// from rounding. dt must be positive or the loop does not end.
void World::Advance(double seconds, float dt) {
    const double end = time_.time + seconds - 1e-9;
    while (time_.time < end) RunFrame(dt);
}

void World::RunFrame(float dt) {
    Scope scope(*this);
    inFrame_ = true;
    time_.deltaTime = dt;
    time_.time += dt;
    ++time_.frameCount;

    RunHooks(FramePhase::Network);

    // Starts run here, so objects made by the network hooks can take part in this frame's fixed
    // steps.
    RunStarts();
    fixedAccumulator_ += dt;
    // Never more than a few steps per frame, so a long stall does not snowball.
    int steps = 0;
    // Time left over is carried to the next frame: with a fixed step of 0.02 and a frame of 0.05,
    // two steps run and 0.01 remains.
    while (fixedAccumulator_ >= time_.fixedDeltaTime - 1e-7 && steps < 8) {
        fixedAccumulator_ -= time_.fixedDeltaTime;
        time_.fixedTime += time_.fixedDeltaTime;
        time_.inFixedStep = true;
        // The count is taken first and access is by index, because a callback may add components
        // and make the vector grow. The same holds for the two loops below.
        const std::size_t n = components_.size();
        for (std::size_t i = 0; i < n; ++i) {
            Component* c = components_[i];
            if (c != nullptr && !c->noFixedStep_ && c->started_ && !c->destroyed_ && c->isActiveAndEnabled()) c->OnFixedStep();
        }
        RunHooks(FramePhase::Physics);
        time_.inFixedStep = false;
        ++steps;
    }
    // At the limit the remaining time is dropped. A one-second stall with steps of 0.02 would need
    // 50 steps but gets 8, and fixedTime falls behind time.
    if (steps == 8) fixedAccumulator_ = 0;

    RunHooks(FramePhase::Input);

    // Again, for what the fixed steps and the input hooks created, so it gets OnStart before its
    // first OnUpdate.
    RunStarts();
    {
        const std::size_t n = components_.size();
        for (std::size_t i = 0; i < n; ++i) {
            Component* c = components_[i];
            if (c != nullptr && !c->noUpdate_ && c->started_ && !c->destroyed_ && c->isActiveAndEnabled()) c->OnUpdate();
        }
    }
    // Between the two update loops, so OnLateUpdate sees what the routines changed.
    routines_->RunTimed();
    {
        const std::size_t n = components_.size();
        for (std::size_t i = 0; i < n; ++i) {
            Component* c = components_[i];
            if (c != nullptr && !c->noLateUpdate_ && c->started_ && !c->destroyed_ && c->isActiveAndEnabled()) c->OnLateUpdate();
        }
    }
    RunHooks(FramePhase::Render);
    routines_->RunEndOfFrame();

    // Delayed destroys that came due.
    for (auto it = delayedDestroys_.begin(); it != delayedDestroys_.end();) {
        if (time_.time >= it->when) {
            // Looked up by id, because the object may have been destroyed in the meantime.
            if (GameObject* o = FindObject(it->id)) Destroy(*o);
            it = delayedDestroys_.erase(it);
        } else {
            ++it;
        }
    }
    DestroyMarked();
    // Loaded here, when the frame's updates, hooks and routines have returned and none of them
    // still works on the old scene.
    if (requestedScene_ >= 0) FinishSceneLoad();
    // Cleared after the load, so a LoadScene called from a callback during it is kept for the end
    // of the next frame and does not load inside the running one.
    inFrame_ = false;
    // Saving here writes the file at most once per frame, however many values changed.
    if (prefs_->dirty()) prefs_->Save();
}

// Runs the hooks of a phase in the order they were added. A hook added meanwhile waits for the
// next run, and one removed before its turn is skipped.
void World::RunHooks(FramePhase phase) {
    // Copy ids: a hook may remove itself.
    std::vector<HookId> ids;
    for (const auto& h : hooks_) {
        if (h.phase == phase) ids.push_back(h.id);
    }
    for (HookId id : ids) {
        auto it = std::find_if(hooks_.begin(), hooks_.end(), [id](const Hook& h) { return h.id == id; });
        if (it != hooks_.end()) {
            // A copy, since a hook that removes itself would otherwise destroy the function while
            // it runs.
            auto fn = it->fn;
            fn();
        }
    }
}

World::HookId World::AddPhaseHook(FramePhase phase, std::function<void()> hook) {
    const HookId id = nextHook_++;
    hooks_.push_back({id, phase, std::move(hook)});
    return id;
}

void World::RemovePhaseHook(HookId id) {
    std::erase_if(hooks_, [id](const Hook& h) { return h.id == id; });
}

// ---- objects and components -----------------------------------------------------------------

GameObject& World::CreateObject(std::string name, Transform* parent) {
    const ObjectId id = nextId_++;
    auto object = std::make_unique<GameObject>(*this, id, std::move(name));
    GameObject& ref = *object;
    byId_[id] = &ref;
    objects_.push_back(std::move(object));
    if (parent != nullptr) ref.transform().SetParent(parent, false);
    return ref;
}

// Also finds objects already marked as destroyed, until DestroyNow removes them.
GameObject* World::FindObject(ObjectId id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

// Enters the component in the update list and the waiting list for OnStart; OnCreate is not called
// here.
void World::Register(Component& component) {
    components_.push_back(&component);
    pendingStart_.push_back(&component);
    startsPending_ = true;
}

void World::CreateAndEnable(Component& component) { RefreshEnabled(component); }

// Brings a component in line with its own and its object's active state. It can be called at any
// time: created_ and enabledCalled_ hold what has been done, so OnCreate runs once and OnEnabled
// and OnDisabled alternate.
void World::RefreshEnabled(Component& c) {
    if (c.destroyed_ || c.object_ == nullptr) return;
    const bool objectActive = c.object_->activeInHierarchy() && !c.object_->destroyed_;
    // Creation waits for the object's first activation, as a hidden panel's set-up does.
    if (objectActive && !c.created_) {
        // Set before the call, so a nested refresh from within OnCreate does not create again.
        c.created_ = true;
        Scope scope(*this);
        c.OnCreate();
        // OnCreate may destroy its own component, which must then not be enabled.
        if (c.destroyed_) return;
    }
    const bool should = objectActive && c.enabled_ && c.created_;
    if (should && !c.enabledCalled_) {
        c.enabledCalled_ = true;
        // The component may have waited inactive in pendingStart_ for many frames, so RunStarts
        // must look at the list again.
        if (!c.started_) startsPending_ = true;
        c.OnEnabled();
    } else if (!should && c.enabledCalled_) {
        c.enabledCalled_ = false;
        c.OnDisabled();
    }
}

void World::RunStarts() {
    // Only a new component or one that became active can start: most frames have none.
    if (!startsPending_) return;
    // Cleared before the loop, so a component that registers or wakes during it raises the flag
    // for the next call.
    startsPending_ = false;
    // Components added by an OnStart start in the same pass.
    for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        if (c == nullptr || c->destroyed_ || c->started_) continue;
        // Stays in the list without OnStart until it becomes active.
        if (!c->created_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        c->OnStart();
    }
    std::erase_if(pendingStart_, [](Component* c) { return c == nullptr || c->destroyed_ || c->started_; });
}

// Marks the object and its whole subtree; memory is freed later by DestroyMarked. With a positive
// delay only the id and the due time are stored: a delay of 2 at time 3.0 falls due in the first
// frame that reaches 5.0.
void World::Destroy(GameObject& object, float delaySeconds) {
    if (delaySeconds > 0) {
        delayedDestroys_.push_back({object.id(), time_.time + delaySeconds});
        return;
    }
    std::vector<GameObject*> stack{&object};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->destroyed_ = true;
        for (Transform* child : o->transform().children()) stack.push_back(&child->gameObject());
    }
    destroyPending_ = true;
}

void World::Destroy(Component& component) {
    // Marked through its object list: the component is removed at the end of the frame.
    component.enabled_ = false;
    // Must come before destroyed_ is set: RefreshEnabled ignores destroyed components, and
    // OnDisabled would be lost.
    RefreshEnabled(component);
    component.destroyed_ = true;
    destroyPending_ = true;
}

// Frees what has been marked. Callbacks may mark more, which sets destroyPending_ again and leads
// to another pass; the limit of 16 ends a chain in which each destruction causes the next. With
// everything set, it begins even if nothing is pending.
void World::DestroyMarked(bool everything) {
    for (int pass = 0; pass < 16 && (destroyPending_ || everything); ++pass) {
        destroyPending_ = false;
        // Single components first.
        for (auto& object : objects_) {
            auto& list = object->components_;
            for (auto it = list.begin(); it != list.end();) {
                Component* c = it->get();
                // Components of a dying object are left to the steps below, which treat the object
                // as a whole.
                if (c->destroyed_ && !object->destroyed_) {
                    if (c->created_ && !c->destroyCalled_) {
                        c->destroyCalled_ = true;
                        c->OnDestroyed();
                    }
                    // The component's routines are stopped before its memory goes.
                    routines_->StopOwnedBy(c);
                    // The slots are set to null and removed together at the end, so positions in
                    // the lists do not shift meanwhile.
                    std::replace(components_.begin(), components_.end(), c, static_cast<Component*>(nullptr));
                    std::replace(pendingStart_.begin(), pendingStart_.end(), c, static_cast<Component*>(nullptr));
                    it = list.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Whole objects, children before their parents.
        std::vector<GameObject*> dying;
        for (auto& object : objects_) {
            if (object->destroyed_) dying.push_back(object.get());
        }
        if (dying.empty()) break;
        auto depth = [](GameObject* o) {
            int d = 0;
            for (Transform* t = o->transform().parent(); t != nullptr; t = t->parent()) ++d;
            return d;
        };
        // Depth is the number of ancestors, 0 for a root. Objects of equal depth keep their
        // creation order.
        std::stable_sort(dying.begin(), dying.end(), [&](GameObject* a, GameObject* b) { return depth(a) > depth(b); });
        // Three separate loops: OnDisabled for the whole group, then OnDestroyed, and only then
        // the freeing. A callback can thus still reach the other dying objects.
        for (GameObject* o : dying) {
            for (auto& c : o->components_) {
                if (c->enabledCalled_) {
                    c->enabledCalled_ = false;
                    c->OnDisabled();
                }
            }
        }
        for (GameObject* o : dying) {
            for (auto& c : o->components_) {
                c->destroyed_ = true;
                if (c->created_ && !c->destroyCalled_) {
                    c->destroyCalled_ = true;
                    c->OnDestroyed();
                }
                c->destroyed_ = true;
                routines_->StopOwnedBy(c.get());
            }
        }
        for (GameObject* o : dying) DestroyNow(*o);
    }
    std::erase(components_, nullptr);
    std::erase(pendingStart_, nullptr);
}

// Unlinks and frees one object without calling component callbacks; DestroyMarked has made those
// calls before.
void World::DestroyNow(GameObject& object) {
    for (auto& c : object.components_) {
        std::replace(components_.begin(), components_.end(), c.get(), static_cast<Component*>(nullptr));
        std::replace(pendingStart_.begin(), pendingStart_.end(), c.get(), static_cast<Component*>(nullptr));
    }
    // Children are destroyed first (sorted), so only the link to the parent remains.
    for (Transform* child : std::vector<Transform*>(object.transform().children())) child->SetParent(nullptr, false);
    // Removes the object from its parent's child list, which would otherwise keep a pointer to
    // freed memory.
    object.transform().SetParent(nullptr, false);
    byId_.erase(object.id());
    auto it = std::find_if(objects_.begin(), objects_.end(), [&](const auto& p) { return p.get() == &object; });
    // Frees the object; the reference must not be used after this.
    if (it != objects_.end()) objects_.erase(it);
}

// Marks the root, because FinishSceneLoad looks at roots and destroys whole trees. The mark stays
// with that root, so an object later moved out of the tree does not take it along.
void World::KeepAcrossLoads(GameObject& object) { object.transform().root().gameObject().persistent_ = true; }

// Like the searches below for tags and names, it goes through the objects in creation order and
// passes over inactive and destroyed ones.
GameObject* World::FindWithTag(std::string_view tag) const {
    for (const auto& o : objects_) {
        if (!o->destroyed_ && o->tag() == tag && o->activeInHierarchy()) return o.get();
    }
    return nullptr;
}

std::vector<GameObject*> World::FindAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_) {
        if (!o->destroyed_ && o->tag() == tag && o->activeInHierarchy()) out.push_back(o.get());
    }
    return out;
}

GameObject* World::FindByName(std::string_view name) const {
    for (const auto& o : objects_) {
        if (!o->destroyed_ && o->name() == name && o->activeInHierarchy()) return o.get();
    }
    return nullptr;
}

// Includes inactive objects, unlike the searches by tag and name.
std::vector<GameObject*> World::RootObjects() const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_) {
        if (!o->destroyed_ && o->transform().parent() == nullptr) out.push_back(o.get());
    }
    return out;
}

// ---- scenes ---------------------------------------------------------------------------------

int World::sceneCount() const { return int(content_->buildScenes().size()); }

std::string World::sceneName() const {
    const auto& scenes = content_->buildScenes();
    // Before a scene has been loaded there is no valid index and the name is empty.
    return sceneIndex_ >= 0 && sceneIndex_ < int(scenes.size()) ? scenes[sceneIndex_] : std::string();
}

int World::SceneIndexByPath(std::string_view path) const {
    // The prefix is optional: "Scenes/Level" and "Level" find the same entry.
    if (path.starts_with("Scenes/")) path.remove_prefix(7);
    const auto& scenes = content_->buildScenes();
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        if (scenes[i] == path) return int(i);
    }
    return -1;
}

// True means that the request was accepted; inside a frame the load itself follows at the frame's
// end. Of several requests in one frame the last one counts.
bool World::LoadScene(int index) {
    if (index < 0 || index >= sceneCount()) {
        Logger::LogError("Scene index " + std::to_string(index) + " is not in the build");
        return false;
    }
    requestedScene_ = index;
    // Outside a frame (start-up, tests) the load happens at once.
    if (!inFrame_) {
        Scope scope(*this);
        FinishSceneLoad();
    }
    return true;
}

void World::FinishSceneLoad() {
    const int index = requestedScene_;
    // Cleared first, so a request made by a callback during the load is not wiped out.
    requestedScene_ = -1;
    for (auto& o : objects_) {
        // Looking at roots is enough, as Destroy marks the children as well.
        if (o->transform().parent() == nullptr && !o->persistent_) Destroy(*o);
    }
    // The old objects are freed before the new ones are built, so searches from an OnCreate do not
    // find them.
    DestroyMarked();
    // This also drops delayed destroys of objects that were kept across the load.
    delayedDestroys_.clear();
    // Set before building, so an OnCreate already reads the new scene's name.
    sceneIndex_ = index;
    const std::string path = "scenes/" + content_->buildScenes()[index];
    if (const nlohmann::json* scene = content_->Json(path)) {
        if (scene->contains("objects")) BuildObjects(*this, (*scene)["objects"], nullptr, path);
    } else {
        Logger::LogError("Scene file " + path + ".json could not be loaded");
    }
    // Raised even when the scene file could not be loaded.
    OnSceneLoaded.Invoke(index);
}

// Builds one object from a template file. Position and rotation are local to parent, and the
// result is null if the template cannot be found or built.
GameObject* World::Instantiate(std::string_view path, const glm::vec3& position, const glm::quat& rotation,
                               Transform* parent) {
    std::string file(path);
    const nlohmann::json* json = content_->Json("templates/" + file);
    if (json == nullptr) json = content_->Json(file);
    if (json == nullptr) {
        Logger::LogError("Template not found: " + file);
        return nullptr;
    }
    // A copy, because the cached JSON is shared and must keep the template's own position and
    // rotation.
    nlohmann::json entry = *json;
    entry["position"] = {position.x, position.y, position.z};
    const glm::vec3 e = QuatToEuler(rotation);
    entry["rotation"] = {e.x, e.y, e.z};
    // Pending references point into this list, which therefore has to live until BuildObjects
    // returns.
    nlohmann::json list = nlohmann::json::array({entry});
    auto roots = BuildObjects(*this, list, parent, file);
    if (roots.empty()) return nullptr;
    // Exact rotation: Euler angles lose a little.
    roots.front()->transform().SetLocalRotation(rotation);
    return roots.front();
}

// ---- layers ---------------------------------------------------------------------------------

int World::NameToLayer(std::string_view name) const {
    const auto& names = content_->layerNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return int(i);
    }
    return -1;
}

std::string World::LayerToName(int layer) const {
    const auto& names = content_->layerNames();
    return layer >= 0 && layer < int(names.size()) ? names[layer] : std::string();
}

LayerMask World::GetMask(std::initializer_list<std::string_view> names) const {
    LayerMask mask;
    for (auto n : names) {
        const int layer = NameToLayer(n);
        // Unknown names are skipped without a message. Layers 0 and 3 set the bits 1 and 8, which
        // gives 9.
        if (layer >= 0) mask.bits |= 1u << layer;
    }
    return mask;
}

}  // namespace mimicry
