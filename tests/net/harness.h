// Several clients and the real room server in one process over the in-memory network, stepped by hand.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/client.h"
#include "net/errors.h"
#include "net/memory_transport.h"
#include "net/server.h"

namespace mimicry::net::test {

// The property rules of the tests' rooms: the round reset any member sends at the end of the
// podium, and the clean-up every client sends for a player who has left for good.
inline Schema MakeTestSchema() {
    Schema schema;
    const bool ok = ParseSchema(R"({
      "roomProperties": [{"key": "CurrentRound", "type": "int", "writer": "master", "othersMayWrite": [0]}],
      "playerProperties": [{"key": "PlayerScore", "type": "int", "writer": "self|master", "afterLeaving": [0]},
                           {"key": "PlayerTeam", "type": "int", "writer": "self|master", "afterLeaving": [null]}]
    })", schema, nullptr);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning a Schema cannot do.
    EXPECT_TRUE(ok);
    return schema;
}

// NetHarness points the server and its clients at one such registry, so both ends read the same
// argument types, delivery and sender rule for a call.
inline RpcRegistry MakeTestRpcs() {
    RpcRegistry r;
    r.Declare("RPCOrder", {ValueType::Int, ValueType::Int}, RpcDelivery::AllViaServer, RpcSender::Member);
    r.Declare("RPCOwnerOnly", {ValueType::Int}, RpcDelivery::All, RpcSender::Owner);
    r.Declare("RPCMasterOnly", {}, RpcDelivery::All, RpcSender::Master);
    r.Declare("RPCToOwner", {ValueType::Float}, RpcDelivery::Owner, RpcSender::Member);
    r.Declare("RPCArgs", {ValueType::Int, ValueType::Float, ValueType::Bool, ValueType::String, ValueType::Vec3,
                          ValueType::Quat, ValueType::IntArray}, RpcDelivery::All, RpcSender::Member);
    return r;
}

// Step appends to `events` and nothing here empties it, so Of and Has look back over the client's
// whole life; a test waiting for a second event of one kind has to compare counts.
struct TestClient {
    std::unique_ptr<Client> client;
    std::vector<ClientEvent> events;
    PeerId peer = 0;  // the server's id of the current connection

    Client* operator->() { return client.get(); }
    std::vector<ClientEvent> Of(ClientEvent::Kind kind) const {
        std::vector<ClientEvent> out;
        for (const auto& e : events) {
            if (e.kind == kind) out.push_back(e);
        }
        return out;
    }
    bool Has(ClientEvent::Kind kind) const { return !Of(kind).empty(); }
    // 0 stands for "not in a room".
    std::int32_t actor() const { return client->room() ? client->room()->localActor : 0; }
};

// A connection that speaks raw messages, as a modified client would.
struct RawPeer {
    std::unique_ptr<Transport> transport;
    std::vector<AnyMessage> received;
    bool disconnected = false;

    template <class M>
    void Send(const M& m) {
        transport->Send(0, M::kChannel, Encode(m));
    }
    void SendBytes(const Bytes& b, Channel c = Channel::Reliable) { transport->Send(0, c, b); }
    // NetHarness::Step does not know raw peers: the test attaches the transport and calls Pump
    // itself, with the harness's `now`. Bytes that fail to decode are dropped without a trace.
    void Pump(double now) {
        transport->Update(now);
        TransportEvent e;
        while (transport->Poll(e)) {
            if (e.kind == TransportEvent::Kind::Disconnected) disconnected = true;
            if (e.kind == TransportEvent::Kind::Received) {
                auto d = Decode(e.data);
                if (d.ok()) received.push_back(std::move(d.message));
            }
        }
    }
    template <class M>
    std::vector<M> Of() const {
        std::vector<M> out;
        for (const auto& m : received) {
            if (auto* x = std::get_if<M>(&m)) out.push_back(*x);
        }
        return out;
    }
};

