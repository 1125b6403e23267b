/*
 * Serves a room service's health and counters over HTTP from a thread apart from the service loop.
 * The loop hands in copies of its counters and the length of its turns, and the handlers answer
 * from those stored values without touching the live room server. One mutex guards the snapshot,
 * its publish time and the tick histogram. Health depends on the age of the last snapshot, so the
 * loop has to keep publishing and must stamp each one with the same steady clock the handlers
 * read.
 */
#include "app/server_status.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>

#include "net/errors.h"

namespace mimicry {
namespace {

double SteadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A loop that has not published for this long is stalled.
constexpr double kStallSeconds = 5.0;

void Counter(std::string& out, const char* name, const char* help, std::uint64_t value, const char* type = "counter") {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " +
           std::to_string(value) + "\n";
}

// A counter with labels. A fixed set of values gets a line each, zeros included: every value is
// there from the start and the lines of a family add up to its total.
void LabelledHeader(std::string& out, const char* name, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n";
}
void LabelledLine(std::string& out, const char* name, const char* label, std::string_view value, std::uint64_t count) {
    out += std::string(name) + "{" + label + "=\"" + std::string(value) + "\"} " + std::to_string(count) + "\n";
}

}  // namespace

// Copies the counters by value, so the result stays as it was while the server runs on.
// backendRequests is left empty for a caller that has a back-end to fill in. The designated
// initializers must keep the order in which ServiceSnapshot declares its fields.
ServiceSnapshot SnapshotOf(net::RoomServer& server, bool stopping) {
    const auto& st = server.stats();
    const auto& t = server.transport();
    return {.rooms = server.RoomCount(), .sessions = server.SessionCount(), .messagesIn = st.messagesIn,
            .messagesOut = st.messagesOut, .refused = st.refused, .cutOff = st.cutOff,
            .transformBatches = st.transformBatches, .datagramsIn = t.DatagramsReceived(),
            .datagramsOut = t.DatagramsSent(), .bytesIn = t.BytesReceived(), .bytesOut = t.BytesSent(),
            .socketCalls = t.SocketCalls(),
            .placements = st.placements, .redirects = st.redirects, .directoryRefusals = st.directoryRefusals,
            .stopping = stopping, .refusedByCode = st.refusedByCode, .cutOffByReason = st.cutOffByReason, .backendRequests = {}};
}

struct ServerStatus::Http {
    httplib::Server server;
};

// Defined here, where Http is complete: the header only declares it, and the unique_ptr needs the
// full type to delete it.
ServerStatus::ServerStatus() = default;
ServerStatus::~ServerStatus() { Stop(); }

bool ServerStatus::Start(const std::string& bind, int port, std::string* error) {
    http_ = std::make_unique<Http>();
    http_->server.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(MetricsText(), "text/plain; version=0.0.4");
    });
    http_->server.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
        const bool ok = Healthy(SteadyNow());
        res.status = ok ? 200 : 503;
        res.set_content(ok ? "ok\n" : "unavailable\n", "text/plain");
    });
    // Binding happens on the caller's thread, so a taken port is reported through `error` and
    // port_ is known before Start() returns. For port 0 the system picks one; both ways give -1 on
    // failure.
    port_ = port == 0 ? http_->server.bind_to_any_port(bind) : (http_->server.bind_to_port(bind, port) ? port : -1);
    if (port_ <= 0) {
        *error = "cannot listen on " + bind + ":" + std::to_string(port) + " for the status endpoint";
        http_.reset();
        return false;
    }
    thread_ = std::thread([this] { http_->server.listen_after_bind(); });
    return true;
}

void ServerStatus::Stop() {
    if (http_) http_->server.stop();
    // The join comes before the reset because the listening thread still uses http_ until
    // listen_after_bind() returns.
    if (thread_.joinable()) thread_.join();
    http_.reset();
}

void ServerStatus::Publish(const ServiceSnapshot& snapshot, double now) {
    std::lock_guard lock(mutex_);
    snapshot_ = snapshot;
    publishedAt_ = now;
}

void ServerStatus::RecordTick(double seconds) {
    std::lock_guard lock(mutex_);
    // Finds the first bucket whose upper bound is not below `seconds`: 0.0003 passes 0.0001 and
    // 0.00025 and lands at index 2 (0.0005). A turn over 0.05 ends at index 8, the extra slot of
    // tickCounts_.
    std::size_t i = 0;
    while (i < kTickBuckets.size() && seconds > kTickBuckets[i]) ++i;
    ++tickCounts_[i];
    tickSum_ += seconds;
    ++ticks_;
}

