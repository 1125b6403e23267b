/*
 * Keeps each object's own active flag apart from its effective state, which also depends on its
 * ancestors. A change first refreshes the cached state down the subtree, then has the world
 * re-evaluate the components there. Attaching, messages and routines build on the same component
 * state.
 */
#include <algorithm>

#include "engine/core/routine_scheduler.h"
#include "platform/engine.h"

namespace mimicry {

GameObject::GameObject(World& world, ObjectId id, std::string name)
    : world_(world), id_(id), transform_(*this), name_(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::RefreshActiveInHierarchy() {
    const Transform* parent = transform_.parent();
    // Reads the parent's cached value, so the parent must be refreshed first; hence the top-down
    // recursion.
    activeInHierarchy_ = active_ && (parent == nullptr || parent->gameObject().activeInHierarchy_);
    for (Transform* child : transform_.children()) child->gameObject().RefreshActiveInHierarchy();
}

void GameObject::SetActive(bool active) {
    if (active_ == active) return;
    // Taken before the refresh overwrites it. Under an inactive parent both states are false, and
    // PropagateActive stops early.
    const bool wasActive = activeInHierarchy();
    active_ = active;
    RefreshActiveInHierarchy();
    PropagateActive(wasActive);
}

void GameObject::PropagateActive(bool wasActive) {
    const bool nowActive = activeInHierarchy();
    if (wasActive == nowActive) return;
    // Walk the subtree: every component whose effective state changed gets its call.
    std::vector<GameObject*> stack{this};
    while (!stack.empty()) {
        GameObject* object = stack.back();
        stack.pop_back();
        // An object switched off by its own flag was inactive before and stays so, whatever
        // happens above it.
        if (!object->active_ && object != this) continue;  // its subtree did not change
        for (auto& component : object->components_) world_.RefreshEnabled(*component);
        for (Transform* child : object->transform_.children()) stack.push_back(&child->gameObject());
    }
}

bool GameObject::IsDying(const Component& c) { return c.destroyed_; }

Component& GameObject::Attach(std::unique_ptr<Component> component, bool deferCreate) {
    Component& ref = *component;
    ref.object_ = this;
    components_.push_back(std::move(component));
    world_.Register(ref);
    // With deferCreate the component is only registered; creating and enabling it is left to the
    // caller.
    if (!deferCreate) world_.CreateAndEnable(ref);
    return ref;
}

void GameObject::SendMessage(std::string_view name, const Message& message) {
    // Copy: a handler may add components.
    std::vector<Component*> targets;
    for (auto& c : components_) targets.push_back(c.get());
    for (Component* c : targets) {
        // Checked just before each call, because an earlier handler may have destroyed or disabled
        // this target.
        if (!c->destroyed_ && c->isActiveAndEnabled()) c->OnMessage(name, message);
    }
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // A component not yet attached only records the flag.
    if (object_ != nullptr) world().RefreshEnabled(*this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (destroyed_) return {};
    return world().routines().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle& handle) {
    if (handle) world().routines().Stop(handle);
    handle = {};
}

void Component::StopAllRoutines() { world().routines().StopOwnedBy(this); }

}  // namespace mimicry
