// The radar on the HUD: centred on the local player and turned with the camera's heading, so
// what lies ahead is up. Teammates show at all times; a prop never sees the hunters; a hunter
// sees the props only at the round's ping, where they stood then, fading out over a second.
// The open exit shows too, until it closes.
#pragma once

#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "match/game_properties.h"
#include "platform/engine.h"

namespace mimicry {

class Image;
class Level;
class PlayerCameraController;
class PlayerController;

class Minimap : public Component {
    MIMICRY_COMPONENT(Minimap)
public:
    // ---- settings (scene data)
    GameObject* _minimapPlayer = nullptr;  // marker template: child 0 the hunter icon, child 1 the prop icon
    GameObject* _goalIcon = nullptr;
    float _minimapScale = 2.f;  // map units per metre
    // Markers farther out than this (map units) sit on the rim, in their direction, so nothing is
    // drawn outside the disc. 0: no rim.
    float _rimRadius = 0.f;
    static constexpr float kPingFade = 1.f;  // seconds a pinged prop takes to fade out

    // ---- state
    Ref<PlayerController> _localPlayer;
    Ref<PlayerCameraController> _cameraController;
    Ref<GameObject> _openGoal;
    Ref<Level> _level;

    void OnPlayerSpawned(PlayerController& player);
    void OnPlayerDestroyed(PlayerController& player);
    void OnGoalActivated(GameObject* goal, int timer);
    void OnGoalDeactivated();
    void OnLevelPing();

    // Where `other` shows on the map (map units, x right, y up = ahead) for a local player at
    // `local` whose camera has heading `yawDegrees` (0 looks along +z, 90 along +x).
    static glm::vec2 MapPoint(const glm::vec3& local, const glm::vec3& other, float yawDegrees, float scale);
    // The camera's heading in degrees, in [0, 360), from its forward direction.
    static float Heading(const glm::vec3& forward);

    // For tests and the bots: the marker of a player (null without one), whether it shows now,
    // and where (map units, y up).
    GameObject* MarkerOf(const PlayerController& player) const;
    bool MarkerShown(const PlayerController& player) const;
    std::optional<glm::vec2> MarkerPoint(const PlayerController& player) const;
    // The alpha of the icon a marker shows (1 for a teammate, falling for a pinged prop).
    float MarkerAlpha(const PlayerController& player) const;
    // What the radar shows now, as a person reads it: where each marker is (map units, y up), which
    // icon it shows and how faded it is. Nothing says whose it is.
    struct MarkerView {
        glm::vec2 at;
        bool hunter;
        float alpha;
    };
    std::vector<MarkerView> ShownMarkers() const;
    // The open exit's marker, when it shows.
    std::optional<glm::vec2> GoalPoint() const;
    bool GoalShown() const;

    void OnStart() override;
    void OnLateUpdate() override;
    void OnDestroyed() override;

private:
    struct Marker {
        Ref<PlayerController> player;
        Ref<GameObject> object;
        double fadeStart = -1;  // time of the last ping that showed it; < 0 when not fading
    };
    Marker* Find(const PlayerController& player);
    const Marker* Find(const PlayerController& player) const;
    void Place(Marker& marker, const glm::vec3& at, bool hunterIcon, float heading);
    void PlaceGoal(const glm::vec3& at, float heading);
    void Hide(Marker& marker);
    float CameraHeading() const;
    void SetIconAlpha(Marker& marker, float alpha);
    static Image* Icon(GameObject& marker, int child);
    static glm::vec2 ToRim(glm::vec2 point, float rim);

    std::vector<Marker> _markers;
    // The local player's team last frame: a change hides the markers of the new other side.
    std::optional<std::optional<TEAM>> _lastLocalTeam;
    bool _subscribed = false;
};

}  // namespace mimicry
