// What a hostile HTTP client tries before any login: requests that would grow our memory, slow
// connections that would hold the service, floods hidden behind a proxy, and squatted sessions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "backend/backend_harness.h"
#include "backend/raw_http.h"

namespace mimicry::test {
namespace {

using nlohmann::json;

// Sends hand-written HTTP over plain sockets to a real back-end running in the test process, so
// malformed, partial and oversized requests go out exactly as written. Most tests set one limit
// low and lift the rate limit, start the service, misuse it from chosen loopback addresses, then
// check the status codes or the service's counters. Several finish with an ordinary login to show
// that other callers are still served. Extra headers passed to the login builder must carry their
// own line endings, because they are pasted in ahead of the length line.
std::string LoginRequest(const std::string& device, const std::string& extraHeaders = "",
                         const std::string& target = "/v1/login/device", bool create = true) {
    const std::string body = json{{"deviceId", device}, {"createAccount", create}}.dump();
    return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nConnection: close\r\n" +
           extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One whole request on a fresh connection from `source` (ask for the request to end it with
// "Connection: close"); the answer's status and body.
std::pair<int, json> Ask(int port, const std::string& request, const std::string& source = "127.0.0.1") {
    const int fd = ConnectFrom(source, port);
    // A failed connection gives -1, which matches no HTTP status, so the caller's check reports
    // it.
    if (fd < 0) return {-1, {}};
    std::string answer;
    SendAll(fd, request);
    ::shutdown(fd, SHUT_WR);
    // Reads until the service closes the connection, which is why the request has to ask for that;
    // a kept connection would hold this call until some timeout.
    ReadUntilClosed(fd, &answer);
    ::close(fd);
    // The body starts four bytes after the blank line's start. An answer without one gives a null
    // body, and text that is not JSON gives a discarded value instead of an exception.
    const std::size_t body = answer.find("\r\n\r\n");
    return {StatusOf(answer),
            body == std::string::npos ? json() : json::parse(answer.substr(body + 4), nullptr, false)};
}

// Lifts the rate limit out of reach, so a refusal in these tests comes from the limit under test
// and not from too many requests.
backend::BackendService::Options Generous() {
    backend::BackendService::Options options;
    options.rateBurst = 1e9;
    options.ratePerSecond = 1e9;
    return options;
}

TEST(BackendAbuse, OversizedRequestsAreRefusedWithoutGrowingMemory) {
    BackendHarness backend(Generous());
    ASSERT_TRUE(backend.Start());
    const int port = backend.service().Port();
    // Leaves the header block open: the caller adds its own headers and the blank line, or leaves
    // the blank line out on purpose.
    const auto head = [](const std::string& headers) {
        return "POST /v1/login/device HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nConnection: close\r\n" +
               headers;
    };
    struct Case {
        const char* what;
        // Writes one bad request to the open socket. A writer stops as soon as a send fails, since
        // the service may refuse and close before everything is sent.
        std::function<void(int)> write;
    };
    const std::string chunk(64 * 1024, 'x');
    const std::vector<Case> cases = {
        {"48 MiB chunked body",
         [&](int fd) {
             if (!SendAll(fd, head("Transfer-Encoding: chunked\r\n\r\n"))) return;
             char size[32];
             std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
             // 768 chunks of 64 KiB make 48 MiB. No total is declared, so the service can notice
             // the excess only while reading.
             for (int i = 0; i < 768; ++i) {
                 if (!SendAll(fd, size) || !SendAll(fd, chunk) || !SendAll(fd, "\r\n")) return;
             }
             SendAll(fd, "0\r\n\r\n");
         }},
        {"declared 1 GB body",
         [&](int fd) {
             if (!SendAll(fd, head("Content-Length: 1073741824\r\n\r\n"))) return;
             // At most 4 MiB of the declared 1 GB is sent, so the refusal cannot depend on the
             // whole body arriving.
             for (int i = 0; i < 64; ++i) {
                 if (!SendAll(fd, chunk)) return;
             }
         }},
        {"body with no length, connection closed after it",
         [&](int fd) { SendAll(fd, head("\r\n") + std::string(100000, '{')); }},
        {"200,000 header lines",
         [&](int fd) {
             if (!SendAll(fd, head(""))) return;
             std::string lines;
             for (int i = 0; i < 1000; ++i) lines += "X-Flood: 1\r\n";
             // 200 blocks of 1000 lines; every line is short, so it is their number and sum that
             // must be bounded.
             for (int i = 0; i < 200; ++i) {
                 if (!SendAll(fd, lines)) return;
             }
             SendAll(fd, "\r\n");
         }},
        {"65 short header lines",
         [&](int fd) {
             std::string lines;
             // Small in bytes and otherwise well formed, so what gets it refused is the count of
             // headers.
             for (int i = 0; i < 65; ++i) lines += "X-" + std::to_string(i) + ": 1\r\n";
             SendAll(fd, head(lines + "Content-Length: 2\r\n\r\n{}"));
         }},
        {"one 1 MB header line", [&](int fd) { SendAll(fd, head("X-Big: " + std::string(1 << 20, 'b') + "\r\n\r\n")); }},
        {"1 MB path", [&](int fd) { SendAll(fd, "POST /" + std::string(1 << 20, 'p') + " HTTP/1.1\r\n\r\n"); }},
    };
    // The service runs in this process, so its buffers show up in the resident size measured here.
    const long before = ResidentKiB();
    long peak = before;
    for (const Case& c : cases) {
        const int status = Exchange(port, c.write);
        // Any 4xx will do, because the cases break different limits; a 5xx or no valid status
        // fails.
        EXPECT_GE(status, 400) << c.what;
        EXPECT_LT(status, 500) << c.what;
        peak = std::max(peak, ResidentKiB());
    }
    // The 32 MiB allowance is below the 48 MiB chunked body, so a service that kept that body
    // whole would exceed it.
    EXPECT_LT(peak - before, 32 * 1024) << "resident memory grew by " << (peak - before) / 1024 << " MiB";
    // A lower bound, since some of the cases may be refused for reasons other than size.
    EXPECT_GE(backend.service().HttpStats()->refusedTooLarge.load(), 3u);

    // The service still answers a normal login.
    EXPECT_EQ(Ask(port, LoginRequest("after-abuse")).first, 200);
}

TEST(BackendAbuse, SlowClientsHoldNothingAndAreCutAtTheirDeadline) {
    backend::BackendService::Options options = Generous();
    // Long enough for the normal login below on a loaded machine, which has the same deadline.
    options.http.requestDeadlineSeconds = 5;
    options.http.idleTimeoutSeconds = 60;  // only the deadline can end them
    BackendHarness backend(options);
    ASSERT_TRUE(backend.Start());
    const int port = backend.service().Port();

    // 200 connections from 25 addresses, each stuck in the middle of its head.
    std::vector<int> slow;
    for (int address = 2; address < 27; ++address) {
        // Eight connections from each of 25 addresses, so a cap per address sees eight and not
        // 200.
        for (int i = 0; i < 8; ++i) {
            const int fd = ConnectFrom("127.0.0." + std::to_string(address), port);
            ASSERT_GE(fd, 0);
            // The last header has no line ending, so the request head stays incomplete and the
            // service has to keep waiting.
            SendAll(fd, "POST /v1/login/device HTTP/1.1\r\nHost: x\r\nX-Slow: ");
            slow.push_back(fd);
        }
    }
    // A normal login goes through while they all hang on.
    const auto [status, body] = Ask(port, LoginRequest("while-slow"));
    EXPECT_EQ(status, 200) << body.dump();

    // However they trickle, each is ended at its deadline.
    int ended = 0;
    for (int fd : slow) {
        // One more byte is sent before waiting for the end: fresh data must not push the deadline
        // back. The send may also fail if the connection was already cut.
        SendAll(fd, "a");
        std::string ignored;
        if (ReadUntilClosed(fd, &ignored)) ++ended;
        ::close(fd);
    }
    EXPECT_EQ(ended, 200);
    // Counted on the service's own thread: wait (generously) for it to be seen here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The client can see the close before the counter is raised, so the count is polled for up to
    // 30 s instead of read once.
    while (backend.service().HttpStats()->cutAtDeadline.load() < 200u && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(backend.service().HttpStats()->cutAtDeadline.load(), 200u);
}

TEST(BackendAbuse, OneAddressMayHoldOnlySoManyConnections) {
    backend::BackendService::Options options = Generous();
    options.http.maxConnectionsPerAddress = 4;
    BackendHarness backend(options);
    ASSERT_TRUE(backend.Start());
    const int port = backend.service().Port();
    std::vector<int> held;
    for (int i = 0; i < 10; ++i) {
        const int fd = ConnectFrom("127.0.0.9", port);
        ASSERT_GE(fd, 0);
        // An unfinished request keeps the connection occupied, so the first four go on filling the
        // cap of 4.
        SendAll(fd, "POST /v1/login/device HTTP/1.1\r\n");
        held.push_back(fd);
    }
    // The ones past the cap are closed at once; the first four stay open.
    int closed = 0;
    // Ten connections against a cap of 4 leave indices 4 to 9, six in all, to be refused.
    for (std::size_t i = 4; i < held.size(); ++i) {
        if (ReadUntilClosed(held[i], nullptr)) ++closed;
    }
    EXPECT_EQ(closed, 6);
    EXPECT_GE(backend.service().HttpStats()->refusedAtAccept.load(), 6u);
    // The cap is per address, so another address logs in while the first is still full.
    EXPECT_EQ(Ask(port, LoginRequest("other-address"), "127.0.0.10").first, 200);
    for (int fd : held) ::close(fd);
    // Once they are gone the address may connect again.
    bool again = false;
    // The service learns of the closed sockets in its own time, so the login is retried with 100
    // ms pauses, up to 300 times.
    for (int attempt = 0; attempt < 300 && !again; ++attempt) {
        again = Ask(port, LoginRequest("same-address"), "127.0.0.9").first == 200;
        if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(again);
}

TEST(BackendAbuse, ForwardedForCountsOnlyFromATrustedProxy) {
    backend::BackendService::Options options;
    options.rateBurst = 3;
    // One token would take 1000 s to come back, so each bucket allows exactly its burst of 3
    // during the test.
    options.ratePerSecond = 0.001;  // no refill within the test
    options.trustedProxies = {"127.0.0.5"};
    BackendHarness backend(options);
    ASSERT_TRUE(backend.Start());
    const int port = backend.service().Port();
    // An empty forwarded value leaves the header out altogether; otherwise it is sent as given,
    // from the chosen source address.
    const auto via = [&](const std::string& source, const std::string& forwarded, const std::string& device) {
        return Ask(port, LoginRequest(device, forwarded.empty() ? "" : "X-Forwarded-For: " + forwarded + "\r\n"),
                   source)
            .first;
    };
    struct Step {
        const char* what;
        std::string source, forwarded;
        int status;
    };
    // The order matters, because buckets carry over from step to step. When the proxy forwards a
    // list, the last entry names the caller: putting another address in front of it lands in the
    // same bucket, so caller A's fourth request gets 429.
    const std::vector<Step> steps = {
        // Behind the proxy each caller has its own bucket of 3.
        {"caller A 1", "127.0.0.5", "198.51.100.1", 200},
        {"caller A 2", "127.0.0.5", "198.51.100.1", 200},
        {"caller A 3", "127.0.0.5", "10.9.9.9, 198.51.100.1", 200},
        {"caller A over its burst, whatever it claims first", "127.0.0.5", "10.9.9.9, 198.51.100.1", 429},
        {"caller B still fine", "127.0.0.5", "198.51.100.2", 200},
        {"garbage from the proxy counts as the proxy", "127.0.0.5", "not-an-address", 200},
        // From anyone else the header is only text: the peer is who asks.
        {"stranger 1", "127.0.0.6", "198.51.100.3", 200},
        {"stranger 2", "127.0.0.6", "198.51.100.4", 200},
        {"stranger 3", "127.0.0.6", "198.51.100.5", 200},
        {"stranger over its burst despite new claims", "127.0.0.6", "198.51.100.6", 429},
    };
    int i = 0;
    for (const Step& step : steps) {
        // A new device per step keeps the steps apart by account, leaving the address as what they
        // share.
        EXPECT_EQ(via(step.source, step.forwarded, "fwd-" + std::to_string(i++)), step.status) << step.what;
    }
}

TEST(BackendAbuse, AdminRouteIsNotLoopbackThroughAProxy) {
    backend::BackendService::Options options = Generous();
    // The test's own loopback address is the trusted proxy, so both requests below come from the
    // same peer and differ only in the forwarded header.
    options.trustedProxies = {"127.0.0.1"};
    BackendHarness backend(options);
    ASSERT_TRUE(backend.Start());
    std::string secret;
    // Read after the start, from the data folder the harness chose.
    std::ifstream(backend.options().dataDir + "/admin.secret") >> secret;
    const std::string body = R"({"data":{"version":"9"}})";
    const auto admin = [&](const std::string& forwarded) {
        return "POST /v1/admin/title-data HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nX-Admin-Secret: " +
               secret + "\r\nConnection: close\r\n" + forwarded + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    // The secret is right, yet the forwarded caller is not local, so the route answers as if it
    // did not exist. Without the header the peer itself counts, and the same request passes.
    EXPECT_EQ(Ask(backend.service().Port(), admin("X-Forwarded-For: 203.0.113.7\r\n")).first, 404);
    EXPECT_EQ(Ask(backend.service().Port(), admin("")).first, 200);
}

TEST(BackendAbuse, AnAccountKeepsOnlyItsNewestSessions) {
    backend::BackendService::Options options = Generous();
    // With four logins and room for two sessions, the first two tickets are pushed out and the
    // last two survive.
    options.maxSessionsPerAccount = 2;
    BackendHarness backend(options);
    ASSERT_TRUE(backend.Start());
    const int port = backend.service().Port();
    std::vector<std::string> tickets;
    for (int i = 0; i < 4; ++i) {
        const auto [status, body] = Ask(port, LoginRequest("one-device"));
        ASSERT_EQ(status, 200);
        tickets.push_back(body["sessionTicket"].get<std::string>());
    }
    const std::string keys = R"({"keys":["version"]})";
    // Checked after all the logins are done, because an early ticket is still good until later
    // ones displace it.
    for (std::size_t i = 0; i < tickets.size(); ++i) {
        const std::string request = "POST /v1/title-data HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                    "Connection: close\r\nAuthorization: Bearer " +
                                    tickets[i] + "\r\nContent-Length: " + std::to_string(keys.size()) + "\r\n\r\n" + keys;
        EXPECT_EQ(Ask(port, request).first, i < 2 ? 401 : 200) << "session " << i;
    }
}

TEST(BackendAbuse, ManyRequestsOnOneKeptConnectionAllAnswer) {
    BackendHarness backend(Generous());
    ASSERT_TRUE(backend.Start());
    const int fd = ConnectFrom("127.0.0.1", backend.service().Port());
    ASSERT_GE(fd, 0);
    std::string all;
    for (int i = 0; i < 50; ++i) {
        std::string request = LoginRequest("kept-" + std::to_string(i % 5));
        // All but the last keep the connection.
        if (i < 49) request.erase(request.find("Connection: close\r\n"), 19);
        all += request;
    }
    // All 50 requests go out before any answer is read, so the service has to split them from one
    // stream and keep the unread rest between answers.
    SendAll(fd, all);
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    ReadUntilClosed(fd, &answer);
    ::close(fd);
    std::size_t ok = 0;
    // Counts status lines in the joined answers; moving on by one character keeps the same match
    // from being counted twice.
    for (std::size_t at = answer.find("HTTP/1.1 200"); at != std::string::npos; at = answer.find("HTTP/1.1 200", at + 1)) {
        ++ok;
    }
    EXPECT_EQ(ok, 50u);
}

// A route is served only when the decoded path is exactly its own: an encoded NUL must not cut the
// path short to a route's name, and no other control byte gets through decoding.
TEST(BackendAbuse, OnlyTheExactPathReachesARoute) {
    BackendHarness backend(Generous());
    ASSERT_TRUE(backend.Start());
    const int port = backend.service().Port();
    struct Case {
        const char* target;
        int status;
    };
    // Two kinds of refusal: an escape that decodes to a control byte is a bad request (400), even
    // in the query, while a path that merely differs from the route, or holds a broken escape,
    // finds nothing (404).
    const std::vector<Case> cases = {
        {"/v1/login/device%00", 400},
        {"/v1/login/device%00.json", 400},
        {"/v1/login/device%00/../store", 400},
        {"/v1/login/device%0a", 400},
        {"/v1/login/device%0D%0AX-Admin-Secret:%20x", 400},
        {"/v1/login/device%1f", 400},
        {"/v1/login/device%7F", 400},
        {"/v1/login/device?pad=%00", 400},
        {"/v1/login/device%20", 404},
        {"/v1/login/device/", 404},
        {"/v1/login/device%2F", 404},
        {"/v1/login/device;x", 404},
        {"/v1/login/device.json", 404},
        {"/v1/login//device", 404},
        {"//v1/login/device", 404},
        {"/V1/LOGIN/DEVICE", 404},
        {"/v1/login/device%", 404},
        {"/v1/login/device%0", 404},
        {"/v1/login/device%zz", 404},
        // Plain escapes of ordinary characters still decode to the route, and a query is no part
        // of the path.
        {"/v1/login/devic%65", 200},
        {"/v1/login/device?pad=1", 200},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // One device per case, so the follow-up login can tell whether this very request made an
        // account.
        const std::string device = "path-" + std::to_string(i);
        const auto [status, body] = Ask(port, LoginRequest(device, "", c.target));
        EXPECT_EQ(status, c.status) << c.target;
        // Refused means refused: no account was made on the way.
        const auto [after, _] = Ask(port, LoginRequest(device, "", "/v1/login/device", false));
        EXPECT_EQ(after, c.status == 200 ? 200 : 404) << c.target;
    }
}

TEST(BackendFiles, KeysAreMadeWithTheirOwnModesAndAnOpenFolderIsRefused) {
    TempFolder folder;
    // With no umask in the way, the modes checked below are the ones the service asks for, not
    // ones the shell's settings happened to tighten.
    const mode_t old = ::umask(0);
    {
        backend::BackendService::Options options;
        options.httpPort = 0;
        options.dataDir = (folder.path() / "data").string();
        backend::BackendService service(options);
        std::string error;
        ASSERT_TRUE(service.Start(&error)) << error;
        struct stat pub {}, key {};
        ASSERT_EQ(::stat((folder.path() / "data" / "token_signing.pub").c_str(), &pub), 0);
        ASSERT_EQ(::stat((folder.path() / "data" / "token_signing.key").c_str(), &key), 0);
        EXPECT_EQ(pub.st_mode & 0777, 0644u);
        // The private key must be readable by its owner alone, while the public half may be read
        // by anyone.
        EXPECT_EQ(key.st_mode & 0777, 0600u);
    }
    // A folder with mode 0777 lets other users replace the keys, so the service must refuse to
    // start in it.
    const std::filesystem::path open = folder.path() / "open";
    std::filesystem::create_directories(open);
    ::chmod(open.c_str(), 0777);
    ::umask(old);
    backend::BackendService::Options options;
    options.httpPort = 0;
    options.dataDir = open.string();
    // Built directly rather than through the harness, whose start marks the test as failed when
    // the service does not come up.
    backend::BackendService service(options);
    std::string error;
    EXPECT_FALSE(service.Start(&error));
    EXPECT_NE(error.find("writable by every user"), std::string::npos) << error;
}

}  // namespace
}  // namespace mimicry::test
