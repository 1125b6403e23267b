// Routes the game's Logger calls of one thread to the log of the world running the frame.
#pragma once

#include <string>

#include "platform/log.h"

namespace mimicry {

struct LogRoute {
    std::string source;  // the client's nickname, shown in the process log
    LogSinkFn sink;      // receives the line with its prefix
};

// While alive, Logger calls on this thread go to `route` (nullptr: the process log).
class ScopedLogRoute {
public:
    explicit ScopedLogRoute(const LogRoute* route);
    ~ScopedLogRoute();
    ScopedLogRoute(const ScopedLogRoute&) = delete;
    ScopedLogRoute& operator=(const ScopedLogRoute&) = delete;

private:
    const LogRoute* previous_;
};

// Writes a finished line (prefix included) to the process sink.
void WriteProcessLog(LogLevel level, std::string_view source, std::string_view line);

}  // namespace mimicry
