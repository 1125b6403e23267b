/*
 * Filters, prefixes and delivers log lines. Logger calls go to the calling thread's route when one
 * with a sink is set, otherwise to the process sink, while LogLine and WriteProcessLog use the
 * process sink regardless of routes. One mutex serialises that sink and its replacement, so a
 * process sink must not log to the process log itself.
 */
#include "platform/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "engine/core/log_route.h"

namespace mimicry {
namespace {

std::mutex g_sinkMutex;
std::atomic<bool> g_verbose{false};

void WriteToStderr(LogLevel, std::string_view source, std::string_view line) {
    // The views need not end in a zero byte, hence the explicit lengths.
    if (source.empty()) {
        std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    } else {
        std::fprintf(stderr, "[%.*s] %.*s\n", int(source.size()), source.data(), int(line.size()), line.data());
    }
}

// Built on first use, so logging during static initialisation finds a sink. Callers hold
// g_sinkMutex.
LogSinkFn& ProcessSink() {
    static LogSinkFn sink = WriteToStderr;
    return sink;
}

// Borrowed, not owned: the route must outlive its scope.
thread_local const LogRoute* t_route = nullptr;

std::string WithPrefix(LogLevel level, std::string_view text) {
    switch (level) {
        case LogLevel::Warning: return "WARNING: " + std::string(text);
        case LogLevel::Error: return "ERROR: " + std::string(text);
        default: return std::string(text);
    }
}

void Emit(LogLevel level, std::string_view source, std::string_view text) {
    if (level == LogLevel::Verbose && !g_verbose.load(std::memory_order_relaxed)) return;
    const std::string line = WithPrefix(level, text);
    // Called without the mutex, so a route's sink may itself call WriteProcessLog.
    if (t_route != nullptr && t_route->sink) {
        t_route->sink(level, t_route->source, line);
        return;
    }
    std::lock_guard lock(g_sinkMutex);
    ProcessSink()(level, source, line);
}

}  // namespace

void WriteProcessLog(LogLevel level, std::string_view source, std::string_view line) {
    if (level == LogLevel::Verbose && !g_verbose.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(g_sinkMutex);
    ProcessSink()(level, source, line);
}

void LogLine(LogLevel level, std::string_view subsystem, std::string_view text) {
    if (level == LogLevel::Verbose && !g_verbose.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(g_sinkMutex);
    ProcessSink()(level, subsystem, WithPrefix(level, text));
}

LogSinkFn SetProcessLogSink(LogSinkFn sink) {
    std::lock_guard lock(g_sinkMutex);
    LogSinkFn previous = std::move(ProcessSink());
    // An empty sink restores stderr output, so the process sink is always callable.
    ProcessSink() = sink ? std::move(sink) : LogSinkFn(WriteToStderr);
    return previous;
}

void SetVerboseLogging(bool enabled) { g_verbose = enabled; }
bool VerboseLogging() { return g_verbose; }

// Scopes nest: each restores the route it found, so they must end in reverse order on the same
// thread.
ScopedLogRoute::ScopedLogRoute(const LogRoute* route) : previous_(t_route) { t_route = route; }
ScopedLogRoute::~ScopedLogRoute() { t_route = previous_; }

void Logger::Log(std::string_view message) { Emit(LogLevel::Info, {}, message); }
void Logger::LogVerbose(std::string_view message) { Emit(LogLevel::Verbose, {}, message); }
void Logger::LogWarning(std::string_view message) { Emit(LogLevel::Warning, {}, message); }
void Logger::LogError(std::string_view message) { Emit(LogLevel::Error, {}, message); }

}  // namespace mimicry
