// Programs of bin/ started by end-to-end tests: a server, a whole headless game. A child dies
// with the test that started it, even when the test is killed, so nothing lingers to compete
// with the next run for the processor or the ports.
#pragma once

#include <signal.h>
#include <sys/socket.h>  // SOCK_DGRAM, SOCK_STREAM for FreePort
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace mimicry::test {

// A port nothing listens on at the moment, on 127.0.0.1 (SOCK_DGRAM or SOCK_STREAM).
int FreePort(int type);

// How a child runs, beyond its program and arguments.
struct ChildOptions {
    std::string outputFile;     // its standard output and error; empty: the test's own
    int stopSignal = SIGTERM;   // what stops it, also when the test dies (PostgreSQL stops fast on SIGINT)
    // Runs as this user and group when not 0 (a test run as root starting a server that refuses
    // root); the output file is handed to it.
    uid_t uid = 0;
    gid_t gid = 0;
};

class ChildProcess {
public:
    // Runs `program` from the build's bin/ (or at its absolute path) with `args`; its standard output and error go to
    // `outputFile`, or stay the test's own when it is empty.
    ChildProcess(const std::string& program, std::vector<std::string> args, const std::string& outputFile = "");
    ChildProcess(const std::string& program, std::vector<std::string> args, const ChildOptions& options);
    ~ChildProcess();  // stops it (its stop signal) and waits for it
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The exit code (128 + signal when killed), or -1 when it did not end within `seconds`.
    int Wait(double seconds);
    // Sends a signal (SIGKILL: a crash as the operator would see it) and reaps the child.
    void Kill(int signal);
    // Asks it to stop (its stop signal: SIGTERM, as systemd does) and waits up to `seconds`:
    // its exit code as Wait gives it (-1 when it did not end in time, and it is then killed).
    int Stop(double seconds = 60);

private:
    pid_t pid_ = 0;
    int stopSignal_ = SIGTERM;
};

// A fresh folder under /tmp for one test's files, removed with everything in it at the end.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "mimicry-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The last few thousand characters of a program's output file, for a failure message.
std::string Tail(const std::string& path);
// True once every one of `needles` appears in the file (polled until `seconds` have passed).
bool WaitForLines(const std::string& path, const std::vector<std::string>& needles, double seconds);

}  // namespace mimicry::test
