// Content files, the component registration table, scenes and templates.
//
// Scenes and templates are JSON files under content/. A template ("Player") is one object; a
// scene is {"objects": [...]}. An object:
//   { "id": "goal1",                 optional: lets fields elsewhere in the file refer to it
//     "name": "Goal", "tag": "Untagged", "layer": "Default", "active": true,
//     "position": [x, y, z], "rotation": [pitch, yaw, roll] (degrees), "scale": [x, y, z] or s,
//     "template": "Items/Props/Chair",  optional: build that template here, then apply this entry
//     "components": [ { "type": "LevelGoal", "<field>": value, ... } ],
//     "children": [ ...objects... ] }
// A field that refers to an object or component holds "@id" (an object of the same file) or
// "@id/Child/Path"; a component field takes the first component of its type on that object.
// Unknown component types and fields are "ERROR: " lines; the rest of the file still loads.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "platform/engine/object.h"

namespace mimicry {

// Read-only content shared by every world of the process.
class Content {
public:
    // `root` is the content folder (defaults to the one the build was made from, or $MIMICRY_CONTENT).
    explicit Content(std::string root = DefaultRoot());
    static std::string DefaultRoot();
    static std::shared_ptr<const Content> Default();

    const std::string& root() const { return root_; }
    // Parsed JSON of "<root>/<path>.json", cached; nullptr when missing or unparsable (logged once).
    const nlohmann::json* Json(std::string_view path) const;
    // Text of "<root>/<path>" (any extension); empty optional when missing.
    bool ReadText(std::string_view path, std::string* out) const;
    bool Exists(std::string_view path) const;
    std::string FullPath(std::string_view path) const { return root_ + "/" + std::string(path); }

    // The build's scene list: index -> scene name; scene files are "scenes/<name>.json".
    const std::vector<std::string>& buildScenes() const { return scenes_; }
    const std::vector<std::string>& layerNames() const { return layers_; }

private:
    std::string root_;
    std::vector<std::string> scenes_;
    std::vector<std::string> layers_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::shared_ptr<nlohmann::json>, std::less<>> cache_;
};

// Resolves "@id" references while a file is being built.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    virtual GameObject* ResolveObject(std::string_view reference) = 0;
    virtual void Error(std::string_view message) = 0;
};

// Reads one JSON value into a C++ field. Specialise for new field types.
template <class T, class Enable = void>
struct FieldReader;

struct FieldDescriptor {
    std::string name;
    // Applies a value from a file; references are applied after every object of the file exists.
    std::function<bool(Component&, const nlohmann::json&, LoadContext&)> apply;
    // Copies the field from one component to another of the same type (World::Clone).
    std::function<void(Component&, const Component&)> copy;
    bool isReference = false;
};

struct ComponentType {
    std::string name;
    std::function<std::unique_ptr<Component>()> make;
    std::vector<FieldDescriptor> fields;
    const FieldDescriptor* Field(std::string_view fieldName) const;
};

// The table of every component type a file may name. Filled by static registrars before main.
class ComponentRegistry {
public:
    static ComponentRegistry& Instance();
    void Add(ComponentType type);
    const ComponentType* Find(std::string_view name) const;
    const ComponentType* FindFor(const Component& component) const;  // by TypeName()
    std::vector<std::string> Names() const;

private:
    std::map<std::string, ComponentType, std::less<>> types_;
};

// ---- field readers ------------------------------------------------------------------------

