/*
 * Replaces the hat or face on a hunter model, tracking one object for each. Both spawn calls share
 * one routine, which removes the old item, builds the new one and moves it to the point its
 * PositionOnHunter selects. Removal comes first, so a failed spawn leaves that slot empty.
 */
#include "player/hunter_base.h"

#include "match/game_utilities.h"
#include "player/player_utilities.h"
#include "player/position_on_hunter.h"

namespace mimicry {

MIMICRY_REGISTER(HunterBase, Field("_model", &HunterBase::_model), Field("_hunterMuzzle", &HunterBase::_hunterMuzzle),
                 Field("_hunterHatForwardPosition", &HunterBase::_hunterHatForwardPosition),
                 Field("_hunterHatBackPosition", &HunterBase::_hunterHatBackPosition),
                 Field("_hunterHatBackMustache", &HunterBase::_hunterHatBackMustache));

GameObject* HunterBase::AttachmentPoint(int position) const {
    switch (position) {
        case PositionOnHunter::FORWARD: return _hunterHatForwardPosition;
        case PositionOnHunter::BACK: return _hunterHatBackPosition;
        case PositionOnHunter::MUSTACHE: return _hunterHatBackMustache;
        default: return nullptr;
    }
}

GameObject* HunterBase::SpawnHat(const std::string& itemPath) { return Spawn(itemPath, _currentHat); }
GameObject* HunterBase::SpawnFace(const std::string& itemPath) { return Spawn(itemPath, _currentFace); }

GameObject* HunterBase::Spawn(const std::string& itemPath, Ref<GameObject>& current) {
    if (GameObject* old = current.get()) {
        // Off the model now, so the new item is the only one under the point this frame.
        old->transform().SetParent(nullptr, false);
        old->SetActive(false);
        world().Destroy(*old);
    }
    // Cleared before the early returns below, so no failure leaves the slot pointing at the
    // removed item.
    current = nullptr;
    // Built under the model first; the item itself says where it belongs.
    GameObject* item = PlayerUtilities::BuildTemplate(world(), itemPath, &transform());
    if (item == nullptr) return nullptr;
    auto* where = item->GetComponent<PositionOnHunter>();
    // A missing component, an unknown position and an unset point all give null, so one check
    // handles them.
    GameObject* point = where != nullptr ? AttachmentPoint(where->_position) : nullptr;
    if (point == nullptr) {
        Logger::LogError("Item " + itemPath + " has no PositionOnHunter or its point is missing on " + name());
        // The item already hangs under the model and would stay there if it were only abandoned.
        world().Destroy(*item);
        return nullptr;
    }
    // Local placement is kept relative to the new parent: an offset of 0.1 stays 0.1 from the
    // point.
    item->transform().SetParent(&point->transform(), /*keepWorld=*/false);
    GameUtilities::SetLayerRecursively(*item, gameObject().layer(), world().NameToLayer("Eyes"));
    current = item;
    return item;
}

}  // namespace mimicry
