#include "net/enet_transport.h"

#include "net/enet_batch_io.h"

#include <enet/enet.h>
#include <sodium.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace mimicry::net {
namespace {

// The connect cookie. ENet gives a peer slot (and answers with a larger datagram) to any
// CONNECT, so a flood of them from spoofed or real addresses would take every slot. Before its
// CONNECT a client asks for a cookie with a padded request; the server answers, smaller than the
// request, with a keyed hash of the client's address, port and the time window, and keeps
// nothing. The client's CONNECT carries the cookie as its connect data; a CONNECT without a
// cookie for its source is dropped before ENet sees it. Only a client that can receive at its
// address gets that far.
constexpr std::uint8_t kCookieRequestMagic[8] = {'M', 'I', 'M', 'I', 'C', 'K', '?', 1};
constexpr std::uint8_t kCookieReplyMagic[8] = {'M', 'I', 'M', 'I', 'C', 'K', '!', 1};
constexpr std::size_t kCookieRequestBytes = 32;  // padded: the reply is never the larger
constexpr std::size_t kCookieReplyBytes = 12;
constexpr double kCookieWindowSeconds = 10;      // a cookie is good for this window and the next
constexpr double kCookieRetrySeconds = 0.25;

// The transport whose host is being serviced on this thread: ENet's intercept callback gets
// only the host.
class EnetTransport;
thread_local EnetTransport* t_servicing = nullptr;

bool InitEnet(std::string* error) {
    // ENet's library set-up is process-wide by its own design; done once, never undone.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = enet_initialize() == 0 && sodium_init() >= 0; });
    if (!ok && error != nullptr) *error = "ENet could not be initialised";
    return ok;
}

class EnetTransport final : public Transport {
public:
    EnetTransport(ENetHost* host, const EnetSettings& settings, bool isServer)
        : host_(host), settings_(settings), isServer_(isServer) {
        randombytes_buf(cookieKey_, sizeof cookieKey_);
        host_->intercept = &EnetTransport::Intercept;
        host_->maximumPacketSize = settings.maxPacketBytes;
        host_->maximumWaitingData = settings.maxWaitingBytes;
        if (settings.socketBufferBytes > 0) {
            // A busy server must ride out a few milliseconds off the CPU without losing datagrams.
            enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, settings.socketBufferBytes);
            enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, settings.socketBufferBytes);
        }
        // A server moves a datagram for nearly every player at each tick: it reads and writes
        // them many per system call (enet_batch_io.h). A client's few are not worth the buffers.
        if (isServer_ && settings.batchDatagrams && DatagramBatch::Available()) {
            batch_ = std::make_unique<DatagramBatch>(static_cast<int>(host_->socket));
        }
    }
    ~EnetTransport() override {
        if (host_ == nullptr) return;
        // A polite goodbye to whoever is still there, then the socket closes.
        for (auto& [id, peer] : peers_) enet_peer_disconnect_now(peer, 0);
        enet_host_flush(host_);
        enet_host_destroy(host_);
    }

    // Client: asks for a cookie first; the CONNECT follows when it arrives (see Update).
    void Connect(const ENetAddress& address) {
        server_ = address;
        awaitingCookie_ = true;
        firstAskAt_ = lastAskAt_ = -1;
    }

    void ConnectWithCookie(std::uint32_t cookie) {
        ENetPeer* peer = enet_host_connect(host_, &server_, kChannelCount, cookie);
        if (peer == nullptr) {
            events_.push_back({TransportEvent::Kind::Disconnected, 0, Channel::Reliable, {}, "no free peer"});
            return;
        }
        Adopt(peer);
    }

    void Update(double now) override {
        now_ = now;
        if (awaitingCookie_) AskForCookie();
        // One service call reads up to 256 datagrams; the events it queued are taken with
        // check_events, which touches no peer list. Calling service per event would walk every
        // peer slot for each datagram.
        ENetEvent event;
        t_servicing = this;
        {
            DatagramBatch::Scope batched(batch_.get());
            for (int rounds = 0; rounds < 64; ++rounds) {
                // Datagrams already read into the batch are not seen by a poll of the socket:
                // ENet takes them before this update ends.
                if (enet_host_service(host_, &event, 0) <= 0) {
                    if (batch_ != nullptr && batch_->HasQueued()) continue;
                    break;
                }
                do {
                    Handle(event);
                } while (enet_host_check_events(host_, &event) > 0);
            }
        }
        t_servicing = nullptr;
        if (cookie_) {
            const std::uint32_t cookie = *cookie_;
            cookie_.reset();
            ConnectWithCookie(cookie);
        }
    }

    std::uint64_t ConnectsDropped() const { return connectsDropped_; }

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

    void Flush() override {
        DatagramBatch::Scope batched(batch_.get());
        enet_host_flush(host_);
    }
    std::uint64_t BytesSent() const override { return host_->totalSentData; }
    std::uint64_t BytesReceived() const override { return host_->totalReceivedData; }
    std::uint64_t DatagramsSent() const override { return host_->totalSentPackets; }
    std::uint64_t DatagramsReceived() const override { return host_->totalReceivedPackets; }
    std::uint64_t SocketCalls() const override {
        return batch_ != nullptr ? batch_->counters().receiveCalls + batch_->counters().sendCalls : 0;
    }
    int PollHandle() const override { return static_cast<int>(host_->socket); }
    std::string AddressOf(PeerId peer) const override {
        const auto it = peers_.find(peer);
        if (it == peers_.end()) return {};
        char text[64] = {};
        if (enet_address_get_host_ip(&it->second->address, text, sizeof text) != 0) return {};
        return text;
    }

