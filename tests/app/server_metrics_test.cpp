// What the operator's /metrics says about hostile clients: each refusal counts under its error
// code and each cut-off under its reason, and only that line moves.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <httplib.h>

#include "app/server_status.h"
#include "backend/backend_harness.h"
#include "net/harness.h"

namespace mimicry::net::test {
namespace {

// The lines of one labelled family, as "label value" -> count.
std::map<std::string, std::uint64_t> Family(const std::string& text, const std::string& name) {
    std::map<std::string, std::uint64_t> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The brace belongs to the prefix: it keeps out the family's # comment lines and any
        // family whose longer name merely starts the same way.
        if (line.rfind(name + "{", 0) != 0) continue;
        // The first quoted text is taken as the label and the number after the last space as the
        // count, so this suits families with one label. A line ending in `"not_in_room"} 1` gives
        // not_in_room -> 1.
        const auto open = line.find('"'), close = line.find('"', open + 1);
        lines[line.substr(open + 1, close - open - 1)] = std::stoull(line.substr(line.rfind(' ') + 1));
    }
    return lines;
}

struct Attack {
    const char* what;
    std::function<void(NetHarness&, RawPeer&)> send;  // what the peer sends once connected
    const char* family;                              // the counter that must move...
    const char* label;                               // ...under this label, by one
};

TEST(ServerMetrics, AHostileClientMovesTheCounterOfItsCodeOrReasonOnly) {
    // A Hello with the matching protocol and call hashes, so that a case is judged by what it
    // sends afterwards and not by its handshake.
    const auto hello = [](NetHarness& h, RawPeer& p) {
        p.Send(MsgHello{ProtocolHash(), h.rpcs.Hash(), "test-1", "eve", "good-eve", "eve"});
    };
    const Attack attacks[] = {
        {"a room write outside any room", [&](NetHarness& h, RawPeer& p) {
             hello(h, p);
             p.Send(MsgSetRoomProps{{{"GameState", Value(std::int32_t{3})}}});
         }, "mimicry_refused_total", "not_in_room"},
        {"the lobby asked for twice at once", [&](NetHarness& h, RawPeer& p) {
             hello(h, p);
             // Both requests leave without a pump in between, so the second comes while the first
             // is still open. Only the second may be refused, hence a count of one.
             p.Send(MsgJoinLobby{});
             p.Send(MsgJoinLobby{});
         }, "mimicry_refused_total", "limits_exceeded"},
        {"a nickname that paints the terminal", [&](NetHarness& h, RawPeer& p) {
             hello(h, p);
             p.Send(MsgSetNickname{"\x1b[31mred"});
         }, "mimicry_refused_total", "invalid_request"},
        {"bytes that are no message", [&](NetHarness& h, RawPeer& p) {
             hello(h, p);
             // SendBytes skips the message encoding that Send uses, which is the way to deliver
             // something that does not decode.
             p.SendBytes(Bytes{0xEE, 0x01, 0x02});
         }, "mimicry_cut_off_total", "protocol"},
        {"a flood of nicknames", [&](NetHarness& h, RawPeer& p) {
             hello(h, p);
             // Each nickname is acceptable by itself, so the number sent at once is what matters.
             // The peer must be cut off once, and no refusal may be counted along the way.
             for (int i = 0; i < 500; ++i) p.Send(MsgSetNickname{"n" + std::to_string(i)});
         }, "mimicry_cut_off_total", "rate"},
        {"a lobby request before Hello", [](NetHarness&, RawPeer& p) { p.Send(MsgJoinLobby{}); },
         "mimicry_cut_off_total", "handshake"},
        {"a second Hello", [&](NetHarness& h, RawPeer& p) {
             hello(h, p);
             hello(h, p);
         }, "mimicry_cut_off_total", "handshake"},
        {"a connection that never says Hello", [](NetHarness&, RawPeer&) {}, "mimicry_cut_off_total", "handshake"},
    };
    for (const Attack& a : attacks) {
        // A new server for each case starts its counters at zero, so the checks can ask for
        // exactly one.
        NetHarness h;
        RawPeer p;
        p.transport = h.network.Connect();
        // Runs server and peer in turn on the harness's clock. The loop ends because Step moves
        // h.now forward.
        const auto pump = [&](double seconds) {
            const double end = h.now + seconds;
            while (h.now < end) {
                h.Step();
                p.Pump(h.now);
            }
        };
        pump(0.05);
        a.send(h, p);
        pump(4.0);  // past the handshake time
        ServerStatus status;
        // The report time can be 0 because only the metrics text is read here, not /health.
        status.Publish(SnapshotOf(*h.server, false), 0);
        const std::string text = status.MetricsText();
        for (const char* family : {"mimicry_refused_total", "mimicry_cut_off_total"}) {
            const auto lines = Family(text, family);
            // The family that did not move must be printed as well, with its labels at zero: a
            // room write outside a room still expects lines for mimicry_cut_off_total.
            EXPECT_FALSE(lines.empty()) << a.what << ": no " << family;
            std::uint64_t sum = 0;
            for (const auto& [label, count] : lines) {
                sum += count;
                // a.family is turned into a std::string because comparing two char pointers would
                // compare addresses, not text.
                const bool expected = family == std::string(a.family) && label == a.label;
                EXPECT_EQ(count, expected ? 1u : 0u) << a.what << ": " << family << "{" << label << "}";
            }
            const auto& st = h.server->stats();
            // The labelled lines must add up to the server's own total, which catches an event
            // counted there but printed under no label.
            EXPECT_EQ(sum, family == std::string("mimicry_refused_total") ? st.refused : st.cutOff) << a.what;
        }
    }
}

// Paths a client makes up do not make label values: whatever the back-end does not serve counts
// as "other", each served route under its own path.
TEST(ServerMetrics, BackendRequestsCountByRouteAndStatusAndMadeUpPathsAreOther) {
    backend::BackendService::Options options;
    options.rateBurst = 1e9;  // the 404s would slow this caller down
    options.ratePerSecond = 1e9;
    mimicry::test::BackendHarness backend(options);
    ASSERT_TRUE(backend.Start());
    httplib::Client http("127.0.0.1", backend.service().Port());
    // Near misses of real routes: a longer path, other letter case, escaped dots, a trailing space
    // and a very long name. With the 20 added below that makes 27 different paths.
    std::vector<std::string> madeUp = {"/", "/metrics", "/v1/login/device/more", "/V1/LOGIN/DEVICE", "/v1/%2e%2e/admin",
                                       "/v1/login/device%20", "/" + std::string(300, 'a')};
    for (int i = 0; i < 20; ++i) madeUp.push_back("/p" + std::to_string(i));
    for (const auto& path : madeUp) {
        const auto res = http.Post(path, "{}", "application/json");
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
    // The path is served but not for GET, so the 405 counts under the route itself and not under
    // "other".
    const auto get = http.Get("/v1/title-data");
    ASSERT_TRUE(get);
    // The body is cut-off JSON: a request that fails with 400 still counts under its route.
    const auto broken = http.Post("/v1/login/device", "{", "application/json");
    ASSERT_TRUE(broken);

    ServiceSnapshot snap;
    snap.backendRequests = backend.service().Requests();
    ServerStatus status;
    status.Publish(snap, 0);
    const std::string text = status.MetricsText();
    const std::set<std::string> routes = {"/v1/login/device", "/v1/login/store", "/v1/title-data",
                                          "/v1/multiplayer/token", "/v1/admin/title-data", "other"};
    std::size_t lines = 0;
    for (const auto& [key, count] : snap.backendRequests) {
        EXPECT_TRUE(routes.count(key.first)) << key.first;
        ++lines;
    }
    // All 27 made-up paths share the one line for other and 404; the 405 and the 400 add one line
    // each, which makes three.
    EXPECT_EQ(lines, 3u) << text;
    const auto line = [&](const std::string& route, int code) {
        return "mimicry_backend_requests_total{route=\"" + route + "\",status=\"" + std::to_string(code) + "\"} ";
    };
    // The newline after the number makes the match exact: without it, a count of 1 would also be
    // found in 10.
    EXPECT_NE(text.find(line("other", 404) + std::to_string(madeUp.size()) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(line("/v1/title-data", get->status) + "1\n"), std::string::npos) << text;
    EXPECT_NE(text.find(line("/v1/login/device", broken->status) + "1\n"), std::string::npos) << text;
    EXPECT_EQ(get->status, 405);
    EXPECT_EQ(broken->status, 400);
}

}  // namespace
}  // namespace mimicry::net::test
