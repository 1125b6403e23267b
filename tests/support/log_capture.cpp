/*
 * Sends every process log line to the matching captures and to stderr, and fails the running test
 * on an error line nobody expected. A gtest environment installs the sinks, which feed the
 * service's log into the same path. Captures register themselves in one shared registry, whose
 * single mutex guards the list, the expectations and each capture's lines.
 */
#include "support/log_capture.h"

#include <algorithm>
#include <mutex>

#include <gtest/gtest.h>

#include "net/log.h"

namespace mimicry::test {

// Every line of the process passes here; a world's lines reach it through the process log too.
struct CaptureRegistry {
    std::mutex mutex;
    std::vector<LogCapture*> captures;
    std::vector<std::string> expected;

    // Built on first use, so it is ready whichever static or thread asks first.
    static CaptureRegistry& Get() {
        static CaptureRegistry registry;
        return registry;
    }

    void Line(LogLevel level, std::string_view source, std::string_view line) {
        // Decided under the lock but reported after it, so neither the printing nor gtest runs
        // with the mutex held.
        bool unexpected = false;
        {
            std::lock_guard lock(mutex);
            for (LogCapture* c : captures) {
                // A capture without a world takes every line, one with a world only the lines
                // whose source is that world's name.
                if (c->world_ == nullptr || c->world_->name() == source) c->lines_.emplace_back(line);
            }
            if (level == LogLevel::Error) {
                // A match does not use the expectation up: one fragment covers any number of error
                // lines containing it.
                auto it = std::find_if(expected.begin(), expected.end(),
                                       [&](const std::string& f) { return line.find(f) != std::string_view::npos; });
                unexpected = it == expected.end();
            }
        }
        std::fprintf(stderr, "%s%.*s%s%.*s\n", source.empty() ? "" : "[", int(source.size()), source.data(),
                     source.empty() ? "" : "] ", int(line.size()), line.data());
        if (unexpected) ADD_FAILURE() << "unexpected log line: " << line;
    }
};

namespace {
// Installs the checking sink before the first test runs.
class LogCheckEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        SetProcessLogSink([](LogLevel level, std::string_view source, std::string_view line) {
            CaptureRegistry::Get().Line(level, source, line);
        });
        // The service's own log joins the process log, in programs without the game's online layer too.
        net::SetVerboseLogging(true);
        net::SetLogSink([](net::LogLevel level, std::string_view subsystem, std::string_view text) {
            // The cast carries the number over, so both LogLevel enums must keep the same order.
            LogLine(static_cast<LogLevel>(level), subsystem, text);
        });
    }
};
// Registered during static initialisation, before the tests run. gtest owns the object and deletes
// it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new LogCheckEnvironment);
}  // namespace

LogCapture::LogCapture(World* world) : world_(world), mutex_(&CaptureRegistry::Get().mutex) {
    std::lock_guard lock(*mutex_);
    CaptureRegistry::Get().captures.push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(*mutex_);
    auto& r = CaptureRegistry::Get();
    std::erase(r.captures, this);
    // Expectations end with the capture that made them.
    if (r.captures.empty()) r.expected.clear();
}

// The list is shared: a fragment added here excuses errors from any source, until the last live
// capture is gone.
void LogCapture::ExpectError(std::string fragment) {
    std::lock_guard lock(*mutex_);
    CaptureRegistry::Get().expected.push_back(std::move(fragment));
}

bool LogCapture::Contains(std::string_view fragment) const {
    std::lock_guard lock(*mutex_);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

// Returns a copy, so the caller can walk it while other threads go on logging.
std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(*mutex_);
    return lines_;
}

}  // namespace mimicry::test