class NetHarness {
public:
    explicit NetHarness(std::uint64_t seed = 7, std::function<void(ServerOptions&)> tweak = {}) : network(seed) {
        rpcs = MakeTestRpcs();
        schema = MakeTestSchema();
        ServerOptions o;
        o.rpcs = &rpcs;
        o.schema = &schema;
        o.appVersions = {"test-1"};
        o.verifier = [](std::string_view user, std::string_view token) {
            return token == "good-" + std::string(user) ? AuthResult{true, {}} : AuthResult{false, "bad signature"};
        };
        // Runs after the defaults and before the move into the server, so a test can replace what
        // was set above. The check is needed because calling an empty std::function throws.
        if (tweak) tweak(o);
        server = std::make_unique<RoomServer>(network.CreateServer(), std::move(o));
    }

    // The reference outlives later calls: `clients` holds pointers, so its growth moves those and
    // not the TestClient.
    TestClient& Add(const std::string& user, bool connect = true) {
        auto tc = std::make_unique<TestClient>();
        TestClient* raw = tc.get();
        ClientConfig c;
        c.rpcs = &rpcs;
        c.appVersion = "test-1";
        c.userId = user;
        c.token = "good-" + user;
        c.nickname = "nick-" + user;
        // Captures the raw pointer, since `tc` is moved into `clients` below.
        c.connect = [this, raw]() { return network.Connect(&raw->peer); };
        tc->client = std::make_unique<Client>(std::move(c));
        clients.push_back(std::move(tc));
        if (connect) {
            raw->client->Connect();
            EXPECT_TRUE(RunUntil([&] { return raw->client->state() == ClientState::Connected; })) << user;
        }
        return *raw;
    }

    // One step: the network, the server, every client (update and dispatch).
    void Step(double dt = 0.005) {
        now += dt;
        // Stepped on both sides of the server's update: first to hand it what the clients sent,
        // then to let its answers reach the clients within the same step.
        network.Step(now);
        server->Update(now);
        network.Step(now);
        for (auto& c : clients) {
            c->client->Update(now);
            c->client->Dispatch([&](const ClientEvent& e) { c->events.push_back(e); });
        }
    }
    void Run(double seconds) {
        const double end = now + seconds;
        while (now < end) Step();
    }
    // Looks before stepping, so a condition already true costs no time. The default 5 seconds is
    // about 1000 steps of 0.005, and the last look counts what the final step brought.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds = 5.0) {
        const double end = now + maxSeconds;
        while (now < end) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    RoomOptions Options(int ttlMs = 0) const {
        RoomOptions o;
        o.maxPlayers = 12;
        o.publishUserId = true;
        o.playerTtlMs = ttlMs;
        o.lobbyProperties = {"GameStarted", "CurrentMapIndex"};
        return o;
    }

    // Creates `room` with the first client and joins the others; waits until all are in.
    void Room(const std::string& room, std::vector<TestClient*> members, int ttlMs = 0) {
        // members[0] is read at once, so the list cannot be empty, and the clients have to be
        // connected. A failed ASSERT leaves only Room; the calling test runs on.
        ASSERT_TRUE(members[0]->client->CreateRoom(room, Options(ttlMs)));
        ASSERT_TRUE(RunUntil([&] { return members[0]->client->InRoom(); }));
        for (std::size_t i = 1; i < members.size(); ++i) {
            ASSERT_TRUE(members[i]->client->JoinRoom(room));
            ASSERT_TRUE(RunUntil([&] { return members[i]->client->InRoom(); }));
        }
        // About twenty more steps, for news of the last arrival to reach those who were already
        // in.
        Run(0.1);
    }

    // Members are destroyed in reverse, so clients and server go before the registry, schema and
    // network they point to.
    MemoryNetwork network;
    RpcRegistry rpcs;
    Schema schema;
    std::unique_ptr<RoomServer> server;
    std::vector<std::unique_ptr<TestClient>> clients;
    double now = 0;
};

}  // namespace mimicry::net::test
