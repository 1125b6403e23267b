// An in-memory network for tests: one server endpoint and any number of clients in one
// process, with settable delay, jitter, loss, duplication and bandwidth. Deterministic: the
// same seed and the same calls give the same deliveries. Nothing moves until `Step(now)` is called.
//
// Reliable messages are never lost or duplicated and keep their order (a "lost" one arrives
// late, as after a resend); unreliable ones may be lost or duplicated and are sequenced: an
// older one arriving after a newer one is dropped, as on the ENet channel.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "net/transport.h"

namespace mimicry::net {

struct LinkConditions {
    double delay = 0.0;      // one-way seconds
    double jitter = 0.0;     // extra one-way seconds, uniform in [0, jitter]
    double loss = 0.0;       // share of unreliable messages lost; reliable ones are delayed by a resend
    double duplicate = 0.0;  // share of unreliable messages delivered twice
    double bandwidth = 0.0;  // bytes a second each way of a link, messages one after another; 0: no limit
};

class MemoryEndpoint;

class MemoryNetwork {
public:
    explicit MemoryNetwork(std::uint64_t seed = 1);
    ~MemoryNetwork();
    MemoryNetwork(const MemoryNetwork&) = delete;
    MemoryNetwork& operator=(const MemoryNetwork&) = delete;

    void SetConditions(const LinkConditions& c) { conditions_ = c; }
    // Extra one-way delay of everything one client sends from now on (a slow uplink), on top of
    // the network's conditions. Order on the link is kept.
    void SetUplinkDelay(PeerId client, double seconds);
    const LinkConditions& conditions() const { return conditions_; }

    // The server's end. One per network.
    std::unique_ptr<Transport> CreateServer();
    // A new client connection to the server. The client sees Connected once the handshake has
    // crossed the link; `peerId` receives the id the server knows it by.
    std::unique_ptr<Transport> Connect(PeerId* peerId = nullptr);

    // Cuts a client off as a lost link would: both ends get Disconnected ("timeout") now.
    void Sever(PeerId client);
    // Delivers everything due at or before `now`.
    void Step(double now);
    double now() const { return now_; }

private:
    friend class MemoryEndpoint;
    enum class Kind { Connect, Data, Close };
    struct Packet {
        double due;
        std::uint64_t order;
        Kind kind;
        PeerId client;   // the client end of the link
        bool toServer;
        Channel channel;
        std::uint64_t seq;  // per link direction, for unreliable sequencing
        Bytes data;
    };
    struct Later {
        bool operator()(const Packet& a, const Packet& b) const {
            return a.due != b.due ? a.due > b.due : a.order > b.order;
        }
    };
    struct Link {
        MemoryEndpoint* client = nullptr;
        bool open = true;
        bool severed = false;
        double lastReliableDue[2] = {0, 0};  // [toServer]
        std::uint64_t nextSeq[2] = {0, 0};
        std::uint64_t lastUnreliable[2] = {0, 0};
        double busyUntil[2] = {0, 0};  // [toServer]: when the last message sent is on the line
        double uplinkDelay = 0;
    };
    void Send(PeerId client, bool toServer, Kind kind, Channel channel, std::span<const std::uint8_t> data);
    void Close(PeerId client, bool fromServer, const char* reason);
    void Forget(MemoryEndpoint* endpoint);
    double Uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }

    LinkConditions conditions_;
    std::mt19937_64 rng_;
    double now_ = 0;
    std::uint64_t order_ = 0;
    PeerId nextPeer_ = 1;
    MemoryEndpoint* server_ = nullptr;
    std::map<PeerId, Link> links_;
    std::priority_queue<Packet, std::vector<Packet>, Later> inFlight_;
};

}  // namespace mimicry::net
