/*
 * Filters log lines by level and hands the rest to a single shared sink. One mutex covers both the
 * sink call and its replacement, so lines don't interleave and a sink isn't swapped while it runs.
 * The mutex is not recursive: a sink must not log or set a sink itself.
 */
#include "net/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace mimicry::net {
namespace {

std::mutex g_mutex;
std::atomic<bool> g_verbose{false};

void WriteToStderr(LogLevel level, std::string_view subsystem, std::string_view text) {
    const std::string_view prefix = LogLevelPrefix(level);
    // String views need not end in a null, so each is printed with an explicit length.
    std::fprintf(stderr, "[%.*s] %.*s%.*s\n", int(subsystem.size()), subsystem.data(), int(prefix.size()),
                 prefix.data(), int(text.size()), text.data());
}

LogSink& Sink() {
    static LogSink sink = WriteToStderr;
    return sink;
}

}  // namespace

void LogLine(LogLevel level, std::string_view subsystem, std::string_view text) {
    // Tested before locking, so dropped verbose lines never wait for the mutex.
    if (level == LogLevel::Verbose && !g_verbose.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(g_mutex);
    Sink()(level, subsystem, text);
}

LogSink SetLogSink(LogSink sink) {
    std::lock_guard lock(g_mutex);
    LogSink previous = std::move(Sink());
    // Calling an empty std::function throws, so stderr stands in for one.
    Sink() = sink ? std::move(sink) : LogSink(WriteToStderr);
    return previous;
}

void SetVerboseLogging(bool enabled) { g_verbose = enabled; }
bool VerboseLogging() { return g_verbose; }

std::string_view LogLevelPrefix(LogLevel level) {
    switch (level) {
        case LogLevel::Warning: return "WARNING: ";
        case LogLevel::Error: return "ERROR: ";
        default: return {};
    }
}

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Verbose: return "verbose";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

}  // namespace mimicry::net
