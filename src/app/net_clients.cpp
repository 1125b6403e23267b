/*
 * Gives a world its multiplayer client, over memory or UDP, and drains its back-end requests. The
 * in-memory server takes messages only inside Step, so the caller's clock sets its pace.
 */
#include "app/net_clients.h"

#include <chrono>
#include <thread>

#include "engine/multiplayer/net_multiplayer.h"
#include "platform/backend.h"
#include "platform/multiplayer.h"

namespace mimicry {

InProcessRooms::InProcessRooms(net::TokenVerifier verifier, std::uint64_t seed)
    : network_(std::make_unique<net::MemoryNetwork>(seed)) {
    net::ServerOptions options;
    options.rpcs = &GameRpcs();
    options.schema = &net::GameSchema();
    options.appVersions = {"0.6", "0.6_dev"};
    options.verifier = std::move(verifier);
    server_ = std::make_unique<net::RoomServer>(network_->CreateServer(), std::move(options));
}

void InProcessRooms::InstallClient(World& world) {
    // Captured raw: this object must outlive every connection attempt of the world's client.
    net::MemoryNetwork* network = network_.get();
    net::NetMultiplayer::Install(world, [network] { return network->Connect(); });
}

void InProcessRooms::Step(double now) {
    // Network first, so the server handles messages due at `now` in this same step.
    network_->Step(now);
    server_->Update(now);
}

void InstallUdpClient(World& world, const std::string& host, int port) {
    net::NetMultiplayer::Install(world).SetServer({host, port});
}

void WaitForBackend(World& world, double maxSeconds) {
    BackendClient* client = world.Get<BackendSlot>().client();
    if (client == nullptr || client->Pending() == 0) return;
    World::Scope scope(world);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    // Stops at the deadline even with requests still pending; the steady clock ignores changes of
    // system time.
    while (client->Pending() > 0 && std::chrono::steady_clock::now() < until) {
        client->Pump();
        if (client->Pending() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace mimicry
