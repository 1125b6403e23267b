// The multiplayer callbacks of a running match, turned into calls on the match controller, the
// round state machine and the scene loader; and the reconnect after a drop.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace mimicry {

// Holds no pointers to the objects it serves, only its own registration and reconnect state.
// Callbacks are requested while the component is enabled, from OnEnabled to OnDisabled.
class GameNetworkHandler : public Component, public MultiplayerCallbacks {
    MIMICRY_COMPONENT(GameNetworkHandler)
public:
    // Room of the debug start, created hidden from listings by OnJoinRoomFailed when it cannot be
    // joined.
    static constexpr const char* PRIVATE_ROOM_NAME =
        "ThisIsJustAReallyLongRandomNameToMakeSureNoOneEverJoinsItByAccident238572935235";
    static constexpr int RECONNECT_ATTEMPTS = 5;
    static constexpr int DEBUG_ROOM_SIZE = 8;

    void OnCreate() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnStart() override;

    void OnPlayerEnteredRoom(const NetPlayer& player) override;
    void OnPlayerLeftRoom(const NetPlayer& player) override;
    void OnPlayerPropertiesUpdate(const NetPlayer& player, const Properties& changed) override;
    void OnRoomPropertiesUpdate(const Properties& changed) override;
    void OnMasterClientSwitched(const NetPlayer& newMaster) override;
    void OnOwnershipTransferred(NetworkView& view, const NetPlayer* previousOwner) override;
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(int code, const std::string& message) override;
    void OnLeftRoom() override;
    void OnDisconnected(DisconnectCause cause) override;
    void OnConnectedToMaster() override;

    // True from the moment OnDisconnected stores the handle until ReconnectRoutine has finished,
    // including while that routine loads the menu after its last failure.
    bool reconnecting() const { return static_cast<bool>(_reconnect); }

private:
    Multiplayer& net() const { return Multiplayer::Of(world()); }
    Routine ReconnectRoutine();
    void LoadMainMenu();

    RoutineHandle _reconnect;
    // Zero-based index of the current try; it equals RECONNECT_ATTEMPTS once all have failed.
    int _attempt = 0;
    // Reset at the start of each loop; still false at its end, it sends the client to the menu.
    bool _reconnected = false;
    bool _registered = false;
};

}  // namespace mimicry
