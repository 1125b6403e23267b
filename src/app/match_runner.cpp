#include "app/match_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "app/net_clients.h"
#if __has_include("engine/desktop/desktop.h")
#include "engine/desktop/desktop.h"
#define MIMICRY_HAS_WINDOW 1
#endif
#include "app/server_roles.h"
#include "app/state_pictures.h"
#include "backend/backend_service.h"
#include "engine/backend/http_backend_client.h"
#include "bots/bot_brain.h"
#include "bots/bot_profile.h"
#include "bots/tutorial_bot.h"
#include "lobby/main_menu_network_handler.h"
#include "lobby/menu_host.h"
#include "match/game_controller.h"
#include "match/game_properties.h"
#include "match/initialization.h"
#include "match/level.h"
#include "match/scene_loader.h"
#include "net/memory_transport.h"
#include "net/server.h"
#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/multiplayer.h"
#include "platform/touch.h"
#include "progression/customization.h"
#include "services/authentication.h"
#include "settings/localization.h"

namespace mimicry {
namespace {

// The locale the player's system asks for messages in, as the C library names it ("ru_RU.UTF-8").
std::string SystemLocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

constexpr float kFrame = 1.f / 60.f;
constexpr double kUdpFastSpeed = 2.5;  // simulated seconds per wall second against a real server
constexpr double kJoinSeconds = 90.0;  // simulated; a login and join take a few

// One client's way from the menu into the room: log in, connect, then the host makes the room
// and starts the game once everyone is in; a bot joins the host's room by name.
class RunnerSession : public Component, public MultiplayerCallbacks {
public:
    std::string nickname;
    bool host = false;
    std::string roomName;
    int expectedPlayers = 1;
    int rounds = -1;
    std::string mapName;
    int hunterRatio = -1;
    bool proximityMeter = false;
    std::vector<int> timings;  // the room panel's four timing fields, or empty for the map's own
    bool started = false;   // the host wrote the start properties
    bool inRoom = false;
    bool bot = false;
    int joinMap = -1;       // the room's game runs on this map: load it, then join from there
    double waitingSince = -1;

    void OnCreate() override { Multiplayer::Of(world()).AddCallbackTarget(this); }
    void OnDestroyed() override { Multiplayer::Of(world()).RemoveCallbackTarget(this); }

    void BeginLogin() {
        if (Authentication* auth = Authentication::InstanceIn(world())) auth->Connect(nickname);
    }

    void OnConnectedToMaster() override {
        MainMenuNetworkHandler* handler = MainMenuNetworkHandler::InstanceIn(world());
        if (handler == nullptr || inRoom || Multiplayer::Of(world()).InRoom()) return;
        // The host makes a custom game's room; the others know its name and go straight in,
        // as a player who was sent the name would.
        if (host) {
            handler->CreateRoom(roomName, GameProperties::MAX_PLAYERS, true, false);
        } else if (SceneLoader* loader = SceneLoader::InstanceIn(world()); loader != nullptr && joinMap >= SceneLoader::FIRST_MAP) {
            loader->JoinRoomOnLoad(roomName);
            loader->LoadSceneImmediate(joinMap);
        } else {
            Multiplayer::Of(world()).JoinRoom(roomName);
        }
    }
    void OnJoinedRoom() override {
        inRoom = true;
        waitingSince = world().time().time;
        // A bot in a room panel is ready at once: the host decides when to start.
        if (bot && world().sceneIndex() == SceneLoader::MAIN_MENU) {
            Multiplayer::Of(world()).SetLocalPlayerProperties({{GameProperties::PLAYER_READY, Value(true)}});
        }
    }

