// Whole games with bots: the local player and N bot clients, each a world of its own in this
// process, on the embedded room service and back-end or on a running bin/mimicry-server.
// Used by `bin/mimicry --headless` and by the end-to-end tests through the event log.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "app/event_log.h"
#include "platform/engine.h"

namespace mimicry {

class EmbeddedServices;
class InProcessRooms;
class StatePictures;

class MatchRunner {
public:
    explicit MatchRunner(AppOptions options);
    ~MatchRunner();

    // Plays until the first game's podium (with --exit-after-game) or the options' time is up;
    // headless, or in a window showing the local player's world.
    // Exit code: 0, 1 after any "ERROR: " line, 2 for a start-up failure or a client that could
    // not get into the room, 3 when the game did not end in time.
    int Run();

private:
    struct Client;
    bool Setup();
    // One frame of `dt`: logins, the in-process rooms, and every world but the one the window runs.
    void Step(float dt, bool includeLocal);
    bool Finished() const;
    int ExitCode() const;
    int RunHeadless();
    int RunInWindow();
    bool StartServices(std::string* error);
    // A client world with its back-end client and its way to the rooms (in memory or UDP).
    std::unique_ptr<World> MakeClientWorld(const std::string& nickname, std::uint64_t seed, const std::string& prefsFile);
    void AddClient(const std::string& nickname, bool bot, std::uint64_t seed, const std::string& prefsFile);
    // The main menu's player: the menu drives its way into a room; bots come when it asks.
    void AddMenuPlayer(const std::string& prefsFile);
    bool AddBot(const std::string& roomName, int mapIndex);
    bool RemoveBot(const std::string& roomName);
    int BotCount(const std::string& roomName) const;
    bool IsOwnBot(int actorNumber, const std::string& roomName) const;
    void DropLeavingBots();
    void OnEvent(World& world, const nlohmann::json& event);
    void PrintSummary(World& world, const nlohmann::json& event);
    std::string StatusLine(World& world) const;
    std::string FinalScores(World& world) const;

    AppOptions options_;
    std::unique_ptr<EmbeddedServices> services_;
    std::unique_ptr<InProcessRooms> network_;
    std::string host_ = "127.0.0.1";
    int port_ = 5055;
    std::string backendUrl_;
    std::string roomName_;
    std::vector<std::unique_ptr<Client>> clients_;
    EventLog log_;
    int awards_ = 0;
    int errors_ = 0;
    int captures_ = 0, escapes_ = 0;
    std::size_t nextLogin_ = 0;
    std::uint64_t seed_ = 0;
    int botsMade_ = 0;
    bool quitRequested_ = false;
    // --tutorial-bot: when the tutorial began (simulated and wall seconds) and whether it is over.
    double tutorialSince_ = -1;
    double tutorialWallSince_ = 0;
    bool tutorialDone_ = false;
    void WatchTutorial();
    double simulated_ = 0;
    double nextStatus_ = 30;
    double loginSince_ = 0;
    bool joinFailed_ = false;
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> gameLog_;
    LogSinkFn previousSink_;
    bool sinkInstalled_ = false;
    std::string lastPrintedState_;
    std::unique_ptr<StatePictures> pictures_;  // --state-shots
};

}  // namespace mimicry
