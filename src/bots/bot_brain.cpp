#include "bots/bot_brain.h"

#include <algorithm>
#include <cmath>

#include "match/game_controller.h"
#include "match/game_properties.h"
#include "match/level.h"
#include "match/level_goal.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "player/player_controller.h"
#include "player/player_transformer.h"

namespace mimicry {
namespace {

constexpr float kTransformReach = 4.f;    // a prop turns into what it aims at this close
constexpr float kShootRange = 6.5f;       // inside the capture sweep
constexpr float kSightRange = 25.f;
constexpr double kShotPause = 1.5;        // seconds between hunter shots at the same kind of doubt

float Wrap180(float degrees) {
    degrees = std::fmod(degrees + 180.f, 360.f);
    if (degrees < 0) degrees += 360.f;
    return degrees - 180.f;
}

float YawOf(const glm::vec3& v) { return glm::degrees(std::atan2(v.x, v.z)); }
float PitchOf(const glm::vec3& v) { return glm::degrees(std::atan2(-v.y, std::sqrt(v.x * v.x + v.z * v.z))); }

}  // namespace

void BotBrain::OnCreate() {
    Reset();
}

void BotBrain::OnDestroyed() { VirtualInput::Of(world()).ReleaseAll(); }

void BotBrain::Reset() {
    goal_ = Goal::Idle;
    seen_.clear();
    target_ = nullptr;
    walking_ = false;
    disguised_ = false;
    copiesTried_ = 0;
    nextDecision_ = world().time().time + world().random().Range(0.5f, 1.5f);
}

PlayerController* BotBrain::Me() const {
    GameController* gc = GameController::InstanceIn(world());
    return gc != nullptr ? gc->_localPlayer.get() : nullptr;
}

void BotBrain::LearnMap() {
    // What a player knows of a map it has played: where its objects stand and how to get around.
    mapProps_.clear();
    waypoints_.clear();
    for (GameObject* prop : world().FindAllWithTag("Prop")) {
        mapProps_.push_back(prop->transform().position());
        if (world().random().Chance(0.5f)) waypoints_.push_back(prop->transform().position());
    }
    if (GameObject* spawns = world().FindWithTag("SpawnPoints")) {
        if (Transform* props = spawns->transform().Find("Props")) {
            for (Transform* p : props->children()) waypoints_.push_back(p->position());
        }
    }
}

void BotBrain::OnUpdate() {
    if (world().sceneIndex() != sceneIndex_) {
        sceneIndex_ = world().sceneIndex();
        VirtualInput::Of(world()).ReleaseAll();
        LearnMap();
        Reset();
    }
    PlayerController* me = Me();
    if (me == nullptr || !me->IsInitComplete() || !me->_team) return;
    const int viewId = me->GetComponent<NetworkView>() != nullptr ? me->GetComponent<NetworkView>()->viewId : 0;
    if (viewId != spawnedViewId_) {
        spawnedViewId_ = viewId;
        VirtualInput::Of(world()).ReleaseAll();
        Reset();
    }
    Observe(*me);
    if (*me->_team == GameProperties::PROPS) {
        ThinkAsProp(*me);
    } else {
        ThinkAsHunter(*me);
    }
}

// ---- what the bot sees -----------------------------------------------------------------------

glm::vec3 BotBrain::CameraForward() const {
    if (GameObject* camera = world().FindWithTag("MainCamera")) return camera->transform().forward();
    PlayerController* me = Me();
    return me != nullptr ? me->transform().forward() : glm::vec3(0, 0, 1);
}

bool BotBrain::CanSee(const glm::vec3& from, const glm::vec3& to, GameObject* target) const {
    RaycastHit hit;
    const glm::vec3 dir = to - from;
    const float dist = glm::length(dir);
    if (dist < 0.01f) return true;
    if (!Physics::Raycast(world(), from, dir, hit, dist, world().GetMask({"StaticEnvironment"}))) return true;
    return hit.object == target;
}

void BotBrain::Observe(PlayerController& me) {
    // Objects that look like map objects: the map's own, and characters dressed as them.
    const glm::vec3 eye = me.transform().position() + glm::vec3(0, 1.2f, 0);
    const double now = world().time().time;
    auto consider = [&](GameObject& object) {
        const glm::vec3 p = object.transform().position();
        if (glm::distance(p, eye) > kSightRange || !CanSee(eye, p + glm::vec3(0, 0.3f, 0), &object)) return;
        auto it = seen_.find(object.id());
        if (it == seen_.end()) {
            // Standing where the map has nothing is the first giveaway.
            float nearest = 1e9f;
            for (const glm::vec3& q : mapProps_) nearest = std::min(nearest, glm::distance(q, p));
            seen_[object.id()] = {p, now, nearest > 0.75f ? 1.f : 0.f};
            return;
        }
        Sighting& s = it->second;
        if (glm::distance(s.position, p) > 0.3f) s.suspicion += 1.5f;  // it moved
        s.position = p;
        s.seenAt = now;
    };
    for (GameObject* prop : world().FindAllWithTag("Prop")) consider(*prop);
    for (GameObject* player : world().FindAllWithTag("Player")) {
        if (player == &me.gameObject()) continue;
        PlayerController* other = player->GetComponent<PlayerController>();
        // A hunter looks like a hunter; only disguised players pass for objects.
        if (other == nullptr || (other->_team && *other->_team == GameProperties::HUNTERS)) continue;
        consider(*player);
    }
}

GameObject* BotBrain::PropNear(const glm::vec3& from, float radius, float minRadius) const {
    std::vector<GameObject*> near;
    for (GameObject* prop : world().FindAllWithTag("Prop")) {
        const float d = glm::distance(prop->transform().position(), from);
        if (d <= radius && d >= minRadius) near.push_back(prop);
    }
    if (near.empty()) return nullptr;
    return near[world().random().Range(0, int(near.size()))];
}

glm::vec3 BotBrain::RandomWaypoint() {
    if (waypoints_.empty()) {
        PlayerController* me = Me();
        const glm::vec3 base = me != nullptr ? me->transform().position() : glm::vec3(0.f);
        return base + glm::vec3(world().random().Range(-10.f, 10.f), 0, world().random().Range(-10.f, 10.f));
    }
    return waypoints_[world().random().Range(0, int(waypoints_.size()))];
}

std::optional<glm::vec3> BotBrain::OpenGoalWithin(const glm::vec3& from, float radius) const {
    // An open exit shows itself: its effect plays and its light is on.
    for (LevelGoal* goal : world().FindObjectsOfType<LevelGoal>()) {
        if (goal->active() && glm::distance(goal->transform().position(), from) <= radius) {
            return goal->transform().position();
        }
    }
    return std::nullopt;
}

// ---- input -----------------------------------------------------------------------------------

void BotBrain::AimAt(const glm::vec3& target, float maxStep) {
    PlayerController* me = Me();
    if (me == nullptr) return;
    GameObject* camera = world().FindWithTag("MainCamera");
    const glm::vec3 from = camera != nullptr ? camera->transform().position() : me->transform().position();
    const glm::vec3 want = target - from;
    const glm::vec3 have = CameraForward();
    const float yawError = Wrap180(YawOf(want) - YawOf(have));
    const float pitchError = PitchOf(want) - PitchOf(have);
    // The pointer's direction is learnt, as a person gets used to an inverted axis.
    if (std::abs(yawError) > std::abs(lastYawError_) + 0.5f && std::abs(lastYawError_) > 2.f) {
        if (++worseningFrames_ > 6) {
            lookSign_.x = -lookSign_.x;
            worseningFrames_ = 0;
        }
    } else {
        worseningFrames_ = 0;
    }
    lastYawError_ = yawError;
    const float step = std::clamp(yawError * 0.5f, -maxStep, maxStep);
    const float pitchStep = std::clamp(pitchError * 0.3f, -maxStep, maxStep);
    // Pointer units: about 17 per degree at the camera's default sensitivity.
    VirtualInput::Of(world()).MoveMouse({step * 17.f * lookSign_.x, -pitchStep * 17.f * lookSign_.y});
}

void BotBrain::WalkTowards(const glm::vec3& target, float stopAt) {
    PlayerController* me = Me();
    if (me == nullptr) return;
    glm::vec3 flat = target - me->transform().position();
    flat.y = 0;
    if (glm::length(flat) <= stopAt) {
        StopWalking();
        return;
    }
    AimAt(target + glm::vec3(0, 1.f, 0), 25.f);
    const float yawError = Wrap180(YawOf(flat) - YawOf(CameraForward()));
    VirtualInput& input = VirtualInput::Of(world());
    if (std::abs(yawError) < 60.f) {
        if (!walking_) input.PressAction("Player/MoveUp");
        walking_ = true;
    } else {
        StopWalking();
    }
}

void BotBrain::StopWalking() {
    if (walking_) VirtualInput::Of(world()).ReleaseAction("Player/MoveUp");
    walking_ = false;
}

void BotBrain::Tap(const char* action) { VirtualInput::Of(world()).HoldAction(action, 0.05); }
void BotBrain::Hold(const char* action, double seconds) { VirtualInput::Of(world()).HoldAction(action, seconds); }

// ---- the prop ----------------------------------------------------------------------------------

void BotBrain::ThinkAsProp(PlayerController& me) {
    const double now = world().time().time;
    const glm::vec3 position = me.transform().position();
    if (auto goal = OpenGoalWithin(position, 18.f); goal && goal_ != Goal::Escape) {
        goal_ = Goal::Escape;
        destination_ = *goal;
        goalSince_ = now;
    }
    switch (goal_) {
        case Goal::Idle:
            if (now < nextDecision_) return;
            target_ = PropNear(position, 8.f, 0.f);
            goal_ = target_ ? Goal::Disguise : Goal::Hide;
            destination_ = RandomWaypoint();
            goalSince_ = now;
            return;
        case Goal::Disguise: {
            GameObject* target = target_.get();
            if (target == nullptr || now - goalSince_ > 8.0) {
                goal_ = Goal::Hide;
                goalSince_ = now;
                return;
            }
            const glm::vec3 p = target->transform().position();
            WalkTowards(p, kTransformReach - 1.f);
            if (glm::distance(p, position) < kTransformReach) {
                AimAt(p + glm::vec3(0, 0.3f, 0));
                if (now - lastShot_ > 0.5) {
                    Tap("Player/Transform");
                    lastShot_ = now;
                }
            }
            if (me._transformer != nullptr && me._transformer->_hasTransformed) {
                disguised_ = true;
                StopWalking();
                goal_ = Goal::Hide;
                destination_ = RandomWaypoint();
                goalSince_ = now;
            }
            return;
        }
        case Goal::Hide:
            WalkTowards(destination_, 1.2f);
            if (!walking_ || now - goalSince_ > 20.0) {
                StopWalking();
                goal_ = Goal::Hold;
                goalSince_ = now;
                nextDecision_ = now + world().random().Range(4.f, 12.f);
            }
            return;
        case Goal::Hold:
            if (now < nextDecision_) return;
            nextDecision_ = now + world().random().Range(6.f, 16.f);
            // Now and then: leave a copy behind, tumble as a loose object, or taunt.
            if (copiesTried_ < 2 && world().random().Chance(0.25f)) {
                if (GameObject* near = PropNear(position, kTransformReach, 0.5f)) {
                    AimAt(near->transform().position());
                    Tap("Player/Copy");
                    ++copiesTried_;
                }
            } else if (world().random().Chance(0.15f)) {
                Hold("Player/Hide", world().random().Range(1.f, 3.f));
            } else if (world().random().Chance(0.15f)) {
                Tap("Player/Taunt");
            } else if (world().random().Chance(0.25f)) {
                goal_ = Goal::Hide;
                destination_ = RandomWaypoint();
                goalSince_ = now;
            }
            return;
        case Goal::Escape:
            WalkTowards(destination_, 0.f);
            if (now - goalSince_ > 25.0 || !OpenGoalWithin(position, 30.f)) {
                StopWalking();
                goal_ = Goal::Hide;
                destination_ = RandomWaypoint();
                goalSince_ = now;
            } else if (now - goalSince_ > 2.0 && world().random().Chance(0.01f)) {
                Tap("Player/Jump");  // over whatever is in the way
            }
            return;
        default:
            goal_ = Goal::Idle;
            return;
    }
}

// ---- the hunter --------------------------------------------------------------------------------

void BotBrain::ThinkAsHunter(PlayerController& me) {
    const double now = world().time().time;
    const glm::vec3 position = me.transform().position();
    // Holding the beam: keep the target in the crosshair until the capture ends either way.
    if (me._isCatching) {
        StopWalking();
        if (GameObject* target = target_.get()) {
            AimAt(target->transform().position() + glm::vec3(0, 0.3f, 0), 30.f);
            WalkTowards(target->transform().position(), 3.f);
        }
        return;
    }
    // The most suspicious thing in sight.
    GameObject* best = nullptr;
    float bestScore = 0.5f;
    for (auto& [id, sighting] : seen_) {
        if (now - sighting.seenAt > 1.0 || sighting.suspicion <= 0.f) continue;
        GameObject* object = world().FindObject(id);
        if (object == nullptr) continue;
        const float d = glm::distance(sighting.position, position);
        const float score = sighting.suspicion / (1.f + d * 0.1f);
        if (score > bestScore) {
            bestScore = score;
            best = object;
        }
    }
    if (best != nullptr) {
        goal_ = best->CompareTag("Player") || seen_[best->id()].suspicion >= 1.f ? Goal::Chase : Goal::Inspect;
        target_ = best;
        const glm::vec3 p = best->transform().position();
        WalkTowards(p, kShootRange - 2.f);
        if (glm::distance(p, position) < kShootRange) {
            AimAt(p + glm::vec3(0, 0.3f, 0), 30.f);
            const glm::vec3 to = glm::normalize(p - position);
            const float angle = glm::degrees(std::acos(std::clamp(glm::dot(to, CameraForward()), -1.f, 1.f)));
            if (angle < 12.f && now - lastShot_ > kShotPause) {
                Tap("Player/Capture");
                lastShot_ = now;
                // A shot that caught nothing makes that object less interesting.
                seen_[best->id()].suspicion *= 0.5f;
            }
        }
        return;
    }
    // Nothing in sight: walk the map, and look around now and then.
    if (goal_ != Goal::Search || now - goalSince_ > 15.0 || !walking_) {
        goal_ = Goal::Search;
        destination_ = RandomWaypoint();
        goalSince_ = now;
    }
    WalkTowards(destination_, 1.5f);
}

MIMICRY_REGISTER(BotBrain);

}  // namespace mimicry
