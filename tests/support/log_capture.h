// Log checks for tests. Every test program fails a test on any "ERROR: " line written during it
// (game worlds and services alike) unless a LogCapture in scope expects it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace mimicry::test {

class LogCapture {
public:
    // Records the lines of `world` (nullptr: every line of the process) while in scope.
    explicit LogCapture(World* world = nullptr);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // An "ERROR: " line containing `fragment` is expected: it does not fail the test.
    void ExpectError(std::string fragment);
    bool Contains(std::string_view fragment) const;
    std::vector<std::string> lines() const;

private:
    friend struct CaptureRegistry;
    World* world_;
    EventToken token_ = 0;
    mutable std::mutex* mutex_;
    std::vector<std::string> lines_;
};

}  // namespace mimicry::test
