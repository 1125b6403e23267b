// The room service's own log: a line per event, with its level and the subsystem that wrote it.
//
// The service and the back-end write here and nowhere else, so they build without the game's
// engine. By default lines go to stderr; a program that hosts the service elsewhere (the game's
// process, a test) sets the sink to route them into its own log. Thread-safe: any thread may log.
// Secrets (tokens, keys) must never be passed in.
#pragma once

#include <functional>
#include <string_view>

namespace mimicry::net {

enum class LogLevel { Verbose, Info, Warning, Error };

// Receives every line that passes the level filter. `text` carries no level prefix.
using LogSink = std::function<void(LogLevel level, std::string_view subsystem, std::string_view text)>;

// Writes one line, e.g. LogLine(LogLevel::Info, "rooms", "listening on 0.0.0.0:5055").
void LogLine(LogLevel level, std::string_view subsystem, std::string_view text);

// Replaces the sink (stderr when empty); returns the previous one.
LogSink SetLogSink(LogSink sink);

// Drops Verbose lines unless enabled.
void SetVerboseLogging(bool enabled);
bool VerboseLogging();

// "ERROR: " / "WARNING: " for those levels, empty for the others: the prefix a line carries in
// a log that has no level column of its own.
std::string_view LogLevelPrefix(LogLevel level);
const char* LogLevelName(LogLevel level);  // "verbose", "info", "warning", "error"

}  // namespace mimicry::net
