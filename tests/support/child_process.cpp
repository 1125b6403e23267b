/*
 * Starts programs as children of a test, stops and reaps them, and offers a free port, a scratch
 * folder and reads of an output file. Both constructors end in the one that forks and execs. From
 * then on a nonzero `pid_` means a child not yet reaped: Wait, Kill and Stop signal or wait only
 * while it is set, and clear it once the child is collected.
 */
#include "child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace mimicry::test {

// Binding to port 0 makes the kernel pick an unused port, which getsockname reads back. The socket
// is closed before returning, so nothing reserves the port and the caller should use it soon.
int FreePort(int type) {
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

namespace {

ChildOptions WritingTo(const std::string& outputFile) {
    ChildOptions options;
    options.outputFile = outputFile;
    return options;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, std::vector<std::string> args, const std::string& outputFile)
    : ChildProcess(program, std::move(args), WritingTo(outputFile)) {}

ChildProcess::ChildProcess(const std::string& program, std::vector<std::string> args, const ChildOptions& options)
    : stopSignal_(options.stopSignal) {
    args.insert(args.begin(), program.starts_with("/") ? program : std::string(MIMICRY_BIN_DIR) + "/" + program);
    // These pointers lead into the strings of `args`, which must stay unchanged until the exec.
    // execv needs the null at the end.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Opened before the fork: between fork and exec only async-signal-safe calls are allowed.
    const int out = options.outputFile.empty()
                        ? -1
                        : ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0 && options.uid != 0) (void)::fchown(out, options.uid, options.gid);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Group before user: once setuid has given up root, setgid would be refused.
        if (options.gid != 0 && ::setgid(options.gid) != 0) ::_exit(126);
        if (options.uid != 0 && ::setuid(options.uid) != 0) ::_exit(126);
        ::prctl(PR_SET_PDEATHSIG, options.stopSignal);  // after setuid, which clears it
        if (::getppid() != parent) ::_exit(127);  // the test died before the line above
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (out >= 0) ::close(out);
    // A failed fork (-1) is stored as 0, so it looks like a child that already ended. A failed
    // exec shows up later, as exit code 127.
    pid_ = pid > 0 ? pid : 0;
}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, stopSignal_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

// Blocks until the child has ended, so `signal` must be one that ends it. Clearing `pid_` keeps
// the destructor from signalling a number the system may have reused.
void ChildProcess::Kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
}

int ChildProcess::Stop(double seconds) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, stopSignal_);
    const int code = Wait(seconds);
    if (code < 0) Kill(SIGKILL);
    return code;
}

int ChildProcess::Wait(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            // A child killed by SIGKILL (9) gives 128 + 9 = 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X's in place. On failure `path_` stays empty and the destructor removes
    // nothing.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string Tail(const std::string& path) {
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
}

// Rereads the whole file every 50 ms. The needles may appear in any order, and a file not yet
// created reads as empty.
bool WaitForLines(const std::string& path, const std::vector<std::string>& needles, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(path);
        const std::string all((std::istreambuf_iterator<char>(in)), {});
        bool found = true;
        for (const std::string& n : needles) found = found && all.find(n) != std::string::npos;
        if (found) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace mimicry::test
