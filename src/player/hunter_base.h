// The root of every hunter model: the laser's muzzle and the points hats and faces attach to.
#pragma once

#include <string>

#include "platform/engine.h"

namespace mimicry {

class HunterBase : public Component {
    MIMICRY_COMPONENT(HunterBase)
public:
    GameObject* _model = nullptr;
    GameObject* _hunterMuzzle = nullptr;
    GameObject* _hunterHatForwardPosition = nullptr;
    GameObject* _hunterHatBackPosition = nullptr;
    GameObject* _hunterHatBackMustache = nullptr;
    Ref<GameObject> _currentHat;
    Ref<GameObject> _currentFace;

    // Builds the item template (a content path such as "Items/Hats/Cap") under the attachment
    // point its PositionOnHunter names, keeping the item's own local placement; the previous
    // hat (face) goes at once. Null (and an "ERROR: " line) for a missing or unplaceable item.
    GameObject* SpawnHat(const std::string& itemPath);
    GameObject* SpawnFace(const std::string& itemPath);
    // The attachment point of a position (FORWARD, BACK, MUSTACHE).
    GameObject* AttachmentPoint(int position) const;

private:
    GameObject* Spawn(const std::string& itemPath, Ref<GameObject>& current);
};

}  // namespace mimicry
