/*
 * Finds the character behind an object and builds objects from content templates. Both builders
 * resolve their path through the same JSON lookup, hand BuildObjects an array of one entry and
 * return the first root, so a caller gets one object or null and must check for null.
 */
#include "player/player_utilities.h"

#include <nlohmann/json.hpp>

#include "player/player_controller.h"
#include "player/player_transformer.h"

namespace mimicry {

PlayerController* PlayerUtilities::GetPlayerController(GameObject* go) {
    if (go == nullptr) return nullptr;
    if (auto* own = go->GetComponent<PlayerController>()) return own;
    if (auto* parent = go->GetComponentInParent<PlayerController>()) return parent;
    // A limp model may hang outside the character's hierarchy; its transformer still knows it.
    if (auto* transformer = go->GetComponentInParent<PlayerTransformer>()) return transformer->_playerController;
    return nullptr;
}

namespace {
// The path is tried under templates/ first, so "Items/Props/DefaultProp" is looked up as
// "templates/Items/Props/DefaultProp" and then as written. The second lookup runs only when the
// first gives null: a first hit that is not a JSON object is an error.
const nlohmann::json* TemplateJson(World& world, const std::string& path) {
    const nlohmann::json* json = world.content().Json("templates/" + path);
    if (json == nullptr) json = world.content().Json(path);
    if (json == nullptr || !json->is_object()) {
        Logger::LogError("Template not found: " + path);
        return nullptr;
    }
    return json;
}
}  // namespace

GameObject* PlayerUtilities::BuildTemplate(World& world, const std::string& path, Transform* parent) {
    const nlohmann::json* json = TemplateJson(world, path);
    if (json == nullptr) return nullptr;
    auto roots = BuildObjects(world, nlohmann::json::array({*json}), parent, path);
    return roots.empty() ? nullptr : roots.front();
}

GameObject* PlayerUtilities::BuildTemplateChild(World& world, const std::string& path, std::string_view childName,
                                                Transform* parent) {
    const nlohmann::json* json = TemplateJson(world, path);
    if (json == nullptr) return nullptr;
    if (json->contains("children") && (*json)["children"].is_array()) {
        for (const auto& child : (*json)["children"]) {
            // Only direct children are compared and the first match wins. A child without a name
            // reads as an empty string.
            if (child.is_object() && child.value("name", std::string()) == childName) {
                auto roots = BuildObjects(world, nlohmann::json::array({child}), parent, path);
                return roots.empty() ? nullptr : roots.front();
            }
        }
    }
    Logger::LogError("Template " + path + " has no child " + std::string(childName));
    return nullptr;
}

}  // namespace mimicry
