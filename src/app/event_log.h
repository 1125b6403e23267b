// The match runner's event log: one JSON object per line for every client, so tools outside the
// game can check a whole game without reading its code. Fields: t (simulated seconds), client
// (nickname), actor, event, and the event's own fields.
#pragma once

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine.h"

namespace mimicry {

class EventLog {
public:
    EventLog() = default;
    ~EventLog();
    // Opens (truncates) the file; false when it cannot be written.
    bool Open(const std::string& path);
    bool open() const { return file_ != nullptr; }

    // Writes one line: `fields` plus t, client, actor and event.
    void Write(World& world, std::string_view event, nlohmann::json fields = nlohmann::json::object());

private:
    std::FILE* file_ = nullptr;
};

// Follows one client world: its scene loads, round states, team and score, hunter choice,
// captures, escapes, awards and log lines, writing them to the log and to `listener`.
// Lives on the world's persistent object.
class EventRecorder;
EventRecorder& RecordEvents(World& world, EventLog& log,
                            std::function<void(World&, const nlohmann::json&)> listener = {});

}  // namespace mimicry
