/*
 * Plays named animation states as small procedural offsets on an object's transform. Each late
 * update, Step picks a transition from the controller using the bools and triggers set by game
 * code, advances time, samples the state's clip, blends it with the state being left and passes
 * the pose to ApplyPose. ApplyPose remembers what it laid on, so that amount can be removed the
 * next time. Controllers are constant and shared, so all playback state lives in the Animator.
 */
#include "platform/animation.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/world.h"

namespace mimicry {
namespace {

constexpr float kPi = 3.14159265f;

float Clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

glm::quat Euler(float pitch, float yaw, float roll) { return EulerToQuat({pitch, yaw, roll}); }

// Volume-keeping squash: y by `y`, x and z by 1/sqrt(y).
glm::vec3 Squashed(float y) {
    // The floor of 0.2 keeps the root away from zero and limits the widening to about 2.24. For y
    // = 0.81 the sides become 1.11, and 0.81 * 1.11 * 1.11 is about 1.
    const float side = 1.f / std::sqrt(std::max(0.2f, y));
    return {side, y, side};
}

}  // namespace

// Lengths are in seconds at speed 1. None has length 0, so a non-looping state using it counts as
// finished at once.
float ClipLength(ClipKind clip) {
    switch (clip) {
        case ClipKind::None: return 0.f;
        case ClipKind::Idle: return 2.4f;
        case ClipKind::WalkBob: return 0.5f;
        case ClipKind::Hop: return 0.5f;
        case ClipKind::Squash: return 0.35f;
        case ClipKind::Shoot: return 0.3f;
        case ClipKind::Shake: return 0.12f;
        case ClipKind::Flop: return 0.25f;
        case ClipKind::Pulse: return 0.22f;
        case ClipKind::Press: return 0.1f;
    }
    return 0.f;
}

AnimPose SampleClip(ClipKind clip, float t, float s) {
    AnimPose pose;
    const float len = ClipLength(clip);
    // Hop, Squash, Shoot, Flop, Pulse and Press read u, which stays at 1 past the end, so they
    // hold their last pose. The periodic clips read t directly.
    const float u = len > 0.f ? Clamp01(t / len) : 1.f;
    switch (clip) {
        case ClipKind::None: break;
        case ClipKind::Idle: {
            const float b = std::sin(2.f * kPi * t / len);
            pose.scale = {1.f - 0.01f * s * b, 1.f + 0.025f * s * b, 1.f - 0.01f * s * b};
            break;
        }
        case ClipKind::WalkBob: {
            // One step every half period: a bounce per step, a sway per pair.
            pose.position.y = 0.09f * s * std::abs(std::sin(2.f * kPi * t / len));
            pose.rotation = Euler(0.f, 0.f, 5.f * s * std::sin(2.f * kPi * t / len));
            pose.scale = Squashed(1.f + 0.04f * s * std::sin(4.f * kPi * t / len));
            break;
        }
        case ClipKind::Hop: {
            if (u < 0.2f) {  // crouch
                pose.scale = Squashed(1.f - 0.18f * s * (u / 0.2f));
            } else if (u < 0.75f) {  // up and over
                const float k = (u - 0.2f) / 0.55f;
                pose.position.y = 0.45f * s * std::sin(k * kPi);
                pose.scale = Squashed(1.f + 0.14f * s * std::sin(k * kPi * 0.5f + kPi * 0.5f) * (1.f - k) + 0.02f);
            } else {  // land
                const float k = (u - 0.75f) / 0.25f;
                pose.scale = Squashed(1.f - 0.12f * s * std::sin(k * kPi));
            }
            break;
        }
        case ClipKind::Squash: {
            // A damped wobble: at s = 1, y starts at 0.7, passes 1 at u = 0.2 and again at 0.6,
            // and settles on 1 because (1 - u) squared falls to 0.
            const float y = 1.f - 0.3f * s * std::cos(u * 2.5f * kPi) * (1.f - u) * (1.f - u);
            pose.scale = Squashed(y);
            break;
        }
        case ClipKind::Shoot: {
            // Fast recoil, slow return: k climbs to 1 in the first fifth (0.06 s of 0.3) and falls
            // back to 0 over the rest, so the clip ends on the rest pose.
            const float k = u < 0.2f ? u / 0.2f : (1.f - u) / 0.8f;
            pose.position.z = -0.12f * s * k;
            pose.position.y = 0.03f * s * k;
            pose.rotation = Euler(-10.f * s * k, 0.f, 0.f);
            break;
        }
        case ClipKind::Shake: pose.position.x = 0.04f * s * std::sin(2.f * kPi * t / len); break;
        case ClipKind::Flop: pose.rotation = Euler(0.f, 0.f, 80.f * s * (1.f - (1.f - u) * (1.f - u))); break;
        case ClipKind::Pulse: {
            const float over = std::sin(u * kPi) * 0.04f;
            pose.scale = glm::vec3(1.f + s * (0.05f * u + over));
            break;
        }
        case ClipKind::Press: pose.scale = glm::vec3(1.f - 0.05f * s * u); break;
    }
    return pose;
}

const AnimState* AnimatorController::FindState(std::string_view n) const {
    for (const AnimState& s : states) {
        if (s.name == n) return &s;
    }
    return nullptr;
}

// Each built-in is made once and shared by the Animators that ask for it. An unknown name gives
// null.
std::shared_ptr<const AnimatorController> BuiltinController(std::string_view name) {
    static const std::shared_ptr<const AnimatorController> character = [] {
        auto c = std::make_shared<AnimatorController>();
        c->name = "Character";
        c->states = {{"Idle", ClipKind::Idle, true, 1.f, 1.f, ""},
                     {"Walk", ClipKind::WalkBob, true, 1.f, 1.f, ""},
                     {"Jump", ClipKind::Hop, false, 1.f, 0.6f, ""},
                     {"Limp", ClipKind::None, true, 1.f, 1.f, ""},
                     {"DoubleJump", ClipKind::Squash, false, 1.f, 1.f, "Idle"},
                     {"Shoot", ClipKind::Shoot, false, 1.f, 1.f, "Idle"}};
        // Order is priority, since Step takes the first rule that applies. Limp leads and may
        // interrupt, so while its bool is set the triggers below wait unconsumed. Idle has no
        // conditions and must stay last, or it would hide the rules after it.
        c->transitions = {
            {"", "Limp", {{"Limp", true, false}}, 0.1f, true},
            {"", "DoubleJump", {{"DoubleJump", true, true}}, 0.05f, false},
            {"", "Shoot", {{"Shoot", true, true}}, 0.04f, false},
            {"", "Jump", {{"Jump", true, false}}, 0.08f, false},
            {"", "Walk", {{"Walk", true, false}}, 0.12f, false},
            {"", "Idle", {}, 0.2f, false},
        };
        return c;
    }();
    static const std::shared_ptr<const AnimatorController> button = [] {
        auto c = std::make_shared<AnimatorController>();
        c->name = "Button";
        // With no transitions, states change through Play. Hover and Hover to Pressed name no next
        // state and hold their final pose, while Hover to Normal has a zero-length clip and passes
        // straight on to Normal.
        c->states = {{"Normal", ClipKind::None, true, 1.f, 1.f, ""},
                     {"Hover", ClipKind::Pulse, false, 1.f, 1.f, ""},
                     {"Hover to Pressed", ClipKind::Press, false, 1.f, 1.f, ""},
                     {"Hover to Normal", ClipKind::None, false, 1.f, 1.f, "Normal"}};
        return c;
    }();
    if (name == "Character") return character;
    if (name == "Button") return button;
    return nullptr;
}

// ---- Animator -------------------------------------------------------------------------------

void Animator::OnCreate() {
    if (!controller_) SetController(BuiltinController(controllerName));
}

// The first state listed becomes current, without a blend. Parameters and applied_ are left alone;
// keeping applied_ lets the next ApplyPose take the old controller's offset back out.
void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    controller_ = std::move(controller);
    current_.clear();
    previous_.clear();
    stateTime_ = 0.f;
    blend_ = blendTotal_ = 0.f;
    if (controller_ && !controller_->states.empty()) current_ = controller_->states.front().name;
}

