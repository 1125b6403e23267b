// A bot player: it plays through the virtual input device, pressing the same actions a person
// presses, and decides only from what a player could see: its own team and character, the
// camera's view, the map it knows, and what moves, taunts or stands where nothing stood.
//
// A prop turns into an object near it, walks to a hiding place, sometimes copies, goes limp or
// taunts, and runs for an open exit when one is near. A hunter walks the map, looks at
// suspicious objects and holds the beam on them. Every choice draws from the world's seeded
// generator, so a seed replays a game.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "platform/engine.h"

namespace mimicry {

class PlayerController;

class BotBrain : public Component {
    MIMICRY_COMPONENT(BotBrain)
public:
    void OnCreate() override;
    void OnDestroyed() override;
    void OnUpdate() override;

    // For tests and logs: what the bot is doing.
    enum class Goal { Idle, Disguise, Hide, Hold, Escape, Search, Inspect, Chase };
    Goal goal() const { return goal_; }

private:
    struct Sighting {
        glm::vec3 position;
        double seenAt;
        float suspicion;  // grows when it moves or stands where the map has nothing
        double movedCheckAt;
        double suspectedAt = -100;  // a person takes a moment to act on what caught the eye
    };
    // How the pointer turns the camera, learnt from what each move did (degrees per unit).
    struct LookAxis {
        float gain = 1.f / 20.f;
        bool measured = false;
        int stuckFrames = 0;
        int contrary = 0;
        float sent = 0;
        float before = 0;
    };

    PlayerController* Me() const;
    void Reset();
    void LearnMap();
    void RefreshProps();
    void ThinkAsProp(PlayerController& me);
    void ThinkAsHunter(PlayerController& me);
    void Observe(PlayerController& me);

    // Input, as a person gives it.
    void LearnLook();
    void AimAt(const glm::vec3& target, float maxStep = 20.f);
    // True once within `stopAt` (on the ground plane).
    bool WalkTowards(const glm::vec3& target, float stopAt, bool aim = true);
    void StopWalking();
    void Tap(const char* action);
    void Hold(const char* action, double seconds);

    const PlayerController* NearestHunter(const glm::vec3& from, float radius) const;
    GameObject* NearestProp(const glm::vec3& from) const;
    GameObject* PropNear(const glm::vec3& from, float radius, float minRadius) const;
    bool CanSee(const glm::vec3& from, const glm::vec3& to, GameObject* target) const;
    glm::vec3 RandomWaypoint();
    // A hiding place a prop walks to: away from the hunters' release, or near `near` when given.
    glm::vec3 HidingPlace(const std::optional<glm::vec3>& near = std::nullopt, float within = 0.f);
    glm::vec3 FleePoint(const glm::vec3& from, const glm::vec3& danger);

    // Getting around: places one can walk between in a straight line, learnt from the map.
    void LearnRoutes();
    bool Clear(const glm::vec3& from, const glm::vec3& to) const;
    // Clear, and on ground that joins the two heights.
    bool Walkable(const glm::vec3& from, const glm::vec3& to) const;
    std::vector<glm::vec3> PlanRoute(const glm::vec3& from, const glm::vec3& to, bool avoidHunters) const;
    // Walks the route to `target`, planning it when the target changes. True once there.
    bool GoTo(const glm::vec3& target, float stopAt, bool avoidHunters = false);
    bool HunterWatching(const glm::vec3& position) const;
    std::optional<glm::vec3> OpenGoalWithin(const glm::vec3& from, float radius) const;
    glm::vec3 CameraPosition() const;
    glm::vec3 CameraForward() const;
    float AimError(const glm::vec3& target) const;  // degrees between the crosshair and target

    Goal goal_ = Goal::Idle;
    int sceneIndex_ = -1;
    bool mapLearnt_ = false;
    Ref<GameObject> level_;  // a round reloads the same scene: a new level object means a new map load
    int spawnedViewId_ = 0;
    std::vector<glm::vec3> mapProps_;     // where the map's objects stand at the start
    std::vector<glm::vec3> waypoints_;
    std::vector<glm::vec3> nodes_;             // the route network: places and the lines between them
    std::vector<std::vector<int>> links_;
    bool routesLearnt_ = false;
    std::vector<glm::vec3> route_;
    std::optional<glm::vec3> routeTarget_;
    double routePlannedAt_ = -100;
    bool nearExitChosen_ = false;
    std::optional<glm::vec3> openGoal_;  // the exit open now, since when, and whether it is worth the run
    double openGoalSince_ = 0;
    bool escapeWeighed_ = false;
    std::vector<ObjectId> failedDisguises_;
    double frozenUntil_ = 0;
    std::optional<glm::vec3> cage_;
    std::vector<Ref<GameObject>> props_;  // the objects in sight of the map, refreshed now and then
    std::vector<Ref<GameObject>> goals_;
    double propsRefreshedAt_ = -100;
    std::map<ObjectId, Sighting> seen_;
    Ref<GameObject> target_;
    glm::vec3 destination_{0.f};
    double goalSince_ = 0;
    double nextDecision_ = 0;
    double nextLook_ = 0;
    double lastShot_ = -100;
    double fleeUntil_ = 0;
    bool trace_ = false;
    double nextTrace_ = 0;
    bool walking_ = false;
    bool disguised_ = false;
    bool copying_ = false;
    int copiesTried_ = 0;
    LookAxis yaw_, pitch_;
    // Getting unstuck: where the bot stood a moment ago, and a sidestep in progress.
    glm::vec3 progressFrom_{0.f};
    double progressSince_ = 0;
    double sidestepUntil_ = 0;
    const char* sidestep_ = nullptr;
};

}  // namespace mimicry
