// The room directory of a fleet: where game servers say who they are and which rooms they hold,
// and where a lobby finds a room's server or places a new room.
//
// A server without a directory is a fleet of one: it lists and places only its own rooms (the
// embedded default of the game, and a single mimicry-server). Two implementations: the
// in-process store below (servers of one process, and the tests, on the caller's clock) and
// Redis (fleet/redis_directory.h), which every server of a fleet shares.
//
// Every call is made on the server's thread and never blocks: requests are answered later
// through Poll, publications are sent in the background. A directory that cannot be reached
// answers Unavailable; running rooms do not depend on it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/protocol.h"

namespace mimicry::net {

// A game server as it registers itself.
struct DirectoryServer {
    std::string id;       // unique in the fleet ("host:port" unless the operator names it)
    std::string host;     // the address clients reach it at
    std::uint16_t port = 0;
    std::uint32_t capacity = 0;  // rooms it takes at most
    std::uint32_t rooms = 0;
    std::uint32_t players = 0;
    bool operator==(const DirectoryServer&) const = default;
};

struct ListedRoom {
    std::string server;  // id of the game server that holds it
    RoomInfo info;
};

// The live servers and the rooms they list, as last read.
struct DirectoryView {
    std::vector<DirectoryServer> servers;
    std::vector<ListedRoom> rooms;
    const DirectoryServer* Server(const std::string& id) const;
};

enum class DirectoryStatus { Ok, Taken, NotFound, Unavailable };
const char* DirectoryStatusName(DirectoryStatus status);

struct DirectoryReply {
    std::uint64_t request = 0;
    DirectoryStatus status = DirectoryStatus::Unavailable;
    std::string server;  // Find: the room's server; Claim Taken: the holder
};

// How long a registration lives without a new heartbeat, and a claimed name without its room.
inline constexpr double kDirectoryServerTtl = 3.0;
inline constexpr double kDirectoryClaimTtl = 10.0;

class RoomDirectory {
public:
    virtual ~RoomDirectory() = default;
    // Game role, once a heartbeat: this server, the rooms it lists and the names of all its rooms
    // (private ones too, so joins by name find them). Replaces what it published before; it all
    // disappears kDirectoryServerTtl seconds later unless published again.
    virtual void Publish(const DirectoryServer& self, const std::vector<RoomInfo>& listed,
                         const std::vector<std::string>& names, double now) = 0;
    // A server that stops takes its registration and its rooms away at once.
    virtual void Withdraw(const DirectoryServer& self, const std::vector<std::string>& names) = 0;
    // Reserves a room name for a server until the server publishes the room (at most
    // kDirectoryClaimTtl s). Answer: Ok, Taken (server = the holder) or Unavailable.
    virtual void Claim(std::uint64_t request, const std::string& name, const std::string& server, double now) = 0;
    // The server holding a room name. Answer: Ok (server), NotFound or Unavailable.
    virtual void Find(std::uint64_t request, const std::string& name, double now) = 0;
    // Takes the next answer; false when there is none yet.
    virtual bool Poll(DirectoryReply& out) = 0;
    // The live servers and listed rooms as last read (the previous view while unreachable).
    virtual DirectoryView View(double now) = 0;
    // False while the directory cannot be reached (and for a moment after it comes back, while
    // the game servers register again).
    virtual bool Available() const = 0;
};

// The game server that takes a new room: the live one with the lowest share of its capacity in
// use, counting the rooms placed on it since it last registered (`placedSince`); ties go to
// fewer players, then the lower id. Null when every server is full.
const DirectoryServer* PickServer(const std::vector<DirectoryServer>& servers,
                                  const std::map<std::string, std::uint32_t>& placedSince);

// A server's listed rooms as bytes for a directory that stores them (the wire format of room
// lists, so reading them back runs through the protocol's checks), and back.
std::string EncodeListedRooms(const std::vector<RoomInfo>& rooms);
bool DecodeListedRooms(std::string_view bytes, std::vector<RoomInfo>& out);

// The directory in the process's memory, shared by the servers that Open it. Time is the
// callers' clock. `SetAvailable(false)` makes it answer as a directory out of reach.
class MemoryDirectory {
public:
    std::unique_ptr<RoomDirectory> Open();
    void SetAvailable(bool available) { available_ = available; }
    // Forgets everything, as a directory that restarts empty.
    void Clear();

private:
    friend class MemoryDirectoryHandle;
    struct Registration {
        DirectoryServer server;
        std::vector<RoomInfo> listed;
        double expires = 0;
    };
    struct Name {
        std::string server;
        double expires = 0;
    };
    void Sweep(double now);
    bool available_ = true;
    std::map<std::string, Registration> servers_;
    std::map<std::string, Name, std::less<>> names_;
};

}  // namespace mimicry::net
