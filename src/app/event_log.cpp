/*
 * Records what happens in a match as one JSON object per line, and can hand the same events to a
 * listener. RecordEvents puts an EventRecorder on an object that survives scene loads; it
 * subscribes to the world and the multiplayer callbacks once, and to the new Level and
 * GameController after each load. The handlers pass their events to Emit, which calls
 * EventLog::Write and then the listener. Two events are pieced together first: the award from two
 * podium signals, and the hunters' choice from property updates that arrive over time.
 */
#include "app/event_log.h"

#include <set>

#include "match/game_controller.h"
#include "match/game_properties.h"
#include "match/level.h"
#include "platform/multiplayer.h"
#include "player/player_controller.h"
#include "skills/skill.h"

namespace mimicry {

EventLog::~EventLog() {
    if (file_ != nullptr) std::fclose(file_);
}

// Mode "w" empties an existing file, so each run starts a new log.
bool EventLog::Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

// Does nothing until a file is open. The four common keys are set last and replace fields of the
// same name.
void EventLog::Write(World& world, std::string_view event, nlohmann::json fields) {
    if (file_ == nullptr) return;
    const NetPlayer* me = Multiplayer::Of(world).localPlayer();
    // Rounded to milliseconds: 12.34567 becomes 12346 and then 12.346.
    fields["t"] = std::round(world.time().time * 1000.0) / 1000.0;
    fields["client"] = world.name();
    fields["actor"] = me != nullptr ? me->actorNumber : 0;
    fields["event"] = event;
    // Names and texts come from other players: bytes that are not UTF-8 become U+FFFD rather
    // than an exception, and control characters are escaped by the JSON writer.
    const std::string line = fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(file_, "%s\n", line.c_str());
    // Flushed at each line, so the events so far are in the file even if the process ends
    // abruptly.
    std::fflush(file_);
}

// The component that watches one world. It keeps itself across scene loads and re-attaches to
// the new map's Level and GameController after each load.
class EventRecorder : public Component, public MultiplayerCallbacks {
public:
    // Not owned: the log must outlive this component. While it is null, Emit skips the file.
    EventLog* log = nullptr;
    std::function<void(World&, const nlohmann::json&)> listener;

    // The log receives its own copy before the listener's keys are added. The listener gets the
    // unrounded time, and neither client nor actor.
    void Emit(std::string_view event, nlohmann::json fields = nlohmann::json::object()) {
        if (log != nullptr) log->Write(world(), event, fields);
        if (listener) {
            fields["event"] = event;
            fields["t"] = world().time().time;
            listener(world(), fields);
        }
    }

    void OnCreate() override {
        Multiplayer::Of(world()).AddCallbackTarget(this);
        sceneToken_ = world().OnSceneLoaded.Subscribe([this](int index) { OnScene(index); });
        logToken_ = world().OnLogLine.Subscribe([this](LogLevel level, std::string_view line) {
            // Emit runs the listener, which may log a warning itself; that line would come back
            // here and recurse, so lines arriving during an Emit are dropped.
            if (inLog_) return;
            inLog_ = true;
            if (level == LogLevel::Error) Emit("error", {{"text", std::string(line)}});
            if (level == LogLevel::Warning) Emit("warning", {{"text", std::string(line)}});
            inLog_ = false;
        });
    }
    // These subscriptions hold a bare pointer to this component, so they must end before it is
    // gone.
    void OnDestroyed() override {
        Multiplayer::Of(world()).RemoveCallbackTarget(this);
        world().OnSceneLoaded.Unsubscribe(sceneToken_);
        world().OnLogLine.Unsubscribe(logToken_);
    }

    void OnScene(int index) {
        Emit("scene", {{"index", index}});
        // The map's hubs are made with the scene; they exist now.
        if (Level* level = Level::Find(world())) {
            // The handlers hold this Ref and test it before reading the level.
            Ref<Level> ref(level);
            level->OnGameStateChanged.Subscribe([this, ref] {
                if (!ref || !ref->_state) return;
                const int state = int(*ref->_state);
                // The signal can repeat without news, so only a new pair of state and round is
                // written: state 3 twice in round 1 gives one event, and state 3 in round 2
                // another.
                if (state == lastState_ && ref->_round == lastRound_) return;
                lastState_ = state;
                lastRound_ = ref->_round;
                Emit("state", {{"state", GameStateName(state)}, {"round", ref->_round}});
            }, this);
            // Coins and XP come only with this signal, so they are kept for the award event
            // written at the podium's end.
            level->OnMidPodium.Subscribe([this](int, int coins, int xp) {
                pendingCoins_ = coins;
                pendingXp_ = xp;
            }, this);
            level->OnPodiumEnd.Subscribe([this, ref](int place, int) {
                GameController* gc = GameController::InstanceIn(world());
                const NetPlayer* me = Multiplayer::Of(world()).localPlayer();
                int score = 0;
                if (me != nullptr) {
                    auto it = me->customProperties.find(GameProperties::PLAYER_SCORE);
                    if (it != me->customProperties.end()) score = it->second.AsInt();
                }
                Emit("award", {{"place", place}, {"score", score}, {"coins", pendingCoins_}, {"xp", pendingXp_},
                               {"max_players", gc != nullptr ? gc->_maxPlayers : 0},
                               {"rounds", ref ? ref->_totalRounds : 0}});
            }, this);
        }
        // Forgets the old map's state, so the new map's first one is written even if it has the
        // same number and round.
        lastState_ = -1;
        if (GameController* gc = GameController::InstanceIn(world())) {
            gc->OnPropCaptured.Subscribe([this](const std::string& capturer, const std::string& captured) {
                Emit("capture", {{"capturer", capturer}, {"captured", captured}});
            }, this);
            gc->OnPropReachedGoal.Subscribe([this](const std::string& prop) { Emit("escape", {{"prop", prop}}); }, this);
            // The local character may already exist when this subscribes, so it is watched
            // directly as well as at later spawns.
            if (PlayerController* local = gc->localPlayer()) WatchSkills(*local);
            gc->OnLocalPlayerSpawn.Subscribe([this](PlayerController& p) { WatchSkills(p); }, this);
        }
    }