void Animator::SetBool(std::string_view n, bool v) {
    auto it = bools_.find(n);
    if (it == bools_.end()) {
        bools_.emplace(std::string(n), v);
    } else {
        it->second = v;
    }
    if (v) stopped_ = false;
}

bool Animator::GetBool(std::string_view n) const {
    auto it = bools_.find(n);
    return it != bools_.end() && it->second;
}

void Animator::SetFloat(std::string_view n, float v) {
    auto it = floats_.find(n);
    if (it == floats_.end()) {
        floats_.emplace(std::string(n), v);
    } else {
        it->second = v;
    }
}

float Animator::GetFloat(std::string_view n) const {
    auto it = floats_.find(n);
    return it == floats_.end() ? 0.f : it->second;
}

void Animator::SetTrigger(std::string_view n) {
    triggers_[std::string(n)] = true;
    stopped_ = false;
}

void Animator::ResetTrigger(std::string_view n) {
    auto it = triggers_.find(n);
    if (it != triggers_.end()) it->second = false;
}

bool Animator::IsTriggerSet(std::string_view n) const {
    auto it = triggers_.find(n);
    return it != triggers_.end() && it->second;
}

// Restarts the state even if it is already current. The controller's rules still run on the next
// Step: with the Character controller, playing Walk without its bool set gives way to Idle at
// once.
bool Animator::Play(std::string_view stateName) {
    if (!controller_ || controller_->FindState(stateName) == nullptr) return false;
    stopped_ = false;
    Enter(std::string(stateName), 0.08f);
    return true;
}

