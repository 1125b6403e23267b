// Scene objects, their transforms and their components.
//
// A `GameObject` belongs to one `World` and owns its components. Objects and components are
// never deleted in the middle of a frame: `World::Destroy` marks them and the world deletes
// them after the frame's end-of-frame routines. Use `Ref<T>` to keep a pointer that may outlive
// its target; it reads as null once the target is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/routine.h"

namespace mimicry {

class World;
class GameObject;
class Component;
class Collider;
class SceneFileBuilder;
struct Collision;
struct Message;

using ObjectId = std::uint64_t;

// Rotations from and to Euler angles in degrees (yaw about y, then pitch about x, then roll
// about z; positive pitch looks down, positive yaw turns right). Angles come back in [0, 360).
glm::quat EulerToQuat(const glm::vec3& degrees);
glm::vec3 QuatToEuler(const glm::quat& rotation);

// Position, rotation and scale of an object, relative to its parent (or the world at the root).
class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return owner_; }

    // Local values.
    const glm::vec3& localPosition() const { return localPosition_; }
    const glm::quat& localRotation() const { return localRotation_; }
    const glm::vec3& localScale() const { return localScale_; }
    void SetLocalPosition(const glm::vec3& p);
    void SetLocalRotation(const glm::quat& r);
    void SetLocalScale(const glm::vec3& s);
    // Euler angles in degrees (pitch about x, yaw about y, roll about z; applied z, x, y).
    glm::vec3 localEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);

    // World values.
    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 lossyScale() const;
    void SetPosition(const glm::vec3& p);
    void SetRotation(const glm::quat& r);
    glm::vec3 eulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);
    void SetPositionAndRotation(const glm::vec3& p, const glm::quat& r);

    glm::vec3 forward() const;  // +z
    glm::vec3 right() const;    // +x
    glm::vec3 up() const;       // +y

    glm::mat4 localToWorld() const;
    glm::mat4 worldToLocal() const;
    glm::vec3 TransformPoint(const glm::vec3& p) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 TransformDirection(const glm::vec3& d) const;
    glm::vec3 InverseTransformDirection(const glm::vec3& d) const;

    void Translate(const glm::vec3& worldDelta) { SetPosition(position() + worldDelta); }
    void Rotate(const glm::vec3& eulerDegrees, bool worldSpace = false);
    void LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = {0, 1, 0});

    // Hierarchy.
    Transform* parent() const { return parent_; }
    Transform& root();
    // Re-parents; `keepWorld` keeps the world pose, otherwise the local values stay.
    void SetParent(Transform* parent, bool keepWorld = true);
    std::size_t childCount() const { return children_.size(); }
    Transform& GetChild(std::size_t i) const { return *children_[i]; }
    const std::vector<Transform*>& children() const { return children_; }
    // Direct child by name; "a/b" walks a path of names. nullptr when missing.
    Transform* Find(std::string_view path) const;
    // First descendant (depth first, this object excluded) with that name.
    Transform* FindDeep(std::string_view name) const;
    bool IsChildOf(const Transform& ancestor) const;  // true for itself too
    void SetSiblingIndex(std::size_t index);

    // Bumped on every change of this transform or one above it; the physics reads it to
    // know which colliders moved.
    std::uint64_t version() const;

private:
    friend class World;
    void Touch();

    GameObject& owner_;
    mutable glm::mat4 worldMatrix_{1.f};
    mutable bool worldDirty_ = true;  // set with every Touch, which reaches all descendants
    glm::vec3 localPosition_{0.f};
    glm::quat localRotation_{1.f, 0.f, 0.f, 0.f};
    glm::vec3 localScale_{1.f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    std::uint64_t version_ = 1;
};

class GameObject {
public:
    GameObject(World& world, ObjectId id, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    World& world() const { return world_; }
    ObjectId id() const { return id_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    // Own flag, and the effective one (every ancestor active too).
    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool destroyed() const { return destroyed_; }

    // Adds a component; its OnCreate (and OnEnabled, when active) run before this returns.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        Attach(std::move(component));
        return ref;
    }
    // Adds a component made elsewhere (the scene loader); OnCreate is left to the caller when `deferCreate`.
    Component& Attach(std::unique_ptr<Component> component, bool deferCreate = false);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !IsDying(*c)) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t != nullptr && !IsDying(*c)) out.push_back(t);
        }
        return out;
    }
    // This object first, then its descendants depth first. Inactive ones only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false);
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false);
    // This object first, then its ancestors.
    template <class T>
    T* GetComponentInParent();

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls OnMessage(name, message) on every enabled component of this object.
    void SendMessage(std::string_view name, const Message& message);

