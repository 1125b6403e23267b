/*
 * Draws catalogue icons by placing a stripped copy of an item's template under an offscreen view.
 * Sprite returns the picture's name at once and starts the drawing if needed; IconShot, on the
 * copy, waits until the view has been drawn, reports to MarkDrawn and destroys the copy. One key
 * ties this together: it names the view and indexes both the drawn set and the pending map.
 */
#include "progression/item_icons.h"

#include <nlohmann/json.hpp>

#include "platform/graphics.h"
#include "progression/customization.h"

namespace mimicry {

MIMICRY_REGISTER(IconShot);

namespace {

// What a display copy keeps of a template: the look, and what hats and faces hang on.
bool Shown(const std::string& type, bool keepPhysics) {
    if (type == "MeshRenderer" || type == "HunterBase" || type == "PositionOnHunter" || type == "Item") return true;
    return keepPhysics && (type == "Rigidbody" || type.ends_with("Collider"));
}

// Works down through the children, so nested parts are filtered by the same rule. A component
// without a type reads as an empty string and is dropped.
void StripToLook(nlohmann::json& object, bool keepPhysics) {
    if (auto it = object.find("components"); it != object.end() && it->is_array()) {
        nlohmann::json kept = nlohmann::json::array();
        for (const auto& c : *it) {
            if (c.is_object() && Shown(c.value("type", std::string()), keepPhysics)) kept.push_back(c);
        }
        *it = std::move(kept);
    }
    // A scene object's tag would let the game find the copy as a real prop or player.
    object.erase("tag");
    if (auto it = object.find("children"); it != object.end() && it->is_array()) {
        for (auto& child : *it) {
            if (child.is_object()) StripToLook(child, keepPhysics);
        }
    }
}

}  // namespace

GameObject* BuildShowpiece(World& world, const std::string& path, Transform* parent, bool keepPhysics) {
    const nlohmann::json* json = world.content().Json("templates/" + path);
    if (json == nullptr) json = world.content().Json(path);
    if (json == nullptr || !json->is_object()) {
        Logger::LogError("Template not found: " + path);
        return nullptr;
    }
    // Stripping works on a copy, because the loaded template is also what real objects are built
    // from.
    nlohmann::json copy = *json;
    StripToLook(copy, keepPhysics);
    auto roots = BuildObjects(world, nlohmann::json::array({copy}), parent, path);
    return roots.empty() ? nullptr : roots.front();
}

std::string ItemIcons::Key(int type, const std::string& name) {
    return "icon/" + std::string(ItemTypeName(type)) + "/" + name;
}

// Entries whose copy no longer exists are not counted.
int ItemIcons::pending() const {
    int n = 0;
    for (const auto& [key, ref] : pending_) n += ref ? 1 : 0;
    return n;
}

std::string ItemIcons::Sprite(int type, const std::string& name) {
    if (type == TAUNT || name == Customization::DefaultName(HAT)) return {};
    const Customization& catalogue = world_.Get<Customization>();
    const CatalogueItem* item = catalogue.GetItem(type, name);
    if (item == nullptr) return {};
    const std::string key = Key(type, name);
    const std::string sprite = OffscreenView::SpriteOf(key);
    // The name is returned even when nothing is built, either because the picture exists or
    // because there is no window to draw in.
    if (drawn_.contains(key) || !Graphics::Of(world_).hasWindow()) return sprite;
    auto it = pending_.find(key);
    // A live copy is already waiting, so repeated calls do not build a second one. If the copy
    // went before it was drawn, the entry tests false and a new one is made.
    if (it != pending_.end() && it->second) return sprite;
    // A copy of its own under a view, far below everything; drawn once at the next frame.
    GameObject& shot = world_.CreateObject("Icon " + key);
    shot.transform().SetPosition({0.f, STUDIO_DEPTH, 0.f});
    // Hunters look over the player's shoulder; small things a little from above.
    OffscreenView& view = shot.AddComponent<OffscreenView>();
    view.name = key;
    view.live = false;
    view.viewDirection = type == HUNTER ? glm::vec3(-0.45f, -0.2f, -1.f) : glm::vec3(-0.5f, -0.55f, -1.f);
    shot.AddComponent<IconShot>();
    if (BuildShowpiece(world_, item->path, &shot.transform()) == nullptr) {
        // Nothing has been recorded as pending yet, so removing the empty object is enough, and a
        // later call tries again.
        world_.Destroy(shot);
        return {};
    }
    pending_[key] = &shot;
    return sprite;
}

void ItemIcons::MarkDrawn(const std::string& viewName) {
    drawn_.insert(viewName);
    pending_.erase(viewName);
}

void IconShot::OnLateUpdate() {
    OffscreenView* view = gameObject().GetComponent<OffscreenView>();
    // The copy has to stay until the renderer has counted a first drawing; destroying it sooner
    // would leave the icon without a picture.
    if (view == nullptr || view->drawnCount == 0) return;
    // Reported before the copy goes, so the next call to Sprite finds the key in the drawn set and
    // builds nothing.
    world().Get<ItemIcons>().MarkDrawn(view->name);
    world().Destroy(gameObject());
}

}  // namespace mimicry
