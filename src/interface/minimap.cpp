/*
 * Shows other characters and the open exit as icons around the local player, turned with the
 * camera. Spawn and destroy events of the match maintain a list of markers, cloned from one
 * template icon, and the late update places, fades or hides them. Teammates are followed live,
 * while a hunter sees the other side only where a level ping caught it, as an icon that fades out.
 * World positions pass through MapPoint for turning and scaling and then ToRim for the edge. All
 * of this is relative to the local player, so the late update does nothing until that character is
 * known.
 */
#include "interface/minimap.h"

#include <algorithm>
#include <cmath>

#include "match/game_controller.h"
#include "match/level.h"
#include "match/level_goal.h"
#include "platform/graphics.h"
#include "platform/ui.h"
#include "player/player_camera_controller.h"
#include "player/player_controller.h"

namespace mimicry {
namespace {

// Two characters without a team count as the same side and see each other live; one with a team
// and one without do not.
bool SameTeam(const std::optional<TEAM>& a, const std::optional<TEAM>& b) {
    // Equal values, and either both have a team or neither has.
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

bool IsHunter(const PlayerController& p) { return p._team && *p._team == GameProperties::HUNTERS; }

}  // namespace

// Height is ignored. With a yaw of 90 (facing +x), a character 10 units to the east has the offset
// (10, 0), cosine 0 and sine 1, which gives (0, 10) times the scale: straight up on the map, as it
// is straight ahead.
glm::vec2 Minimap::MapPoint(const glm::vec3& local, const glm::vec3& other, float yawDegrees, float scale) {
    // Ground offset (east, north), turned by the heading so that the camera's forward points up.
    const glm::vec2 offset(other.x - local.x, other.z - local.z);
    const float a = glm::radians(yawDegrees);
    const float c = std::cos(a), s = std::sin(a);
    return glm::vec2(offset.x * c - offset.y * s, offset.x * s + offset.y * c) * scale;
}

float Minimap::Heading(const glm::vec3& forward) {
    // Looking straight up or down leaves no ground direction to measure, so the heading falls back
    // to 0.
    if (std::abs(forward.x) < 1e-6f && std::abs(forward.z) < 1e-6f) return 0.f;
    // With x as the first argument, 0 degrees is +z and 90 is +x. Facing -x gives -90, which
    // becomes 270.
    float yaw = glm::degrees(std::atan2(forward.x, forward.z));
    if (yaw < 0.f) yaw += 360.f;
    // A tiny negative angle plus 360 can round to exactly 360 in a float; returning 0 keeps the
    // range at 0 up to but not including 360.
    return yaw >= 360.f ? 0.f : yaw;
}

// Pulls a far point back to the edge but keeps its direction: (30, 40) has length 50, so a rim of
// 25 turns it into (15, 20). A rim of 0 or less switches the limit off. The early return also
// covers length 0, so the division is never by zero.
glm::vec2 Minimap::ToRim(glm::vec2 point, float rim) {
    const float length = glm::length(point);
    if (rim <= 0.f || length <= rim) return point;
    return point * (rim / length);
}

void Minimap::OnStart() {
    _openGoal = nullptr;
    _markers.clear();
    // This object is the template the markers are cloned from; it stays hidden itself.
    if (_minimapPlayer != nullptr) _minimapPlayer->SetActive(false);
    if (_goalIcon != nullptr) _goalIcon->SetActive(false);
    if (Level* level = Level::Find(world())) {
        _level = level;
        level->OnLevelPing.Subscribe([this] { OnLevelPing(); }, this);
        level->OnGoalActivated.Subscribe([this](GameObject* g, int t) { OnGoalActivated(g, t); }, this);
        level->OnGoalDeactivated.Subscribe([this] { OnGoalDeactivated(); }, this);
    }
    if (GameController* gc = GameController::InstanceIn(world())) {
        // Both spawn events lead to the same handler, which may therefore see one character twice
        // and has to cope with that.
        gc->OnAnyPlayerSpawn.Subscribe([this](PlayerController& p) { OnPlayerSpawned(p); }, this);
        gc->OnLocalPlayerSpawn.Subscribe([this](PlayerController& p) { OnPlayerSpawned(p); }, this);
        gc->OnAnyPlayerDestroyed.Subscribe([this](PlayerController& p) { OnPlayerDestroyed(p); }, this);
        _subscribed = true;
    }
    // Characters that spawned before the subscription sent their event unheard, so they are picked
    // up here.
    for (GameObject* object : world().FindAllWithTag("Player")) {
        if (object->destroyed()) continue;
        if (PlayerController* p = object->GetComponent<PlayerController>()) OnPlayerSpawned(*p);
    }
    // A goal already open when the HUD came up (a late joiner) shows as well.
    if (Level* level = _level.get()) {
        if (GameObject* goal = level->GetActiveGoal(); goal != nullptr && level->RoundIsOnGoing()) OnGoalActivated(goal, 0);
    }
}

// The handlers capture this object, so they must be removed before it goes; the pointer passed
// when subscribing is the key that finds them again.
void Minimap::OnDestroyed() {
    if (Level* level = _level.get()) {
        level->OnLevelPing.Unsubscribe(this);
        level->OnGoalActivated.Unsubscribe(this);
        level->OnGoalDeactivated.Unsubscribe(this);
    }
    if (_subscribed) {
        if (GameController* gc = GameController::InstanceIn(world())) {
            gc->OnAnyPlayerSpawn.Unsubscribe(this);
            gc->OnLocalPlayerSpawn.Unsubscribe(this);
            gc->OnAnyPlayerDestroyed.Unsubscribe(this);
        }
    }
}

void Minimap::OnPlayerSpawned(PlayerController& player) {
    // The local player is the match's own character. Other characters this client owns (a decoy,
    // the tutorial's dummy prop) are markers like anyone else's: owning one does not make it us.
    GameController* gc = GameController::InstanceIn(world());
    if (gc != nullptr && gc->localPlayer() == &player) {
        // The character may have been given a marker before the match named it as the local
        // player. That marker goes, or we would appear on our own map as someone else.
        std::erase_if(_markers, [&](const Marker& m) {
            if (m.player.get() != &player) return false;
            if (GameObject* o = m.object.get()) world().Destroy(*o);
            return true;
        });
        _localPlayer = &player;
        _cameraController = player._cameraController.get();
        return;
    }
    // A second call for a known character must not add a second marker, and without a template
    // there is nothing to clone.
    if (_localPlayer.get() == &player || Find(player) != nullptr || _minimapPlayer == nullptr) return;
    Transform* parent = _minimapPlayer->transform().parent();
    // The clone shares the template's parent, so its anchored position is measured in the same
    // frame.
    GameObject* made = world().Clone(*_minimapPlayer, parent != nullptr ? parent : &transform());
    if (made == nullptr) return;
    // It stays hidden until the late update or a ping places it; a fadeStart of -1 means that no
    // fade is running.
    made->SetActive(false);
    _markers.push_back(Marker{&player, made, -1});
}

// Works for either role: the local player is unbound, which stops the late update until another is
// bound, and a marker is removed together with its icon object.
void Minimap::OnPlayerDestroyed(PlayerController& player) {
    if (_localPlayer.get() == &player) {
        _localPlayer = nullptr;
        _cameraController = nullptr;
    }
    std::erase_if(_markers, [&](const Marker& m) {
        if (m.player.get() != &player) return false;
        if (GameObject* o = m.object.get()) world().Destroy(*o);
        return true;
    });
}

// Only remembers the exit; the late update shows and places the icon.
void Minimap::OnGoalActivated(GameObject* goal, int /*timer*/) { _openGoal = goal; }

// A closed exit is no way out: it leaves the map.
void Minimap::OnGoalDeactivated() {
    _openGoal = nullptr;
    if (_goalIcon != nullptr) _goalIcon->SetActive(false);
}

// Takes a snapshot for hunters: members of the other side are placed where they stand now, and the
// late update then fades the icon without moving it. Another ping during the fade places it anew
// and starts the fade over.
void Minimap::OnLevelPing() {
    PlayerController* local = _localPlayer.get();
    if (local == nullptr || !IsHunter(*local)) return;
    const double now = world().time().time;
    const float heading = CameraHeading();
    for (Marker& marker : _markers) {
        PlayerController* other = marker.player.get();
        if (other == nullptr || SameTeam(other->_team, local->_team)) continue;
        Place(marker, other->transform().position(), IsHunter(*other), heading);
        marker.fadeStart = now;
        SetIconAlpha(marker, 1.f);
    }
}

// Tries the player's own camera first, then the world's main camera, then the direction the
// character faces, and at last 0.
float Minimap::CameraHeading() const {
    if (PlayerCameraController* cam = _cameraController.get()) {
        if (Camera* camera = cam->_camera.get()) return Heading(camera->transform().forward());
    }
    if (Camera* camera = Camera::main(world())) return Heading(camera->transform().forward());
    PlayerController* local = _localPlayer.get();
    return local != nullptr ? Heading(local->transform().forward()) : 0.f;
}

Image* Minimap::Icon(GameObject& marker, int child) {
    if (int(marker.transform().childCount()) <= child) return nullptr;
    return marker.transform().GetChild(child).gameObject().GetComponent<Image>();
}

void Minimap::Place(Marker& marker, const glm::vec3& at, bool hunterIcon, float heading) {
    GameObject* object = marker.object.get();
    PlayerController* local = _localPlayer.get();
    if (object == nullptr || local == nullptr) return;
    object->SetActive(true);
    for (int child = 0; child < 2; ++child) {
        if (int(object->transform().childCount()) > child) {
            // Child 0 is the hunter icon and child 1 the other one, so exactly one of the two is
            // switched on.
            object->transform().GetChild(child).gameObject().SetActive((child == 0) == hunterIcon);
        }
    }
    const glm::vec2 p = ToRim(MapPoint(local->transform().position(), at, heading, _minimapScale), _rimRadius);
    if (auto* rt = object->GetComponent<RectTransform>()) rt->anchoredPosition = glm::vec2(p.x, -p.y);  // canvas y is down
}

// Uses the same projection as the markers, so with a rim set, a distant exit sits on the edge and
// shows the way to it.
void Minimap::PlaceGoal(const glm::vec3& at, float heading) {
    PlayerController* local = _localPlayer.get();
    if (_goalIcon == nullptr || local == nullptr) return;
    _goalIcon->SetActive(true);
    const glm::vec2 p = ToRim(MapPoint(local->transform().position(), at, heading, _minimapScale), _rimRadius);
    if (auto* rt = _goalIcon->GetComponent<RectTransform>()) rt->anchoredPosition = glm::vec2(p.x, -p.y);
}

// The full alpha is restored so that the next showing does not start from a faded icon.
void Minimap::Hide(Marker& marker) {
    marker.fadeStart = -1;
    SetIconAlpha(marker, 1.f);
    if (GameObject* object = marker.object.get()) object->SetActive(false);
}

void Minimap::SetIconAlpha(Marker& marker, float alpha) {
    GameObject* object = marker.object.get();
    if (object == nullptr) return;
    for (int child = 0; child < 2; ++child) {
        Image* icon = Icon(*object, child);
        if (icon == nullptr) continue;
        // The rim fades with the dot: a faded prop leaves no ring behind.
        const Image* look = _minimapPlayer != nullptr ? Icon(*_minimapPlayer, child) : nullptr;
        // The alpha is scaled from the template's look, not from the icon's present value, so
        // calls in successive frames do not multiply up: a template alpha of 0.8 at half strength
        // gives 0.4 however often it is set.
        icon->color.a = (look != nullptr ? look->color.a : 1.f) * alpha;
        icon->outlineColor.a = (look != nullptr ? look->outlineColor.a : 1.f) * alpha;
    }
}

void Minimap::OnLateUpdate() {
    PlayerController* local = _localPlayer.get();
    if (local == nullptr) return;
    const double now = world().time().time;
    const float heading = CameraHeading();  // once a frame: every marker turns alike
    // While no earlier team is stored, nothing counts as a change. The comparison has to come
    // before the next line overwrites the stored team.
    const bool teamChanged = _lastLocalTeam && !SameTeam(*_lastLocalTeam, local->_team);
    _lastLocalTeam = local->_team;
    // Must run before the loop below, which dereferences the player of each marker without a
    // check.
    std::erase_if(_markers, [&](const Marker& m) {
        if (m.player.get() != nullptr) return false;
        if (GameObject* o = m.object.get()) world().Destroy(*o);  // its character went without a word
        return true;
    });
    for (Marker& marker : _markers) {
        PlayerController& other = *marker.player.get();
        // The order of the cases matters: the same side is settled first, then a non-hunter loses
        // sight of hunters, and only then do team changes and ping fades count.
        if (SameTeam(other._team, local->_team)) {
            // Ends a fade left over from a ping before this character joined our side.
            marker.fadeStart = -1;
            SetIconAlpha(marker, 1.f);
            Place(marker, other.transform().position(), IsHunter(other), heading);
        } else if (!IsHunter(*local) && IsHunter(other)) {
            Hide(marker);
        } else if (teamChanged) {
            // Now on the other side of someone shown a moment ago, or of a prop still fading from a
            // ping: what the old side saw is no longer ours to see.
            Hide(marker);
        } else if (marker.fadeStart >= 0) {
            const float elapsed = float(now - marker.fadeStart);
            if (elapsed >= kPingFade) {
                Hide(marker);
            } else {
                // The fade is linear: after a quarter of kPingFade the icon has 0.75 of its normal
                // alpha, and at the full time it is hidden.
                SetIconAlpha(marker, 1.f - elapsed / kPingFade);
            }
        } else if (GameObject* object = marker.object.get(); object != nullptr && object->activeSelf()) {
            // A teammate a moment ago (its team changed): it shows again only at a ping.
            Hide(marker);
        }
    }
    GameObject* goal = _openGoal.get();
    if (goal != nullptr) {
        // An exit that reports itself inactive is not drawn, even if its activation was announced.
        // The stored goal is kept, so the icon returns once the exit is active; an object without
        // a LevelGoal is drawn as it is.
        if (LevelGoal* exit = goal->GetComponent<LevelGoal>(); exit != nullptr && !exit->active()) goal = nullptr;
    }
    if (goal != nullptr) {
        PlaceGoal(goal->transform().position(), heading);
    } else if (_goalIcon != nullptr) {
        _goalIcon->SetActive(false);
    }
}

// The result points into the marker list, so use it before markers are added or removed.
Minimap::Marker* Minimap::Find(const PlayerController& player) {
    for (Marker& m : _markers) {
        if (m.player.get() == &player) return &m;
    }
    return nullptr;
}

const Minimap::Marker* Minimap::Find(const PlayerController& player) const {
    for (const Marker& m : _markers) {
        if (m.player.get() == &player) return &m;
    }
    return nullptr;
}

GameObject* Minimap::MarkerOf(const PlayerController& player) const {
    const Marker* m = Find(player);
    return m != nullptr ? m->object.get() : nullptr;
}

bool Minimap::MarkerShown(const PlayerController& player) const {
    GameObject* object = MarkerOf(player);
    return object != nullptr && object->activeSelf();
}

// Undoes the sign flip made when placing, so the point reads with y up and forward, after scaling
// and the rim limit. A hidden marker gives no point.
std::optional<glm::vec2> Minimap::MarkerPoint(const PlayerController& player) const {
    GameObject* object = MarkerOf(player);
    if (object == nullptr || !object->activeSelf()) return std::nullopt;
    const auto* rt = object->GetComponent<RectTransform>();
    if (rt == nullptr) return std::nullopt;
    return glm::vec2(rt->anchoredPosition.x, -rt->anchoredPosition.y);
}

// Reads the alpha of whichever icon is switched on, with the template's own alpha already in it; a
// hidden or unknown marker gives 0.
float Minimap::MarkerAlpha(const PlayerController& player) const {
    GameObject* object = MarkerOf(player);
    if (object == nullptr || !object->activeSelf()) return 0.f;
    for (int child = 0; child < 2; ++child) {
        if (int(object->transform().childCount()) > child && object->transform().GetChild(child).gameObject().activeSelf()) {
            if (Image* icon = Icon(*object, child)) return icon->color.a;
        }
    }
    return 0.f;
}

std::vector<Minimap::MarkerView> Minimap::ShownMarkers() const {
    std::vector<MarkerView> out;
    for (const Marker& m : _markers) {
        PlayerController* p = m.player.get();
        GameObject* object = m.object.get();
        if (p == nullptr || object == nullptr) continue;
        if (auto at = MarkerPoint(*p)) {
            // The kind is read from the icon on display, not from the character's present team.
            const bool hunter = object->transform().childCount() > 0 && object->transform().GetChild(0).gameObject().activeSelf();
            out.push_back({*at, hunter, MarkerAlpha(*p)});
        }
    }
    return out;
}

std::optional<glm::vec2> Minimap::GoalPoint() const {
    // This also guards the use of _goalIcon below, as GoalShown is false when the icon is null.
    if (!GoalShown()) return std::nullopt;
    const auto* rt = _goalIcon->GetComponent<RectTransform>();
    if (rt == nullptr) return std::nullopt;
    return glm::vec2(rt->anchoredPosition.x, -rt->anchoredPosition.y);
}

bool Minimap::GoalShown() const { return _goalIcon != nullptr && _goalIcon->activeSelf(); }

MIMICRY_REGISTER(Minimap, Field("_minimapPlayer", &Minimap::_minimapPlayer), Field("_goalIcon", &Minimap::_goalIcon),
                 Field("_minimapScale", &Minimap::_minimapScale), Field("_rimRadius", &Minimap::_rimRadius));

}  // namespace mimicry
