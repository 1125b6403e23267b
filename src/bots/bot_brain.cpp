#include "bots/aim_angles.h"
#include "bots/bot_brain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "interface/minimap.h"
#include "match/game_controller.h"
#include "match/game_properties.h"
#include "match/level.h"
#include "match/level_goal.h"
#include "mechanisms/button_press.h"
#include "mechanisms/mechanism.h"
#include "mechanisms/pads.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "player/hunter_capture.h"
#include "player/player_controller.h"
#include "player/player_camera_controller.h"
#include "player/player_movement.h"
#include "player/player_transformer.h"
#include "player/prop_capture.h"

namespace mimicry {
namespace {

constexpr float kTransformReach = 7.f;  // from the camera; the game allows 8
constexpr float kShootReach = 6.3f;     // from the camera; the beam reaches 7
constexpr float kSightRange = 18.f;
constexpr double kShotPause = 2.2;      // the beam's cooldown is 2 s
constexpr double kLookEvery = 0.2;      // a glance around five times a second
constexpr double kPropsEvery = 2.0;     // copies appear and vanish: look for new objects now and then
constexpr float kOpenGoalSight = 500.f;  // the minimap shows every open exit
constexpr float kViewHalfAngle = 50.f;   // what is on screen: about a hundred degrees across
constexpr float kTouchRange = 2.5f;      // close enough to notice without looking
constexpr float kForgetPerSecond = 0.08f;
constexpr float kBodyRadius = 0.4f;      // a character needs this much room to pass
constexpr float kLinkReach = 10.f;       // longest straight walk the route network remembers
constexpr float kGridStep = 4.f;
constexpr int kFloorsPerColumn = 4;   // ground, a deck above it, a shelf top, a roof
constexpr float kSteepestWalk = 0.5f; // rise per metre of a ramp or stairs a bot walks up
constexpr float kHideFromRelease = 20.f; // hiding places at least this far from where hunters come out
constexpr float kButtonNotice = 6.f;     // a button this close catches the eye
constexpr double kButtonGiveUp = 6.0;    // seconds to get to a button and press it

using bots::PitchOf;
using bots::Wrap180;
using bots::YawOf;

}  // namespace

void BotBrain::OnCreate() {
    trace_ = std::getenv("MIMICRY_BOT_TRACE") != nullptr;
    Reset();
}

void BotBrain::OnDestroyed() {
    EndSenses();
    VirtualInput::Of(world()).ReleaseAll();
}

void BotBrain::Reset() {
    goal_ = Goal::Idle;
    seen_.clear();
    target_ = nullptr;
    walking_ = false;
    sidestep_ = nullptr;
    disguised_ = false;
    copying_ = false;
    copiesTried_ = 0;
    route_.clear();
    routeTarget_.reset();
    nearExitChosen_ = false;
    frozenUntil_ = 0;
    openGoal_.reset();
    escapeWeighed_ = false;
    failedDisguises_.clear();
    yaw_.sent = pitch_.sent = 0;
    // What the last round's character knew of its skill and its hunt goes with it.
    skillReason_ = 0;
    decoyTarget_ = nullptr;
    lead_.reset();
    leadReachedAt_ = -1;
    radar_ = nullptr;
    bestMeter_ = 0.f;
    heard_.clear();
    tauntLeft_ = 1.f;
    wasLimp_ = false;
    limpUntil_ = noLimpUntil_ = 0;
    pressing_ = nullptr;
    pressingWorks_ = nullptr;
    nextButton_ = world().time().time + 5.0;  // a look round first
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
    goals_.clear();
    for (GameObject* prop : world().FindAllWithTag("Prop")) {
        mapProps_.push_back(prop->transform().position());
        if (world().random().Chance(0.5f)) waypoints_.push_back(prop->transform().position());
    }
    cage_.reset();
    exposure_.clear();
    if (GameObject* spawns = world().FindWithTag("SpawnPoints")) {
        if (Transform* props = spawns->transform().Find("Props")) {
            for (Transform* p : props->children()) waypoints_.push_back(p->position());
        }
        // The hunters' cage stands in plain sight: props hide away from it.
        if (Transform* hunters = spawns->transform().Find("Hunters"); hunters != nullptr && hunters->childCount() > 0) {
            glm::vec3 sum(0.f);
            for (Transform* h : hunters->children()) sum += h->position();
            cage_ = sum / float(hunters->childCount());
        }
        // Where they come out when let go matters more.
        if (Transform* out = spawns->transform().Find("HuntersStart")) cage_ = out->position();
    }
    for (LevelGoal* goal : world().FindObjectsOfType<LevelGoal>()) goals_.push_back(&goal->gameObject());
    // The buttons that work something: a door, a lift, a sliding wall, a torch.
    buttons_.clear();
    for (Mechanism* mechanism : world().FindObjectsOfType<Mechanism>()) {
        for (ButtonPress* button : mechanism->buttonList) {
            if (button != nullptr) buttons_.push_back({&button->gameObject(), mechanism});
        }
    }
    propsRefreshedAt_ = -100;
    routesLearnt_ = false;  // the scene's walls may not be in the physics world yet: on first use
}

void BotBrain::RefreshProps() {
    const double now = world().time().time;
    if (now - propsRefreshedAt_ < kPropsEvery) return;
    propsRefreshedAt_ = now;
    props_.clear();
    for (GameObject* prop : world().FindAllWithTag("Prop")) props_.push_back(prop);
}

void BotBrain::OnUpdate() {
    Level* level = Level::Find(world());
    GameObject* levelObject = level != nullptr ? &level->gameObject() : nullptr;
    if (!mapLearnt_ || world().sceneIndex() != sceneIndex_ || level_.get() != levelObject) {
        mapLearnt_ = true;
        sceneIndex_ = world().sceneIndex();
        level_ = levelObject;
        VirtualInput::Of(world()).ReleaseAll();
        LearnMap();
        Reset();
        ChooseRoundSkill();
    }
    PlayerController* me = Me();
    if (me == nullptr || !me->IsInitComplete() || !me->_team) return;
    const int viewId = me->GetComponent<NetworkView>() != nullptr ? me->GetComponent<NetworkView>()->viewId : 0;
    if (viewId != spawnedViewId_) {
        spawnedViewId_ = viewId;
        VirtualInput::Of(world()).ReleaseAll();
        Reset();
    }
    LearnLook();
    RefreshProps();
    const double now = world().time().time;
    if (now >= nextLook_) {
        nextLook_ = now + kLookEvery;
        Observe(*me);
    }
    if (trace_ && now >= nextTrace_) {
        // MIMICRY_BOT_TRACE=1: once a second, what the bot is up to.
        nextTrace_ = now + 1.0;
        const glm::vec3 p = me->transform().position();
        char line[200];
        std::snprintf(line, sizeof line, "bot: %s goal %d at (%.1f %.1f %.1f) to (%.1f %.1f %.1f) walking %d aim gain %.3f/%.3f%s",
                      *me->_team == GameProperties::PROPS ? "prop" : "hunter", int(goal_), p.x, p.y, p.z,
                      destination_.x, destination_.y, destination_.z, int(walking_), yaw_.gain, pitch_.gain,
                      OpenGoalWithin(p, 1000.f) ? " goal open" : "");
        std::string extra = std::string(line) + (me->_paused ? " paused" : "") +
                            (me->_movement && me->_movement->IsMovementPaused() ? " movement-paused" : "");
        if (auto* cam = me->GetComponent<PlayerCameraController>(); cam != nullptr && cam->_pauseMovement) extra += " camera-paused";
        if (GameObject* t = target_.get()) {
            auto it = seen_.find(t->id());
            extra += " target " + t->name() + " at " + std::to_string(glm::distance(t->transform().position(), p)) +
                     " m, suspicion " + std::to_string(it != seen_.end() ? it->second.suspicion : -1.f) +
                     (me->hunterCapture().IsCatching() ? " catching" : "") + (me->_transformer && me->_transformer->_hasTransformed ? " disguised" : "");
        }
        Logger::Log(extra);
    }
    Senses(*me);
    if (*me->_team == GameProperties::PROPS) {
        ThinkAsProp(*me);
    } else {
        ThinkAsHunter(*me);
    }
    UseSkill(*me);
}

// ---- what the bot sees -----------------------------------------------------------------------

glm::vec3 BotBrain::CameraPosition() const {
    if (GameObject* camera = world().FindWithTag("MainCamera")) return camera->transform().position();
    PlayerController* me = Me();
    return me != nullptr ? me->transform().position() + glm::vec3(0, 1.2f, 0) : glm::vec3(0.f);
}

glm::vec3 BotBrain::CameraForward() const {
    if (GameObject* camera = world().FindWithTag("MainCamera")) return camera->transform().forward();
    PlayerController* me = Me();
    return me != nullptr ? me->transform().forward() : glm::vec3(0, 0, 1);
}

float BotBrain::AimError(const glm::vec3& target) const {
    const glm::vec3 to = target - CameraPosition();
    const float d = glm::length(to);
    if (d < 1e-4f) return 0.f;
    return glm::degrees(std::acos(std::clamp(glm::dot(to / d, glm::normalize(CameraForward())), -1.f, 1.f)));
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
    const bool hunter = *me._team == GameProperties::HUNTERS;
    glm::vec3 facing = CameraForward();
    facing.y = 0;
    facing = glm::length(facing) > 1e-3f ? glm::normalize(facing) : glm::vec3(0, 0, 1);
    const float viewCos = std::cos(glm::radians(kViewHalfAngle));
    // What caught the eye fades from memory when nothing new feeds it.
    for (auto& [id, sighting] : seen_) sighting.suspicion = std::max(0.f, sighting.suspicion - kForgetPerSecond * float(kLookEvery));
    auto raise = [&](Sighting& s, float amount) {
        if (s.suspicion < 0.5f) s.suspectedAt = now + world().random().Range(0.4f, 1.1f);
        s.suspicion += amount;
    };
    auto consider = [&](GameObject& object, bool plainProp) {
        const glm::vec3 p = object.transform().position();
        const float distance = glm::distance(p, eye);
        if (distance > kSightRange) return;
        if (hunter && distance > kTouchRange) {
            // A person notices what is on the screen, not what is behind the back.
            glm::vec3 to = p - eye;
            to.y = 0;
            if (glm::length(to) > 1e-3f && glm::dot(glm::normalize(to), facing) < viewCos) return;
        }
        if (!CanSee(eye, p + glm::vec3(0, 0.3f, 0), &object)) return;
        if (plainProp) {
            // A prop still in its own look is no object of the map at all: whoever sees it knows.
            auto at = seen_.try_emplace(object.id(), Sighting{p, now, 0.f, now}).first;
            raise(at->second, 2.f);
            at->second.position = p;
            at->second.seenAt = now;
            return;
        }
        // Near things are noticed more surely than far ones.
        float attention = glm::distance(p, eye) < 8.f ? 0.15f : 0.03f;
        // Where the radar, a taunt or the meter says a prop is, every object gets a hard look.
        if (hunter && lead_ && glm::distance(p, lead_->position) < lead_->radius) attention = std::max(attention, 0.35f);
        if (hunter && meter_ >= 0.7f && glm::distance(p, eye) < 10.f) attention = std::max(attention, 0.3f);
        auto it = seen_.find(object.id());
        if (it == seen_.end()) {
            // Standing where the map has nothing is the first giveaway, for whoever notices.
            float nearest = 1e9f;
            for (const glm::vec3& q : mapProps_) nearest = std::min(nearest, glm::distance(q, p));
            const bool odd = nearest > 0.75f && world().random().Chance(attention);
            Sighting fresh{p, now, 0.f, now};
            if (odd) raise(fresh, 1.f);
            seen_[object.id()] = fresh;
            return;
        }
        Sighting& s = it->second;
        // Movement over a second: an object walking about, not one settling where it stands.
        if (now - s.movedCheckAt >= 1.0) {
            if (glm::distance(s.position, p) > 0.8f && world().random().Chance(attention + 0.25f)) {
                raise(s, 1.5f);  // it moved
            }
            s.position = p;
            s.movedCheckAt = now;
        }
        s.seenAt = now;
    };
    for (const Ref<GameObject>& prop : props_) {
        if (GameObject* object = prop.get(); object != nullptr && object->activeInHierarchy()) consider(*object, false);
    }
    if (!hunter) return;
    for (GameObject* player : world().FindAllWithTag("Player")) {
        if (player == &me.gameObject()) continue;
        PlayerController* other = player->GetComponent<PlayerController>();
        // A hunter looks like a hunter; only props pass for objects.
        if (other == nullptr || !other->_team || *other->_team == GameProperties::HUNTERS) continue;
        consider(*player, other->_transformer != nullptr && !other->_transformer->_hasTransformed);
    }
}

const PlayerController* BotBrain::NearestHunter(const glm::vec3& from, float radius) const {
    // Hunters wear no disguise: anyone sees who they are. Caged, they are no danger: the HUD
    // tells when they are let go.
    Level* level = Level::Find(world());
    if (level == nullptr || !level->_state || (*level->_state != INGAME && *level->_state != GOALACTIVE)) return nullptr;
    const PlayerController* best = nullptr;
    float bestDistance = radius;
    for (GameObject* player : world().FindAllWithTag("Player")) {
        const PlayerController* other = player->GetComponent<PlayerController>();
        if (other == nullptr || other == Me() || !other->_team || *other->_team != GameProperties::HUNTERS) continue;
        const float d = glm::distance(player->transform().position(), from);
        if (d < bestDistance) {
            bestDistance = d;
            best = other;
        }
    }
    return best;
}

GameObject* BotBrain::PropNear(const glm::vec3& from, float radius, float minRadius) const {
    std::vector<GameObject*> near;
    for (const Ref<GameObject>& ref : props_) {
        GameObject* prop = ref.get();
        if (prop == nullptr || !prop->activeInHierarchy()) continue;
        const float d = glm::distance(prop->transform().position(), from);
        if (d <= radius && d >= minRadius) near.push_back(prop);
    }
    if (near.empty()) return nullptr;
    return near[world().random().Range(0, int(near.size()))];
}

GameObject* BotBrain::NearestProp(const glm::vec3& from) const {
    // One of the few nearest objects in sight: a prop disguises with what is at hand, and gives up
    // on one it could not take the look of.
    std::vector<std::pair<float, GameObject*>> near;
    const glm::vec3 eye = CameraPosition();
    for (const Ref<GameObject>& ref : props_) {
        GameObject* prop = ref.get();
        if (prop == nullptr || !prop->activeInHierarchy()) continue;
        if (std::find(failedDisguises_.begin(), failedDisguises_.end(), prop->id()) != failedDisguises_.end()) continue;
        const float d = glm::distance(prop->transform().position(), from);
        if (d <= 30.f && CanSee(eye, prop->transform().position() + glm::vec3(0, 0.3f, 0), prop)) near.emplace_back(d, prop);
    }
    if (near.empty()) return nullptr;
    std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // What fits the place is what stands close: a long walk to an object is a long walk in sight.
    while (near.size() > 1 && near.back().first > 12.f) near.pop_back();
    return near[world().random().Range(0, std::min(3, int(near.size())))].second;
}

glm::vec3 BotBrain::RandomWaypoint() {
    PlayerController* me = Me();
    const glm::vec3 base = me != nullptr ? me->transform().position() : glm::vec3(0.f);
    if (waypoints_.empty()) {
        return base + glm::vec3(world().random().Range(-10.f, 10.f), 0, world().random().Range(-10.f, 10.f));
    }
    // A prop walks a short way (walking gives it away); a hunter goes anywhere.
    if (me != nullptr && me->_team && *me->_team == GameProperties::PROPS) {
        std::vector<glm::vec3> close;
        // Away from the cage, and not past it: a hiding place further from it than we are.
        const float cageDistance = cage_ ? glm::distance(base, *cage_) : 0.f;
        for (const glm::vec3& w : waypoints_) {
            const bool awayFromCage = !cage_ || glm::distance(w, *cage_) > std::max(14.f, cageDistance + 4.f);
            if (awayFromCage && glm::distance(w, base) < 25.f) close.push_back(w);
        }
        if (close.empty()) {
            for (const glm::vec3& w : waypoints_) {
                if (!cage_ || glm::distance(w, *cage_) > 14.f) close.push_back(w);
            }
        }
        if (!close.empty()) return close[world().random().Range(0, int(close.size()))];
    }
    return waypoints_[world().random().Range(0, int(waypoints_.size()))];
}

std::optional<glm::vec3> BotBrain::OpenGoalWithin(const glm::vec3& from, float radius) const {
    // An open exit shows itself: its effect plays and its light is on.
    std::optional<glm::vec3> best;
    float bestDistance = radius;
    for (const Ref<GameObject>& ref : goals_) {
        GameObject* object = ref.get();
        LevelGoal* goal = object != nullptr ? object->GetComponent<LevelGoal>() : nullptr;
        if (goal == nullptr || !goal->active()) continue;
        const float d = glm::distance(object->transform().position(), from);
        if (d <= bestDistance) {
            bestDistance = d;
            best = object->transform().position();
        }
    }
    return best;
}

// ---- getting around ----------------------------------------------------------------------------

bool BotBrain::Clear(const glm::vec3& from, const glm::vec3& to) const {
    // Room for a body all the way, at knee height: walls, hedges and the cage bars stop it.
    const glm::vec3 a = from + glm::vec3(0, 0.6f, 0), b = to + glm::vec3(0, 0.6f, 0);
    const glm::vec3 dir = b - a;
    const float length = glm::length(dir);
    if (length < 0.05f) return true;
    RaycastHit hit;
    return !Physics::SphereCast(world(), a, kBodyRadius, dir / length, hit, length,
                                world().GetMask({"StaticEnvironment", "Cage"}));
}

void BotBrain::LearnRoutes() {
    // Where one can walk in a straight line, as a player learns a map: the objects' places, the
    // spawn points, the exits, and the open ground between them.
    routesLearnt_ = true;
    nodes_.clear();
    links_.clear();
    std::vector<glm::vec3> places = mapProps_;
    places.insert(places.end(), waypoints_.begin(), waypoints_.end());
    for (const Ref<GameObject>& ref : goals_) {
        if (GameObject* goal = ref.get()) places.push_back(goal->transform().position());
    }
    if (cage_) places.push_back(*cage_ - glm::vec3(0, 1.2f, 0));
    if (places.empty()) return;
    glm::vec2 low(1e9f), high(-1e9f);
    float floor = 1e9f, top = -1e9f;
    for (const glm::vec3& p : places) {
        low = glm::min(low, glm::vec2(p.x, p.z));
        high = glm::max(high, glm::vec2(p.x, p.z));
        floor = std::min(floor, p.y);
        top = std::max(top, p.y);
    }
    const LayerMask solid = world().GetMask({"StaticEnvironment", "Cage"});
    const LayerMask ground = world().GetMask({"StaticEnvironment"});
    // Water and acid fog are no place to walk: a person steps round them.
    std::vector<Bounds> hazards;
    for (FallInWater* hazard : world().FindObjectsOfType<FallInWater>()) {
        if (Collider* volume = hazard->GetComponent<Collider>()) hazards.push_back(volume->bounds());
    }
    auto inHazard = [&](const glm::vec3& p) {
        return std::any_of(hazards.begin(), hazards.end(), [&](const Bounds& b) { return b.Contains(p + glm::vec3(0, 0.3f, 0)); });
    };
    nodes_ = places;
    // Every floor of the map: each column is looked down from above the highest place, and each
    // surface with room to stand on it (a deck, a ramp, the ground under it) is a place to walk.
    for (float x = low.x; x <= high.x; x += kGridStep) {
        for (float z = low.y; z <= high.y; z += kGridStep) {
            glm::vec3 from(x, top + 3.f, z);
            for (int level = 0; level < kFloorsPerColumn; ++level) {
                RaycastHit hit;
                if (!Physics::Raycast(world(), from, glm::vec3(0, -1, 0), hit, from.y - floor + 1.f, ground)) break;
                const glm::vec3 spot(x, hit.point.y, z);
                from = spot - glm::vec3(0, 0.05f, 0);  // on to the floor below
                if (Physics::CheckSphere(world(), spot + glm::vec3(0, 0.9f, 0), kBodyRadius + 0.05f, solid)) continue;
                if (inHazard(spot)) continue;
                nodes_.push_back(spot);
            }
        }
    }
    links_.assign(nodes_.size(), {});
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        for (std::size_t j = i + 1; j < nodes_.size(); ++j) {
            const glm::vec3 d = nodes_[j] - nodes_[i];
            const float run = glm::length(glm::vec2(d.x, d.z));
            if (run > kLinkReach || std::abs(d.y) > std::max(1.2f, run * kSteepestWalk)) continue;
            if (!Walkable(nodes_[i], nodes_[j])) continue;
            links_[i].push_back(int(j));
            links_[j].push_back(int(i));
        }
    }
}