private:
    friend class World;
    friend class Transform;
    friend class SceneFileBuilder;
    static bool IsDying(const Component& c);
    void PropagateActive(bool wasActive);
    // Recomputes the effective activity of this object and everything under it.
    void RefreshActiveInHierarchy();

    World& world_;
    ObjectId id_;
    Transform transform_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_ = true;
    bool activeInHierarchy_ = true;  // active_ here and on every ancestor; kept by SetActive and SetParent
    bool destroyed_ = false;
    bool persistent_ = false;
    std::vector<std::unique_ptr<Component>> components_;
};

// Arguments of a message sent by name to the components of an object (input actions use it).
struct Message {
    enum class Phase { None, Started, Performed, Canceled };
    Phase phase = Phase::None;
    bool pressed = false;  // button actions: held down at the moment of the message
    glm::vec2 vector{0.f};  // value actions (move, look, zoom)
    float value = 0.f;
};

// Base of every behaviour. The engine calls, in frame order (see World):
//   OnCreate      once, when the component is created (after its fields are set by a load)
//   OnEnabled     each time it becomes active and enabled
//   OnStart       once, before its first fixed step or update
//   OnFixedStep   every fixed step (50 Hz)
//   OnUpdate      every frame
//   OnLateUpdate  every frame, after all updates and routines
//   OnDisabled    each time it stops being active and enabled
//   OnDestroyed   once, when its object or itself is destroyed
// Trigger and collision calls come from the physics after each fixed step.
class Component {
public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const { return object_->transform(); }
    World& world() const { return object_->world(); }
    const std::string& name() const { return object_->name(); }
    bool CompareTag(std::string_view tag) const { return object_->CompareTag(tag); }

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabled_ && object_ != nullptr && object_->activeInHierarchy(); }
    bool destroyed() const { return destroyed_; }

    template <class T>
    T* GetComponent() const { return object_->GetComponent<T>(); }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        return object_->GetComponentInChildren<T>(includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const { return object_->GetComponentInParent<T>(); }

    // Starts a routine owned by this component; it runs at once up to its first wait.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle& handle);  // clears the handle
    void StopAllRoutines();

    virtual void OnCreate() {}
    virtual void OnEnabled() {}
    virtual void OnStart() {}
    // The empty defaults note that the component has nothing to do at that point of the frame,
    // so the world's loops skip it from then on: most components implement one of the three
    // or none. An override must not call these.
    virtual void OnFixedStep() { noFixedStep_ = true; }
    virtual void OnUpdate() { noUpdate_ = true; }
    virtual void OnLateUpdate() { noLateUpdate_ = true; }
    virtual void OnDisabled() {}
    virtual void OnDestroyed() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionStart(const Collision& /*collision*/) {}
    virtual void OnMessage(std::string_view /*name*/, const Message& /*message*/) {}

    // The registered type name ("PlayerController"), empty for unregistered components.
    virtual std::string_view TypeName() const { return {}; }

private:
    friend class GameObject;
    friend class World;
    friend class SceneFileBuilder;
    GameObject* object_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnabled ran and OnDisabled did not yet
    bool destroyed_ = false;       // marked for destruction
    bool destroyCalled_ = false;   // OnDestroyed ran
    bool noFixedStep_ = false;     // the default frame calls ran: nothing to call there
    bool noUpdate_ = false;
    bool noLateUpdate_ = false;
};

// A pointer to an object or component that reads as null once its target is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* target) { Reset(target); }  // NOLINT: implicit on purpose, reads like a pointer
    Ref& operator=(T* target) {
        Reset(target);
        return *this;
    }
    T* get() const;
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const T* other) const { return get() == other; }

private:
    void Reset(T* target);
    T* target_ = nullptr;
    World* world_ = nullptr;
    ObjectId id_ = 0;
};

}  // namespace mimicry
