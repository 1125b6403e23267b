// The decoy: a map object under the user's aim comes to life as a prop character of its own,
// owned by the user, taunts with the user's taunt and runs off in a zig-zag with random jumps.
// Hunters who capture it gain nothing; it vanishes at once and is removed a little later. When
// its time is up it turns back into a still object where it stands.
//
// `DecoySkill` is the skill on the user's character; `Decoy` is the behaviour that the skill
// attaches, on the user's client only, to the character it made. Everyone else sees the decoy
// through its creation (team and decoy flag travel with it) and the character's remote calls.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "platform/engine.h"
#include "skills/skill.h"

namespace mimicry {

class PlayerController;

class DecoySkill : public Skill {
    MIMICRY_COMPONENT(DecoySkill)
  public:
    static constexpr float kCooldown = 5.f;

    float _duration = 10.f;    // seconds the decoy lives
    float _skillRange = 22.f;  // farthest object from the user that can be brought to life

    // Refused, at no cost, without a map object under the aim, beyond the range or off the
    // "Props" layer.
    bool Execute(PlayerController& pc, float multiplier) override;
    // Makes the decoy character at the object's place and sets it going. Null if the room
    // would not make it.
    PlayerController* CreateDecoy(GameObject& targetProp);
    void OnCreate() override;
};

class Decoy : public Component {
    MIMICRY_COMPONENT(Decoy)
  public:
    // How long after its lifetime the decoy turns back into an object (seconds).
    static constexpr float kRevertDelay = 0.1f;
    // A captured decoy vanishes at once and its character is removed this long after.
    static constexpr float kRemoveAfterCapture = 3.f;
    // Turns: whole degrees in this range, one each second, always clockwise seen from above.
    static constexpr int kMinTurn = 5;
    static constexpr int kMaxTurn = 134;

    float _duration = 10.f;
    Ref<PlayerController> _decoyController;
    glm::vec3 _moveDirection{0.f, 0.f, 1.f};

    void Initialize(GameObject& targetProp, float duration);
    // The decoy's controller reports a hunter's completed capture (every hunter's, once).
    void OnWasCaptured();
    bool WasCaptured() const { return _captured; }

    void OnDestroyed() override;

  private:
    Routine Execute(Ref<GameObject> targetProp);
    Routine DoRun();
    Routine DoJumps();
    Routine DoTurns();
    Routine RemoveLater();
    void Unsubscribe();
    // A whole number in [1, floor(duration) - 1], the count of jumps and of turns.
    int StepCount();

    std::vector<RoutineHandle> _routines;
    EventToken _capturedToken = 0;
    bool _subscribed = false;
    bool _captured = false;
};

}  // namespace mimicry
