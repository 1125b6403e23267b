// The fleet's room directory in Redis, shared by every lobby and game server.
//
// Keys (all under the prefix, "mimicry:" by default):
//   servers            set of the ids of registered game servers
//   server:<id>        the server's record (JSON: host, port, capacity, rooms, players), 3 s to live
//   rooms:<id>         its listed rooms in the room-list wire format, 3 s to live
//   name:<room name>   the id of the server holding (or about to hold) the room: claimed with
//                      SET NX for 10 s at placement, renewed for 3 s by every heartbeat
// A server that stops heartbeating is gone from lists within 3 s plus one refresh.
//
// Redis is spoken to on a thread of its own, so a slow or absent Redis never stalls the rooms:
// requests wait in a queue and their answers come back through Poll. Commands are built from
// argument vectors (no text is ever spliced into a command). The password, if any, is never logged.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/directory.h"
#include "net/log.h"

namespace mimicry::fleet {

struct RedisSettings {
    std::string host = "127.0.0.1";
    int port = 6379;
    std::string password;  // AUTH when not empty
    std::string prefix = "mimicry:";
    double timeout = 0.5;          // connect and command timeout, seconds
    double refreshInterval = 0.5;  // how often the view of servers and rooms is read
    double retryInterval = 1.0;    // between attempts to reach Redis again
    // After (re)connecting, how long the directory still answers Unavailable: a Redis that
    // restarted empty needs the game servers' next heartbeats before placements are sound.
    double returnGrace = 1.5;
};

class RedisDirectory final : public net::RoomDirectory {
public:
    explicit RedisDirectory(RedisSettings settings);
    // Sends what is still queued (a withdrawal at a clean stop), then stops the thread.
    ~RedisDirectory() override;

    void Publish(const net::DirectoryServer& self, const std::vector<net::RoomInfo>& listed,
                 const std::vector<std::string>& names, double now) override;
    void Withdraw(const net::DirectoryServer& self, const std::vector<std::string>& names) override;
    void Claim(std::uint64_t request, const std::string& name, const std::string& server, double now) override;
    void Find(std::uint64_t request, const std::string& name, double now) override;
    bool Poll(net::DirectoryReply& out) override;
    net::DirectoryView View(double now) override;
    bool Available() const override { return available_.load(); }

private:
    struct Job {
        enum class Kind { Claim, Find, Withdraw } kind = Kind::Find;
        std::uint64_t request = 0;
        std::string name, server;
        net::DirectoryServer self;
    };
    struct Publication {
        net::DirectoryServer self;
        std::string rooms;  // encoded
        std::vector<std::string> names;
    };
    class Connection;

    void Run();
    void Answer(std::uint64_t request, net::DirectoryStatus status, std::string server = {});
    void Log(net::LogLevel level, std::string text);

    RedisSettings settings_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::optional<Publication> publication_;  // only the newest heartbeat matters
    std::deque<net::DirectoryReply> replies_;
    std::deque<std::pair<net::LogLevel, std::string>> logs_;  // written on the caller's thread
    net::DirectoryView view_;
    std::atomic<bool> available_{false};
    bool stop_ = false;
    std::thread thread_;
};

// "host:port" (port optional) into the settings. False when the port is not a number in range.
bool ParseRedisAddress(const std::string& address, RedisSettings& settings);

}  // namespace mimicry::fleet