template <>
struct FieldReader<bool> {
    static bool Read(const nlohmann::json& j, bool& out, LoadContext&) {
        if (!j.is_boolean()) return false;
        out = j.get<bool>();
        return true;
    }
};
template <class T>
struct FieldReader<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static bool Read(const nlohmann::json& j, T& out, LoadContext&) {
        if (!j.is_number_integer()) return false;
        out = j.get<T>();
        return true;
    }
};
template <class T>
struct FieldReader<T, std::enable_if_t<std::is_enum_v<T>>> {
    static bool Read(const nlohmann::json& j, T& out, LoadContext&) {
        if (!j.is_number_integer()) return false;
        out = static_cast<T>(j.get<int>());
        return true;
    }
};
template <class T>
struct FieldReader<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static bool Read(const nlohmann::json& j, T& out, LoadContext&) {
        if (!j.is_number()) return false;
        out = j.get<T>();
        return true;
    }
};
template <>
struct FieldReader<std::string> {
    static bool Read(const nlohmann::json& j, std::string& out, LoadContext&) {
        if (!j.is_string()) return false;
        out = j.get<std::string>();
        return true;
    }
};
template <int N>
struct FieldReader<glm::vec<N, float, glm::defaultp>> {
    static bool Read(const nlohmann::json& j, glm::vec<N, float, glm::defaultp>& out, LoadContext&) {
        if (!j.is_array() || j.size() != std::size_t(N)) return false;
        for (int i = 0; i < N; ++i) {
            if (!j[i].is_number()) return false;
            out[i] = j[i].get<float>();
        }
        return true;
    }
};
// Rotations are written as Euler angles in degrees.
template <>
struct FieldReader<glm::quat> {
    static bool Read(const nlohmann::json& j, glm::quat& out, LoadContext& ctx);
};
template <>
struct FieldReader<GameObject*> {
    static bool Read(const nlohmann::json& j, GameObject*& out, LoadContext& ctx);
};
template <class T>
struct FieldReader<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static bool Read(const nlohmann::json& j, T*& out, LoadContext& ctx) {
        GameObject* object = nullptr;
        if (!FieldReader<GameObject*>::Read(j, object, ctx)) return false;
        out = object != nullptr ? object->GetComponent<T>() : nullptr;
        if (object != nullptr && out == nullptr) ctx.Error("referenced object has no such component");
        return true;
    }
};
template <class T>
struct FieldReader<std::vector<T>> {
    static bool Read(const nlohmann::json& j, std::vector<T>& out, LoadContext& ctx) {
        if (!j.is_array()) return false;
        out.clear();
        for (const auto& item : j) {
            T value{};
            if (!FieldReader<T>::Read(item, value, ctx)) return false;
            out.push_back(std::move(value));
        }
        return true;
    }
};

template <class T>
constexpr bool IsReferenceField = std::is_pointer_v<T>;
template <class T>
constexpr bool IsReferenceField<std::vector<T>> = std::is_pointer_v<T>;

// Field("name", &Type::member): a field a file can set.
template <class C, class M>
FieldDescriptor Field(std::string name, M C::*member) {
    FieldDescriptor d;
    d.name = std::move(name);
    d.isReference = IsReferenceField<M>;
    d.apply = [member](Component& c, const nlohmann::json& j, LoadContext& ctx) {
        return FieldReader<M>::Read(j, static_cast<C&>(c).*member, ctx);
    };
    d.copy = [member](Component& to, const Component& from) {
        static_cast<C&>(to).*member = static_cast<const C&>(from).*member;
    };
    return d;
}

template <class C>
struct ComponentRegistrar {
    ComponentRegistrar(std::string name, std::vector<FieldDescriptor> fields = {}) {
        ComponentType type;
        type.name = std::move(name);
        type.make = [] { return std::make_unique<C>(); };
        type.fields = std::move(fields);
        ComponentRegistry::Instance().Add(std::move(type));
    }
};

// Inside a component class: gives it its registered type name.
#define MIMICRY_COMPONENT(TypeName_)                                          \
public:                                                                       \
    static constexpr std::string_view kTypeName = #TypeName_;                 \
    std::string_view TypeName() const override { return kTypeName; }         \
                                                                              \
private:

// In the component's .cpp: registers it with its fields, e.g.
//   MIMICRY_REGISTER(LevelGoal, Field("_active", &LevelGoal::_active));
#define MIMICRY_REGISTER(Type, ...) \
    static const ::mimicry::ComponentRegistrar<Type> kRegistrar_##Type(#Type, {__VA_ARGS__})

// Builds objects from a parsed file into a world (used by World::Instantiate and scene loads).
// Returns the roots made; every component's OnCreate has run when it returns.
std::vector<GameObject*> BuildObjects(World& world, const nlohmann::json& objects, Transform* parent,
                                      std::string_view fileLabel);

}  // namespace mimicry
