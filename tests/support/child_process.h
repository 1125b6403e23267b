// Programs of bin/ started by end-to-end tests: a server, a whole headless game. A child dies
// with the test that started it, even when the test is killed, so nothing lingers to compete
// with the next run for the processor or the ports.
#pragma once

#include <sys/socket.h>  // SOCK_DGRAM, SOCK_STREAM for FreePort
#include <sys/types.h>

#include <string>
#include <vector>

namespace mimicry::test {

// A port nothing listens on at the moment, on 127.0.0.1 (SOCK_DGRAM or SOCK_STREAM).
int FreePort(int type);

class ChildProcess {
public:
    // Runs `program` from the build's bin/ with `args`; its standard output and error go to
    // `outputFile`, or stay the test's own when it is empty.
    ChildProcess(const std::string& program, std::vector<std::string> args, const std::string& outputFile = "");
    ~ChildProcess();  // stops it (SIGTERM) and waits for it
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return pid_ > 0; }
    // The exit code (128 + signal when killed), or -1 when it did not end within `seconds`.
    int Wait(double seconds);

private:
    pid_t pid_ = 0;
};

}  // namespace mimicry::test
