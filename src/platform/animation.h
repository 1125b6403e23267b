// Animation as the game sees it: an Animator with bool and float parameters and triggers,
// driving procedural clips (hop, squash, walk bob, shoot, ...) through a small state machine.
//
// An Animator moves the transform it sits on (usually a model) by an offset it owns: every late
// update it takes back last frame's offset and applies the new one, so game code may keep
// setting the same transform and the two add up. The pose is a position offset, a rotation
// offset and a scale factor. Works the same headless. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/object.h"
#include "platform/engine/scene.h"

namespace mimicry {

// The procedural clips. Times in seconds at speed 1; amplitudes scale with `strength`.
enum class ClipKind {
    None = 0,     // rest pose
    Idle = 1,     // slow breathing in scale
    WalkBob = 2,  // bob up and down with a slight sway, two steps per cycle
    Hop = 3,      // one jump: crouch, stretch up, land
    Squash = 4,   // squash flat and spring back
    Shoot = 5,    // recoil back and up, then return
    Shake = 6,    // quick side to side tremble (startled)
    Flop = 7,     // tipped over on one side (limp)
    Pulse = 8,    // grow and settle back (buttons: hover)
    Press = 9,    // shrink a little and hold (buttons: pressed)
};

struct AnimPose {
    glm::vec3 position{0.f};
    glm::quat rotation{1.f, 0.f, 0.f, 0.f};
    glm::vec3 scale{1.f};
};

// Samples a clip at `t` seconds (looped or held at the end by the caller).
AnimPose SampleClip(ClipKind clip, float t, float strength);
float ClipLength(ClipKind clip);  // one cycle; the loop period for looping clips

// A condition on a bool parameter (`equals`) or a trigger (set and then consumed).
struct AnimCondition {
    std::string parameter;
    bool equals = true;
    bool isTrigger = false;
};

struct AnimState {
    std::string name;
    ClipKind clip = ClipKind::None;
    bool loop = true;
    float speed = 1.f;
    float strength = 1.f;
    // Where a non-looping state goes when its clip ends; empty: stays on its last pose.
    std::string next;
};

// A transition to `to` from `from` ("" = from any state) when every condition holds. Checked
// in order each frame; the first that matches wins. Triggers are consumed by the transition
// that uses them. A transition without triggers never re-enters the current state, and while a
// non-looping state plays only trigger transitions and those marked `interrupts` fire.
struct AnimTransition {
    std::string from;
    std::string to;
    std::vector<AnimCondition> conditions;
    float blend = 0.12f;  // cross-fade seconds
    bool interrupts = false;
};

struct AnimatorController {
    std::string name;
    std::vector<AnimState> states;  // the first is the entry state
    std::vector<AnimTransition> transitions;
    const AnimState* FindState(std::string_view name) const;
};

// Controllers by name: "Character" (Idle, Walk, Jump, Limp, Startle; triggers DoubleJump and
// Shoot; bools Walk, Jump, Limp, isStartle) and "Button" (Normal, Hover, Pressed and the states
// "Hover to Pressed", "Hover to Normal"). nullptr for unknown names.
std::shared_ptr<const AnimatorController> BuiltinController(std::string_view name);

class Animator : public Component {
    MIMICRY_COMPONENT(Animator)
public:
    std::string controllerName = "Character";  // a file's "controller"
    float speed = 1.f;                          // playback speed; 0 freezes the pose

    void SetController(std::shared_ptr<const AnimatorController> controller);
    const AnimatorController* controller() const { return controller_.get(); }

    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;  // false when unset
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;

    // Jumps to a state by name (restarting it); false when the controller has none.
    bool Play(std::string_view stateName);
    // Back to the rest pose; the state machine stays where it is until parameters change it.
    void StopPlayback();
    const std::string& currentStateName() const { return current_; }
    bool IsInState(std::string_view name) const { return current_ == name; }
    float stateTime() const { return stateTime_; }

    // Offset applied this frame.
    const AnimPose& pose() const { return applied_; }

    void OnCreate() override;
    void OnLateUpdate() override;
    void OnDisabled() override;

    // One step (tests, and late update).
    void Step(float dt);

private:
    void Enter(const std::string& state, float blend);
    void ApplyPose(const AnimPose& pose);

    std::shared_ptr<const AnimatorController> controller_;
    std::map<std::string, bool, std::less<>> bools_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, bool, std::less<>> triggers_;
    std::string current_;
    std::string previous_;
    float stateTime_ = 0.f;
    float previousTime_ = 0.f;
    float blend_ = 0.f;
    float blendTotal_ = 0.f;
    bool stopped_ = false;
    AnimPose applied_;
};

}  // namespace mimicry
