// Facts about the running client that outlive a scene: the user id, the leave time, and the
// reconnect and join-failure flags. One per world.
#pragma once

#include <string>

#include "platform/engine.h"

namespace mimicry {

class GameState {
public:
    explicit GameState(World& world) : world_(world) {}
    // The current world's.
    static GameState& Instance() { return World::Current().Get<GameState>(); }

    bool _useEphemeralID = false;
    std::string _ephemeralID;
    bool instantReconnected = false;
    bool failedJoinGame = false;
    std::string errorMessage;

    // The stored "UserID" (made and stored on first use), or the ephemeral one when set.
    std::string userID();
    // Debug builds log in with a fresh identity on every start.
    void GenerateEphemeralUserID();
    // Stores the current date under "LeaveTime" (whole seconds since 1970, in decimal).
    void SetLeaveTime();
    // "LeaveTime" read back (seconds since 1970; 0 when never stored).
    double leaveTime() const;

    // A random GUID in its 36-character text form, from the world's generator.
    static std::string NewGuid(Random& random);

private:
    World& world_;
};

}  // namespace mimicry
