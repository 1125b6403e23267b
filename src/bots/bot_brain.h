// A bot player: it plays through the virtual input device, pressing the same actions a person
// presses, and decides only from what a player could see: its own team and character, the
// camera's view, the map it knows, and what moves, taunts or stands where nothing stood.
//
// A prop turns into an object near it, walks to a hiding place, sometimes copies, goes limp or
// taunts, and runs for an open exit when one is near. Both now and then press a map button at
// hand that works a door, a lift or a torch. A hunter walks the map, looks at
// suspicious objects and holds the beam on them. Both press their skill when a person would
// (bot_brain_skills.cpp); a hunter startles, follows the radar's ping, the proximity meter and
// the taunts it hears; a prop minds its auto-taunt ring and feels a startle. Every choice draws
// from the world's seeded generator, so a seed replays a game.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace mimicry {

class Mechanism;
class Minimap;
class PlayerAutoTaunt;
class PlayerController;
class Skill;

class BotBrain : public Component {
    MIMICRY_COMPONENT(BotBrain)
public:
    // A prop's taunt is heard this far, by bots as by players.
    static constexpr float kTauntHearing = 35.f;

    void OnCreate() override;
    void OnDestroyed() override;
    void OnUpdate() override;

    // For tests and logs: what the bot is doing.
    enum class Goal { Idle, Disguise, Hide, Hold, Escape, Search, Inspect, Chase };
    Goal goal() const { return goal_; }
    // A place a hunter goes to look at, and why: the radar's ping, a taunt heard, the meter.
    struct Lead {
        enum Why { Radar, Taunt, Meter };
        glm::vec3 position;
        double until;
        float radius;
        Why why;
    };
    const std::optional<Lead>& lead() const { return lead_; }
    const std::string& skillName() const { return skillName_; }
    int autoTaunts() const { return autoTaunts_; }
    int buttonsPressed() const { return buttonsPressed_; }
    int startled() const { return startled_; }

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
    // A map button at hand that works something idle: now and then the bot walks up to it and
    // presses it with the action key. True while it is busy with one (it has the hands).
    bool UseButtons(PlayerController& me);

    // Skills and senses (bot_brain_skills.cpp).
    void ChooseRoundSkill();
    // True once `condition` has held for a person's moment of reaction (one reason at a time).
    bool Want(int reason, bool condition);
    void PressSkill();
    void UseSkill(PlayerController& me);
    void SkillAsProp(PlayerController& me, Skill& skill);
    void SkillAsHunter(PlayerController& me, Skill& skill);
    // Turns the aim onto an object of the map for the decoy; true when it is under the aim.
    bool AimDecoy(PlayerController& me, bool wanted, bool giveUp);
    bool GrappleSpotAhead(PlayerController& me, const std::optional<glm::vec3>& towards) const;
    void Senses(PlayerController& me);
    void EndSenses();
    void Startle(PlayerController& me);
    std::optional<float> ProximityReading() const;
    void ReadMeter(PlayerController& me);
    void ReadRadar(PlayerController& me);
    void ListenForTaunts(PlayerController& me);
    void HearTaunts(PlayerController& me);
    void WatchOwnTaunt(PlayerController& me);
    void OwnTaunt();
    void MindTheTaunt(PlayerController& me);
    void FeelStartle(PlayerController& me);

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
    // Where to run from `danger`: somewhere it cannot see, close by, when there is such a place.
    glm::vec3 FleePoint(const glm::vec3& from, const glm::vec3& danger);
    // How many places of the map see `spot` (fewer: better cover), learnt once per spot.
    int Exposure(const glm::vec3& spot);
    // True when any hunter out of the cage could see `position` from where it stands.
    bool HunterCanSee(const glm::vec3& position) const;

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
    std::map<std::pair<int, int>, int> exposure_;  // by spot (to the half metre on the ground)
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
    double nextQuickDisguise_ = 0;
    std::optional<glm::vec3> cage_;
    std::vector<Ref<GameObject>> props_;  // the objects in sight of the map, refreshed now and then
    std::vector<Ref<GameObject>> goals_;
    struct MapButton {
        Ref<GameObject> button;
        Ref<Mechanism> works;
    };
    std::vector<MapButton> buttons_;
    Ref<GameObject> pressing_;
    Ref<Mechanism> pressingWorks_;
    double pressingSince_ = 0;
    double nextButton_ = 0;
    int buttonsPressed_ = 0;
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

    // Skills and senses.
    std::string skillName_;
    int roundsPicked_ = 0;
    int skillReason_ = 0;
    double skillWantedAt_ = 0;
    double nextSkill_ = 0;
    Ref<GameObject> decoyTarget_;
    double decoyUntil_ = 0;
    double nextDecoy_ = 0;
    std::optional<Lead> lead_;
    double leadReachedAt_ = -1;
    double nextStartle_ = 0;
    float meter_ = 0.f;
    float bestMeter_ = 0.f;
    glm::vec3 bestMeterPlace_{0.f};
    double bestMeterAt_ = -100;
    double nextMeterSample_ = 0;
    Ref<Minimap> radar_;
    double radarReadAt_ = -100;
    int pingsRead_ = 0;
    struct Heard {
        double at;
        glm::vec3 position;
        bool hunter;  // a hunter's taunt shows its bubble: no prop there
    };
    std::vector<Heard> heard_;
    std::vector<ObjectId> listening_;
    int tauntsHeard_ = 0;
    Ref<PlayerAutoTaunt> watchedAutoTaunt_;
    float tauntLeft_ = 1.f;
    double tappedTauntAt_ = -100;
    double nextTauntDodge_ = 0;
    int autoTaunts_ = 0;
    bool wasLimp_ = false;
    double limpUntil_ = 0;
    double noLimpUntil_ = 0;
    int startled_ = 0;
};

}  // namespace mimicry