bool BotBrain::Walkable(const glm::vec3& from, const glm::vec3& to) const {
    if (!Clear(from, to)) return false;
    // Between two heights the ground must rise along the way (a ramp, stairs), not stand apart
    // as a floor and a shelf do.
    if (std::abs(to.y - from.y) < 0.3f) return true;
    const LayerMask ground = world().GetMask({"StaticEnvironment"});
    for (float t : {0.25f, 0.5f, 0.75f}) {
        const glm::vec3 p = from + (to - from) * t;
        RaycastHit hit;
        if (!Physics::Raycast(world(), p + glm::vec3(0, 1.f, 0), glm::vec3(0, -1, 0), hit, 2.f, ground)) {
            return false;
        }
        if (std::abs(hit.point.y - p.y) > 0.4f) return false;
    }
    return true;
}

std::vector<glm::vec3> BotBrain::PlanRoute(const glm::vec3& from, const glm::vec3& to, bool avoidHunters) const {
    const glm::vec3 start = from;
    if (glm::distance(start, to) < kLinkReach && Clear(start, to)) return {to};
    // Hunters in sight make the ground near them dear.
    std::vector<glm::vec3> danger;
    if (avoidHunters) {
        for (GameObject* player : world().FindAllWithTag("Player")) {
            const PlayerController* other = player->GetComponent<PlayerController>();
            if (other == nullptr || other == Me() || !other->_team || *other->_team != GameProperties::HUNTERS) continue;
            const glm::vec3 p = player->transform().position();
            if (glm::distance(p, from) < 30.f && CanSee(from + glm::vec3(0, 0.5f, 0), p + glm::vec3(0, 0.5f, 0), player)) danger.push_back(p);
        }
    }
    auto cost = [&](int node, float length) {
        float c = length;
        for (const glm::vec3& h : danger) {
            const float d = glm::distance(h, nodes_[std::size_t(node)]);
            if (d < 10.f) c += (10.f - d) * 2.f;
        }
        return c;
    };
    const int n = int(nodes_.size());
    std::vector<float> best(std::size_t(n), 1e9f);
    std::vector<int> previous(std::size_t(n), -1);
    std::vector<char> done(std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const float d = glm::distance(nodes_[std::size_t(i)], start);
        if (d < kLinkReach && Clear(start, nodes_[std::size_t(i)])) best[std::size_t(i)] = cost(i, d);
    }
    int reached = -1;
    float reachedCost = 1e9f;
    for (;;) {
        int u = -1;
        for (int i = 0; i < n; ++i) {
            if (!done[std::size_t(i)] && best[std::size_t(i)] < 1e8f && (u < 0 || best[std::size_t(i)] < best[std::size_t(u)])) u = i;
        }
        if (u < 0 || best[std::size_t(u)] >= reachedCost) break;
        done[std::size_t(u)] = 1;
        const glm::vec3& here = nodes_[std::size_t(u)];
        const float last = glm::distance(here, to);
        if (last < kLinkReach && best[std::size_t(u)] + last < reachedCost && Clear(here, to)) {
            reached = u;
            reachedCost = best[std::size_t(u)] + last;
        }
        for (int v : links_[std::size_t(u)]) {
            const float c = best[std::size_t(u)] + cost(v, glm::distance(here, nodes_[std::size_t(v)]));
            if (c < best[std::size_t(v)]) {
                best[std::size_t(v)] = c;
                previous[std::size_t(v)] = u;
            }
        }
    }
    if (reached < 0) return {to};  // no known way: straight at it, and round what is in the way
    std::vector<glm::vec3> route{to};
    for (int i = reached; i >= 0; i = previous[std::size_t(i)]) route.push_back(nodes_[std::size_t(i)]);
    std::reverse(route.begin(), route.end());
    return route;
}

