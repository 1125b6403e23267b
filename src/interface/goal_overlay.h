// The on-screen marker of the open goal: it follows the goal across the screen, keeps to the
// edges when the goal is off screen or behind, grows with distance and counts the goal down.
#pragma once

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace mimicry {

class Level;
class Text;

class GoalOverlay : public Component {
    MIMICRY_COMPONENT(GoalOverlay)
public:
    GameObject* _goalIcon = nullptr;  // its first child holds the timer
    Text* _goalTimer = nullptr;
    float _scaleFactor = 2.f;
    float _minDistance = 10.f;
    float _maxDistance = 40.f;
    float _edgeBuffer = 50.f;  // pixels
    // Canvas units along the screen's bottom held by the HUD's buttons and the chat field: the
    // whole marker, captions and all, keeps above them.
    float _bottomBand = 0.f;
    Ref<GameObject> _openGoal;
    Ref<Level> _level;

    void OnGoalActivated(GameObject* goal, int timer);
    void OnGoalDeactivated();
    void OnRoundEnd(int roundNum, bool isLastRound);

    // Marker scale for a goal `distance` metres away.
    static float MarkerScale(float distance, float minDistance, float maxDistance, float scaleFactor);
    // Marker point in pixels from the bottom left (z kept) for the goal's screen point `p`
    // (bottom-left pixels), the direction to the goal `v`, the camera's forward `f` and up.
    static glm::vec3 MarkerPoint(const glm::vec3& p, const glm::vec3& v, const glm::vec3& f, const glm::vec3& up,
                                 float width, float height, float edge);
    // The same with a margin of its own at the bottom edge (pixels), where a goal behind goes.
    static glm::vec3 MarkerPoint(const glm::vec3& p, const glm::vec3& v, const glm::vec3& f, const glm::vec3& up,
                                 float width, float height, float edge, float bottomEdge);

    void OnStart() override;
    void OnLateUpdate() override;
    void OnDestroyed() override;

private:
    Routine Countdown(int timer);
    RoutineHandle _countdown;
};

}  // namespace mimicry
