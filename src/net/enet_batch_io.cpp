#include "net/enet_batch_io.h"

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace mimicry::net {
namespace {

using SendFn = int (*)(ENetSocket, const ENetAddress*, const ENetBuffer*, size_t);
using ReceiveFn = int (*)(ENetSocket, ENetAddress*, ENetBuffer*, size_t);

// ENet's own functions, the next definitions after ours in the lookup order.
struct Library {
    SendFn send = reinterpret_cast<SendFn>(dlsym(RTLD_NEXT, "enet_socket_send"));
    ReceiveFn receive = reinterpret_cast<ReceiveFn>(dlsym(RTLD_NEXT, "enet_socket_receive"));
};
const Library& Enet() {
    static const Library library;
    return library;
}

// The batch whose socket ENet may be using on this thread.
thread_local DatagramBatch* t_active = nullptr;

DatagramBatch* ActiveFor(ENetSocket socket) {
    DatagramBatch* batch = t_active;
    return batch != nullptr && batch->socket() == socket ? batch : nullptr;
}

constexpr std::size_t kSlotBytes = ENET_PROTOCOL_MAXIMUM_MTU;  // ENet never reads or writes more

}  // namespace

struct DatagramBatch::Slots {
    struct Slot {
        sockaddr_in address{};
        iovec io{};
        std::uint8_t data[kSlotBytes];
    };
    Slot in[kSlots];
    Slot out[kSlots];
    mmsghdr inHeaders[kSlots];
    mmsghdr outHeaders[kSlots];
};

DatagramBatch::DatagramBatch(int socket) : socket_(socket), slots_(std::make_unique<Slots>()) {}

DatagramBatch::~DatagramBatch() {
    FlushSends();
    if (t_active == this) t_active = nullptr;
}

bool DatagramBatch::Available() {
    // Ours are the definitions everybody sees only when the program exported them.
    static const bool available = [] {
        const void* seen = dlsym(RTLD_DEFAULT, "enet_socket_receive");
        return seen == reinterpret_cast<void*>(&enet_socket_receive) &&
               dlsym(RTLD_DEFAULT, "enet_socket_send") == reinterpret_cast<void*>(&enet_socket_send) &&
               Enet().send != nullptr && Enet().receive != nullptr;
    }();
    return available;
}

DatagramBatch::Scope::Scope(DatagramBatch* batch) : batch_(batch), previous_(t_active) {
    if (batch_ == nullptr) return;
    t_active = batch_;
    batch_->drained_ = false;
}

DatagramBatch::Scope::~Scope() {
    if (batch_ == nullptr) return;
    batch_->FlushSends();
    t_active = previous_;
}

bool DatagramBatch::HasQueued() const { return next_ < received_; }

bool DatagramBatch::Fill() {
    Slots& s = *slots_;
    for (std::size_t i = 0; i < kSlots; ++i) {
        Slots::Slot& slot = s.in[i];
        slot.io = {slot.data, kSlotBytes};
        msghdr& h = s.inHeaders[i].msg_hdr;
        h = {};
        h.msg_name = &slot.address;
        h.msg_namelen = sizeof slot.address;
        h.msg_iov = &slot.io;
        h.msg_iovlen = 1;
        s.inHeaders[i].msg_len = 0;
    }
    ++counters_.receiveCalls;
    const int n = recvmmsg(socket_, s.inHeaders, kSlots, MSG_DONTWAIT, nullptr);
    received_ = next_ = 0;
    if (n <= 0) {
        drained_ = true;
        return false;
    }
    received_ = static_cast<std::size_t>(n);
    counters_.received += received_;
    // Fewer than asked for: the socket was empty. What comes after waits for the next scope (the
    // socket polls readable for it), which spares ENet's every later read an empty system call.
    drained_ = received_ < kSlots;
    return true;
}

int DatagramBatch::Receive(ENetAddress* address, ENetBuffer* buffers, std::size_t bufferCount) {
    std::size_t room = 0;
    for (std::size_t i = 0; i < bufferCount; ++i) room += buffers[i].dataLength;
    for (;;) {
        if (next_ == received_) {
            if (drained_) return 0;
            errno = 0;
            if (!Fill()) {
                // An empty socket is "nothing more" to ENet; anything else is its socket error.
                return errno == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
            }
        }
        const Slots::Slot& slot = slots_->in[next_];
        const mmsghdr& header = slots_->inHeaders[next_];
        ++next_;
        const std::size_t length = header.msg_len;
        // ENet would end its whole read on a truncated datagram and take an empty one for an
        // empty socket: either from a stranger would stall the server's reading. Neither is a
        // datagram of ENet's protocol; both are dropped and the next one read.
        if (length == 0 || length > room || (header.msg_hdr.msg_flags & MSG_TRUNC) != 0) {
            ++counters_.dropped;
            continue;
        }
        std::size_t copied = 0;
        for (std::size_t i = 0; i < bufferCount && copied < length; ++i) {
            const std::size_t part = std::min(buffers[i].dataLength, length - copied);
            std::memcpy(buffers[i].data, slot.data + copied, part);
            copied += part;
        }
        if (address != nullptr) {
            address->host = slot.address.sin_addr.s_addr;
            address->port = ntohs(slot.address.sin_port);
        }
        return static_cast<int>(length);
    }
}

int DatagramBatch::Send(const ENetAddress* address, const ENetBuffer* buffers, std::size_t bufferCount) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < bufferCount; ++i) length += buffers[i].dataLength;
    if (address == nullptr || length > kSlotBytes) {
        // Not a datagram the batch can hold: out at once, after what is queued, so order holds.
        FlushSends();
        return Enet().send(socket_, address, buffers, bufferCount);
    }
    if (queued_ == kSlots) FlushSends();
    Slots::Slot& slot = slots_->out[queued_];
    std::size_t at = 0;
    for (std::size_t i = 0; i < bufferCount; ++i) {
        std::memcpy(slot.data + at, buffers[i].data, buffers[i].dataLength);
        at += buffers[i].dataLength;
    }
    slot.address = {};
    slot.address.sin_family = AF_INET;
    slot.address.sin_port = htons(address->port);
    slot.address.sin_addr.s_addr = address->host;
    slot.io = {slot.data, length};
    msghdr& h = slots_->outHeaders[queued_].msg_hdr;
    h = {};
    h.msg_name = &slot.address;
    h.msg_namelen = sizeof slot.address;
    h.msg_iov = &slot.io;
    h.msg_iovlen = 1;
    ++queued_;
    // ENet counts what it sent by this; the datagram leaves within the same service call.
    return static_cast<int>(length);
}