bool BotBrain::GoTo(const glm::vec3& target, float stopAt, bool avoidHunters) {
    PlayerController* me = Me();
    if (me == nullptr) return false;
    if (!routesLearnt_) LearnRoutes();
    const double now = world().time().time;
    const glm::vec3 position = me->transform().position();
    // A new target, or a while on the way (hunters move, a push puts us off the line): plan again.
    if (!routeTarget_ || glm::distance(*routeTarget_, target) > 1.f || now - routePlannedAt_ > (avoidHunters ? 4.0 : 10.0)) {
        route_ = PlanRoute(position, target, avoidHunters);
        routeTarget_ = target;
        routePlannedAt_ = now;
    }
    while (route_.size() > 1) {
        glm::vec3 flat = route_.front() - position;
        flat.y = 0;
        if (glm::length(flat) > 1.2f) break;
        route_.erase(route_.begin());
    }
    if (route_.size() > 1) {
        WalkTowards(route_.front(), 0.f);
        return false;
    }
    return WalkTowards(target, stopAt);
}

bool BotBrain::HunterWatching(const glm::vec3& position) const {
    // A hunter facing this way with nothing between: it would see an object walk.
    Level* level = Level::Find(world());
    if (level == nullptr || !level->_state || (*level->_state != INGAME && *level->_state != GOALACTIVE)) return false;
    for (GameObject* player : world().FindAllWithTag("Player")) {
        const PlayerController* other = player->GetComponent<PlayerController>();
        if (other == nullptr || other == Me() || !other->_team || *other->_team != GameProperties::HUNTERS) continue;
        const glm::vec3 p = player->transform().position();
        glm::vec3 to = position - p;
        to.y = 0;
        const float d = glm::length(to);
        if (d > kSightRange || d < 1e-3f) continue;
        glm::vec3 facing = player->transform().forward();
        facing.y = 0;
        if (glm::length(facing) < 1e-3f || glm::dot(to / d, glm::normalize(facing)) < std::cos(glm::radians(kViewHalfAngle))) continue;
        if (CanSee(p + glm::vec3(0, 1.2f, 0), position + glm::vec3(0, 0.3f, 0), nullptr)) return true;
    }
    return false;
}

