// What the operator's /metrics says about hostile clients: each refusal counts under its error
// code and each cut-off under its reason, and only that line moves.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "app/server_status.h"
#include "net/harness.h"

namespace mimicry::net::test {
namespace {

// The lines of one labelled family, as "label value" -> count.
std::map<std::string, std::uint64_t> Family(const std::string& text, const std::string& name) {
    std::map<std::string, std::uint64_t> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + "{", 0) != 0) continue;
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
             p.Send(MsgJoinLobby{});
             p.Send(MsgJoinLobby{});
         }, "mimicry_refused_total", "limits_exceeded"},
        {"a nickname that paints the terminal", [&](NetHarness& h, RawPeer& p) {
             hello(h, p);
             p.Send(MsgSetNickname{"\x1b[31mred"});
         }, "mimicry_refused_total", "invalid_request"},
        {"bytes that are no message", [&](NetHarness& h, RawPeer& p) {
             hello(h, p);
             p.SendBytes(Bytes{0xEE, 0x01, 0x02});
         }, "mimicry_cut_off_total", "protocol"},
        {"a flood of nicknames", [&](NetHarness& h, RawPeer& p) {
             hello(h, p);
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
        NetHarness h;
        RawPeer p;
        p.transport = h.network.Connect();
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
        status.Publish(SnapshotOf(*h.server, false), 0);
        const std::string text = status.MetricsText();
        for (const char* family : {"mimicry_refused_total", "mimicry_cut_off_total"}) {
            const auto lines = Family(text, family);
            EXPECT_FALSE(lines.empty()) << a.what << ": no " << family;
            std::uint64_t sum = 0;
            for (const auto& [label, count] : lines) {
                sum += count;
                const bool expected = family == std::string(a.family) && label == a.label;
                EXPECT_EQ(count, expected ? 1u : 0u) << a.what << ": " << family << "{" << label << "}";
            }
            const auto& st = h.server->stats();
            EXPECT_EQ(sum, family == std::string("mimicry_refused_total") ? st.refused : st.cutOff) << a.what;
        }
    }
}

}  // namespace
}  // namespace mimicry::net::test
