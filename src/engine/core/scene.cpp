/*
 * Loads JSON content and turns it into live game objects. Content reads and caches the files,
 * ComponentRegistry maps type names to factories and field descriptors, and SceneFileBuilder walks
 * the object entries, expanding templates as it goes. Building has two stages: Build creates
 * inactive objects and sets plain fields, then Finish resolves references between objects,
 * switches them on and triggers OnCreate. World::Clone reaches a similar result from an existing
 * object, copying fields through the same descriptors.
 */
#include "platform/engine/scene.h"

#include <algorithm>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "platform/engine/world.h"

namespace mimicry {

// ---- Content --------------------------------------------------------------------------------

std::string Content::DefaultRoot() {
    // A variable that is set but empty counts as unset. After it comes the directory fixed at
    // build time, and last a folder relative to the working directory.
    if (const char* env = std::getenv("MIMICRY_CONTENT"); env != nullptr && *env != 0) return env;
#ifdef MIMICRY_CONTENT_DIR
    return MIMICRY_CONTENT_DIR;
#else
    return "content";
#endif
}

std::shared_ptr<const Content> Content::Default() {
    // Made on first use and then shared, so worlds without content of their own use one cache.
    static std::shared_ptr<const Content> content = std::make_shared<Content>();
    return content;
}

// The order of names in the two lists matters: a scene's position is the index LoadScene takes,
// and a layer's position is its layer number. If a file is missing, its list stays empty.
Content::Content(std::string root) : root_(std::move(root)) {
    if (const nlohmann::json* build = Json("scenes/build")) {
        for (const auto& name : (*build)["scenes"]) scenes_.push_back(name.get<std::string>());
    }
    if (const nlohmann::json* layers = Json("layers")) {
        for (const auto& name : (*layers)["layers"]) layers_.push_back(name.get<std::string>());
    }
}

bool Content::ReadText(std::string_view path, std::string* out) const {
    std::ifstream in(FullPath(path), std::ios::binary);
    // On failure *out is left as it was.
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return true;
}

bool Content::Exists(std::string_view path) const { return std::ifstream(FullPath(path)).good(); }

const nlohmann::json* Content::Json(std::string_view path) const {
    // Held across the read and the parse too, so two threads asking for the same file do not both
    // load it. The returned pointer belongs to the cache entry, not to the caller.
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(path); it != cache_.end()) return it->second.get();
    std::string text;
    std::shared_ptr<nlohmann::json> parsed;
    if (ReadText(std::string(path) + ".json", &text)) {
        auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
        // With exceptions off, a syntax error gives a discarded value. It is cached as null like a
        // missing file, so the message is logged once and not on each lookup.
        if (value.is_discarded()) {
            LogLine(LogLevel::Error, "content", "Content file " + std::string(path) + ".json is not valid JSON");
        } else {
            parsed = std::make_shared<nlohmann::json>(std::move(value));
        }
    }
    // Missing files are remembered too, so a lookup loop does not hit the disk every frame.
    cache_.emplace(std::string(path), parsed);
    return parsed.get();
}

// ---- registry -------------------------------------------------------------------------------

const FieldDescriptor* ComponentType::Field(std::string_view fieldName) const {
    for (const auto& f : fields) {
        if (f.name == fieldName) return &f;
    }
    return nullptr;
}

ComponentRegistry& ComponentRegistry::Instance() {
    static ComponentRegistry registry;
    return registry;
}

// Adding a second type under the same name replaces the first.
void ComponentRegistry::Add(ComponentType type) { types_[type.name] = std::move(type); }

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : &it->second;
}

const ComponentType* ComponentRegistry::FindFor(const Component& component) const {
    const auto name = component.TypeName();
    // A component with an empty type name has no descriptor; CloneInto skips such components.
    return name.empty() ? nullptr : Find(name);
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> out;
    for (const auto& [name, type] : types_) out.push_back(name);
    return out;
}

// ---- field readers --------------------------------------------------------------------------

bool FieldReader<glm::quat>::Read(const nlohmann::json& j, glm::quat& out, LoadContext& ctx) {
    // Rotations are written as three angles in degrees, in x, y, z order. If they cannot be read,
    // out keeps its value.
    glm::vec3 euler;
    if (!FieldReader<glm::vec3>::Read(j, euler, ctx)) return false;
    out = EulerToQuat(euler);
    return true;
}