glm::vec3 BotBrain::HidingPlace(const std::optional<glm::vec3>& near, float within) {
    PlayerController* me = Me();
    const glm::vec3 base = me != nullptr ? me->transform().position() : glm::vec3(0.f);
    std::vector<glm::vec3> fit;
    for (const glm::vec3& w : waypoints_) {
        if (cage_ && glm::distance(w, *cage_) < kHideFromRelease) continue;
        if (near ? glm::distance(w, *near) > within : glm::distance(w, base) > 35.f) continue;
        fit.push_back(w);
    }
    if (fit.empty()) return RandomWaypoint();
    // A few of them weighed by their cover: a corner behind the shelves beats the middle of the yard.
    glm::vec3 best = fit[std::size_t(world().random().Range(0, int(fit.size())))];
    int bestExposure = Exposure(best);
    for (int i = 0; i < 3 && fit.size() > 1; ++i) {
        const glm::vec3 other = fit[std::size_t(world().random().Range(0, int(fit.size())))];
        const int exposure = Exposure(other);
        if (exposure < bestExposure) {
            best = other;
            bestExposure = exposure;
        }
    }
    return best;
}

int BotBrain::Exposure(const glm::vec3& spot) {
    if (!routesLearnt_) LearnRoutes();
    const std::pair<int, int> key{int(std::floor(spot.x * 2.f)), int(std::floor(spot.z * 2.f))};
    if (auto it = exposure_.find(key); it != exposure_.end()) return it->second;
    // Walkable places within a good look that have a clear line to the spot: where a hunter could
    // stand and see it. A spread of the route network is enough to tell cover from open ground.
    const LayerMask walls = world().GetMask({"StaticEnvironment", "DynamicEnvironment"});
    const std::size_t step = std::max<std::size_t>(1, nodes_.size() / 120);
    int seen = 0;
    const glm::vec3 target = spot + glm::vec3(0, 0.5f, 0);
    for (std::size_t i = 0; i < nodes_.size(); i += step) {
        const glm::vec3 eye = nodes_[i] + glm::vec3(0, 1.2f, 0);
        const glm::vec3 dir = target - eye;
        const float d = glm::length(dir);
        if (d > kSightRange || d < 1.f) continue;
        RaycastHit hit;
        if (!Physics::Raycast(world(), eye, dir, hit, d - 0.6f, walls)) ++seen;
    }
    exposure_[key] = seen;
    return seen;
}

