// The root of every hunter model: the laser's muzzle and the points hats and faces attach to.
#pragma once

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
    GameObject* _currentHat = nullptr;
    GameObject* _currentFace = nullptr;

    // Clones the item under the attachment point its PositionOnHunter names, keeping the item's
    // own local placement; the previous hat (face) goes at once.
    void SpawnHat(GameObject& item);
    void SpawnFace(GameObject& item);

private:
    GameObject* Spawn(GameObject& item, GameObject*& current);
};

}  // namespace mimicry
