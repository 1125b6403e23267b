// What an operator relies on before reading any code: both programs explain their flags, and the
// server binary needs no display library on the machine that hosts it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <httplib.h>

#include "app/server_status.h"
#include "support/child_process.h"

namespace {

// Runs the command through the shell with stderr folded into stdout, so a message is found
// whichever stream the program wrote it to. It reads to the end of the output and then waits for
// the exit, so a command that keeps running blocks the test. `status` is written only once the
// pipe was opened, which is why callers give it a value first.
std::string RunCommand(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    // This is a wait status, not the bare exit code: on Linux an exit with 2 arrives here as 512.
    // Callers therefore compare it only with zero.
    const int s = pclose(p);
    if (status != nullptr) *status = s;
    return out;
}

const std::string kBin = MIMICRY_BIN_DIR;

TEST(Operator, TheServerLinksNoDisplayLibrary) {
    int status = 0;
    // ldd also lists what the linked libraries pull in themselves, so a display library that
    // arrives through another one is seen too. A library opened at run time with dlopen would not
    // be listed.
    const std::string libs = RunCommand("ldd " + kBin + "/mimicry-server", &status);
    ASSERT_EQ(status, 0) << libs;
    // Each name is matched as a piece of text, without a version: "libSDL" also matches a name
    // such as libSDL2-2.0.so.0.
    for (const char* display : {"libSDL", "libGL", "libGLEW", "libimgui", "libX11", "libwayland", "libbullet"}) {
        EXPECT_EQ(libs.find(display), std::string::npos) << display << " in\n" << libs;
    }
    // The searches above pass on any text that lacks those names, even an empty one. Finding a
    // library the server does link shows that a real list was read.
    EXPECT_NE(libs.find("libenet"), std::string::npos) << libs;
}

TEST(Operator, HelpListsEveryFlagAndVersionAnswers) {
    struct Program {
        std::string binary;
        std::vector<std::string> flags;
    };
    // The check runs from this table to the help text, so a flag that leaves the help fails here,
    // while a new flag is covered only once it is added to its program's list.
    const Program programs[] = {
        {"mimicry-server", {"--rooms", "--backend", "--port", "--bind", "--data", "--http-port", "--token-key", "--dev-auth",
                            "--app-version", "--max-clients", "--transform-hz", "--title-data", "--tls-cert", "--tls-key",
                            "--schema", "--status-port", "--status-bind", "--config", "--verbose", "--list-rpcs",
                            "--probe-rpcs", "--redis", "--redis-password-file", "--role", "--public-address",
                            "--server-id", "--fleet-key", "--max-rooms", "--db", "--peers-per-address",
                            "--pending-per-address", "--rooms-per-address", "--version", "--help"}},
        {"mimicry", {"--headless", "--fast", "--seconds", "--seed", "--profile", "--verbose", "--check-maps", "--map-picture",
                     "--screenshot", "--state-shots", "--window", "--fullscreen", "--touch", "--server", "--backend", "--bots", "--map", "--rounds",
                     "--hunter-ratio", "--proximity-meter", "--timings", "--exit-after-game", "--event-log", "--quick-play",
                     "--tutorial", "--tutorial-bot", "--version", "--help"}},
    };
    for (const auto& p : programs) {
        int status = 0;
        const std::string help = RunCommand(kBin + "/" + p.binary + " --help", &status);
        EXPECT_EQ(status, 0) << p.binary << ": " << help;
        for (const auto& flag : p.flags) EXPECT_NE(help.find(flag), std::string::npos) << p.binary << " --help lacks " << flag;
    }
    // Only the start of the version is compared: 0.6.1 would still match, while a move to 0.7
    // needs both of these lines changed.
    EXPECT_NE(RunCommand(kBin + "/mimicry-server --version").find("mimicry-server 0.6"), std::string::npos);
    EXPECT_NE(RunCommand(kBin + "/mimicry --version").find("mimicry 0.6"), std::string::npos);
    int status = 0;
    // An unknown flag has to end the program with an error that repeats the flag, so that a
    // mistyped option is not silently ignored.
    const std::string bad = RunCommand(kBin + "/mimicry-server --no-such-flag", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(bad.find("--no-such-flag"), std::string::npos) << bad;
}

// Flags come from a config file as well as from the command line.
TEST(Operator, TheServerReadsItsFlagsFromAConfigFile) {
    // A folder of this run's own: other checkouts' test runs share /tmp.
    const mimicry::test::TempDir folder("mimicry-operator");
    const std::string path = folder / "mimicry-server-test.conf";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // In the file a flag is written without its leading dashes, as `name = value`. Both switches
    // come from here alone, since the command line below holds nothing but --config.
    std::fputs("probe-rpcs = true\nlist-rpcs = true\n", f);
    std::fclose(f);
    int status = 0;
    const std::string table = RunCommand(kBin + "/mimicry-server --config " + path, &status);
    EXPECT_EQ(status, 0) << table;
    EXPECT_NE(table.find("ProbeAll"), std::string::npos) << table;
    std::remove(path.c_str());
}

// A fleet server refuses to start on settings that would make it unsafe or unreachable, and says why.
TEST(Operator, AFleetServerRefusesUnsafeOrUnreachableSettings) {
    const mimicry::test::TempDir folder("mimicry-operator");
    const std::string dir = folder.path().string();
    // The mode is set with chmod after writing because a file made by fopen gets its permissions
    // from the umask, which differs between machines.
    auto write = [&](const std::string& name, const std::string& text, int mode) {
        const std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        chmod(path.c_str(), static_cast<mode_t>(mode));
        return path;
    };
    // 64 hex digits make 32 bytes. This key and the next have the same content, so only the file
    // mode can make the server treat them differently.
    const std::string good = write("fleet-good.key", std::string(64, 'b') + "\n", 0600);
    const std::string open = write("fleet-open.key", std::string(64, 'b') + "\n", 0644);
    // Four hex digits are just 2 bytes. The mode is the accepted 0600, so the length is what gets
    // refused.
    const std::string shortKey = write("fleet-short.key", "abcd\n", 0600);
    // Each case appends its flags to this line, so the Redis case gives --redis a second time,
    // after the valid address here. Every case must make the server exit, because RunCommand waits
    // for that.
    const std::string base = kBin + "/mimicry-server --rooms --dev-auth --port 1 --redis 127.0.0.1:1 ";
    struct Case {
        const char* what;
        std::string flags;
        const char* says;
    };
    // Apart from the first, which has no key at all, each case spoils one setting and leaves the
    // others acceptable. `says` is the piece of the message that points the operator to the
    // setting, so the rest of the wording may change freely.
    const Case cases[] = {
        {"no key", "", "--fleet-key"},
        {"a key anyone may read", "--fleet-key " + open, "chmod 600"},
        {"a key that is not 32 bytes", "--fleet-key " + shortKey, "64 hex digits"},
        {"bound to every address without a public one", "--fleet-key " + good + " --bind 0.0.0.0", "--public-address"},
        {"a bad Redis address", "--fleet-key " + good + " --redis host:notaport", "--redis"},
        {"an unknown role", "--fleet-key " + good + " --role boss", "role"},
    };
    for (const auto& c : cases) {
        int status = 0;
        const std::string out = RunCommand(base + c.flags, &status);
        EXPECT_NE(status, 0) << c.what << ": " << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.what << ": " << out;
    }
}

// A load balancer asks /health: 503 until the service loop first reports, when its reports stop
// coming, and while it shuts down; 200 only while it turns.
TEST(Operator, HealthAnswersUnavailableUntilTheLoopTurnsWhenItStallsAndWhileItStops) {
    mimicry::ServerStatus status;
    std::string error;
    // Port 0 lets the system pick a free port, which is why the client below asks for port() after
    // the start.
    ASSERT_TRUE(status.Start("127.0.0.1", 0, &error)) << error;
    httplib::Client http("127.0.0.1", status.port());
    // -1 stands for no HTTP answer at all, which keeps a closed port apart from any status the
    // server could send.
    const auto health = [&] {
        auto res = http.Get("/health");
        return res ? res->status : -1;
    };
    // The time given to Publish has to be in seconds on the steady clock: a value from now counts
    // as fresh and one from 60 seconds ago as stale.
    const auto steadyNow = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    EXPECT_EQ(health(), 503) << "no report yet";
    status.Publish({}, steadyNow());
    EXPECT_EQ(health(), 200);
    // Backdating the report shows a stalled loop without waiting a minute. It also replaces the
    // fresh report before it, so the 200 does not linger.
    status.Publish({}, steadyNow() - 60);
    EXPECT_EQ(health(), 503) << "the last report is a minute old";
    mimicry::ServiceSnapshot stopping;
    stopping.stopping = true;
    // The report is fresh this time, so the stopping flag alone must bring the 503.
    status.Publish(stopping, steadyNow());
    EXPECT_EQ(health(), 503) << "shutting down";
    status.Stop();
    EXPECT_EQ(health(), -1) << "nothing answers once stopped";
}

}  // namespace
