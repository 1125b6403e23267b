// Several client worlds against the real room server code in one process, over the in-memory
// transport, stepped by hand.
//
//   test::MultiClient mc;                       // one server, no clients yet
//   World& a = mc.AddClient("Alice");           // a world with its own multiplayer client, connected
//   World& b = mc.AddClient("Bob");
//   mc.Net(a).JoinOrCreateRoom("room", opts);   // the game's calls, as usual
//   mc.StepUntil([&] { return mc.Net(b).InRoom(); });
//   mc.Step(1.f / 60);                          // one frame: transport, server, then every world
//
// Time is simulated: Step(dt) advances the network clock by dt, lets the server handle what
// arrived, then runs one frame of dt on every client world in the order they were added. Link
// delay, loss and duplication come from the network's conditions. Nothing reads the wall clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/memory_transport.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace mimicry::net {
class RoomServer;
struct ServerOptions;
}

namespace mimicry::test {

struct MultiClientOptions {
    std::uint64_t seed = 1;         // network and world seeds derive from it
    net::LinkConditions link;       // for every client link
    std::string appVersion = "0.6";
    // Changes the server's options before it starts (a stricter limit, say).
    std::function<void(net::ServerOptions&)> server = nullptr;
};

class MultiClient {
public:
    explicit MultiClient(MultiClientOptions options = {});
    ~MultiClient();
    MultiClient(const MultiClient&) = delete;
    MultiClient& operator=(const MultiClient&) = delete;

    // A new client world named `nickname` whose multiplayer client talks to this server. It
    // connects at once (authenticated with a test token) and is connected to the master server
    // when this returns; `options` may set the seed, preferences file or content.
    World& AddClient(const std::string& nickname, WorldOptions options = {});
    // The same, without connecting (a test that drives the connection itself).
    World& AddDisconnectedClient(const std::string& nickname, WorldOptions options = {});
    // Closes a client's connection and deletes its world.
    void RemoveClient(World& world);

    World& client(std::size_t i) { return *clients_.at(i)->world; }
    World* Find(const std::string& nickname);
    std::size_t size() const { return clients_.size(); }
    Multiplayer& Net(World& world) { return Multiplayer::Of(world); }
    Multiplayer& Net(std::size_t i) { return Multiplayer::Of(client(i)); }

    // One step of `dt` simulated seconds for the network, the server and every world.
    void Step(float dt = 1.f / 60.f);
    // Steps until `seconds` have passed.
    void StepFor(double seconds, float dt = 1.f / 60.f);
    // Steps until `done` holds (checked after each step) or `maxSeconds` have passed; true if it held.
    bool StepUntil(const std::function<bool()>& done, double maxSeconds = 10.0, float dt = 1.f / 60.f);

    // Cuts a client's link as a lost connection would; its world keeps running (and may
    // reconnect, which opens a new link).
    void Sever(World& world);
    // The id the server knows a client's current link by (0 when it has none).
    net::PeerId PeerOf(World& world) const;

    // Every client creates or joins the room `name` (the first creates it with `options`) and
    // the call returns once all are in it.
    bool JoinAll(const std::string& name, const RoomOptions& options = {}, double maxSeconds = 10.0);

    net::MemoryNetwork& network() { return *network_; }
    net::RoomServer& server() { return *server_; }
    double now() const { return now_; }

private:
    struct ClientSlot {
        std::unique_ptr<World> world;
        net::PeerId peer = 0;
    };
    World& MakeWorld(const std::string& nickname, WorldOptions options);

    MultiClientOptions options_;
    std::unique_ptr<net::MemoryNetwork> network_;
    std::unique_ptr<net::RoomServer> server_;
    std::vector<std::unique_ptr<ClientSlot>> clients_;
    double now_ = 0;
};

}  // namespace mimicry::test
