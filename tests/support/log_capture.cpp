#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace mimicry::test {

LogCapture::LogCapture(World* world) : world_(world) {
    if (world_ != nullptr) {
        token_ = world_->OnLogLine.Subscribe([this](LogLevel, std::string_view line) { lines_.emplace_back(line); });
    } else {
        previous_ = SetProcessLogSink([this](LogLevel, std::string_view, std::string_view line) {
            lines_.emplace_back(line);
        });
    }
}

LogCapture::~LogCapture() {
    if (world_ != nullptr) {
        world_->OnLogLine.Unsubscribe(token_);
    } else {
        SetProcessLogSink(previous_);
    }
    std::vector<std::string> expected = expected_;
    for (const auto& line : lines_) {
        if (line.rfind("ERROR: ", 0) != 0) continue;
        auto it = std::find_if(expected.begin(), expected.end(),
                               [&](const std::string& f) { return line.find(f) != std::string::npos; });
        if (it != expected.end()) {
            expected.erase(it);
        } else {
            ADD_FAILURE() << "unexpected log line: " << line;
        }
    }
}

bool LogCapture::Contains(std::string_view fragment) const {
    for (const auto& line : lines_) {
        if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
}

}  // namespace mimicry::test
