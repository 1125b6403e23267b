// A real back-end on 127.0.0.1 (free port, fresh data folder) and a client for it, for tests that
// log in over HTTP. Header-only so the game's tests can use it too.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "backend/backend_service.h"
#include "engine/backend/http_backend_client.h"

namespace mimicry::test {

// Runs a back-end service inside the test process and gives tests clients that talk to it over
// real HTTP. A harness picks the port and data folder when built, but the service exists only
// after a start, which has to come before asking for its address or a client. Client calls answer
// through callbacks, so the waiting helper keeps pumping the client until one of them fires or the
// time limit passes.
class TempFolder {
  public:
    // Two random numbers in the name keep test processes running side by side out of each other's
    // folders.
    TempFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("mimicry-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error code form reports failures without throwing, which a destructor must not do.
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the same folder a second time, while the first owner may still be using
    // it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

inline backend::BackendClientSettings ClientSettings(std::string url) {
    backend::BackendClientSettings settings;
    settings.url = std::move(url);
    return settings;
}

// The folder is declared before the service, so the service is destroyed first and its files still
// exist while it shuts down.
class BackendHarness {
  public:
    explicit BackendHarness(backend::BackendService::Options options = {}) : options_(std::move(options)) {
        // The bind address and port are replaced whatever the caller passed; a data folder set by
        // the caller is kept, which lets a test prepare or inspect one itself.
        options_.bind = "127.0.0.1";
        options_.httpPort = 0;
        if (options_.dataDir.empty()) options_.dataDir = (folder_.path() / "data").string();
    }

    // Starts the service; false fails the calling test.
    bool Start() {
        service_ = std::make_unique<backend::BackendService>(options_);
        std::string error;
        const bool ok = service_->Start(&error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    // Needs an earlier start. The new service gets the same options and so the same data folder,
    // but port 0 may yield another port: take the address again and make new clients.
    void Restart() {
        service_->Stop();
        Start();
    }

    backend::BackendService& service() { return *service_; }
    const backend::BackendService::Options& options() const { return options_; }
    std::string url() const { return service_->Url(); }

    std::unique_ptr<BackendClient> NewClient() {
        std::string error;
        auto client = backend::CreateHttpBackendClient(ClientSettings(url()), &error);
        EXPECT_TRUE(client) << error;
        return client;
    }

  private:
    TempFolder folder_;
    backend::BackendService::Options options_;
    std::unique_ptr<backend::BackendService> service_;
};

// Pumps `pump` until `done` holds or a generous deadline passes (slow machines); true if done.
inline bool PumpUntil(const std::function<void()>& pump, const std::function<bool()>& done,
                      std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // The condition is tested before the clock, so work that is already done succeeds even
        // with a limit of zero.
        if (std::chrono::steady_clock::now() > deadline) return false;
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Issues one request through `call` and waits for its answer.
template <class Result>
struct Answer {
    // Set by success and failure alike; on a timeout it stays false, which tells silence from a
    // refusal, where only the ok flag is false.
    bool arrived = false;
    bool ok = false;
    Result result{};
    BackendError error;
};

template <class Result, class Call>
Answer<Result> Await(BackendClient& client, Call call) {
    Answer<Result> answer;
    call(
        [&](const Result& r) {
            answer.arrived = answer.ok = true;
            answer.result = r;
        },
        [&](const BackendError& e) {
            answer.arrived = true;
            answer.error = e;
        });
    // The callbacks fill in the local answer while the client is pumped. A timeout fails the test
    // but still returns, with the answer marked as not arrived.
    EXPECT_TRUE(PumpUntil([&] { client.Pump(); }, [&] { return answer.arrived; }))
        << "no answer from the back-end";
    return answer;
}

}  // namespace mimicry::test
