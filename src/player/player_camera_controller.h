// Third-person orbit camera around the local player's character: yaw and pitch from pointer,
// touch or stick, zoom, pull-in when scenery blocks the view, and the short sequence that shows
// a captured prop its capturer. Works only on the owner's character (remote copies lose it).
#pragma once

#include <glm/glm.hpp>

#include <utility>
#include <vector>

#include "platform/engine.h"

namespace mimicry {

class Camera;
class MeshRenderer;
class PlayerController;

class PlayerCameraController : public Component {
    MIMICRY_COMPONENT(PlayerCameraController)
public:
    // Tunables (the template may override them).
    glm::vec3 _cameraOffset{0.f};  // shoulder offset in the target's frame (x right, y up, z forward)
    float _cameraRadius = 2.5f;    // wanted orbit distance (zoom)
    float _minAngle = 20.f;        // polar angle limits from straight up, degrees
    float _maxAngle = 160.f;
    float _mouseSensitivity = 0.001f;  // radians per unit of pointer delta
    float _gamePadSensitivity = 3.f;   // radians (and metres of zoom) per second at full stick
    float _zoomSensitivity = 0.001f;   // metres per unit of wheel delta
    float _minCameraRadius = 1.f;
    float _maxCameraRadius = 3.5f;

    // State.
    Ref<Camera> _camera;                // of the object tagged "MainCamera"
    Ref<GameObject> _cameraObject;      // may go with a scene change
    float _phi = -1.f;                  // azimuth, radians
    float _theta = 1.5f;                // polar angle from straight up, radians
    float _targetRadius = 2.5f;         // distance used this frame (after collision)
    float _originalMaxAngle = 160.f;
    float _deltaPhi = 0.f;              // last pointer yaw step (carrying reads it)
    glm::vec3 _idealCameraPosition{0.f};  // orbit point before collision (movement reads it)
    glm::vec2 _gamepadLook{0.f};
    glm::vec2 _gamepadZoom{0.f};
    bool _pauseMovement = false;
    Ref<GameObject> _cameraTarget;      // what the camera orbits; the character root
    PlayerController* _playerController = nullptr;

    void OnPlayerLook(float x, float y);
    void OnPlayerLookGamepad(const glm::vec2& v);
    void OnZoom(const glm::vec2& v);
    void OnGamepadZoom(const glm::vec2& v);
    void RestrictCamera();
    void UnrestrictCamera();
    void PauseMovement(bool pause) { _pauseMovement = pause; }
    void ChangeTargetFor(GameObject* newTarget, float duration);
    void DoFollowHunterSequence(GameObject* newTarget, float duration);
    void DisableAudioListener();
    // The controller turns the camera's listener back on when the character goes.
    void EnableAudioListener();
    bool followingOther() const { return _following; }

    // Look-at point of the last frame (tests and the aim read it).
    const glm::vec3& lookAtPoint() const { return _lookAt; }

    void OnCreate() override;
    void OnStart() override;
    void OnLateUpdate() override;
    void OnDisabled() override;
    void OnMessage(std::string_view name, const Message& message) override;

private:
    void HeldStickLook(float dt);
    void UpdateIdealPosition();
    void UpdateTruePosition();
    float Sensitivity() const;
    bool InverseX() const;
    bool InverseY() const;
    void ClampTheta();
    void FindCamera();
    Routine FollowSequence(Ref<GameObject> newTarget, float duration);

    void UpdateSeeThrough();
    void RestoreSeeThrough();

    glm::vec3 _lookAt{0.f};
    bool _following = false;
    // The own model's renderers faded while the camera is close, with the alpha each had.
    std::vector<std::pair<Ref<MeshRenderer>, float>> _seeThrough;
    RoutineHandle _followRoutine;
};

}  // namespace mimicry