bool ServerStatus::Healthy(double now) const {
    std::lock_guard lock(mutex_);
    // publishedAt_ is -1 until the first Publish(), so the service counts as unavailable before
    // then. After a snapshot stamped 100 it is healthy at 104.9 and no longer at 105.
    return publishedAt_ >= 0 && !snapshot_.stopping && now - publishedAt_ < kStallSeconds;
}

std::string ServerStatus::MetricsText() const {
    // Held while the whole text is built, so the figures come from one snapshot; Publish() and
    // RecordTick() wait meanwhile.
    std::lock_guard lock(mutex_);
    std::string out;
    const ServiceSnapshot& s = snapshot_;
    Counter(out, "mimicry_rooms", "Rooms open now.", s.rooms, "gauge");
    Counter(out, "mimicry_sessions", "Clients connected now.", s.sessions, "gauge");
    Counter(out, "mimicry_messages_in_total", "Messages received from clients.", s.messagesIn);
    Counter(out, "mimicry_messages_out_total", "Messages sent to clients.", s.messagesOut);
    LabelledHeader(out, "mimicry_refused_total", "Requests refused with an error answer, by its code.");
    // Codes that ErrorName() calls "other" are added up here, because one label value may appear
    // on only one line of the family.
    std::uint64_t refusedOther = 0;
    for (const auto& [code, count] : s.refusedByCode) {
        if (net::ErrorName(code) == "other") refusedOther += count;
    }
    for (const auto& entry : net::kErrorCodeNames) {
        const auto found = s.refusedByCode.find(entry.code);
        LabelledLine(out, "mimicry_refused_total", "code", entry.name, found == s.refusedByCode.end() ? 0 : found->second);
    }
    LabelledLine(out, "mimicry_refused_total", "code", "other", refusedOther);
    LabelledHeader(out, "mimicry_cut_off_total", "Clients disconnected for a protocol, rate or handshake breach, by reason.");
    for (std::size_t i = 0; i < net::kCutOffReasonNames.size(); ++i) {
        LabelledLine(out, "mimicry_cut_off_total", "reason", net::kCutOffReasonNames[i], s.cutOffByReason[i]);
    }
    LabelledHeader(out, "mimicry_backend_requests_total", "Back-end HTTP requests answered, by route and status.");
    // Routes and statuses are no fixed set, so only pairs already counted get a line. They carry
    // two labels, one more than LabelledLine writes.
    for (const auto& [key, count] : s.backendRequests) {
        out += "mimicry_backend_requests_total{route=\"" + key.first + "\",status=\"" + std::to_string(key.second) +
               "\"} " + std::to_string(count) + "\n";
    }
    Counter(out, "mimicry_transform_batches_total", "Transform batches sent.", s.transformBatches);
    Counter(out, "mimicry_datagrams_in_total", "UDP datagrams received.", s.datagramsIn);
    Counter(out, "mimicry_datagrams_out_total", "UDP datagrams sent.", s.datagramsOut);
    Counter(out, "mimicry_socket_calls_total", "System calls that moved UDP datagrams, many per call under load.",
            s.socketCalls);
    Counter(out, "mimicry_bytes_in_total", "Bytes received.", s.bytesIn);
    Counter(out, "mimicry_bytes_out_total", "Bytes sent.", s.bytesOut);
    Counter(out, "mimicry_placements_total", "Rooms placed through the fleet's directory.", s.placements);
    Counter(out, "mimicry_redirects_total", "Clients sent to the game server that holds their room.", s.redirects);
    Counter(out, "mimicry_directory_refusals_total", "Placements refused while the directory was unreachable.",
            s.directoryRefusals);
    out += "# HELP mimicry_tick_seconds Time one turn of the service loop took.\n# TYPE mimicry_tick_seconds histogram\n";
    // Prometheus buckets are cumulative, while RecordTick() counts a turn in one slot only: slots
    // of 3, 1 and 0 turns are written as 3, 4 and 4.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < kTickBuckets.size(); ++i) {
        cumulative += tickCounts_[i];
        char le[32];
        std::snprintf(le, sizeof le, "%g", kTickBuckets[i]);
        out += std::string("mimicry_tick_seconds_bucket{le=\"") + le + "\"} " + std::to_string(cumulative) + "\n";
    }
    // The +Inf bucket has to equal the count of all turns; ticks_ includes those in the extra
    // slot, which the loop above leaves out.
    out += "mimicry_tick_seconds_bucket{le=\"+Inf\"} " + std::to_string(ticks_) + "\n";
    char sum[32];
    std::snprintf(sum, sizeof sum, "%.6f", tickSum_);
    out += std::string("mimicry_tick_seconds_sum ") + sum + "\nmimicry_tick_seconds_count " + std::to_string(ticks_) + "\n";
    return out;
}

}  // namespace mimicry
