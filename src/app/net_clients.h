// How a client world reaches the room service: over UDP to a server, or to rooms served in
// this process on the game's own clock.
#pragma once

#include <memory>
#include <string>

#include "net/memory_transport.h"
#include "net/server.h"
#include "platform/engine.h"

namespace mimicry {

// The room server in memory, stepped with the simulated clock: a fast headless game keeps the
// same timing as one at wall speed, and a seed replays it.
class InProcessRooms {
public:
    InProcessRooms(net::TokenVerifier verifier, std::uint64_t seed);
    // Gives the world a multiplayer client connected through this network.
    void InstallClient(World& world);
    // Delivers what is due and lets the server handle it.
    void Step(double now);
    net::RoomServer& server() { return *server_; }

private:
    std::unique_ptr<net::MemoryNetwork> network_;
    std::unique_ptr<net::RoomServer> server_;
};

// Gives the world a multiplayer client that connects over UDP to host:port.
void InstallUdpClient(World& world, const std::string& host, int port);

// Runs the world's finished back-end answers now, waiting (at most `maxSeconds` of wall time)
// for the requests still out, so the frame they land in does not depend on the machine.
void WaitForBackend(World& world, double maxSeconds = 10.0);

}  // namespace mimicry
