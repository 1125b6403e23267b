/*
 * Places an icon over the open goal each frame and counts down its timer. Level events set and
 * clear _openGoal, and OnLateUpdate moves the marker while that reference, the local player and
 * the main camera exist. The two static functions hold the geometry: MarkerScale sizes the icon
 * and MarkerPoint keeps it inside the margins. MarkerPoint works in pixels from the bottom left,
 * while the canvas counts down from the top left, so OnLateUpdate converts both ways.
 */
#include "interface/goal_overlay.h"

#include <algorithm>
#include <string>

#include "match/game_controller.h"
#include "match/level.h"
#include "platform/graphics.h"
#include "platform/ui.h"
#include "player/player_controller.h"

namespace mimicry {

float GoalOverlay::MarkerScale(float distance, float minDistance, float maxDistance, float scaleFactor) {
    // With the default 10, 40 and 2, a goal 25 metres away gives t = 0.5 and scale 1.5; nearer
    // than 10 gives 1 and beyond 40 gives 2. A range of zero or less counts as far away. The upper
    // limit is at least 1 because std::clamp needs ordered bounds, so a factor below 1 yields 1.
    const float span = maxDistance - minDistance;
    const float t = span > 0.f ? std::clamp((distance - minDistance) / span, 0.f, 1.f) : 1.f;
    return std::clamp(1.f + (scaleFactor - 1.f) * t, 1.f, std::max(1.f, scaleFactor));
}

glm::vec3 GoalOverlay::MarkerPoint(const glm::vec3& p, const glm::vec3& v, const glm::vec3& f, const glm::vec3& up,
                                   float width, float height, float edge) {
    return MarkerPoint(p, v, f, up, width, height, edge, edge);
}

glm::vec3 GoalOverlay::MarkerPoint(const glm::vec3& p, const glm::vec3& v, const glm::vec3& f, const glm::vec3& up,
                                   float width, float height, float edge, float bottomEdge) {
    // Keeps the bottom margin from rising above the top one, which would hand std::clamp reversed
    // bounds. On a screen 1080 high with edge 50, a bottomEdge of 200 stays 200, while 2000
    // becomes 1030.
    const float bottom = std::min(bottomEdge, std::max(edge, height - edge));
    // A goal in front, or exactly sideways, keeps its own screen point, only clamped to the
    // margins.
    if (glm::dot(v, f) >= 0.f) {
        return {std::clamp(p.x, edge, std::max(edge, width - edge)), std::clamp(p.y, bottom, std::max(bottom, height - edge)),
                p.z};
    }
    // Behind: a point in the middle mirrors to the bottom edge; one at the sides goes to the
    // bottom corner of the side the goal is turned to.
    if (p.x > edge && p.x < width - edge) return {width - p.x, bottom, p.z};
    // The sign tells to which side of the camera's forward the goal lies: positive takes the
    // right-hand corner, zero or negative the left-hand one.
    const float side = glm::dot(glm::cross(f, v), up);
    return {side > 0.f ? width - edge : edge, bottom, p.z};
}

void GoalOverlay::OnStart() {
    _openGoal = nullptr;
    if (_goalIcon != nullptr) _goalIcon->SetActive(false);
    // When no timer text is set, it is looked up under the icon's first child.
    if (_goalTimer == nullptr && _goalIcon != nullptr && _goalIcon->transform().childCount() > 0) {
        _goalTimer = _goalIcon->transform().GetChild(0).gameObject().GetComponentInChildren<Text>(true);
    }
    Level* level = Level::Find(world());
    if (level == nullptr) return;
    _level = level;
    level->OnGoalActivated.Subscribe([this](GameObject* g, int t) { OnGoalActivated(g, t); }, this);
    level->OnGoalDeactivated.Subscribe([this] { OnGoalDeactivated(); }, this);
    level->OnRoundEnd.Subscribe([this](int r, bool last) { OnRoundEnd(r, last); }, this);
}

void GoalOverlay::OnDestroyed() {
    if (Level* level = _level.get()) {
        level->OnGoalActivated.Unsubscribe(this);
        level->OnGoalDeactivated.Unsubscribe(this);
        level->OnRoundEnd.Unsubscribe(this);
    }
}

// OnGoalActivated is subscribed in OnStart and not put back here, so a goal event after the
// round's end no longer raises the marker.
void GoalOverlay::OnRoundEnd(int, bool) {
    // No marker after the round's end. The owner-keyed unsubscribe would take all three, so
    // the other two are put back.
    Level* level = _level.get();
    if (level == nullptr) return;
    level->OnGoalActivated.Unsubscribe(this);
    level->OnGoalDeactivated.Unsubscribe(this);
    level->OnRoundEnd.Unsubscribe(this);
    level->OnGoalDeactivated.Subscribe([this] { OnGoalDeactivated(); }, this);
    level->OnRoundEnd.Subscribe([this](int r, bool last) { OnRoundEnd(r, last); }, this);
}

void GoalOverlay::OnGoalActivated(GameObject* goal, int timer) {
    // A goal that opens while the overlay is hidden is ignored altogether, not remembered for
    // later.
    if (!gameObject().activeInHierarchy() || goal == nullptr) return;
    _openGoal = goal;
    if (_goalIcon != nullptr) _goalIcon->SetActive(true);
    // A countdown left over from an earlier goal would keep writing its own numbers into the same
    // text.
    StopRoutine(_countdown);
    GameObject* timerObject = _goalTimer != nullptr ? &_goalTimer->gameObject() : nullptr;
    // A goal without a time limit shows the marker with its number hidden.
    if (timer <= 0) {
        if (timerObject != nullptr) timerObject->SetActive(false);
        return;
    }
    if (timerObject != nullptr) timerObject->SetActive(true);
    _countdown = StartRoutine(Countdown(timer));
}

Routine GoalOverlay::Countdown(int timer) {
    // A timer of 3 shows 3, 2 and 1 for a second each. The text is not cleared at the end; hiding
    // the icon is left to OnGoalDeactivated.
    for (int i = timer; i >= 1; --i) {
        if (_goalTimer != nullptr) _goalTimer->SetText(std::to_string(i));
        co_await Wait(1.0);
    }
    _countdown = {};
}

// Also called directly by InGameUI::HideAim, so it has to cope with no goal being open.
void GoalOverlay::OnGoalDeactivated() {
    _openGoal = nullptr;
    StopRoutine(_countdown);
    if (_goalIcon != nullptr) _goalIcon->SetActive(false);
}

void GoalOverlay::OnLateUpdate() {
    GameObject* goal = _openGoal.get();
    GameController* gc = GameController::InstanceIn(world());
    PlayerController* player = gc != nullptr ? gc->localPlayer() : nullptr;
    Camera* camera = Camera::main(world());
    if (goal == nullptr || player == nullptr || camera == nullptr || _goalIcon == nullptr) return;
    auto* marker = _goalIcon->GetComponent<RectTransform>();
    Canvas* canvas = _goalIcon->GetComponentInParent<Canvas>();
    if (marker == nullptr || canvas == nullptr) return;

    const glm::vec3 goalPos = goal->transform().position();
    // Distance and direction are measured from the player, not from the camera, while forward and
    // up below are the camera's.
    const glm::vec3 v = goalPos - player->transform().position();
    _goalIcon->transform().SetLocalScale(glm::vec3(MarkerScale(glm::length(v), _minDistance, _maxDistance, _scaleFactor)));

    const glm::vec2 screen = Graphics::Of(world()).screenSize();
    glm::vec3 p = camera->WorldToScreenPoint(goalPos);
    p.y = screen.y - p.y;  // to bottom-left pixels
    // The marker sits on the canvas's top-left anchor, in canvas units, y down.
    const float scale = canvas->scaleFactor() > 0.f ? canvas->scaleFactor() : 1.f;
    // How far the marker reaches below its middle, its captions under it included, as last laid
    // out (it grows with distance).
    float below = 0.f;
    // Measured on the rectangles of the last layout, where y grows downward, so max.y is a part's
    // lower edge.
    const float middle = marker->screenRect().center().y;
    for (RectTransform* part : _goalIcon->GetComponentsInChildren<RectTransform>()) {
        below = std::max(below, part->screenRect().max.y - middle);
    }
    // The band and the reach are canvas units and become pixels through the scale: a band of 100
    // and a reach of 40 at scale 1.5 need 210 pixels, which beats an edge buffer of 50.
    const float bottomEdge = std::max(_edgeBuffer, (_bottomBand + below) * scale);
    const glm::vec3 at = MarkerPoint(p, v, camera->transform().forward(), camera->transform().up(), screen.x, screen.y,
                                     _edgeBuffer, bottomEdge);
    marker->anchorMin = marker->anchorMax = {0.f, 0.f};
    // Flips y back to top-down and returns to canvas units. On a screen 1080 high at scale 1.5,
    // the point (960, 210) becomes (640, 580).
    marker->anchoredPosition = glm::vec2(at.x, screen.y - at.y) / scale;
}

MIMICRY_REGISTER(GoalOverlay, Field("_goalIcon", &GoalOverlay::_goalIcon), Field("_goalTimer", &GoalOverlay::_goalTimer),
                 Field("_scaleFactor", &GoalOverlay::_scaleFactor), Field("_minDistance", &GoalOverlay::_minDistance),
                 Field("_maxDistance", &GoalOverlay::_maxDistance), Field("_edgeBuffer", &GoalOverlay::_edgeBuffer),
                 Field("_bottomBand", &GoalOverlay::_bottomBand));

}  // namespace mimicry