    // Every use of the local character's skill, by the skill's type ("Grapple", "SmokeScreen", ...).
    void WatchSkills(PlayerController& player) {
        player.OnSkillUsed.Unsubscribe(this);  // a character announced twice counts once
        Ref<PlayerController> ref(&player);
        player.OnSkillUsed.Subscribe([this, ref](float) {
            // Looked up at each use, not at subscription, so the name is that of the skill the
            // character has then.
            const Skill* skill = ref ? ref->GetComponent<Skill>() : nullptr;
            Emit("skill", {{"skill", skill != nullptr ? std::string(skill->TypeName()) : std::string()}});
        }, this);
    }

    void OnRoomPropertiesUpdate(const Properties& changed) override {
        auto chosen = changed.find(GameProperties::ROUND_HUNTER_CHOSEN);
        // Only the master client goes on, so the choice is not logged again by every client in the
        // room.
        if (chosen == changed.end() || !chosen->second.AsBool() || !Multiplayer::Of(world()).IsMasterClient()) return;
        // The choice writes the flag first and every player's next team after it: wait for those.
        choosing_ = true;
        choiceSince_ = world().time().time;
        // Players heard in an earlier choice would otherwise count towards this one and end the
        // wait too soon.
        teamsHeard_.clear();
    }

    void OnUpdate() override {
        if (!choosing_) return;
        Multiplayer& mp = Multiplayer::Of(world());
        const std::vector<const NetPlayer*> players = mp.PlayerList();
        // Waits until as many players have been heard as are in the room, or for 2 seconds, so one
        // missing update cannot hold the event back for good. With 3 of 4 heard, it is written
        // when the time is up, from the properties known then.
        if (teamsHeard_.size() < players.size() && world().time().time - choiceSince_ < 2.0) return;
        choosing_ = false;
        nlohmann::json hunters = nlohmann::json::array();
        for (const NetPlayer* p : players) {
            auto next = p->customProperties.find(GameProperties::NEXT_PLAYER_TEAM);
            if (next != p->customProperties.end() && next->second.AsInt(-1) == GameProperties::HUNTERS) {
                hunters.push_back(p->actorNumber);
            }
        }
        Emit("hunters_chosen", {{"hunters", hunters}});
    }

    void OnPlayerPropertiesUpdate(const NetPlayer& player, const Properties& changed) override {
        // Stands before the local test because the choice needs everyone's team, while team and
        // score are logged for the local player only. The set counts a player once however often
        // the property changes.
        if (choosing_ && changed.count(GameProperties::NEXT_PLAYER_TEAM) != 0) teamsHeard_.insert(player.actorNumber);
        if (!player.isLocal) return;
        if (auto team = changed.find(GameProperties::PLAYER_TEAM); team != changed.end()) {
            // Stays null when the new value is not an integer; an integer other than HUNTERS is
            // written as PROPS.
            nlohmann::json name = nullptr;
            if (team->second.IsInt()) name = team->second.AsInt() == GameProperties::HUNTERS ? "HUNTERS" : "PROPS";
            Emit("team", {{"team", name}});
        }
        if (auto score = changed.find(GameProperties::PLAYER_SCORE); score != changed.end() && score->second.IsInt()) {
            Emit("score", {{"score", score->second.AsInt()}});
        }
    }

private:
    EventToken sceneToken_ = 0, logToken_ = 0;
    bool inLog_ = false;
    int lastState_ = -1, lastRound_ = -1;
    int pendingCoins_ = 0, pendingXp_ = 0;
    bool choosing_ = false;
    double choiceSince_ = 0;
    std::set<int> teamsHeard_;
};

EventRecorder& RecordEvents(World& world, EventLog& log, std::function<void(World&, const nlohmann::json&)> listener) {
    GameObject& object = world.CreateObject("EventRecorder");
    world.KeepAcrossLoads(object);
    auto& recorder = object.AddComponent<EventRecorder>();
    // Set after the component is added; until then Emit finds no log and no listener and passes
    // nothing on.
    recorder.log = &log;
    recorder.listener = std::move(listener);
    return recorder;
}

}  // namespace mimicry