// Takes the offset off the transform and halts Step until Play, SetTrigger or a bool set to true
// clears the flag.
void Animator::StopPlayback() {
    stopped_ = true;
    ApplyPose(AnimPose{});
}

// The state being left keeps its own clock, so Step can go on moving it during the blend. With no
// earlier state there is nothing to blend from.
void Animator::Enter(const std::string& state, float blend) {
    previous_ = current_;
    previousTime_ = stateTime_;
    current_ = state;
    stateTime_ = 0.f;
    blend_ = blendTotal_ = previous_.empty() ? 0.f : blend;
}

void Animator::OnLateUpdate() { Step(world().time().deltaTime); }

void Animator::OnDisabled() { ApplyPose(AnimPose{}); }

void Animator::Step(float dt) {
    if (!controller_ || stopped_) return;
    const AnimState* state = controller_->FindState(current_);
    const bool oneShotPlaying =
        state != nullptr && !state->loop && stateTime_ * state->speed < ClipLength(state->clip);
    for (const AnimTransition& tr : controller_->transitions) {
        if (!tr.from.empty() && tr.from != current_) continue;
        bool hasTrigger = false;
        bool ok = true;
        for (const AnimCondition& c : tr.conditions) {
            if (c.isTrigger) {
                hasTrigger = true;
                ok = ok && IsTriggerSet(c.parameter);
            } else {
                ok = ok && GetBool(c.parameter) == c.equals;
            }
        }
        if (!ok) continue;
        // Rules with a trigger skip this test, so they can restart the current state or cut a
        // one-shot short.
        if (!hasTrigger && (tr.to == current_ || (oneShotPlaying && !tr.interrupts))) {
            // The state this rule wants already plays, or a one-shot must finish first.
            if (tr.to == current_ || !oneShotPlaying) break;
            // Go on down the list: a later rule with a trigger, or one that interrupts, may still
            // cut in.
            continue;
        }
        // Triggers are used up by the rule that is taken; those of rules that failed stay set for
        // a later frame.
        for (const AnimCondition& c : tr.conditions) {
            if (c.isTrigger) ResetTrigger(c.parameter);
        }
        Enter(tr.to, tr.blend);
        break;
    }
    state = controller_->FindState(current_);
    if (state == nullptr) return;
    // The animator's speed scales blends as well as clips: at speed 2 a 0.1 s blend takes 0.05 s.
    // A state's own speed affects its clip alone.
    const float step = dt * speed;
    stateTime_ += step;
    previousTime_ += step;
    if (!state->loop && !state->next.empty() && stateTime_ * state->speed >= ClipLength(state->clip)) {
        Enter(state->next, 0.1f);
        state = controller_->FindState(current_);
        if (state == nullptr) return;
    }
    auto sample = [](const AnimState& st, float t) {
        float local = t * st.speed;
        const float len = ClipLength(st.clip);
        // The length check keeps a looping None from calling fmod with 0, which would give NaN.
        if (st.loop && len > 0.f) local = std::fmod(local, len);
        return SampleClip(st.clip, local, st.strength);
    };
    AnimPose pose = sample(*state, stateTime_);
    if (blend_ > 0.f && blendTotal_ > 0.f) {
        blend_ = std::max(0.f, blend_ - step);
        if (const AnimState* prev = controller_->FindState(previous_)) {
            const AnimPose from = sample(*prev, previousTime_);
            // blend_ was lowered first, so the new state already shows in its first frame: with a
            // total of 0.1 and a step of 0.025, k starts at 0.25.
            const float k = 1.f - blend_ / blendTotal_;
            pose.position = glm::mix(from.position, pose.position, k);
            pose.rotation = glm::slerp(from.rotation, pose.rotation, k);
            pose.scale = glm::mix(from.scale, pose.scale, k);
        }
    }
    ApplyPose(pose);
}

void Animator::ApplyPose(const AnimPose& pose) {
    Transform& t = transform();
    // Take back last frame's offset, then lay on the new one: game code may move the same
    // transform in between and both add up.
    glm::vec3 pos = t.localPosition() - applied_.position;
    // The pose rotation was multiplied on the right, so it must be undone on the right; the other
    // order would leave a residue on a turned object.
    glm::quat rot = t.localRotation() * glm::inverse(applied_.rotation);
    glm::vec3 scale = t.localScale() / applied_.scale;
    t.SetLocalPosition(pos + pose.position);
    t.SetLocalRotation(glm::normalize(rot * pose.rotation));
    t.SetLocalScale(scale * pose.scale);
    applied_ = pose;
}

MIMICRY_REGISTER(Animator, Field("controller", &Animator::controllerName), Field("speed", &Animator::speed));

}  // namespace mimicry
