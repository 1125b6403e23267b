/*
 * Carries messages between a server endpoint and client endpoints through a simulated link with
 * delay, jitter, loss, duplication and limited bandwidth. An endpoint's Send queues a packet with
 * a due time; Step advances the clock and moves due packets into the target's inbox, which Poll
 * empties. Only the disconnects from Sever and Forget skip that queue. Network and endpoints point
 * at each other without owning, so whichever dies first clears the other's pointer.
 */
#include "net/memory_transport.h"

#include <algorithm>

namespace mimicry::net {

class MemoryEndpoint final : public Transport {
public:
    MemoryEndpoint(MemoryNetwork* net, bool isServer, PeerId self) : net_(net), isServer_(isServer), self_(self) {}
    ~MemoryEndpoint() override {
        if (net_ != nullptr) net_->Forget(this);
    }
    void Update(double) override {}
    bool Poll(TransportEvent& out) override {
        if (inbox_.empty()) return false;
        out = std::move(inbox_.front());
        inbox_.pop_front();
        return true;
    }
    void Send(PeerId peer, Channel channel, std::span<const std::uint8_t> data) override {
        if (net_ == nullptr) return;
        sent_ += data.size();
        // Links are keyed by client id, so a client passes its own id and ignores `peer`. The byte
        // count above includes messages the link then loses or refuses.
        net_->Send(isServer_ ? peer : self_, !isServer_, MemoryNetwork::Kind::Data, channel, data);
    }
    void Disconnect(PeerId peer) override {
        if (net_ == nullptr) return;
        net_->Close(isServer_ ? peer : self_, isServer_, "closed by peer");
    }
    void Flush() override {}
    std::uint64_t BytesSent() const override { return sent_; }
    std::uint64_t BytesReceived() const override { return received_; }

    void Deliver(TransportEvent e) {
        received_ += e.data.size();
        inbox_.push_back(std::move(e));
    }
    // Called when the network dies first. Send and Disconnect then do nothing, while events
    // already in the inbox can still be polled.
    void Detach() { net_ = nullptr; }
    bool isServer() const { return isServer_; }
    PeerId self() const { return self_; }

private:
    MemoryNetwork* net_;
    bool isServer_;
    PeerId self_;  // clients: the id the server knows them by
    std::deque<TransportEvent> inbox_;
    std::uint64_t sent_ = 0, received_ = 0;
};

MemoryNetwork::MemoryNetwork(std::uint64_t seed) : rng_(seed) {}

MemoryNetwork::~MemoryNetwork() {
    if (server_ != nullptr) server_->Detach();
    for (auto& [id, link] : links_) {
        if (link.client != nullptr) link.client->Detach();
    }
}

std::unique_ptr<Transport> MemoryNetwork::CreateServer() {
    auto endpoint = std::make_unique<MemoryEndpoint>(this, true, 0);
    // The caller owns the endpoint; this pointer stays valid because the endpoint's destructor
    // calls Forget.
    server_ = endpoint.get();
    return endpoint;
}

std::unique_ptr<Transport> MemoryNetwork::Connect(PeerId* peerId) {
    const PeerId id = nextPeer_++;
    auto endpoint = std::make_unique<MemoryEndpoint>(this, false, id);
    links_[id].client = endpoint.get();
    if (peerId != nullptr) *peerId = id;
    // Connected is not reported here: the request must reach the server in Step, which then queues
    // the answer to the client.
    Send(id, true, Kind::Connect, Channel::Reliable, {});
    return endpoint;
}

void MemoryNetwork::Send(PeerId client, bool toServer, Kind kind, Channel channel, std::span<const std::uint8_t> data) {
    auto it = links_.find(client);
    if (it == links_.end() || !it->second.open) return;
    Link& link = it->second;
    const int dir = toServer ? 1 : 0;
    // Connect and Close packets are never dropped or reordered, whatever the channel.
    const bool reliable = kind != Kind::Data || channel == Channel::Reliable;
    int copies = 1;
    // A link of limited bandwidth puts one message on the line after the other.
    double sent = now_;
    if (conditions_.bandwidth > 0) {
        // At 10000 bytes per second, two 1000-byte messages sent at 2.0 leave the line at 2.1 and
        // 2.2, since the second waits for busyUntil.
        sent = std::max(now_, link.busyUntil[dir]) + static_cast<double>(data.size()) / conditions_.bandwidth;
        link.busyUntil[dir] = sent;
    }
    double due = sent + conditions_.delay + conditions_.jitter * Uniform() + (toServer ? link.uplinkDelay : 0.0);
    if (reliable) {
        // A lost reliable message costs a resend round trip; order is kept whatever the jitter.
        if (conditions_.loss > 0 && Uniform() < conditions_.loss) due += 2 * conditions_.delay + 0.05;
        // Never due before the previous reliable packet in this direction. With a delay of 0.1 and
        // no jitter, a message lost at 1.0 is due at 1.35; one sent right after it would be due at
        // 1.1 and is held to 1.35.
        due = std::max(due, link.lastReliableDue[dir]);
        link.lastReliableDue[dir] = due;
    } else {
        if (conditions_.loss > 0 && Uniform() < conditions_.loss) copies = 0;
        if (copies == 1 && conditions_.duplicate > 0 && Uniform() < conditions_.duplicate) copies = 2;
    }
    // Both copies of a duplicate share this number, which lets Step discard the one that arrives
    // second.
    const std::uint64_t seq = ++link.nextSeq[dir];
    for (int i = 0; i < copies; ++i) {
        const double at = i == 0 ? due : now_ + conditions_.delay + conditions_.jitter * Uniform();
        inFlight_.push(Packet{at, order_++, kind, client, toServer, channel, seq, Bytes(data.begin(), data.end())});
    }
}

// Affects only packets sent afterwards; those in flight keep their due time.
void MemoryNetwork::SetUplinkDelay(PeerId client, double seconds) {
    auto it = links_.find(client);
    if (it != links_.end()) it->second.uplinkDelay = seconds;
}

void MemoryNetwork::Close(PeerId client, bool fromServer, const char* reason) {
    auto it = links_.find(client);
    if (it == links_.end() || !it->second.open) return;
    // The close travels like a reliable message, behind what was sent before it.
    Send(client, !fromServer, Kind::Close, Channel::Reliable, std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(reason), std::char_traits<char>::length(reason)));
    // Cleared after the Send above, which refuses closed links. Packets already in flight still
    // arrive, because Step drops data only on severed links.
    it->second.open = false;
}

