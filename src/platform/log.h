// The one logger of the game and of the server.
//
// Game code writes through the static `Logger` calls; they go to the log of the world that is
// running the current frame (each client has its own, so a bot host can tell clients apart),
// or to the process log outside any frame. Services (room server, back-end) write through
// `LogLine` with their subsystem named. Lines that start with "ERROR: " and "WARNING: " are
// the ones the game's messages give; callers pass the text without the prefix.
//
// Thread-safe: any thread may log. Secrets (tokens, keys) must never be passed in.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace mimicry {

enum class LogLevel { Verbose, Info, Warning, Error };

// Receives every finished line. `source` is the client's nickname or a subsystem name.
using LogSinkFn = std::function<void(LogLevel level, std::string_view source, std::string_view line)>;

// Writes one line to the process log with the subsystem named, e.g. LogLine(Info, "rooms", "...").
// Warning and Error lines get their "WARNING: " / "ERROR: " prefix here.
void LogLine(LogLevel level, std::string_view subsystem, std::string_view text);

// Replaces the process sink (stderr by default); returns the previous one. Tests capture with it.
LogSinkFn SetProcessLogSink(LogSinkFn sink);

// Drops Verbose lines unless enabled (--verbose).
void SetVerboseLogging(bool enabled);
bool VerboseLogging();

// Text that came from the network (a player's name, a room name, a server's reason) as one
// log-safe token: printable ASCII kept, everything else as \xNN, cut after 64 bytes. Every log
// line that carries such text passes it through here, so no name can end a line, start a fake
// one or recolour a terminal. (The room service escapes its own lines the same way.)
std::string LogSafe(std::string_view text);

// The game's logger, as the game calls it.
struct Logger {
    static void Log(std::string_view message);
    static void LogVerbose(std::string_view message);
    // Writes "WARNING: " + message.
    static void LogWarning(std::string_view message);
    // Writes "ERROR: " + message.
    static void LogError(std::string_view message);
};

}  // namespace mimicry
