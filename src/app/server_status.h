// The room service's status for operators: GET /metrics (Prometheus text format) and
// GET /health ("ok" while the service loop turns, 503 once it has stalled or is stopping), on a
// port of their own (--status-port), kept apart from the game's ports so a firewall can keep it
// inside the operator's network.
//
// The service loop publishes a snapshot with Publish(); the HTTP thread only reads snapshots.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "net/server.h"

namespace mimicry {

struct ServiceSnapshot {
    std::uint64_t rooms = 0, sessions = 0;
    std::uint64_t messagesIn = 0, messagesOut = 0, refused = 0, cutOff = 0, transformBatches = 0;
    std::uint64_t datagramsIn = 0, datagramsOut = 0, bytesIn = 0, bytesOut = 0;
    std::uint64_t socketCalls = 0;  // the system calls that moved those datagrams, many a call
    std::uint64_t placements = 0, redirects = 0, directoryRefusals = 0;  // a fleet's
    bool stopping = false;
    // The refusals by error code and the cut-offs by reason: together they make the totals above.
    std::map<std::int32_t, std::uint64_t> refusedByCode;
    std::array<std::uint64_t, net::kCutOffReasonNames.size()> cutOffByReason{};
    // The back-end's answers by route and status (BackendService::Requests), when it runs here.
    std::map<std::pair<std::string, int>, std::uint64_t> backendRequests;
};

// The counters of a room server and its transport now.
ServiceSnapshot SnapshotOf(net::RoomServer& server, bool stopping);

// Service-loop turns by duration: the buckets' upper bounds in seconds.
inline constexpr std::array<double, 8> kTickBuckets = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.05};

class ServerStatus {
public:
    ServerStatus();
    ~ServerStatus();
    ServerStatus(const ServerStatus&) = delete;
    ServerStatus& operator=(const ServerStatus&) = delete;

    // Listens on bind:port (0 picks a free port); false with the reason when it cannot.
    bool Start(const std::string& bind, int port, std::string* error);
    void Stop();
    int port() const { return port_; }

    // From the service loop: the counters now, at `now` seconds of the steady clock.
    void Publish(const ServiceSnapshot& snapshot, double now);
    // From the service loop: one turn took `seconds`.
    void RecordTick(double seconds);

    // The texts the endpoints answer (also for tests).
    std::string MetricsText() const;
    bool Healthy(double now) const;

private:
    struct Http;
    mutable std::mutex mutex_;
    ServiceSnapshot snapshot_;
    double publishedAt_ = -1;
    std::array<std::uint64_t, kTickBuckets.size() + 1> tickCounts_{};
    double tickSum_ = 0;
    std::uint64_t ticks_ = 0;
    std::unique_ptr<Http> http_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace mimicry
