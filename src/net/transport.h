// The one small interface under the client and the server: connections that carry whole
// messages on a reliable ordered channel and an unreliable sequenced one.
//
// Two implementations: ENet over UDP (enet_transport.h) and an in-memory network stepped by
// hand (memory_transport.h). Nothing here reads the wall clock: `Update` gets the time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "net/protocol.h"
#include "net/wire.h"

namespace mimicry::net {

// Identifies one connection for the life of a transport; never reused.
using PeerId = std::uint32_t;

struct TransportEvent {
    enum class Kind { Connected, Disconnected, Received } kind = Kind::Received;
    PeerId peer = 0;
    Channel channel = Channel::Reliable;
    Bytes data;
    std::string reason;  // Disconnected: why ("timeout", "closed by peer", ...)
};

class Transport {
public:
    virtual ~Transport() = default;
    // Moves packets. `now` is seconds on the caller's clock.
    virtual void Update(double now) = 0;
    // Takes the next event; false when there is none.
    virtual bool Poll(TransportEvent& out) = 0;
    // Queues a message; sent on the next Flush or Update. Unknown or closed peers are ignored.
    virtual void Send(PeerId peer, Channel channel, std::span<const std::uint8_t> data) = 0;
    // Closes a connection; the other side gets Disconnected. No event comes back for it here.
    virtual void Disconnect(PeerId peer) = 0;
    // Sends everything queued; each peer's queued messages go out packed into as few datagrams as fit.
    virtual void Flush() = 0;
    // Bytes sent and received so far (payload plus transport headers where known).
    virtual std::uint64_t BytesSent() const = 0;
    virtual std::uint64_t BytesReceived() const = 0;
    // UDP datagrams moved so far, where the transport knows them (0 otherwise).
    virtual std::uint64_t DatagramsSent() const { return 0; }
    virtual std::uint64_t DatagramsReceived() const { return 0; }
    // System calls that moved those datagrams where the transport batches them (0 otherwise).
    virtual std::uint64_t SocketCalls() const { return 0; }
    // The remote address of a connection without its port ("203.0.113.9"), for per-address
    // limits; empty where the transport has no addresses (in memory) or the peer is unknown.
    virtual std::string AddressOf(PeerId) const { return {}; }
    // A descriptor that becomes readable when Update has work (-1: poll by time instead).
    virtual int PollHandle() const { return -1; }
};

}  // namespace mimicry::net