private:
    std::uint32_t CookieFor(const ENetAddress& address, long long window) const {
        unsigned char input[4 + 2 + 8];
        std::memcpy(input, &address.host, 4);
        std::memcpy(input + 4, &address.port, 2);
        std::memcpy(input + 6, &window, 8);
        unsigned char out[16];
        crypto_generichash(out, sizeof out, input, sizeof input, cookieKey_, sizeof cookieKey_);
        std::uint32_t cookie = 0;
        std::memcpy(&cookie, out, 4);
        return cookie;
    }
    long long Window() const { return static_cast<long long>(now_ / kCookieWindowSeconds); }

    void AskForCookie() {
        if (firstAskAt_ < 0) {
            firstAskAt_ = now_;
        } else if (now_ - firstAskAt_ > settings_.timeoutMaximumMs / 1000.0) {
            awaitingCookie_ = false;
            events_.push_back({TransportEvent::Kind::Disconnected, 0, Channel::Reliable, {}, "no answer from the server"});
            return;
        }
        if (lastAskAt_ >= 0 && now_ - lastAskAt_ < kCookieRetrySeconds) return;
        lastAskAt_ = now_;
        std::uint8_t request[kCookieRequestBytes] = {};
        std::memcpy(request, kCookieRequestMagic, sizeof kCookieRequestMagic);
        ENetBuffer buffer{request, sizeof request};
        enet_socket_send(host_->socket, &server_, &buffer, 1);
    }

    static int Intercept(ENetHost* host, ENetEvent*) {
        EnetTransport* self = t_servicing;
        if (self == nullptr || self->host_ != host) return 0;
        return self->isServer_ ? self->InterceptOnServer() : self->InterceptOnClient();
    }

    int InterceptOnClient() {
        const std::uint8_t* data = host_->receivedData;
        const std::size_t size = host_->receivedDataLength;
        if (size != kCookieReplyBytes || std::memcmp(data, kCookieReplyMagic, sizeof kCookieReplyMagic) != 0) return 0;
        if (awaitingCookie_ && host_->receivedAddress.host == server_.host && host_->receivedAddress.port == server_.port) {
            std::uint32_t cookie = 0;
            std::memcpy(&cookie, data + sizeof kCookieReplyMagic, 4);
            awaitingCookie_ = false;
            cookie_ = cookie;
        }
        return 1;
    }

    int InterceptOnServer() {
        const std::uint8_t* data = host_->receivedData;
        const std::size_t size = host_->receivedDataLength;
        const ENetAddress& from = host_->receivedAddress;
        if (size >= sizeof kCookieRequestMagic && std::memcmp(data, kCookieRequestMagic, sizeof kCookieRequestMagic) == 0) {
            if (size < kCookieRequestBytes) return 1;
            std::uint8_t reply[kCookieReplyBytes];
            std::memcpy(reply, kCookieReplyMagic, sizeof kCookieReplyMagic);
            const std::uint32_t cookie = CookieFor(from, Window());
            std::memcpy(reply + sizeof kCookieReplyMagic, &cookie, 4);
            ENetBuffer buffer{reply, sizeof reply};
            enet_socket_send(host_->socket, &from, &buffer, 1);
            return 1;
        }
        if (size < 2) return 0;
        std::uint16_t rawPeer = 0;
        std::memcpy(&rawPeer, data, 2);
        rawPeer = ENET_NET_TO_HOST_16(rawPeer);
        const std::uint16_t peerId = rawPeer & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
        if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID) return 0;  // traffic of a peer that exists: ENet's
        // A datagram for no peer yet: only a CONNECT with the cookie of its source passes.
        const std::size_t header = (rawPeer & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
        const bool compressed = (rawPeer & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0;
        if (compressed || size < header + sizeof(ENetProtocolConnect) ||
            (data[header] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT) {
            return Dropped();
        }
        std::uint32_t cookie = 0;
        std::memcpy(&cookie, data + header + offsetof(ENetProtocolConnect, data), 4);
        cookie = ENET_NET_TO_HOST_32(cookie);
        const long long window = Window();
        if (cookie != CookieFor(from, window) && cookie != CookieFor(from, window - 1)) return Dropped();
        // A proven address still gets only so many slots, and fewer still that are half open.
        std::size_t open = 0, pending = 0;
        for (std::size_t i = 0; i < host_->peerCount; ++i) {
            const ENetPeer& peer = host_->peers[i];
            if (peer.state == ENET_PEER_STATE_DISCONNECTED || peer.address.host != from.host) continue;
            // A repeat of a CONNECT already being answered is ENet's to handle.
            if (peer.address.port == from.port && peer.state != ENET_PEER_STATE_CONNECTED) return 0;
            ++open;
            if (peer.state != ENET_PEER_STATE_CONNECTED) ++pending;
        }
        if (open >= settings_.maxPeersPerAddress || pending >= settings_.maxPendingPerAddress) return Dropped();
        return 0;
    }
    int Dropped() {
        ++connectsDropped_;
        return 1;
    }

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
    unsigned char cookieKey_[crypto_generichash_KEYBYTES];
    double now_ = 0;
    // Client: where to connect, and the cookie exchange before it.
    ENetAddress server_{};
    bool awaitingCookie_ = false;
    double firstAskAt_ = -1, lastAskAt_ = -1;
    std::optional<std::uint32_t> cookie_;
    std::uint64_t connectsDropped_ = 0;
    PeerId nextId_ = 1;
    std::unordered_map<PeerId, ENetPeer*> peers_;
    std::deque<TransportEvent> events_;
    std::unique_ptr<DatagramBatch> batch_;  // server only, where the program's linking allows it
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
