// Many datagrams per system call under ENet.
//
// ENet reads and writes its socket one datagram per call (enet_socket_receive and
// enet_socket_send, each one recvmsg or sendmsg). On a server with a thousand players that is a
// system call for every datagram in and out. enet_batch_io.cpp defines those two functions in our
// own program; the dynamic linker binds ENet's calls to them (the library calls them through its
// procedure linkage table, and a program's own definition comes first). While a DatagramBatch is
// active on the calling thread for a socket, a receive is served from one recvmmsg of up to
// kSlots datagrams, and a send is copied and leaves with the rest of the batch in one sendmmsg
// when the batch is flushed. Any other socket, and any call outside an active batch, goes to
// ENet's own functions unchanged. Nothing of ENet's protocol changes: the same datagrams, in the
// same order, to the same addresses; the connect-cookie intercept sees each received datagram
// exactly as before.
#pragma once

#include <enet/enet.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mimicry::net {

class DatagramBatch {
public:
    static constexpr std::size_t kSlots = 64;

    explicit DatagramBatch(int socket);
    ~DatagramBatch();
    DatagramBatch(const DatagramBatch&) = delete;
    DatagramBatch& operator=(const DatagramBatch&) = delete;

    // True when ENet's socket calls reach the definitions here; false when something (a static
    // ENet, a linker that did not export them) left ENet calling its own: batch nothing then.
    static bool Available();

    // Routes this thread's ENet socket calls for the batch's socket through it while the scope
    // lives; the end of the scope sends what was queued. Scopes nest (the inner one wins).
    class Scope {
    public:
        explicit Scope(DatagramBatch* batch);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        DatagramBatch* batch_;
        DatagramBatch* previous_;
    };

    // Datagrams read from the socket that ENet has not taken yet.
    bool HasQueued() const;
    // Sends every queued datagram.
    void FlushSends();

    struct Counters {
        std::uint64_t receiveCalls = 0, sendCalls = 0;  // recvmmsg and sendmmsg calls
        std::uint64_t received = 0, sent = 0;           // datagrams they moved
        std::uint64_t dropped = 0;  // received empty or too large for ENet, or refused by the kernel on send
    };
    const Counters& counters() const { return counters_; }

    // The calls ENet makes, for this batch's socket while its scope is active (enet_batch_io.cpp).
    int Receive(ENetAddress* address, ENetBuffer* buffers, std::size_t bufferCount);
    int Send(const ENetAddress* address, const ENetBuffer* buffers, std::size_t bufferCount);
    int socket() const { return socket_; }

private:
    struct Slots;
    bool Fill();

    int socket_;
    std::unique_ptr<Slots> slots_;
    std::size_t received_ = 0, next_ = 0;  // received slots, and the next one to hand to ENet
    std::size_t queued_ = 0;               // send slots waiting for FlushSends
    bool drained_ = false;                 // this scope read the socket empty once already
    Counters counters_;
};

}  // namespace mimicry::net
