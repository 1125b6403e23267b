// Raw TCP clients for the back-end's abuse tests: requests no well-behaved HTTP library would
// send, from any 127.0.0.x source address (Linux routes all of 127/8 to loopback).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace mimicry::test {

// A connected socket to 127.0.0.1:port from `source`, or -1.
inline int ConnectFrom(const std::string& source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

// Waits (generously) until the peer ends the stream or `limit` passes; everything read is kept.
inline bool ReadUntilClosed(int fd, std::string* out, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
        if (out != nullptr && out->size() < 65536) out->append(buffer, std::size_t(n));
    }
    return false;
}

// The status code of the first answer in `raw`, 0 when there is none.
inline int StatusOf(const std::string& raw) {
    if (!raw.starts_with("HTTP/1.")) return 0;
    return std::atoi(raw.c_str() + 9);
}

// Sends what `write` produces while a second thread reads the answer, as a client that streams a
// huge request would see it (a server may answer and close before the request ends). Returns the
// status of the answer, 0 when none came.
inline int Exchange(int port, const std::function<void(int fd)>& write, const std::string& source = "127.0.0.1") {
    const int fd = ConnectFrom(source, port);
    if (fd < 0) return -1;
    std::string answer;
    std::thread reader([&] { ReadUntilClosed(fd, &answer); });
    write(fd);
    ::shutdown(fd, SHUT_WR);
    reader.join();
    ::close(fd);
    return StatusOf(answer);
}

// This process's resident memory in KiB.
inline long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

}  // namespace mimicry::test
