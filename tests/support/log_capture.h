// Captures the log lines of a world (or the process) during a test, and fails the test on an
// "ERROR: " line it did not expect.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"

namespace mimicry::test {

class LogCapture {
public:
    // Captures the lines of `world`; with nullptr, the process log.
    explicit LogCapture(World* world = nullptr);
    ~LogCapture();  // adds a test failure for every unexpected "ERROR: " line

    // An "ERROR: " line containing `fragment` is expected (once per call).
    void ExpectError(std::string fragment) { expected_.push_back(std::move(fragment)); }
    bool Contains(std::string_view fragment) const;
    const std::vector<std::string>& lines() const { return lines_; }

private:
    World* world_;
    EventToken token_ = 0;
    LogSinkFn previous_;
    std::vector<std::string> lines_;
    std::vector<std::string> expected_;
};

}  // namespace mimicry::test
