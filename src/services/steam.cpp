/*
 * Answers for the desktop store with no client attached: lobby and achievement calls have empty
 * bodies and the getters return nullopt. Creation claims the single-instance slot; destruction
 * drops the event's listeners and gives the slot back.
 */
#include "services/steam.h"

namespace mimicry {

MIMICRY_REGISTER(Steam);

void Steam::OnCreate() {
    // Only the copy whose claim succeeds runs ReInit.
    if (ClaimInstance(*this)) ReInit();
}

void Steam::OnDestroyed() {
    OnTokenValidated.Clear();
    ReleaseInstance(*this);
}

void Steam::ReInit() {
    // No store client to attach to on this platform.
    if (!_initialized) Logger::LogVerbose("Steam: no desktop store client, store features are off");
    _initialized = false;
    _usingSteam = false;
}

void Steam::JoinOrCreateLobby(const std::string&) {}
void Steam::CreateLobby(const std::string&) {}
void Steam::LeaveLobby() {}
void Steam::ChangeMaxPlayer(int) {}
void Steam::TriggerAchievement(const std::string&) {}

std::optional<std::string> Steam::GetName() const { return std::nullopt; }
std::optional<std::string> Steam::GetGameLanguage() const { return std::nullopt; }
std::optional<std::string> Steam::GetUserID() const { return std::nullopt; }
std::optional<std::string> Steam::GetAuthTicket() const { return std::nullopt; }

void Steam::GetUserAuthTicket(std::function<void(std::optional<std::string>)> done) const {
    // Runs before this call returns, so whatever the callback uses must be ready beforehand.
    if (done) done(std::nullopt);
}

}  // namespace mimicry
