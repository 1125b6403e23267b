// The room service and the back-end keep a log of their own; in the game's process (the embedded
// servers, the clients) their lines join the game's log, under the subsystem that wrote them.
#include "net/log.h"
#include "net/text.h"
#include "platform/log.h"

namespace mimicry {

std::string LogSafe(std::string_view text) { return net::EscapeForLog(text); }

namespace {

static_assert(static_cast<int>(net::LogLevel::Verbose) == static_cast<int>(LogLevel::Verbose) &&
              static_cast<int>(net::LogLevel::Error) == static_cast<int>(LogLevel::Error));

const bool kRouted = [] {
    // The game's log decides what verbose lines to keep (--verbose).
    net::SetVerboseLogging(true);
    net::SetLogSink([](net::LogLevel level, std::string_view subsystem, std::string_view text) {
        LogLine(static_cast<LogLevel>(level), subsystem, text);
    });
    return true;
}();

}  // namespace
}  // namespace mimicry