    void OnUpdate() override {
        if (!host || started || !inRoom) return;
        Multiplayer& mp = Multiplayer::Of(world());
        // Everyone in, or a generous wait for a straggler: the map starts without it.
        const bool allIn = mp.roomPlayerCount() >= expectedPlayers;
        if (!allIn && world().time().time - waitingSince < 60.0) return;
        MainMenuNetworkHandler* handler = MainMenuNetworkHandler::InstanceIn(world());
        if (handler == nullptr) return;
        started = true;
        // The room settings a custom game's panel writes, then its hunter choice and the start.
        if (hunterRatio > 0) mp.SetRoomProperties({{GameProperties::HUNTER_RATIO, Value(std::int32_t(hunterRatio))}});
        if (proximityMeter) mp.SetRoomProperties({{GameProperties::ENABLE_PROXY_METER, Value(true)}});
        if (timings.size() == 4) {
            using GP = GameProperties;
            const char* keys[] = {GP::TIME_BEFORE_LEVEL_STARTS, GP::TIME_BEFORE_GOAL_ACTIVATES, GP::TIME_TO_ESCAPE,
                                  GP::GOAL_CYCLE_TIME};
            Properties room{{GP::USE_MAP_DEFAULTS, Value(false)}};
            for (int i = 0; i < 4; ++i) room[keys[i]] = Value(std::int32_t(GP::ClampSetting(keys[i], timings[i])));
            mp.SetRoomProperties(room);
        }
        MoppleUtilities::ChooseHunters(world(), hunterRatio > 0 ? hunterRatio : GameProperties::DEFAULT_HUNTER_RATIO);
        handler->StartGame(rounds, mapName);
    }
};

std::string RandomRoomName(Random& random) { return "room" + std::to_string(random.Range(100, 99000)); }

}  // namespace

struct MatchRunner::Client {
    std::unique_ptr<World> world;
    bool bot = false;
    std::string botRoom;      // the room a bot of the menu was sent to
    double leaveAt = -1;      // a bot told to go: its world closes then
    Ref<RunnerSession> session;
    bool loginStarted = false;
    bool awarded = false;
};

MatchRunner::MatchRunner(AppOptions options) : options_(std::move(options)) {}

MatchRunner::~MatchRunner() {
    // Worlds first: their clients close connections to a server that still runs.
    clients_.clear();
    network_.reset();
    if (services_) services_->Stop();
    if (sinkInstalled_) SetProcessLogSink(std::move(previousSink_));
}

bool MatchRunner::StartServices(std::string* error) {
    if (!options_.server.empty()) {
        const auto colon = options_.server.rfind(':');
        if (colon == std::string::npos) return *error = "--server wants HOST:PORT", false;
        host_ = options_.server.substr(0, colon);
        port_ = std::atoi(options_.server.c_str() + colon + 1);
        backendUrl_ = options_.backend.empty() ? "http://" + host_ + ":8080" : options_.backend;
        return true;
    }
    // The embedded default: the back-end over HTTP on 127.0.0.1, the rooms in memory and stepped
    // with the simulated clock, so a fast game is as smooth as a real-time one.
    namespace fs = std::filesystem;
    const std::string dataDir = (options_.profileDir.empty() ? Preferences::DefaultDirectory() : options_.profileDir) +
                                "/embedded-server";
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    services_ = std::make_unique<EmbeddedServices>(EmbeddedServices::Options{.dataDir = dataDir});
    if (!services_->StartBackendOnly(error)) return false;
    backendUrl_ = options_.backend.empty() ? services_->backendUrl() : options_.backend;
    network_ = std::make_unique<InProcessRooms>(services_->tokenVerifier(), options_.seed.value_or(1));
    return true;
}

std::unique_ptr<World> MatchRunner::MakeClientWorld(const std::string& nickname, std::uint64_t seed,
                                                    const std::string& prefsFile) {
    WorldOptions wo;
    wo.name = nickname;
    wo.seed = seed;
    wo.preferencesFile = prefsFile;
    wo.startDateUnix = double(std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
    auto world = std::make_unique<World>(std::move(wo));
    World::Scope scope(*world);
    std::string error;
    if (!backend::InstallHttpBackendClient(*world, backend::BackendClientSettings{.url = backendUrl_}, &error)) {
        Logger::LogError("Back-end address unusable: " + error);
    }
    if (network_) {
        network_->InstallClient(*world);
    } else {
        InstallUdpClient(*world, host_, port_);
    }
    return world;
}

void MatchRunner::AddClient(const std::string& nickname, bool bot, std::uint64_t seed, const std::string& prefsFile) {
    auto client = std::make_unique<Client>();
    client->bot = bot;
    client->world = MakeClientWorld(nickname, seed, prefsFile);
    World& world = *client->world;
    World::Scope scope(world);
    world.prefs().SetString("last_player_name", nickname);
    // A person's first start speaks the system's language; bots keep to English.
    if (!bot) Localization::SetSystemLocale(world, SystemLocaleName());
    // The session below takes this client into its room; the menu only shows.
    MenuHost::Of(world).scripted = true;
    if (!bot && options_.touch) TouchScreen::Of(world).SetPresent(true);
    // The person at the window may close the game from its pause menu.
    if (!bot && !options_.headless) MenuHost::Of(world).quit = [this] { quitRequested_ = true; };
    // A bot's first start: no tutorial, no first-run questions.
    if (bot) {
        world.prefs().SetInt("tutorial_complete", 1);
        // Its first run now; then it plays as a player of a level drawn from its seed, owning what
        // the levels granted, dressed from what it owns and carrying one of its skills.
        if (world.prefs().GetInt("FirstRun", 0) == 0) Initialization::RunFirstRunSetup(world);
        BotProfile::PlayAsLevelFromSeed(world);
        world.Get<Customization>().DressAtRandom(world.random());
        BotProfile::ChooseSkill(world);
    }
    world.LoadScene(SceneLoader::MAIN_MENU);

    GameObject& object = world.CreateObject("RunnerSession");
    world.KeepAcrossLoads(object);
    auto& session = object.AddComponent<RunnerSession>();
    session.nickname = nickname;
    session.host = clients_.empty();
    session.roomName = roomName_;
    session.expectedPlayers = options_.bots + 1;
    session.rounds = options_.rounds;
    session.hunterRatio = options_.hunterRatio;
    session.proximityMeter = options_.proximityMeter;
    session.timings = options_.timings;
    // The Courtyard unless asked: it is the one map finished so far.
    const int map = options_.map >= 2 ? options_.map : SceneLoader::FIRST_MAP;
    const auto& scenes = world.content().buildScenes();
    if (map < int(scenes.size())) session.mapName = scenes[map];
    client->session = &session;
    // The round-state pictures play the window's player by a bot, so every state comes by itself.
    if (bot || options_.headless || !options_.stateShots.empty()) object.AddComponent<BotBrain>();
    RecordEvents(world, log_, [this](World& w, const nlohmann::json& e) { OnEvent(w, e); });
    clients_.push_back(std::move(client));
}

void MatchRunner::AddMenuPlayer(const std::string& prefsFile) {
    auto client = std::make_unique<Client>();
    client->world = MakeClientWorld("Player", seed_, prefsFile);
    World& world = *client->world;
    World::Scope scope(world);
    Localization::SetSystemLocale(world, SystemLocaleName());
    if (options_.touch) TouchScreen::Of(world).SetPresent(true);
    MenuHost& host = MenuHost::Of(world);
    host.addBot = [this](const std::string& room, int map) { return AddBot(room, map); };
    host.removeBot = [this](const std::string& room) { return RemoveBot(room); };
    host.botCount = [this](const std::string& room) { return BotCount(room); };
    host.isOwnBot = [this](int actor, const std::string& room) { return IsOwnBot(actor, room); };
    host.quit = [this] { quitRequested_ = true; };
    host.quickPlayOnConnect = options_.quickPlay;
    // A person's first start plays the tutorial; quick play goes straight to a game instead.
    host.tutorialOnFirstStart = !options_.quickPlay;
    host.tutorialNow = options_.tutorial || options_.tutorialBot;
    if (options_.tutorialBot) {
        GameObject& bot = world.CreateObject("TutorialBot");
        world.KeepAcrossLoads(bot);
        bot.AddComponent<TutorialBot>();
    }
    // Quick play from the command line needs no typing: a first start gets a name of its own.
    if (options_.quickPlay && world.prefs().GetString("last_player_name").empty()) {
        world.prefs().SetString("last_player_name", "Player " + std::to_string(world.random().Range(100, 10000)));
    }
    RecordEvents(world, log_, [this](World& w, const nlohmann::json& e) { OnEvent(w, e); });
    world.LoadScene(SceneLoader::MAIN_MENU);
    clients_.push_back(std::move(client));
    nextLogin_ = clients_.size();  // the menu logs in by itself
}

bool MatchRunner::AddBot(const std::string& roomName, int mapIndex) {
    if (BotCount(roomName) >= GameProperties::MAX_PLAYERS - 1) return false;
    const int n = ++botsMade_;
    AddClient("Bot " + std::to_string(n), true, seed_ + std::uint64_t(n), "");
    Client& bot = *clients_.back();
    bot.botRoom = roomName;
    RunnerSession& session = *bot.session;
    session.host = false;
    session.bot = true;
    session.roomName = roomName;
    session.joinMap = mapIndex;
    World::Scope scope(*bot.world);
    MenuHost::Of(*bot.world).scripted = true;
    session.BeginLogin();
    bot.loginStarted = true;
    return true;
}

bool MatchRunner::RemoveBot(const std::string& roomName) {
    for (auto it = clients_.rbegin(); it != clients_.rend(); ++it) {
        Client& c = **it;
        if (!c.bot || c.botRoom != roomName || c.leaveAt >= 0) continue;
        c.leaveAt = simulated_ + 1.0;  // a moment to say goodbye: the room hears a leave, not a drop
        World::Scope scope(*c.world);
        Multiplayer& mp = Multiplayer::Of(*c.world);
        if (mp.InRoom()) mp.LeaveRoom();
        return true;
    }
    return false;
}

int MatchRunner::BotCount(const std::string& roomName) const {
    int n = 0;
    for (const auto& c : clients_) n += c->bot && c->botRoom == roomName && c->leaveAt < 0 ? 1 : 0;
    return n;
}

bool MatchRunner::IsOwnBot(int actorNumber, const std::string& roomName) const {
    for (const auto& c : clients_) {
        if (!c->bot || c->botRoom != roomName) continue;
        const NetPlayer* me = Multiplayer::Of(*c->world).localPlayer();
        // A bot still on its way in may be the one just heard of.
        if (me == nullptr || me->actorNumber == actorNumber) return true;
    }
    return false;
}

void MatchRunner::DropLeavingBots() {
    for (auto it = clients_.begin(); it != clients_.end();) {
        if ((*it)->leaveAt >= 0 && simulated_ >= (*it)->leaveAt) {
            {
                World::Scope scope(*(*it)->world);
                Multiplayer::Of(*(*it)->world).Disconnect();
            }
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}

void MatchRunner::OnEvent(World& world, const nlohmann::json& event) {
    const std::string kind = event.value("event", "");
    if (kind == "error") ++errors_;
    if (kind == "award") {
        for (auto& c : clients_) {
            if (c->world.get() == &world) c->awarded = true;
        }
    }
    // The live summary follows the first client; captures and escapes are announced to all.
    if (clients_.empty() || &world != clients_.front()->world.get()) return;
    if (kind == "capture") ++captures_;
    if (kind == "escape") ++escapes_;
    if (kind == "escape" && pictures_) pictures_->OnEscape(simulated_);
    PrintSummary(world, event);
}

namespace {

std::string Clock(int seconds) {
    char text[16];
    if (seconds < 0) seconds = 0;
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

std::string Count(int n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

}  // namespace

std::string MatchRunner::StatusLine(World& world) const {
    // What the HUD shows: round, state, the countdown, and everyone's score.
    std::string line;
    if (Level* level = Level::Find(world); level != nullptr && level->_state) {
        const int state = int(*level->_state);
        // The lobby phase before a round belongs to the round about to start, which the room
        // already names; the level learns it only when the map reloads for it.
        int round = level->_round;
        if (state == PREGAME) {
            const Properties& room = Multiplayer::Of(world).roomProperties();
            auto it = room.find(GameProperties::CURRENT_ROUND);
            if (it != room.end() && it->second.IsInt()) round = it->second.AsInt();
        }
        line = "round " + std::to_string(round + 1) + "/" + std::to_string(level->_totalRounds) + " " +
               GameStateName(state);
        // The countdown means something while a round is on.
        if (state == PREGAME || state == INGAME || state == GOALACTIVE) line += ", " + Clock(level->_timer) + " left";
    } else {
        line = "loading";
    }
    line += ", " + Count(captures_, "capture") + ", " + Count(escapes_, "escape") + "; scores:";
    Multiplayer& mp = Multiplayer::Of(world);
    for (const NetPlayer* p : mp.PlayerList()) {
        auto it = p->customProperties.find(GameProperties::PLAYER_SCORE);
        line += " " + p->nickName + " " + std::to_string(it != p->customProperties.end() ? it->second.AsInt() : 0);
    }
    return line;
}

void MatchRunner::PrintSummary(World& world, const nlohmann::json& event) {
    const std::string kind = event.value("event", "");
    const int t = int(world.time().time);
    if (kind == "state") {
        const std::string state = event.value("state", "");
        // The state line follows the master's change; the round index may follow a frame later.
        if (state == lastPrintedState_) return;
        lastPrintedState_ = state;
        std::printf("[%4d s] %s\n", t, StatusLine(world).c_str());
    } else if (kind == "capture") {
        std::printf("[%4d s]   %s captured %s\n", t, event.value("capturer", "").c_str(),
                    event.value("captured", "").c_str());
    } else if (kind == "escape") {
        std::printf("[%4d s]   %s escaped\n", t, event.value("prop", "").c_str());
    } else if (kind == "award") {
        std::printf("[%4d s] podium: %s is place %d with %d points: %d coins, %d experience\n", t,
                    world.name().c_str(), event.value("place", 0), event.value("score", 0),
                    event.value("coins", 0), event.value("xp", 0));
        std::printf("[%4d s] game over: %s, %s; %s\n", t, Count(captures_, "capture").c_str(),
                    Count(escapes_, "escape").c_str(), FinalScores(world).c_str());
    } else if (kind == "error") {
        std::printf("[%4d s] %s\n", t, event.value("text", "").c_str());
    } else {
        return;
    }
    std::fflush(stdout);
}

std::string MatchRunner::FinalScores(World& world) const {
    // The podium's order: the highest score first.
    std::vector<std::pair<int, std::string>> scores;
    for (const NetPlayer* p : Multiplayer::Of(world).PlayerList()) {
        auto it = p->customProperties.find(GameProperties::PLAYER_SCORE);
        scores.emplace_back(it != p->customProperties.end() ? it->second.AsInt() : 0, p->nickName);
    }
    std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string out;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        out += (i ? ", " : "") + std::to_string(i + 1) + ". " + scores[i].second + " " + std::to_string(scores[i].first);
    }
    return out;
}

bool MatchRunner::Setup() {
    std::string error;
    const std::string profile = options_.profileDir.empty() ? Preferences::DefaultDirectory() : options_.profileDir;
    if (options_.headless && !options_.verbose) {
        // A dozen clients' logs would bury the summary: they go to a file, errors show here too.
        std::error_code ec;
        std::filesystem::create_directories(profile, ec);
        const std::string path = profile + "/last-game.log";
        gameLog_.reset(std::fopen(path.c_str(), "w"));
        if (gameLog_) {
            std::printf("mimicry: the game's log is in %s\n", path.c_str());
            std::FILE* file = gameLog_.get();
            previousSink_ = SetProcessLogSink([file](LogLevel level, std::string_view source, std::string_view line) {
                if (source.empty()) {
                    std::fprintf(file, "%.*s\n", int(line.size()), line.data());
                } else {
                    std::fprintf(file, "[%.*s] %.*s\n", int(source.size()), source.data(), int(line.size()), line.data());
                }
                if (level == LogLevel::Error) {
                    std::fprintf(stderr, "[%.*s] %.*s\n", int(source.size()), source.data(), int(line.size()), line.data());
                }
            });
            sinkInstalled_ = true;
        }
    }
    if (!options_.eventLog.empty() && !log_.Open(options_.eventLog)) {
        LogLine(LogLevel::Error, "runner", "cannot write the event log " + options_.eventLog);
        return false;
    }
    if (!StartServices(&error)) {
        LogLine(LogLevel::Error, "runner", error);
        return false;
    }
    const std::uint64_t seed = options_.seed ? *options_.seed : std::random_device{}();
    seed_ = seed;
    if (options_.MenuMode()) {
        LogLine(LogLevel::Info, "runner", "seed " + std::to_string(seed));
        AddMenuPlayer(profile + "/preferences.json");
        return true;
    }
    LogLine(LogLevel::Info, "runner", "seed " + std::to_string(seed) + " (replay with --seed " + std::to_string(seed) + ")");
    if (sinkInstalled_) std::printf("mimicry: seed %llu (replay with --seed %llu)\n", (unsigned long long)seed, (unsigned long long)seed);
    Random names(seed);
    roomName_ = RandomRoomName(names);
    if (options_.bots < 0) options_.bots = 5;
    AddClient(options_.headless ? "Bot 0" : "Player", options_.headless, seed, profile + "/preferences.json");
    for (int i = 1; i <= options_.bots; ++i) AddClient("Bot " + std::to_string(i), true, seed + i, "");
    return true;
}

void MatchRunner::Step(float dt, bool includeLocal) {
    // Clients log in one after another, each once the one before is in the room: actor numbers,
    // and with them the whole game, follow from the seed.
    DropLeavingBots();
    // The menu's player and its bots log in when they are asked to, not in turn.
    if (!options_.MenuMode() && nextLogin_ < clients_.size()) {
        Client& next = *clients_[nextLogin_];
        const bool previousIn = nextLogin_ == 0 || clients_[nextLogin_ - 1]->session->inRoom;
        if (!next.loginStarted && previousIn) {
            World::Scope scope(*next.world);
            next.session->BeginLogin();
            next.loginStarted = true;
            loginSince_ = simulated_;
        }
        if (next.loginStarted && next.session->inRoom) ++nextLogin_;
        // A client that cannot get in (refused, no server, another game version) ends the run.
        if (next.loginStarted && !next.session->inRoom && simulated_ - loginSince_ > kJoinSeconds && !joinFailed_) {
            joinFailed_ = true;
            World::Scope scope(*next.world);
            Logger::LogError(next.world->name() + " did not get into the room in " + std::to_string(int(kJoinSeconds)) +
                             " s");
        }
    }
    // The back-end answers on its own threads: hold the clock while a request is out, so the
    // frame an answer lands in depends on the game alone.
    for (auto& c : clients_) WaitForBackend(*c->world);
    simulated_ += dt;
    if (network_) network_->Step(simulated_);
    for (std::size_t i = includeLocal ? 0 : 1; i < clients_.size(); ++i) clients_[i]->world->RunFrame(dt);
    WatchTutorial();
    // Headless, a line every half minute of play tells how the round goes.
    if (options_.headless && !clients_.empty() && simulated_ >= nextStatus_) {
        nextStatus_ = simulated_ + 30.0;
        World& first = *clients_.front()->world;
        if (Level::Find(first) != nullptr) {
            std::printf("[%4d s] %s\n", int(first.time().time), StatusLine(first).c_str());
            std::fflush(stdout);
        }
    }
}

void MatchRunner::WatchTutorial() {
    if (!options_.tutorialBot || tutorialDone_ || clients_.empty()) return;
    World& world = *clients_.front()->world;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (tutorialSince_ < 0) {
        if (world.sceneIndex() != SceneLoader::TUTORIAL_SCENE) return;
        tutorialSince_ = world.time().time;
        tutorialWallSince_ = wall;
        return;
    }
    if (world.sceneIndex() != SceneLoader::MAIN_MENU) return;
    tutorialDone_ = true;
    char line[160];
    std::snprintf(line, sizeof line, "the bot played the tutorial in %.1f s of game time, %.1f s of wall time",
                  world.time().time - tutorialSince_, wall - tutorialWallSince_);
    LogLine(LogLevel::Info, "runner", line);
    std::printf("mimicry: %s\n", line);
    std::fflush(stdout);
}

bool MatchRunner::Finished() const {
    if (joinFailed_) return true;
    if (tutorialDone_) return true;
    if (!options_.exitAfterGame) return false;
    for (const auto& c : clients_) {
        if (!c->awarded) return false;
    }
    return true;
}

int MatchRunner::ExitCode() const {
    if (joinFailed_) return 2;
    if (errors_ > 0) return 1;
    if (options_.exitAfterGame && !Finished()) return 3;
    return 0;
}

int MatchRunner::Run() {
    if (!Setup()) return 2;
    return options_.headless ? RunHeadless() : RunInWindow();
}

int MatchRunner::RunHeadless() {
    const auto wallStart = std::chrono::steady_clock::now();
    const double limit = options_.seconds >= 0 ? options_.seconds : 4.0 * 3600.0;
    while (simulated_ < limit - 1e-6 && !Finished()) {
        Step(kFrame, true);
        if (!options_.fast) {
            std::this_thread::sleep_until(wallStart + std::chrono::duration<double>(simulated_));
        } else if (!network_) {
            // A real server keeps wall time and limits each client to 60 transform messages a wall
            // second; a client sends up to 20 a simulated second, so faster than 2.5 times real
            // time it would be cut off.
            std::this_thread::sleep_until(wallStart + std::chrono::duration<double>(simulated_ / kUdpFastSpeed));
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    char line[160];
    std::snprintf(line, sizeof line, "simulated %.0f s in %.2f s of wall time (%d clients)", simulated_, wall,
                  int(clients_.size()));
    LogLine(LogLevel::Info, "runner", line);
    if (sinkInstalled_) std::printf("%s\n", line);
    return ExitCode();
}

int MatchRunner::RunInWindow() {
#ifndef MIMICRY_HAS_WINDOW
    LogLine(LogLevel::Warning, "runner", "this build has no window: playing headless");
    options_.headless = true;
    return RunHeadless();
#else
    desktop::DesktopOptions d;
    // The window opens as the settings left it (Settings applied them when the menu loaded).
    const DisplaySettings& stored = Graphics::Of(*clients_.front()->world).display();
    d.width = options_.width;
    d.height = options_.height;
    d.fullscreen = options_.fullscreen;
    d.vsync = stored.vSync;
    d.fpsLimit = stored.targetFrameRate;
    d.screenshotPath = options_.screenshot;
    if (options_.seconds >= 0) d.screenshotSeconds = options_.seconds;
    d.beforeFrame = [this](float dt) { Step(dt, false); };
    if (!options_.stateShots.empty()) {
        pictures_ = std::make_unique<StatePictures>(options_.stateShots);
        d.drawOnlyPictures = true;
        d.sound = false;
        World* local = clients_.front()->world.get();
        d.pictureCue = [this, local] { return pictures_->Due(*local, simulated_); };
        d.pictureTaken = [this, local](const std::string& path) { pictures_->Taken(*local, path); };
    }
    const double limit = options_.seconds;
    d.shouldQuit = [this, limit] {
        return quitRequested_ || Finished() || (limit >= 0 && options_.screenshot.empty() && simulated_ >= limit);
    };
    const desktop::RunResult result = desktop::RunWindowed(*clients_.front()->world, d);
    if (result != desktop::RunResult::Ok) return 2;
    return ExitCode();
#endif
}

}  // namespace mimicry