void DatagramBatch::FlushSends() {
    std::size_t at = 0;
    while (at < queued_) {
        ++counters_.sendCalls;
        const int n = sendmmsg(socket_, slots_->outHeaders + at, static_cast<unsigned>(queued_ - at), MSG_NOSIGNAL);
        if (n > 0) {
            at += static_cast<std::size_t>(n);
            counters_.sent += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The kernel refused the datagram at `at`: a full send buffer drops the rest of the batch,
        // anything else (an unreachable address) just that one. UDP may lose any datagram; ENet
        // resends whatever was reliable, as it would after a loss on the way.
        const bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS);
        const std::size_t lost = full ? queued_ - at : 1;
        counters_.dropped += lost;
        at += lost;
    }
    queued_ = 0;
}

}  // namespace mimicry::net

// ENet's socket calls, ours while a batch is active for the socket on this thread.
extern "C" int enet_socket_receive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers, size_t bufferCount) {
    if (auto* batch = mimicry::net::ActiveFor(socket)) return batch->Receive(address, buffers, bufferCount);
    const auto receive = mimicry::net::Enet().receive;
    return receive != nullptr ? receive(socket, address, buffers, bufferCount) : -1;
}

extern "C" int enet_socket_send(ENetSocket socket, const ENetAddress* address, const ENetBuffer* buffers,
                                size_t bufferCount) {
    if (auto* batch = mimicry::net::ActiveFor(socket)) return batch->Send(address, buffers, bufferCount);
    const auto send = mimicry::net::Enet().send;
    return send != nullptr ? send(socket, address, buffers, bufferCount) : -1;
}
