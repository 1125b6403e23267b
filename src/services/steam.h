// The desktop-store facade. No store client exists on our platforms, so after ReInit()
// `_usingSteam` is false, every operation does nothing and every getter answers null; the rest
// of the game is written to live with that.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/engine/single_instance.h"

namespace mimicry {

class Steam : public Component, public SingleInstance<Steam> {
    MIMICRY_COMPONENT(Steam)
  public:
    Event<std::string> OnTokenValidated;  // a store ticket became available
    bool _usingSteam = false;             // the store client runs and the player is logged in there
    bool _initialized = false;
    std::array<std::uint32_t, 1> STEAM_APP_ID{0};  // product setting

    // Tries to attach to the store client; `_usingSteam` says afterwards whether it worked.
    void ReInit();

    void JoinOrCreateLobby(const std::string& name);  // asynchronous, not awaited
    void CreateLobby(const std::string& name);        // asynchronous, not awaited
    void LeaveLobby();
    void ChangeMaxPlayer(int maxPlayers);
    void TriggerAchievement(const std::string& name);

    std::optional<std::string> GetName() const;
    std::optional<std::string> GetGameLanguage() const;
    std::optional<std::string> GetUserID() const;
    std::optional<std::string> GetAuthTicket() const;
    // Asynchronous: `done` runs with the ticket, or with null (at once) when the store is not used.
    void GetUserAuthTicket(std::function<void(std::optional<std::string>)> done) const;

    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace mimicry