bool BotBrain::HunterCanSee(const glm::vec3& position) const {
    Level* level = Level::Find(world());
    if (level == nullptr || !level->_state || (*level->_state != INGAME && *level->_state != GOALACTIVE)) return false;
    const LayerMask walls = world().GetMask({"StaticEnvironment", "DynamicEnvironment"});
    for (GameObject* player : world().FindAllWithTag("Player")) {
        const PlayerController* other = player->GetComponent<PlayerController>();
        if (other == nullptr || other == Me() || !other->_team || *other->_team != GameProperties::HUNTERS) continue;
        const glm::vec3 eye = player->transform().position() + glm::vec3(0, 1.2f, 0);
        const glm::vec3 dir = position + glm::vec3(0, 0.5f, 0) - eye;
        const float d = glm::length(dir);
        if (d > kSightRange) continue;
        RaycastHit hit;
        if (d < 1e-3f || !Physics::Raycast(world(), eye, dir, hit, d, walls)) return true;
    }
    return false;
}

glm::vec3 BotBrain::FleePoint(const glm::vec3& from, const glm::vec3& danger) {
    // Somewhere on the far side from the hunter that one can run to: out of the beam or behind
    // a wall, never into the map's edge. Behind a wall close by breaks a beam soonest.
    if (!routesLearnt_) LearnRoutes();
    glm::vec3 away = from - danger;
    away.y = 0;
    if (glm::length(away) < 0.1f) away = glm::vec3(1, 0, 0);
    away = glm::normalize(away);
    const LayerMask walls = world().GetMask({"StaticEnvironment", "DynamicEnvironment"});
    const glm::vec3 eye = danger + glm::vec3(0, 1.2f, 0);
    std::vector<glm::vec3> fit;
    std::optional<glm::vec3> cover;
    float coverDistance = 1e9f;
    for (const glm::vec3& node : nodes_) {
        glm::vec3 to = node - from;
        to.y = 0;
        const float d = glm::length(to);
        if (d < 2.5f || d > 14.f) continue;
        const float along = glm::dot(to / d, away);
        if (along >= 0.3f && d >= 5.f) fit.push_back(node);
        // Out of the hunter's sight, not past it, and a straight run away.
        if (along < -0.2f || d >= coverDistance || glm::distance(node, danger) < 4.f) continue;
        RaycastHit hit;
        const glm::vec3 look = node + glm::vec3(0, 0.5f, 0) - eye;
        if (!Physics::Raycast(world(), eye, look, hit, glm::length(look), walls)) continue;
        if (!Clear(from, node)) continue;
        cover = node;
        coverDistance = d;
    }
    if (cover) return *cover;
    if (fit.empty()) return from + away * 8.f;
    return fit[std::size_t(world().random().Range(0, int(fit.size())))];
}

// ---- input -----------------------------------------------------------------------------------

void BotBrain::LearnLook() {
    // What last frame's pointer move did to the view: a person gets used to the sensitivity and
    // to an inverted axis the same way.
    const glm::vec3 f = CameraForward();
    const float yaw = YawOf(f), pitch = PitchOf(f);
    auto learn = [](LookAxis& axis, float change) {
        if (std::abs(axis.sent) < 20.f) return;
        if (std::abs(change) < 0.2f) {
            // Nothing happened: against the stop, or turning the wrong way round an unknown axis.
            if (!axis.measured && ++axis.stuckFrames > 8) {
                axis.gain = -axis.gain;
                axis.stuckFrames = 0;
            }
            return;
        }
        axis.stuckFrames = 0;
        const float g = std::clamp(change / axis.sent, -0.5f, 0.5f);
        if (std::abs(g) < 1e-3f) return;
        if (!axis.measured) {
            axis.gain = g;
            axis.measured = true;
            return;
        }
        // Walking and the camera's own moves disturb single samples: a turned sign must show
        // itself a few times running, and one sample moves the estimate only so far.
        if ((g > 0) != (axis.gain > 0)) {
            if (++axis.contrary >= 5) {
                axis.gain = g;
                axis.contrary = 0;
            }
            return;
        }
        axis.contrary = 0;
        const float size = std::abs(axis.gain);
        const float sample = std::clamp(std::abs(g), size * 0.5f, size * 2.f);
        axis.gain = std::copysign(size * 0.8f + sample * 0.2f, axis.gain);
    };
    learn(yaw_, Wrap180(yaw - yaw_.before));
    learn(pitch_, pitch - pitch_.before);
    yaw_.before = yaw;
    pitch_.before = pitch;
    yaw_.sent = pitch_.sent = 0;
}

