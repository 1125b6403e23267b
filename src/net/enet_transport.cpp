#include "net/enet_transport.h"

#include <enet/enet.h>

#include <deque>
#include <mutex>
#include <unordered_map>

namespace mimicry::net {
namespace {

bool InitEnet(std::string* error) {
    // ENet's library set-up is process-wide by its own design; done once, never undone.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = enet_initialize() == 0; });
    if (!ok && error != nullptr) *error = "ENet could not be initialised";
    return ok;
}

class EnetTransport final : public Transport {
public:
    EnetTransport(ENetHost* host, const EnetSettings& settings, bool isServer)
        : host_(host), settings_(settings), isServer_(isServer) {
        host_->maximumPacketSize = settings.maxPacketBytes;
        host_->maximumWaitingData = settings.maxWaitingBytes;
        if (settings.socketBufferBytes > 0) {
            // A busy server must ride out a few milliseconds off the CPU without losing datagrams.
            enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, settings.socketBufferBytes);
            enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, settings.socketBufferBytes);
        }
    }
    ~EnetTransport() override {
        if (host_ == nullptr) return;
        // A polite goodbye to whoever is still there, then the socket closes.
        for (auto& [id, peer] : peers_) enet_peer_disconnect_now(peer, 0);
        enet_host_flush(host_);
        enet_host_destroy(host_);
    }

    void Connect(const ENetAddress& address) {
        ENetPeer* peer = enet_host_connect(host_, &address, kChannelCount, 0);
        if (peer == nullptr) {
            events_.push_back({TransportEvent::Kind::Disconnected, 0, Channel::Reliable, {}, "no free peer"});
            return;
        }
        Adopt(peer);
    }

    void Update(double) override {
        // One service call reads up to 256 datagrams; the events it queued are taken with
        // check_events, which touches no peer list. Calling service per event would walk every
        // peer slot for each datagram.
        ENetEvent event;
        for (int rounds = 0; rounds < 64; ++rounds) {
            if (enet_host_service(host_, &event, 0) <= 0) break;
            do {
                Handle(event);
            } while (enet_host_check_events(host_, &event) > 0);
        }
    }

    void Handle(ENetEvent& event) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                PeerId id = isServer_ ? Adopt(event.peer) : IdOf(event.peer);
                if (id == 0) id = Adopt(event.peer);
                // ENet's throttle drops our unreliable packets when round trips wobble; transforms
                // are already sent at a fixed low rate, so keep every one: with no deceleration the
                // throttle stays open. Only once connected: the handshake checks these values.
                event.peer->packetThrottleDeceleration = 0;
                events_.push_back({TransportEvent::Kind::Connected, isServer_ ? id : 0, Channel::Reliable, {}, {}});
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                const PeerId id = IdOf(event.peer);
                if (id != 0) {
                    TransportEvent e;
                    e.kind = TransportEvent::Kind::Received;
                    e.peer = isServer_ ? id : 0;
                    e.channel = event.channelID == 1 ? Channel::Unreliable : Channel::Reliable;
                    e.data.assign(event.packet->data, event.packet->data + event.packet->dataLength);
                    events_.push_back(std::move(e));
                }
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                const PeerId id = IdOf(event.peer);
                if (id != 0) {
                    peers_.erase(id);
                    event.peer->data = nullptr;
                    events_.push_back({TransportEvent::Kind::Disconnected, isServer_ ? id : 0, Channel::Reliable,
                                       {}, event.data == 0 ? "timeout or closed" : "closed by peer"});
                }
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
    }

    bool Poll(TransportEvent& out) override {
        if (events_.empty()) return false;
        out = std::move(events_.front());
        events_.pop_front();
        return true;
    }

    void Send(PeerId peer, Channel channel, std::span<const std::uint8_t> data) override {
        ENetPeer* p = Find(peer);
        if (p == nullptr) return;
        const enet_uint32 flags = channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
        ENetPacket* packet = enet_packet_create(data.data(), data.size(), flags);
        if (packet == nullptr) return;
        if (enet_peer_send(p, channel == Channel::Reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
    }

    void Disconnect(PeerId peer) override {
        ENetPeer* p = Find(peer);
        if (p == nullptr) return;
        peers_.erase(IdOf(p));
        p->data = nullptr;
        // Later: what is queued for it (a refusal, say) still goes out first.
        enet_peer_disconnect_later(p, 1);
    }

    void Flush() override { enet_host_flush(host_); }
    std::uint64_t BytesSent() const override { return host_->totalSentData; }
    std::uint64_t BytesReceived() const override { return host_->totalReceivedData; }
    std::uint64_t DatagramsSent() const override { return host_->totalSentPackets; }
    std::uint64_t DatagramsReceived() const override { return host_->totalReceivedPackets; }
    int PollHandle() const override { return static_cast<int>(host_->socket); }
    std::string AddressOf(PeerId peer) const override {
        const auto it = peers_.find(peer);
        if (it == peers_.end()) return {};
        char text[64] = {};
        if (enet_address_get_host_ip(&it->second->address, text, sizeof text) != 0) return {};
        return text;
    }

private:
    PeerId Adopt(ENetPeer* peer) {
        const PeerId id = nextId_++;
        peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
        peers_[id] = peer;
        enet_peer_timeout(peer, 32, settings_.timeoutMinimumMs, settings_.timeoutMaximumMs);
        return id;
    }
    static PeerId IdOf(ENetPeer* peer) { return static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer->data)); }
    ENetPeer* Find(PeerId id) {
        if (!isServer_) return peers_.empty() ? nullptr : peers_.begin()->second;
        auto it = peers_.find(id);
        return it == peers_.end() ? nullptr : it->second;
    }

    ENetHost* host_;
    EnetSettings settings_;
    bool isServer_;
    PeerId nextId_ = 1;
    std::unordered_map<PeerId, ENetPeer*> peers_;
    std::deque<TransportEvent> events_;
};

bool Resolve(const std::string& host, std::uint16_t port, ENetAddress& address, std::string* error) {
    address.port = port;
    if (enet_address_set_host(&address, host.c_str()) != 0) {
        if (error != nullptr) *error = "cannot resolve " + host;
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Transport> CreateEnetServer(const std::string& bind, std::uint16_t port, const EnetSettings& settings,
                                            std::string* error) {
    if (!InitEnet(error)) return nullptr;
    ENetAddress address{};
    if (!Resolve(bind, port, address, error)) return nullptr;
    ENetHost* host = enet_host_create(&address, settings.peerLimit, kChannelCount, 0, 0);
    if (host == nullptr) {
        if (error != nullptr) *error = "cannot listen on " + bind + ":" + std::to_string(port);
        return nullptr;
    }
    return std::make_unique<EnetTransport>(host, settings, true);
}

std::unique_ptr<Transport> CreateEnetClient(const std::string& hostName, std::uint16_t port, const EnetSettings& settings,
                                            std::string* error) {
    if (!InitEnet(error)) return nullptr;
    ENetAddress address{};
    if (!Resolve(hostName, port, address, error)) return nullptr;
    ENetHost* host = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
    if (host == nullptr) {
        if (error != nullptr) *error = "cannot open a UDP socket";
        return nullptr;
    }
    auto transport = std::make_unique<EnetTransport>(host, settings, false);
    transport->Connect(address);
    return transport;
}

}  // namespace mimicry::net
