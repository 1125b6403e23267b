/*
 * Moves characters back when they touch places outside the playable area. The plane learns of
 * contact by subscription: its start hook waits for the local character to spawn, then listens to
 * that character's grounded event. The two trigger volumes are told by the engine's trigger
 * callback instead, and they pass over colliders that are themselves triggers. The volumes end in
 * a teleport; the plane teleports or throws, depending on its flag.
 */
#include "match/bounds.h"

#include "match/game_controller.h"
#include "platform/physics.h"
#include "player/player_controller.h"
#include "player/player_movement.h"
#include "player/player_utilities.h"

namespace mimicry {

// ---- LowerBoundsPlane

glm::vec3 LowerBoundsPlane::ThrowBackForce(const glm::vec3& position) {
    // The pull grows with the distance from the origin on each axis: at (30, -10, 0) the force is
    // (-600, 700, 0), so up and back towards x = 0.
    return glm::vec3(0.f, 500.f, 0.f) - 20.f * position;
}

void LowerBoundsPlane::OnStart() {
    GameController* controller = GameController::InstanceIn(world());
    if (controller == nullptr) return;
    _spawnToken = controller->OnLocalPlayerSpawn.Subscribe([this](PlayerController& character) {
        PlayerMovement* movement = character.GetComponent<PlayerMovement>();
        if (movement == nullptr) return;
        // The handler tests this reference before using it, since the event belongs to the
        // character and not to the plane.
        Ref<LowerBoundsPlane> self(this);
        movement->OnGrounded.Subscribe([self](PlayerController* who, GameObject* ground) {
            if (self && who != nullptr) self->OnLocalCharacterGrounded(*who, ground);
        }, this);
    });
}

void LowerBoundsPlane::OnDestroyed() {
    // A token of 0 means that the start hook found no controller, so there is nothing to
    // unsubscribe.
    if (GameController* controller = GameController::InstanceIn(world()); controller != nullptr && _spawnToken != 0) {
        controller->OnLocalPlayerSpawn.Unsubscribe(_spawnToken);
    }
}

void LowerBoundsPlane::OnLocalCharacterGrounded(PlayerController& character, GameObject* ground) {
    // The event reports whatever the character landed on; only this plane's own object counts.
    if (ground != &gameObject()) return;
    if (_teleport) {
        if (_respawnPoint != nullptr) character.Teleport(_respawnPoint->transform().position());
        return;
    }
    if (PlayerMovement* movement = character.GetComponent<PlayerMovement>()) movement->GoLimp();
    character.AddForce(ThrowBackForce(character.transform().position()));
}

// ---- IslandTrigger

void IslandTrigger::OnStart() {
    if (_teleportPoint != nullptr) return;
    // Unset: the hunters' spawn inside the cage.
    if (GameObject* spawns = world().FindWithTag("SpawnPoints")) {
        if (Transform* hunters = spawns->transform().Find("Hunters")) {
            // The position is copied once, so a later move of the spawn object does not change the
            // fallback.
            _fallback = hunters->position();
            _hasFallback = true;
        }
    }
}

glm::vec3 IslandTrigger::teleportPosition() const {
    if (_teleportPoint != nullptr) return _teleportPoint->transform().position();
    // With neither a point nor a fallback the character goes to the world origin.
    return _hasFallback ? _fallback : glm::vec3(0.f);
}

void IslandTrigger::OnTriggerEnter(Collider& other) {
    // A character's own sensing volumes (its startle sphere reaches metres out) are not the
    // character standing here.
    if (other.isTrigger()) return;
    // The collider may sit on a child object, so the tag and the controller are looked for on the
    // root.
    GameObject& root = other.gameObject().transform().root().gameObject();
    if (!root.CompareTag("Player")) return;
    if (PlayerController* character = root.GetComponent<PlayerController>()) character->Teleport(teleportPosition());
}

// ---- BoundariesWallTeleport

void BoundariesWallTeleport::OnTriggerEnter(Collider& other) {
    if (other.isTrigger()) return;  // a sensing volume of a character, not the character
    // A limp character crosses with its free model, whose collider is not the tagged capsule:
    // the character's root carries the tag for it.
    if (!other.gameObject().CompareTag("Player") && !other.gameObject().transform().root().gameObject().CompareTag("Player")) {
        return;
    }
    PlayerController* character = PlayerUtilities::GetPlayerController(&other.gameObject());
    if (character == nullptr || _destinationPos == nullptr) return;
    // Limpness is ended first, so the teleport is given to a character that has been told to stand
    // up.
    if (PlayerMovement* movement = character->GetComponent<PlayerMovement>(); movement != nullptr && movement->IsLimp()) {
        movement->RecoverFromLimp();
    }
    character->Teleport(_destinationPos->transform().position());
}

MIMICRY_REGISTER(LowerBoundsPlane, Field("_teleport", &LowerBoundsPlane::_teleport),
                 Field("_respawnPoint", &LowerBoundsPlane::_respawnPoint));
MIMICRY_REGISTER(IslandTrigger, Field("_teleportPoint", &IslandTrigger::_teleportPoint));
MIMICRY_REGISTER(BoundariesWallTeleport, Field("_destinationPos", &BoundariesWallTeleport::_destinationPos));

}  // namespace mimicry
