// Pictures of the catalogue's items, drawn by the game from the item templates themselves: no
// icon files to keep in step with the models.
//
// Each icon is an offscreen view of a display copy of the item (its meshes, without physics or
// networking), drawn once and kept by the renderer for the rest of the run; the copy goes as
// soon as it has been drawn. Without a window nothing is built: the sprite names still work and
// simply show nothing.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/engine.h"

namespace mimicry {

// Builds the template at `path` as something to look at: the meshes and the attachment points
// of hats and faces, without network views or prop behaviour, and without its body and
// colliders unless `keepPhysics` (a copy that tumbles). Null (and an "ERROR: " line) for a
// missing template.
GameObject* BuildShowpiece(World& world, const std::string& path, Transform* parent, bool keepPhysics = false);

class ItemIcons {
public:
    // Where icon copies stand while they are drawn: far below the maps, out of every probe.
    static constexpr float STUDIO_DEPTH = -1000.f;

    explicit ItemIcons(World& world) : world_(world) {}
    static ItemIcons& Instance() { return World::Current().Get<ItemIcons>(); }

    // The sprite of an item's icon ("view:icon/<kind>/<name>"), asking for it to be drawn the
    // first time. Empty for the "None" items and kinds without models (taunts).
    std::string Sprite(int type, const std::string& name);
    // Icons drawn so far, and copies waiting for the renderer.
    bool drawn(int type, const std::string& name) const { return drawn_.contains(Key(type, name)); }
    int pending() const;

    // The icon's copy reports that the renderer has drawn it.
    void MarkDrawn(const std::string& viewName);

    static std::string Key(int type, const std::string& name);

private:
    World& world_;
    std::set<std::string> drawn_;
    std::map<std::string, Ref<GameObject>> pending_;
};

// On an icon's copy: goes once its picture is drawn.
class IconShot : public Component {
    MIMICRY_COMPONENT(IconShot)
public:
    void OnLateUpdate() override;
};

}  // namespace mimicry
