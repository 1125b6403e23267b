/*
 * Aims a pair of pupils at one hunter inside the trigger. The enter and exit handlers maintain
 * _target, which OnUpdate reads each frame. A hunter entering while another is held does not
 * displace it, and without a target the pupils keep their last pose.
 */
#include "player/follow_eye.h"

#include "match/game_utilities.h"
#include "platform/physics.h"
#include "player/player_controller.h"

namespace mimicry {

MIMICRY_REGISTER(FollowEye, Field("_maxAngle", &FollowEye::_maxAngle),
                 Field("_leftPupilPivot", &FollowEye::_leftPupilPivot),
                 Field("_rightPupilPivot", &FollowEye::_rightPupilPivot));

void FollowEye::OnTriggerEnter(Collider& other) {
    if (_target) return;
    auto* controller = other.gameObject().GetComponent<PlayerController>();
    if (controller != nullptr && controller->_team == GameProperties::HUNTERS) _target = &other.gameObject();
}

void FollowEye::OnTriggerExit(Collider& other) {
    if (_target.get() == &other.gameObject()) _target = nullptr;
}

void FollowEye::OnUpdate() {
    GameObject* target = _target.get();
    if (target == nullptr || _leftPupilPivot == nullptr || _rightPupilPivot == nullptr) return;
    Transform& left = _leftPupilPivot->transform();
    left.LookAt(target->transform().position());
    // The limit applies to local angles, so it is measured relative to the pivot's parent.
    glm::vec3 e = left.localEulerAngles();
    e.x = GameUtilities::ClampAngle(e.x, -_maxAngle, _maxAngle);
    e.y = GameUtilities::ClampAngle(e.y, -_maxAngle, _maxAngle);
    left.SetLocalEulerAngles(e);
    _rightPupilPivot->transform().SetLocalEulerAngles(e);
}

}  // namespace mimicry