void BotBrain::AimAt(const glm::vec3& target, float maxStep) {
    const glm::vec3 want = target - CameraPosition();
    const glm::vec3 have = CameraForward();
    const float yawError = Wrap180(YawOf(want) - YawOf(have));
    const float pitchError = PitchOf(want) - PitchOf(have);
    // Most of the way each frame, as a hand settles on a target.
    const float yawStep = std::clamp(yawError * 0.6f, -maxStep, maxStep);
    const float pitchStep = std::clamp(pitchError * 0.5f, -maxStep, maxStep);
    glm::vec2 delta(yawStep / yaw_.gain, pitchStep / pitch_.gain);
    delta = glm::clamp(delta, glm::vec2(-2000.f), glm::vec2(2000.f));
    yaw_.sent += delta.x;
    pitch_.sent += delta.y;
    VirtualInput::Of(world()).MoveMouse(delta);
}

bool BotBrain::WalkTowards(const glm::vec3& target, float stopAt, bool aim) {
    PlayerController* me = Me();
    if (me == nullptr) return false;
    const double now = world().time().time;
    const glm::vec3 position = me->transform().position();
    glm::vec3 flat = target - position;
    flat.y = 0;
    if (glm::length(flat) <= stopAt) {
        StopWalking();
        return true;
    }
    VirtualInput& input = VirtualInput::Of(world());
    // Stuck against something: jump and step aside for a moment, as a person would.
    if (walking_ && now - progressSince_ > 1.5) {
        if (glm::distance(progressFrom_, position) < 0.6f) {
            Tap("Player/Jump");
            sidestep_ = world().random().Chance(0.5f) ? "Player/MoveLeft" : "Player/MoveRight";
            input.PressAction(sidestep_);
            sidestepUntil_ = now + world().random().Range(0.4f, 1.2f);
        }
        progressFrom_ = position;
        progressSince_ = now;
    }
    if (sidestep_ != nullptr && now >= sidestepUntil_) {
        input.ReleaseAction(sidestep_);
        sidestep_ = nullptr;
    }
    if (aim) AimAt(target + glm::vec3(0, 1.f, 0), 25.f);
    const float yawError = Wrap180(YawOf(flat) - YawOf(CameraForward()));
    if (std::abs(yawError) < 60.f) {
        if (!walking_) {
            input.PressAction("Player/MoveUp");
            progressFrom_ = position;
            progressSince_ = now;
        }
        walking_ = true;
    } else {
        StopWalking();
    }
    return false;
}

void BotBrain::StopWalking() {
    VirtualInput& input = VirtualInput::Of(world());
    if (walking_) input.ReleaseAction("Player/MoveUp");
    if (sidestep_ != nullptr) input.ReleaseAction(sidestep_);
    sidestep_ = nullptr;
    walking_ = false;
}

void BotBrain::Tap(const char* action) { VirtualInput::Of(world()).HoldAction(action, 0.05); }
void BotBrain::Hold(const char* action, double seconds) { VirtualInput::Of(world()).HoldAction(action, seconds); }

// ---- map buttons -------------------------------------------------------------------------------

bool BotBrain::UseButtons(PlayerController& me) {
    const double now = world().time().time;
    GameObject* button = pressing_.get();
    if (button == nullptr) {
        if (now < nextButton_ || buttons_.empty()) return false;
        nextButton_ = now + 1.0;
        // The nearest button in sight whose mechanism stands still.
        const glm::vec3 eye = me.transform().position() + glm::vec3(0, 1.2f, 0);
        const MapButton* best = nullptr;
        float bestDistance = kButtonNotice;
        for (const MapButton& b : buttons_) {
            GameObject* object = b.button.get();
            Mechanism* works = b.works.get();
            if (object == nullptr || works == nullptr || !object->activeInHierarchy() || works->isMoving()) continue;
            const glm::vec3 p = object->transform().position();
            const float d = glm::distance(p, me.transform().position());
            if (d >= bestDistance || !CanSee(eye, p + glm::vec3(0, 0.9f, 0), object)) continue;
            bestDistance = d;
            best = &b;
        }
        if (best == nullptr) return false;
        // Not every time one passes by: a person tries a button once in a while.
        if (!world().random().Chance(0.3f)) {
            nextButton_ = now + world().random().Range(4.f, 12.f);
            return false;
        }
        pressing_ = best->button;
        pressingWorks_ = best->works;
        pressingSince_ = now;
        button = pressing_.get();
    }
    Mechanism* works = pressingWorks_.get();
    // Someone else got there first, or it is out of reach after all.
    if (works == nullptr || works->isMoving() || now - pressingSince_ > kButtonGiveUp) {
        pressing_ = nullptr;
        pressingWorks_ = nullptr;
        nextButton_ = now + world().random().Range(10.f, 25.f);
        return false;
    }
    // Up to it, the cap under the crosshair, and the action key.
    const glm::vec3 cap = button->transform().position() + glm::vec3(0, 0.9f, 0);
    const float reach = glm::distance(cap, CameraPosition());
    const float interaction = me._interactionDistance;
    if (reach > interaction - 1.5f) {
        WalkTowards(cap, 0.8f, false);
    } else {
        StopWalking();
    }
    AimAt(cap, 25.f);
    if (reach < interaction - 0.5f && AimError(cap) < 4.f && me._hitObject.get() == button) {
        Tap("Player/Action");
        ++buttonsPressed_;
        pressing_ = nullptr;
        pressingWorks_ = nullptr;
        StopWalking();
        nextButton_ = now + world().random().Range(20.f, 45.f);
    }
    return true;
}

// ---- the prop ----------------------------------------------------------------------------------

