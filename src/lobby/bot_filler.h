// Bots for a player alone: a quick-play room in which nobody else turns up is filled with bots
// after a short wait, one of them leaves again whenever a person fills the last place, and
// the bots go when the player who brought them leaves.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace mimicry {

class QuickPlayBotFiller : public Component, public MultiplayerCallbacks {
    MIMICRY_COMPONENT(QuickPlayBotFiller)
public:
    // How long a quick-play host waits alone before the bots come, and how many come.
    static constexpr float FILL_WAIT = 8.f;
    static constexpr int FILL_BOTS = 5;

    float _fillWait = FILL_WAIT;
    int _fillBots = FILL_BOTS;

    // Seconds until the bots come; negative when none are coming.
    float secondsToBots() const { return _waitingFor >= 0 ? std::max(0.f, _fillWait - _waitingFor) : -1.f; }

    void OnCreate() override;
    void OnDestroyed() override;
    void OnUpdate() override;
    void OnPlayerEnteredRoom(const NetPlayer& player) override;
    void OnLeftRoom() override;

private:
    // The waiting screen says how long the player waits alone, and its own text again after.
    void ShowWait();
    void EndWait();
    float _waitingFor = -1.f;
    Ref<GameObject> _waitShownOn;  // the waiting text showing the seconds, while it does
    int _waitShownSeconds = -1;
    std::string _filledRoom;
    std::string _room;  // the room this client is in (its name is gone once it has left)
};

}  // namespace mimicry