// Accepts null, which clears the field, or a string such as "@door/Handle", of which "door/Handle"
// goes to ResolveObject.
bool FieldReader<GameObject*>::Read(const nlohmann::json& j, GameObject*& out, LoadContext& ctx) {
    if (j.is_null()) {
        out = nullptr;
        return true;
    }
    if (!j.is_string()) return false;
    const std::string ref = j.get<std::string>();
    if (ref.empty() || ref[0] != '@') return false;
    out = ctx.ResolveObject(std::string_view(ref).substr(1));
    if (out == nullptr) ctx.Error("unresolved reference " + ref);
    // An unresolved name still returns true: the error has been reported here, and false would
    // make the caller add a second message about a wrong value.
    return true;
}

// ---- building objects -----------------------------------------------------------------------

struct PendingField {
    Component* component;
    const FieldDescriptor* field;
    const nlohmann::json* value;
    std::size_t scope;
};

// Builds the objects of one file. Every object stays inactive until the whole file (templates
// included) exists and its references are set; then the objects switch on, parents first, and
// their components' OnCreate run in file order.
class SceneFileBuilder : public LoadContext {
public:
    SceneFileBuilder(World& world, std::string_view label) : world_(world) {
        // Scope 0 is the file itself; templates add theirs behind it.
        scopes_.push_back({std::string(label), {}});
    }

    // The part before the first slash is an id in the current scope, and the rest is a path of
    // child names below that object. For "door/Frame/Handle" it looks up the id "door" and then
    // calls Find with "Frame/Handle".
    GameObject* ResolveObject(std::string_view reference) override {
        const auto& ids = scopes_[currentScope_].ids;
        const auto slash = reference.find('/');
        auto it = ids.find(std::string(reference.substr(0, slash)));
        if (it == ids.end()) return nullptr;
        GameObject* object = it->second;
        if (slash == std::string_view::npos) return object;
        Transform* t = object->transform().Find(reference.substr(slash + 1));
        return t != nullptr ? &t->gameObject() : nullptr;
    }
    void Error(std::string_view message) override {
        // The label is that of the current scope, so a mistake inside a template is reported under
        // the template's path.
        Logger::LogError(scopes_[currentScope_].label + ": " + std::string(message));
    }

    // Builds one entry and its children, depth first, and returns null if the entry or its
    // template cannot be used; the children of such an entry are then not built. A template may
    // itself name a template, which simply recurses.
    GameObject* Build(const nlohmann::json& entry, Transform* parent) {
        if (!entry.is_object()) {
            Error("object entry is not a JSON object");
            return nullptr;
        }
        GameObject* object = nullptr;
        if (entry.contains("template") && entry["template"].is_string()) {
            const std::string path = entry["template"].get<std::string>();
            const nlohmann::json* tpl = world_.content().Json("templates/" + path);
            // The templates folder is tried first, then the path as written from the content root.
            if (tpl == nullptr) tpl = world_.content().Json(path);
            if (tpl == nullptr) {
                Error("template not found: " + path);
                return nullptr;
            }
            // A template's ids are its own.
            const std::size_t outer = currentScope_;
            // The scope stays in the list after the template is built, because pending references
            // still name it by index. An index also survives the growth of scopes_, which a
            // reference would not.
            scopes_.push_back({path, {}});
            currentScope_ = scopes_.size() - 1;
            object = Build(*tpl, parent);
            // Back to the outer scope before Apply, so that the entry's own id and references
            // belong to the file that uses the template.
            currentScope_ = outer;
            if (object == nullptr) return nullptr;
            Apply(entry, *object, /*overTemplate=*/true);
        } else {
            object = &world_.CreateObject(entry.value("name", std::string("GameObject")), parent);
            // The wanted state goes into built_ instead, so nothing wakes while its neighbours are
            // still missing.
            object->active_ = false;
            object->RefreshActiveInHierarchy();
            built_.push_back({object, entry.value("active", true)});
            Apply(entry, *object, false);
        }
        if (entry.contains("children") && entry["children"].is_array()) {
            // Over a template, these children are added beside the ones the template brought.
            for (const auto& child : entry["children"]) Build(child, &object->transform());
        }
        return object;
    }

