/*
 * Plays the running tutorial stage by pressing virtual keys and moving a virtual mouse. Each
 * update first measures what the last aiming move did to the view, then picks an action by the
 * stage's type. Stages that need a target walk there, aim, and click once the aim error is small.
 * Walking, aiming and clicking share the held-key flag, the learnt mouse gain and the time of the
 * last tap, so a frame continues where the one before left off.
 */
#include "bots/aim_angles.h"
#include "bots/tutorial_bot.h"

#include <algorithm>
#include <cmath>

#include "match/game_controller.h"
#include "match/level.h"
#include "platform/input.h"
#include "player/hunter_capture.h"
#include "player/player_controller.h"
#include "player/player_movement.h"
#include "player/prop.h"
#include "tutorial/tutorial.h"
#include "tutorial/tutorial_stages.h"

namespace mimicry {
namespace {

using bots::PitchOf;
using bots::Wrap180;
using bots::YawOf;

// Without a tagged camera, a point 1.2 above the player's position stands in for the eye.
glm::vec3 CameraPosition(World& world, const PlayerController& me) {
    if (GameObject* camera = world.FindWithTag("MainCamera")) return camera->transform().position();
    return me.transform().position() + glm::vec3(0, 1.2f, 0);
}

glm::vec3 CameraForward(World& world, const PlayerController& me) {
    if (GameObject* camera = world.FindWithTag("MainCamera")) return camera->transform().forward();
    return me.transform().forward();
}

// The map's object nearest to `from` that the player is not itself.
GameObject* NearestProp(World& world, const PlayerController& me, const glm::vec3& from) {
    GameObject* best = nullptr;
    float bestDistance = 1e9f;
    for (Prop* prop : world.FindObjectsOfType<Prop>()) {
        GameObject& object = prop->gameObject();
        if (!object.activeInHierarchy() || object.transform().IsChildOf(me.transform())) continue;
        const float d = glm::distance(object.transform().position(), from);
        // The strict comparison keeps the first of two equally near props. With no candidate the
        // result stays null, and the caller has to wait.
        if (d < bestDistance) {
            bestDistance = d;
            best = &object;
        }
    }
    return best;
}

}  // namespace

PlayerController* TutorialBot::Me() const {
    GameController* gc = GameController::InstanceIn(world());
    return gc != nullptr ? gc->localPlayer() : nullptr;
}

void TutorialBot::OnUpdate() {
    Tutorial* tutorial = world().FindObjectOfType<Tutorial>();
    PlayerController* me = Me();
    // The early returns release the forward key, otherwise the player would keep walking while
    // there is nothing to play.
    if (tutorial == nullptr || me == nullptr || !me->IsInitComplete()) {
        StopWalking();
        return;
    }
    Learn();
    TutorialStage* stage = tutorial->currentStage();
    if (stage == nullptr || stage->_tutorial == nullptr || stage->_finished) {
        StopWalking();
        return;
    }
    // A change is noticed by comparing the stage object, not its name. The start time must be set
    // before Play, which measures its delays from it.
    if (_stage.get() != stage) {
        _stage = stage;
        _stageName = stage->gameObject().name();
        _stageSince = world().time().time;
        ++_stagesSeen;
        StopWalking();
    }
    Play(*stage, *me);
}

// The first matching cast decides the behaviour. It runs every frame, so each branch does one
// small step and returns, and the waiting is done with timestamps.
void TutorialBot::Play(TutorialStage& stage, PlayerController& me) {
    World& w = world();
    VirtualInput& input = VirtualInput::Of(w);
    const double in = w.time().time - _stageSince;
    const glm::vec3 at = me.transform().position();

    if (dynamic_cast<MovementTutorial*>(&stage) != nullptr) {
        // A few steps forward, then a look to the side.
        if (in < 1.2) {
            if (!_walking) input.PressAction("Player/MoveUp");
            _walking = true;
        } else {
            StopWalking();
            // This sweep is not recorded in _yaw.sent, so Learn sees zero counts and leaves the
            // gain alone.
            input.MoveMouse({40.f, 0.f});
        }
        return;
    }
    if (auto* transform = dynamic_cast<TransformStage*>(&stage)) {
        GameObject* goal = transform->_goalProp;
        if (goal == nullptr) return;
        const glm::vec3 target = goal->transform().position() + glm::vec3(0, 0.5f, 0);
        // While WalkTo returns false it does the aiming itself, so the AimAt below must wait for
        // arrival or it would overwrite the move that Learn is to measure.
        if (!WalkTo(me, goal->transform().position(), 3.f)) return;
        AimAt(target);
        if (AimError(target) < 4.f) Tap("Player/Transform", 0.7);
        return;
    }
    if (dynamic_cast<CopyStage*>(&stage) != nullptr) {
        GameObject* other = NearestProp(w, me, at);
        if (other == nullptr) return;
        const glm::vec3 target = other->transform().position() + glm::vec3(0, 0.4f, 0);
        if (!WalkTo(me, other->transform().position(), 3.f)) return;
        AimAt(target);
        if (AimError(target) < 4.f) Tap("Player/Copy", 1.2);
        return;
    }
    if (dynamic_cast<HideStage*>(&stage) != nullptr) {
        // Hold the key down until the stamina gives out and the prop gets up by itself.
        PlayerMovement* movement = me.GetComponent<PlayerMovement>();
        // The 8 second spacing outlasts the 7 second hold, so one hold ends before the next
        // begins. A limp prop gets no new press.
        if (movement != nullptr && !movement->IsLimp() && in > 0.5 && w.time().time - _lastHide > 8.0) {
            _lastHide = w.time().time;
            input.HoldAction("Player/Hide", 7.0);
        }
        return;
    }
    if (dynamic_cast<TauntStage*>(&stage) != nullptr) {
        if (in > 1.0) Tap("Player/Taunt", 1.5);
        return;
    }
    if (dynamic_cast<UseSkillStage*>(&stage) != nullptr) {
        if (in > 1.0) Tap("Player/UseSkill", 1.5);
        return;
    }
    if (dynamic_cast<EscapeStage*>(&stage) != nullptr) {
        Level* level = Level::Find(w);
        GameObject* goal = level != nullptr ? level->GetActiveGoal() : nullptr;
        // The result is ignored because nothing has to be clicked here. The small stop distance
        // brings the player almost onto the goal.
        if (goal != nullptr) WalkTo(me, goal->transform().position(), 0.2f);
        return;
    }
    if (auto* capture = dynamic_cast<CapturePropStage*>(&stage)) {
        PlayerController* dummy = capture->dummy();
        if (dummy == nullptr) return;
        const glm::vec3 target = dummy->transform().position() + me._characterHalfHeight * 0.5f;
        // As the lesson says: startle once near the pots, then go for the one that hopped.
        if (!_startled && glm::distance(at, dummy->transform().position()) < 5.5f) {
            // Nothing here clears the flag, so the bot startles once in its lifetime. The 5.5
            // range is wider than the 4 at which WalkTo stops, so on level ground this comes
            // before the capture.
            _startled = true;
            StopWalking();
            input.HoldAction("Player/Startle", 0.1);
            _lastTap = w.time().time + 1.0;  // a moment to read what the startle said
            return;
        }
        // _lastTap lies in the future after the startle. If that was at 10 s, it holds 11: the bot
        // stands until 11, and Tap with its 0.8 spacing lets the first capture through at 11.8.
        if (w.time().time < _lastTap) return;
        if (!WalkTo(me, dummy->transform().position(), 4.f)) return;
        AimAt(target);
        // No new click goes out while a catch is already running.
        if (!me.hunterCapture().IsCatching() && AimError(target) < 5.f) Tap("Player/Capture", 0.8);
        return;
    }
    // A page to read, a pause between rounds: stand still.
    StopWalking();
}

// Has to run before any AimAt of the frame, since it reads the counts sent last time and then
// clears them.
void TutorialBot::Learn() {
    // What last frame's mouse move did to the view, as a person gets used to the sensitivity.
    PlayerController* me = Me();
    if (me == nullptr) return;
    const glm::vec3 f = CameraForward(world(), *me);
    const float yaw = YawOf(f), pitch = PitchOf(f);
    auto learn = [](Axis& axis, float change) {
        // Small moves and small turns are skipped because their ratio would be mostly noise. A
        // move of 100 counts that turned the view 5 degrees gives 0.05.
        if (std::abs(axis.sent) >= 10.f && std::abs(change) >= 0.2f) {
            const float g = std::clamp(change / axis.sent, -0.5f, 0.5f);
            // Later ratios are blended in: a gain of 0.05 and a new 0.08 give 0.059. The sign is
            // kept, so an inverted axis is learnt too. Ratios close to zero are dropped because
            // AimAt divides by the gain.
            if (std::abs(g) > 1e-3f) axis.gain = axis.measured ? axis.gain * 0.7f + g * 0.3f : g;
            axis.measured = true;
        }
        axis.sent = 0.f;
    };
    learn(_yaw, Wrap180(yaw - _yaw.before));
    learn(_pitch, pitch - _pitch.before);
    _yaw.before = yaw;
    _pitch.before = pitch;
}

void TutorialBot::AimAt(const glm::vec3& target) {
    PlayerController* me = Me();
    if (me == nullptr) return;
    const glm::vec3 want = target - CameraPosition(world(), *me);
    const glm::vec3 have = CameraForward(world(), *me);
    // Only part of the error is corrected per frame, so the view settles instead of overshooting.
    // A yaw error of 60 degrees gives 30, capped to 15, which at a gain of 0.05 is 300 counts.
    const float yawStep = std::clamp(Wrap180(YawOf(want) - YawOf(have)) * 0.5f, -15.f, 15.f);
    const float pitchStep = std::clamp((PitchOf(want) - PitchOf(have)) * 0.4f, -10.f, 10.f);
    glm::vec2 delta(yawStep / _yaw.gain, pitchStep / _pitch.gain);
    delta = glm::clamp(delta, glm::vec2(-1500.f), glm::vec2(1500.f));
    _yaw.sent = delta.x;
    _pitch.sent = delta.y;
    VirtualInput::Of(world()).MoveMouse(delta);
}

float TutorialBot::AimError(const glm::vec3& target) const {
    PlayerController* me = Me();
    // With no player the error is the largest possible, so no click threshold is met.
    if (me == nullptr) return 180.f;
    const glm::vec3 to = target - CameraPosition(world(), *me);
    const float d = glm::length(to);
    if (d < 1e-4f) return 0.f;
    // Rounding can push the dot product slightly past 1, where acos would return NaN, hence the
    // clamp.
    const float c = std::clamp(glm::dot(to / d, glm::normalize(CameraForward(world(), *me))), -1.f, 1.f);
    return glm::degrees(std::acos(c));
}

bool TutorialBot::WalkTo(PlayerController& me, const glm::vec3& target, float stopAt) {
    glm::vec3 flat = target - me.transform().position();
    // Height is ignored, so a target on a ledge counts as reached from below.
    flat.y = 0.f;
    if (glm::length(flat) <= stopAt) {
        StopWalking();
        return true;
    }
    // Keep the view level while walking: aim at the target's foot seen from eye height.
    AimAt(glm::vec3(target.x, me.transform().position().y + 0.8f, target.z));
    VirtualInput& input = VirtualInput::Of(world());
    // Forward is the only key used, and steering comes from turning the view. The flag pairs one
    // press with one release in StopWalking.
    if (!_walking) input.PressAction("Player/MoveUp");
    _walking = true;
    return false;
}

void TutorialBot::StopWalking() {
    if (!_walking) return;
    VirtualInput::Of(world()).ReleaseAction("Player/MoveUp");
    _walking = false;
}

// Callers ask every frame, and a request that comes too early is dropped, not queued. The timer is
// shared by all actions and carries over between stages.
void TutorialBot::Tap(const char* action, double every) {
    const double now = world().time().time;
    if (now - _lastTap < every) return;
    _lastTap = now;
    VirtualInput::Of(world()).HoldAction(action, 0.1);
}

MIMICRY_REGISTER(TutorialBot);

}  // namespace mimicry
