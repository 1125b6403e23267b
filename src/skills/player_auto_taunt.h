// A prop that stays near one spot gives itself away: when the countdown runs out, the local
// prop's character taunts by itself. Every taunt, a capture of the local player and a walk of
// more than `_resetThreshold` from where the countdown last restarted start it again, so only
// a prop that keeps still for the whole delay is heard. The room may switch it off
// ("DisableAutoTaunt") or change the delay ("AutoTauntTimer", whole seconds).
//
// On the character template; it works only on the local player's own character (other copies
// keep trying Init and do nothing else).
#pragma once

#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "match/game_properties.h"
#include "platform/engine.h"

namespace mimicry {

class PlayerController;

class PlayerAutoTaunt : public Component {
    MIMICRY_COMPONENT(PlayerAutoTaunt)

public:
    // The delay the room gives when it says nothing.
    static constexpr float kDefaultTauntDelay = 20.f;

    Event<bool> OnToggle;           // true while the countdown matters (the local player is a prop)
    Event<float> OnCooldownUpdate;  // every frame of a countdown: the remaining fraction, 1 to 0

    float _resetThreshold = 5.f;  // metres
    bool _enableAutoTaunt = false;
    float _tauntDelay = 10.f;  // seconds; 20 or the room's value once enabled
    glm::vec3 _lastResetPosition{0.f};
    bool _initialized = false;

    // False until a match controller exists and the character is ours (retried every frame).
    bool Init();
    // Restarts the countdown (any taunt, or the local player was captured).
    void OnPlayerTaunt();
    void OnTeamChanged(std::optional<TEAM> team);
    // The tutorial's taunt lesson: on whatever the room says.
    void EnableAutoTaunt();
    bool CountingDown() const { return _counting; }

    void OnUpdate() override;
    void OnDestroyed() override;

private:
    Routine StartTauntLoop();
    void RestartCountdown();
    bool Active() const;
    void Unsubscribe();

    Ref<PlayerController> _playerController;
    RoutineHandle _countdown;
    bool _counting = false;
    bool _subscribed = false;
};

}  // namespace mimicry