    // The order is fixed: references, then active flags, then creation. An OnCreate can therefore
    // rely on its reference fields and on the other objects of the file being there.
    void Finish() {
        for (const auto& p : pending_) {
            // The same id can occur in several templates, so a reference is looked up in the scope
            // where it was written.
            currentScope_ = p.scope;
            if (!p.field->apply(*p.component, *p.value, *this)) {
                Error("field " + p.field->name + " of " + std::string(p.component->TypeName()) + " has a wrong value");
            }
        }
        currentScope_ = 0;
        pending_.clear();
        // The flags are set on the whole list before the first refresh, so a refresh never reads a
        // child's temporary inactive flag.
        for (auto& [object, active] : built_) object->active_ = active;
        // Parents come first in the list: refreshing them carries the state down.
        for (auto& [object, active] : built_) object->RefreshActiveInHierarchy();
        for (auto& [object, active] : built_) {
            // Objects that stay inactive get their OnCreate on first activation, through
            // World::RefreshEnabled.
            if (!object->activeInHierarchy()) continue;
            // By index: an OnCreate may add components to its own object.
            for (std::size_t i = 0; i < object->components_.size(); ++i) {
                world_.CreateAndEnable(*object->components_[i]);
            }
        }
        built_.clear();
    }

private:
    // Ids are separate for each use of a template: two chests from one template can both hold an
    // object with the id "lid" without clashing.
    struct Scope {
        std::string label;
        std::unordered_map<std::string, GameObject*> ids;
    };

    // Runs once for a new object, and again on a template's root with the entry that used the
    // template. Keys that are absent change nothing, so the entry overrides just what it mentions.
    void Apply(const nlohmann::json& entry, GameObject& object, bool overTemplate) {
        if (entry.contains("name") && entry["name"].is_string()) object.SetName(entry["name"].get<std::string>());
        if (entry.contains("id") && entry["id"].is_string()) {
            // If an id is repeated within a scope, the later object takes it.
            scopes_[currentScope_].ids[entry["id"].get<std::string>()] = &object;
        }
        if (entry.contains("tag") && entry["tag"].is_string()) object.SetTag(entry["tag"].get<std::string>());
        if (entry.contains("layer")) {
            const auto& l = entry["layer"];
            // A layer may be given by number or by name; any other kind of value becomes -1 and is
            // reported as unknown.
            const int layer = l.is_number_integer() ? l.get<int>()
                              : l.is_string()       ? world_.NameToLayer(l.get<std::string>())
                                                    : -1;
            if (layer < 0) {
                Error("unknown layer " + l.dump() + " on " + object.name());
            } else {
                object.SetLayer(layer);
            }
        }
        if (overTemplate && entry.contains("active") && entry["active"].is_boolean()) {
            // The object is still held inactive, so the override changes the state stored for
            // Finish and not the object.
            for (auto& b : built_) {
                if (b.first == &object) b.second = entry["active"].get<bool>();
            }
        }
        Transform& t = object.transform();
        glm::vec3 v;
        if (entry.contains("position") && FieldReader<glm::vec3>::Read(entry["position"], v, *this)) t.SetLocalPosition(v);
        if (entry.contains("rotation") && FieldReader<glm::vec3>::Read(entry["rotation"], v, *this)) {
            t.SetLocalRotation(EulerToQuat(v));
        }
        if (entry.contains("scale")) {
            const auto& s = entry["scale"];
            // A single number scales evenly: 2 becomes (2, 2, 2).
            if (s.is_number()) {
                t.SetLocalScale(glm::vec3(s.get<float>()));
            } else if (FieldReader<glm::vec3>::Read(s, v, *this)) {
                t.SetLocalScale(v);
            }
        }
        if (entry.contains("components") && entry["components"].is_array()) {
            for (const auto& c : entry["components"]) AddComponent(c, object);
        }
    }

    // Finds or attaches the component, then applies its fields. Plain values are set at once;
    // references are queued.
    void AddComponent(const nlohmann::json& entry, GameObject& object) {
        const std::string type = entry.is_object() ? entry.value("type", std::string()) : std::string();
        const ComponentType* descriptor = ComponentRegistry::Instance().Find(type);
        if (descriptor == nullptr) {
            Error("unknown component type \"" + type + "\" on " + object.name());
            return;
        }
        // An entry over a template may name a component the template has: it sets its fields.
        Component* component = nullptr;
        for (auto& existing : object.components_) {
            // This also matches a component added earlier from the same list, so naming a type
            // twice sets fields on one component and does not attach a second.
            if (existing->TypeName() == type) component = existing.get();
        }
        // Creation is deferred so that OnCreate runs from Finish, with the fields already set.
        if (component == nullptr) component = &object.Attach(descriptor->make(), /*deferCreate=*/true);
        if (entry.contains("enabled") && entry["enabled"].is_boolean()) component->enabled_ = entry["enabled"].get<bool>();
        // JSON objects come back sorted by key, not in file order. A "preset" sets many fields at
        // once, so it goes first and the fields beside it refine it whatever their names.
        std::vector<std::pair<std::string, const nlohmann::json*>> ordered;
        for (const auto& [key, value] : entry.items()) {
            if (key == "type" || key == "enabled") continue;
            ordered.emplace_back(key, &value);
        }
        // A stable partition keeps the other keys in their sorted order: color, preset, size
        // becomes preset, color, size.
        std::stable_partition(ordered.begin(), ordered.end(), [](const auto& kv) { return kv.first == "preset"; });
        for (const auto& [key, valuePtr] : ordered) {
            const nlohmann::json& value = *valuePtr;
            const FieldDescriptor* field = descriptor->Field(key);
            if (field == nullptr) {
                Error("component " + type + " has no field " + key);
                continue;
            }
            if (field->isReference) {
                // The target may stand further down in the file, so it cannot be looked up yet.
                pending_.push_back({component, field, &value, currentScope_});
            } else if (!field->apply(*component, value, *this)) {
                Error("field " + key + " of " + type + " has a wrong value " + value.dump());
            }
        }
    }