void BotBrain::ThinkAsProp(PlayerController& me) {
    const double now = world().time().time;
    const glm::vec3 position = me.transform().position();
    Level* level = Level::Find(world());
    if (auto goal = OpenGoalWithin(position, kOpenGoalSight)) {
        if (!openGoal_ || glm::distance(*openGoal_, *goal) > 0.5f) {
            openGoal_ = *goal;
            openGoalSince_ = now;
            escapeWeighed_ = false;
        }
        // A near exit is worth the run; a far one only now and then, when there is time to get there
        // before it closes: the walk across the yard is where hunters catch props.
        if (!escapeWeighed_ && goal_ != Goal::Escape) {
            escapeWeighed_ = true;
            const float left = (level != nullptr ? float(level->_goalCycleTime) : 20.f) - float(now - openGoalSince_);
            const float speed = me._movement != nullptr ? std::max(me._movement->_speed, 1.f) : 3.8f;
            const float distance = glm::distance(position, *goal);
            const bool inTime = distance * 1.3f / speed < left - 2.f;
            if (distance < 22.f || (inTime && world().random().Chance(0.35f))) {
                StopWalking();
                goal_ = Goal::Escape;
                destination_ = *goal;
                goalSince_ = now;
            }
        }
    } else {
        openGoal_.reset();
    }
    // The exits open soon (the HUD counts down): some props creep closer to one beforehand.
    if (!nearExitChosen_ && level != nullptr && level->_state && *level->_state == INGAME && level->_timer <= 30 &&
        !goals_.empty() && (goal_ == Goal::Hold || goal_ == Goal::Hide) && !me.propCapture().IsBeingCaptured()) {
        nearExitChosen_ = true;
        if (world().random().Chance(0.6f)) {
            if (GameObject* exit = goals_[std::size_t(world().random().Range(0, int(goals_.size())))].get()) {
                destination_ = HidingPlace(exit->transform().position(), 14.f);
                goal_ = Goal::Hide;
                goalSince_ = now;
            }
        }
    }
    // Caught in a beam: run, out of its reach or behind something.
    if (me.propCapture().IsBeingCaptured() && goal_ != Goal::Escape && now >= fleeUntil_) {
        if (const PlayerController* hunter = NearestHunter(position, 10.f)) {
            destination_ = FleePoint(position, hunter->transform().position());
            goal_ = Goal::Hide;
            goalSince_ = now;
            fleeUntil_ = now + 3.0;
            frozenUntil_ = 0;
            if (world().random().Chance(0.5f)) Tap("Player/Jump");
        }
    }
    // Walking gives an object away: with a hunter looking this way, stand still a moment.
    const bool fleeing = now < fleeUntil_;
    if (walking_ && !fleeing && now >= frozenUntil_ + 1.5 && HunterWatching(position)) {
        const bool almostOut = goal_ == Goal::Escape && glm::distance(position, destination_) < 8.f;
        if (!almostOut && world().random().Chance(goal_ == Goal::Escape ? 0.5f : 0.85f)) {
            StopWalking();
            frozenUntil_ = now + world().random().Range(1.5f, 4.f);
        } else {
            frozenUntil_ = now;  // decided to keep going; look again in a moment
        }
    }
    if (now < frozenUntil_) {
        StopWalking();
        return;
    }
    // Still in our own look when the hunters come out (or about to): the nearest object in sight
    // will do, wherever we were going. A prop in its own look is seen by anyone.
    const bool huntOn = level != nullptr && level->_state && (*level->_state == INGAME || *level->_state == GOALACTIVE);
    const bool releaseSoon = level != nullptr && level->_state && *level->_state == PREGAME && level->_timer <= 6;
    if (!disguised_ && goal_ == Goal::Hide && !fleeing && (huntOn || releaseSoon) && now >= nextQuickDisguise_) {
        nextQuickDisguise_ = now + 2.0;
        if (GameObject* near = NearestProp(position); near != nullptr && glm::distance(near->transform().position(), position) < 10.f) {
            StopWalking();
            target_ = near;
            goal_ = Goal::Disguise;
            goalSince_ = now;
            return;
        }
    }
    // With no hunter about, a button at hand now and then (a door opened is a way out).
    if ((goal_ == Goal::Hide || goal_ == Goal::Hold) && !me.propCapture().IsBeingCaptured() &&
        NearestHunter(position, 15.f) == nullptr && UseButtons(me)) {
        return;
    }
    switch (goal_) {
        case Goal::Idle:
            if (now < nextDecision_) return;
            destination_ = HidingPlace();
            goalSince_ = now;
            // Next to the cage: get away first, then take the look of something there.
            if (cage_ && glm::distance(position, *cage_) < 14.f) {
                target_ = nullptr;
                goal_ = Goal::Hide;
                return;
            }
            target_ = NearestProp(position);
            goal_ = target_ ? Goal::Disguise : Goal::Hide;
            return;
        case Goal::Disguise: {
            GameObject* target = target_.get();
            if (target == nullptr || now - goalSince_ > 10.0) {
                if (target != nullptr) failedDisguises_.push_back(target->id());
                copying_ = false;
                if (disguised_) {
                    // Already looking like something: keep that look and keep still.
                    goal_ = Goal::Hold;
                    goalSince_ = now;
                    return;
                }
                // That one was out of reach; another, or hide as we are.
                target_ = NearestProp(position);
                goal_ = target_ && world().random().Chance(0.6f) ? Goal::Disguise : Goal::Hide;
                goalSince_ = now;
                return;
            }
            const glm::vec3 p = target->transform().position();
            const float reach = glm::distance(p, CameraPosition());
            if (now >= fleeUntil_ && NearestHunter(position, 8.f) != nullptr) {
                StopWalking();  // a hunter close by: move on when it has gone
                return;
            }
            if (reach > kTransformReach - 1.f) {
                if (glm::distance(p, position) > kLinkReach) {
                    GoTo(p, 1.5f);
                } else {
                    WalkTowards(p, 1.5f, false);
                    AimAt(p, 25.f);
                }
            } else {
                StopWalking();
                AimAt(p, 25.f);
            }
            if (reach < kTransformReach && AimError(p) < 4.f && now - lastShot_ > 0.6) {
                lastShot_ = now;
                if (copying_) {
                    // The copy stands where the aimed-at object stands; then back to hiding.
                    Tap("Player/Copy");
                    copying_ = false;
                    goal_ = Goal::Hold;
                    goalSince_ = now;
                    return;
                }
                Tap("Player/Transform");
            }
            // Taking a new look while already disguised: done once it is this object's.
            const bool looksLikeIt = !disguised_ || (me._transformer != nullptr && me._transformer->_currentProp &&
                                                     &me._transformer->_currentProp->gameObject() == target);
            if (!copying_ && me._transformer != nullptr && me._transformer->_hasTransformed && looksLikeIt) {
                disguised_ = true;
                StopWalking();
                goalSince_ = now;
                if (cage_ && glm::distance(position, *cage_) < kHideFromRelease && (!level || !level->_state || *level->_state == PREGAME)) {
                    // Still in the open by the release: there is time to get away before it opens.
                    goal_ = Goal::Hide;
                    destination_ = HidingPlace();
                } else {
                    // Looking like what stands here: stay here.
                    goal_ = Goal::Hold;
                    nextDecision_ = now + world().random().Range(6.f, 14.f);
                }
            }
            return;
        }
        case Goal::Hide:
            // Walking gives a prop away: with a hunter close, stand still instead.
            if (now >= fleeUntil_ && NearestHunter(position, 8.f) != nullptr) {
                StopWalking();
                goal_ = Goal::Hold;
                goalSince_ = now;
                nextDecision_ = now + world().random().Range(3.f, 6.f);
                return;
            }
            if (GoTo(destination_, 1.2f) || now - goalSince_ > 25.0) {
                StopWalking();
                goal_ = Goal::Hold;
                goalSince_ = now;
                // Not yet looking like anything: that comes first.
                nextDecision_ = now + (disguised_ ? world().random().Range(4.f, 12.f) : 0.3f);
                // Dressed as something from over there: take the look of what stands here, out of
                // the hunters' sight.
                if (disguised_ && !HunterCanSee(position)) {
                    if (GameObject* here = PropNear(position, 4.f, 0.5f)) {
                        target_ = here;
                        goal_ = Goal::Disguise;
                    }
                }
            }
            return;
        case Goal::Hold:
            if (now < nextDecision_) return;
            // A hunter close by: keep still and let it pass.
            if (NearestHunter(position, 12.f) != nullptr && world().random().Chance(0.8f)) {
                nextDecision_ = now + world().random().Range(2.f, 5.f);
                return;
            }
            nextDecision_ = now + world().random().Range(6.f, 16.f);
            if (!disguised_) {
                if ((target_ = NearestProp(position))) {
                    goal_ = Goal::Disguise;
                    goalSince_ = now;
                    return;
                }
            }
            // Now and then: leave a copy behind, tumble as a loose object, taunt, or move on.
            if (copiesTried_ < 2 && world().random().Chance(0.25f)) {
                if (GameObject* near = PropNear(position, 5.f, 0.5f)) {
                    target_ = near;
                    goal_ = Goal::Disguise;  // aim at it first, then copy instead of turning
                    copying_ = true;
                    goalSince_ = now;
                    ++copiesTried_;
                }
            } else if (world().random().Chance(0.15f)) {
                // Not after a startle: a hunter close by shakes a limp prop up again.
                if (now >= noLimpUntil_ && NearestHunter(position, 15.f) == nullptr) {
                    const float limp = world().random().Range(1.f, 3.f);
                    Hold("Player/Hide", limp);
                    limpUntil_ = now + limp;
                }
            } else if (world().random().Chance(0.15f)) {
                // A taunt no hunter hears costs nothing and starts the auto-taunt's count again.
                if (NearestHunter(position, kTauntHearing) == nullptr) {
                    Tap("Player/Taunt");
                    tappedTauntAt_ = now;
                }
            } else if (!disguised_) {
                // Still in our own look: find something to look like. A disguised prop stays
                // put: walking is what gives it away.
                target_ = NearestProp(position);
                goal_ = !disguised_ && target_ ? Goal::Disguise : Goal::Hide;
                destination_ = HidingPlace();
                goalSince_ = now;
            }
            return;
        case Goal::Escape:
            // The way round the hunters in sight; into the exit's light to the end.
            GoTo(destination_, 0.f, true);
            if (now - goalSince_ > 40.0 || !OpenGoalWithin(position, kOpenGoalSight + 10.f)) {
                // Shut before we got there: keep still where we are and wait for the next one.
                StopWalking();
                goal_ = Goal::Hold;
                goalSince_ = now;
                nextDecision_ = now + world().random().Range(3.f, 8.f);
                goalSince_ = now;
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
    // In the cage a hunter waits for the release, as the round asks of it.
    Level* level = Level::Find(world());
    if (level == nullptr || !level->_state || (*level->_state != INGAME && *level->_state != GOALACTIVE)) {
        StopWalking();
        return;
    }
    // Holding the beam: keep the target in the crosshair and stay close until the capture ends.
    if (me.hunterCapture().IsCatching()) {
        if (GameObject* target = target_.get()) {
            AimAt(target->transform().position() + glm::vec3(0, 0.3f, 0), 30.f);
            WalkTowards(target->transform().position(), 2.5f, false);
        } else {
            StopWalking();
        }
        return;
    }
    // The most suspicious thing in sight.
    GameObject* best = nullptr;
    float bestScore = 0.6f;  // an odd object close by, or one seen moving further off
    for (auto& [id, sighting] : seen_) {
        if (now - sighting.seenAt > 1.5 || sighting.suspicion <= 0.f || now < sighting.suspectedAt) continue;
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
        const glm::vec3 p = best->transform().position() + glm::vec3(0, 0.3f, 0);
        const float reach = glm::distance(p, CameraPosition());
        if (reach > kShootReach - 1.5f) {
            WalkTowards(p, 1.5f, false);
        } else {
            StopWalking();
        }
        AimAt(p, 30.f);
        if (reach < kShootReach && AimError(p) < 5.f && now - lastShot_ > kShotPause) {
            Tap("Player/Capture");
            lastShot_ = now;
            // A shot that caught nothing makes that object less interesting.
            seen_[best->id()].suspicion *= 0.5f;
        }
        return;
    }
    // Nothing in sight: where the radar, a taunt or the meter pointed, else walk the map. A
    // decoy being aimed has the hands for a moment.
    if (decoyTarget_) {
        StopWalking();
        return;
    }
    // What a button at hand opens may hide a prop.
    if (!lead_ && UseButtons(me)) return;
    if (lead_) {
        goal_ = Goal::Search;
        destination_ = lead_->position;
        if (GoTo(lead_->position, 2.f)) {
            // There: a look round (the eyes do the rest), then on.
            if (leadReachedAt_ < 0) leadReachedAt_ = now;
            AimAt(lead_->position + glm::vec3(world().random().Range(-3.f, 3.f), 0.3f, world().random().Range(-3.f, 3.f)), 6.f);
            if (now - leadReachedAt_ > 4.0) {
                lead_.reset();
                leadReachedAt_ = -1;
                goalSince_ = -100;
            }
        }
        return;
    }
    if (goal_ != Goal::Search || now - goalSince_ > 15.0) {
        goal_ = Goal::Search;
        destination_ = RandomWaypoint();
        goalSince_ = now;
    }
    if (GoTo(destination_, 1.5f)) goalSince_ = -100;  // there: somewhere else next
}

MIMICRY_REGISTER(BotBrain);

}  // namespace mimicry
