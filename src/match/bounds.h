// Three small components that return players who leave the playable area.
#pragma once

#include "platform/engine.h"

namespace mimicry {

class PlayerController;

// A plane under the map. The local character landing on it is placed at the respawn point, or
// thrown back up towards the middle of the map as a limp prop.
class LowerBoundsPlane : public Component {
    MIMICRY_COMPONENT(LowerBoundsPlane)
public:
    bool _teleport = false;
    GameObject* _respawnPoint = nullptr;

    // The force that throws a character at `position` back: (0, 500, 0) - 20 x position.
    static glm::vec3 ThrowBackForce(const glm::vec3& position);
    // The local character `character` touched `ground`.
    void OnLocalCharacterGrounded(PlayerController& character, GameObject* ground);

    void OnStart() override;
    void OnDestroyed() override;

private:
    EventToken _spawnToken = 0;
};

// A trigger volume around a place no one should reach: a character entering it goes to the
// teleport point (the hunters' spawn when unset).
class IslandTrigger : public Component {
    MIMICRY_COMPONENT(IslandTrigger)
public:
    GameObject* _teleportPoint = nullptr;
    glm::vec3 teleportPosition() const;

    void OnStart() override;
    void OnTriggerEnter(Collider& other) override;

private:
    glm::vec3 _fallback{0.f};
    bool _hasFallback = false;
};

// A trigger volume along an outer wall or water edge: a character entering it stands up and
// goes to the destination.
class BoundariesWallTeleport : public Component {
    MIMICRY_COMPONENT(BoundariesWallTeleport)
public:
    GameObject* _destinationPos = nullptr;

    void OnTriggerEnter(Collider& other) override;
};

}  // namespace mimicry