    World& world_;
    std::vector<Scope> scopes_;
    // Index of the scope whose ids and label apply right now; Build and Finish switch it.
    std::size_t currentScope_ = 0;
    std::vector<PendingField> pending_;
    // Objects with the active state they shall get in Finish. An object is added before its
    // children are built, which gives the parents-first order.
    std::vector<std::pair<GameObject*, bool>> built_;
};

// Builds a list of entries under parent and returns the top-level objects. Failed entries are left
// out, so the result can be shorter than the list and positions need not match. When it returns,
// OnCreate has run for components on objects active in the hierarchy.
std::vector<GameObject*> BuildObjects(World& world, const nlohmann::json& objects, Transform* parent,
                                      std::string_view fileLabel) {
    std::vector<GameObject*> roots;
    if (!objects.is_array()) {
        Logger::LogError(std::string(fileLabel) + ": \"objects\" is not a list");
        return roots;
    }
    SceneFileBuilder builder(world, fileLabel);
    for (const auto& entry : objects) {
        if (GameObject* o = builder.Build(entry, parent)) roots.push_back(o);
    }
    builder.Finish();
    return roots;
}

}  // namespace mimicry

namespace mimicry {
namespace {

// Copies one object and then its children, skipping destroyed ones. The new components are
// collected in made, parents before children, so that the caller can create them once the whole
// tree exists.
GameObject* CloneInto(World& world, GameObject& original, Transform* parent, std::vector<Component*>& made) {
    GameObject& copy = world.CreateObject(original.name(), parent);
    copy.SetTag(original.tag());
    copy.SetLayer(original.layer());
    copy.transform().SetLocalPosition(original.transform().localPosition());
    copy.transform().SetLocalRotation(original.transform().localRotation());
    copy.transform().SetLocalScale(original.transform().localScale());
    for (const auto& component : original.components()) {
        if (component->destroyed()) continue;
        const ComponentType* type = ComponentRegistry::Instance().FindFor(*component);
        if (type == nullptr) continue;  // an engine-internal component without a registered type
        Component& c = copy.Attach(type->make(), /*deferCreate=*/true);
        // The copy goes through the registered descriptors, so state of a component that is not
        // described as a field keeps the value make() gave it.
        for (const FieldDescriptor& field : type->fields) field.copy(c, *component);
        c.SetEnabled(component->enabled());
        made.push_back(&c);
    }
    for (Transform* child : original.transform().children()) {
        if (!child->gameObject().destroyed()) CloneInto(world, child->gameObject(), &copy.transform(), made);
    }
    copy.SetActive(original.activeSelf());
    return &copy;
}

}  // namespace
}  // namespace mimicry

mimicry::GameObject* mimicry::World::Clone(GameObject& original, Transform* parent) {
    // Built inactive, fields copied, then switched on: OnCreate sees the copied fields.
    std::vector<Component*> made;
    GameObject* copy = nullptr;
    {
        const bool wasActive = original.activeSelf();
        // An inactive temporary parent keeps the copy inactive in the hierarchy, even though
        // CloneInto gives the objects their own active flags.
        GameObject& holder = CreateObject("clone", parent);
        holder.SetActive(false);
        copy = CloneInto(*this, original, &holder.transform(), made);
        // Keeps the local values, so the copy has the original's local position, rotation and
        // scale under its new parent.
        copy->transform().SetParent(parent, false);
        // Must follow the move above: Destroy marks the whole subtree, and the copy would be
        // marked with it.
        Destroy(holder);
        (void)wasActive;
    }
    if (copy->activeInHierarchy()) {
        for (Component* c : made) {
            // RefreshEnabled checks its flags, so a component that the change of parent already
            // switched on is not created or enabled twice.
            if (c->gameObject().activeInHierarchy()) CreateAndEnable(*c);
        }
    }
    return copy;
}