// Cuts the link at once: both ends get their timeout without waiting for Step, and `severed` makes
// Step discard whatever was in flight either way.
void MemoryNetwork::Sever(PeerId client) {
    auto it = links_.find(client);
    if (it == links_.end() || !it->second.open) return;
    it->second.open = false;
    it->second.severed = true;
    if (server_ != nullptr) server_->Deliver({TransportEvent::Kind::Disconnected, client, Channel::Reliable, {}, "timeout"});
    if (it->second.client != nullptr) {
        it->second.client->Deliver({TransportEvent::Kind::Disconnected, 0, Channel::Reliable, {}, "timeout"});
    }
}

void MemoryNetwork::Forget(MemoryEndpoint* endpoint) {
    if (endpoint == server_) {
        server_ = nullptr;
        return;
    }
    auto it = links_.find(endpoint->self());
    if (it == links_.end()) return;
    // Step skips packets whose target is null, so nothing reaches the destroyed endpoint.
    it->second.client = nullptr;
    if (it->second.open) {
        // A client that vanishes without closing looks like a dead link to the server.
        it->second.open = false;
        if (server_ != nullptr) {
            server_->Deliver({TransportEvent::Kind::Disconnected, endpoint->self(), Channel::Reliable, {}, "timeout"});
        }
    }
}

void MemoryNetwork::Step(double now) {
    // The clock never runs backwards; an earlier `now` leaves it where it was.
    now_ = std::max(now_, now);
    while (!inFlight_.empty() && inFlight_.top().due <= now_) {
        // Copied out because pop destroys the top element, and the Connect case pushes to the same
        // queue.
        Packet p = inFlight_.top();
        inFlight_.pop();
        auto it = links_.find(p.client);
        if (it == links_.end()) continue;
        Link& link = it->second;
        if (link.severed) continue;  // a dead link loses what was on it
        MemoryEndpoint* target = p.toServer ? server_ : link.client;
        if (target == nullptr) continue;
        const PeerId from = p.toServer ? p.client : 0;
        switch (p.kind) {
            case Kind::Connect:
                // A link closed before its connect request arrives never reports Connected to the
                // server.
                if (!link.open) break;
                target->Deliver({TransportEvent::Kind::Connected, from, Channel::Reliable, {}, {}});
                // The answer to the connect: the client sees Connected one link later.
                if (p.toServer) inFlight_.push(Packet{now_ + conditions_.delay, order_++, Kind::Connect, p.client, false,
                                      Channel::Reliable, 0, {}});
                break;
            case Kind::Data: {
                const int dir = p.toServer ? 1 : 0;
                if (p.channel == Channel::Unreliable) {
                    // Late or duplicate unreliable packets are dropped: once 8 has arrived, 7 or a
                    // second 8 is ignored. Gaps are normal, since reliable packets draw from the
                    // same counter.
                    if (p.seq <= link.lastUnreliable[dir]) break;
                    link.lastUnreliable[dir] = p.seq;
                }
                target->Deliver({TransportEvent::Kind::Received, from, p.channel, std::move(p.data), {}});
                break;
            }
            case Kind::Close:
                // The payload of a Close packet is the reason text. `open` isn't tested here, as
                // Close has already cleared it.
                target->Deliver({TransportEvent::Kind::Disconnected, from, Channel::Reliable, {},
                                 std::string(p.data.begin(), p.data.end())});
                break;
        }
    }
}

}  // namespace mimicry::net
