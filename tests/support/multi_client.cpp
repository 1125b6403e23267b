/*
 * Runs any number of client worlds and one room server on an in-memory network, all moved by a
 * single simulated clock. MakeWorld builds a world and gives its multiplayer client a way to open
 * links on that network; AddClient then connects it and waits. Step is the one place where time
 * advances, so each wait, in AddClient, JoinAll or a test, also runs the server and the other
 * worlds.
 */
#include "support/multi_client.h"

#include <gtest/gtest.h>

#include "engine/multiplayer/net_multiplayer.h"
#include "net/server.h"

namespace mimicry::test {
namespace {
// Every client of the harness signs in with this token form; anything else is refused, so a
// test can still check a refusal.
std::string TokenFor(const std::string& user) { return "test-token-" + user; }
}  // namespace

MultiClient::MultiClient(MultiClientOptions options)
    : options_(std::move(options)), network_(std::make_unique<net::MemoryNetwork>(options_.seed)) {
    network_->SetConditions(options_.link);
    net::ServerOptions so;
    so.rpcs = &GameRpcs();
    so.schema = &net::GameSchema();
    // A token is accepted only for its own user: "Alice" must present "test-token-Alice".
    so.verifier = [](std::string_view user, std::string_view token) {
        return token == TokenFor(std::string(user)) ? net::AuthResult{true, {}} : net::AuthResult{false, "bad token"};
    };
    // Runs after the defaults are set, so a test can replace any of them, the verifier included,
    // and before the options are moved into the server.
    if (options_.server) options_.server(so);
    server_ = std::make_unique<net::RoomServer>(network_->CreateServer(), std::move(so));
}

MultiClient::~MultiClient() {
    // Worlds first: their clients hold transports of the network.
    clients_.clear();
    // The server goes before the network that created its transport.
    server_.reset();
    network_.reset();
}

World& MultiClient::MakeWorld(const std::string& nickname, WorldOptions options) {
    // Find searches by world name, so the nickname serves as the name unless the caller chose
    // another. An option equal to its default counts as not given; with harness seed 1 the first
    // world gets seed 1001 and the second 1002.
    if (options.name == WorldOptions{}.name) options.name = nickname;
    // A distinct, reproducible seed per client unless the test gives one.
    if (options.seed == WorldOptions{}.seed) options.seed = options_.seed * 1000 + clients_.size() + 1;
    auto slot = std::make_unique<ClientSlot>();
    slot->world = std::make_unique<World>(std::move(options));
    ClientSlot* raw = slot.get();
    World& world = *raw->world;
    // The callback keeps a raw slot pointer. It stays valid when clients_ grows because the vector
    // moves only the owning pointers, not the slots.
    net::NetMultiplayer::Install(world, [this, raw] { return network_->Connect(&raw->peer); });
    Multiplayer& mp = Multiplayer::Of(world);
    mp.SetNickName(nickname);
    mp.SetAuthValues(AuthValues{nickname, nickname, TokenFor(nickname), {}});
    clients_.push_back(std::move(slot));
    return world;
}

World& MultiClient::AddDisconnectedClient(const std::string& nickname, WorldOptions options) {
    return MakeWorld(nickname, std::move(options));
}

World& MultiClient::AddClient(const std::string& nickname, WorldOptions options) {
    World& world = MakeWorld(nickname, std::move(options));
    Multiplayer& mp = Multiplayer::Of(world);
    mp.ConnectUsingSettings(options_.appVersion);
    // The 10 seconds are simulated. A timeout records a test failure but the world is still
    // returned, unconnected.
    if (!StepUntil([&] { return mp.IsConnectedAndReady(); }, 10.0)) {
        ADD_FAILURE() << nickname << " did not connect to the in-memory room server";
    }
    return world;
}

void MultiClient::RemoveClient(World& world) {
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        if ((*it)->world.get() != &world) continue;
        // Disconnect needs the world alive; the erase then destroys it, so the caller's reference
        // dangles from here on.
        Multiplayer::Of(world).Disconnect();
        clients_.erase(it);
        return;
    }
}

World* MultiClient::Find(const std::string& nickname) {
    for (auto& c : clients_) {
        if (c->world->name() == nickname) return c->world.get();
    }
    return nullptr;
}

void MultiClient::Step(float dt) {
    now_ += dt;
    network_->Step(now_);
    server_->Update(now_);
    // Indexing with a fresh size check keeps the loop valid if a frame adds a client.
    for (std::size_t i = 0; i < clients_.size(); ++i) clients_[i]->world->RunFrame(dt);
}

void MultiClient::StepFor(double seconds, float dt) {
    const double end = now_ + seconds;
    while (now_ + 1e-9 < end) Step(dt);
}

bool MultiClient::StepUntil(const std::function<bool()>& done, double maxSeconds, float dt) {
    // At least one step runs before the first check, even if the condition already holds.
    const double end = now_ + maxSeconds;
    while (now_ < end) {
        Step(dt);
        if (done()) return true;
    }
    // Decides the result when maxSeconds is zero or less and the loop never ran.
    return done();
}

net::PeerId MultiClient::PeerOf(World& world) const {
    for (const auto& c : clients_) {
        if (c->world.get() == &world) return c->peer;
    }
    return 0;
}

void MultiClient::Sever(World& world) {
    for (auto& c : clients_) {
        if (c->world.get() == &world && c->peer != 0) network_->Sever(c->peer);
    }
}

// Clients join one after another, each with its own maxSeconds, so three clients may take three
// times that. A client already in a room is passed over, whichever room it is, and the first
// timeout leaves the later clients unasked.
bool MultiClient::JoinAll(const std::string& name, const RoomOptions& options, double maxSeconds) {
    for (auto& c : clients_) {
        Multiplayer& mp = Multiplayer::Of(*c->world);
        if (mp.InRoom()) continue;
        mp.JoinOrCreateRoom(name, options);
        if (!StepUntil([&] { return mp.InRoom(); }, maxSeconds)) return false;
    }
    return true;
}

}  // namespace mimicry::test
