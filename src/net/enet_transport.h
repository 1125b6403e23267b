// ENet over UDP behind the transport interface. Channel 0 is reliable and ordered, channel 1
// unreliable and sequenced. ENet's own limits are set in kilobytes here, never left at its
// 32 MB defaults, so one peer cannot make the host buffer megabytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/transport.h"

namespace mimicry::net {

struct EnetSettings {
    std::size_t maxPacketBytes = 64 * 1024;     // a larger incoming packet is refused by ENet
    std::size_t maxWaitingBytes = 256 * 1024;   // per peer, data received but not yet taken
    std::size_t peerLimit = 4000;               // connections the server accepts (ENet caps at 4095)
    std::uint32_t timeoutMinimumMs = 3000;      // a silent peer is dropped after this much...
    std::uint32_t timeoutMaximumMs = 8000;      // ...and at the latest after this much
    int socketBufferBytes = 0;                  // socket send and receive buffers; 0: ENet's 256 KB
    bool batchDatagrams = true;                 // server: many datagrams per system call (enet_batch_io.h)
    // Server: connections one address may hold, and how many of them may be still connecting.
    std::size_t maxPeersPerAddress = 64;
    std::size_t maxPendingPerAddress = 8;
};

// A listening server on bind:port. Null with `error` filled when the socket cannot be opened.
std::unique_ptr<Transport> CreateEnetServer(const std::string& bind, std::uint16_t port, const EnetSettings& settings,
                                            std::string* error);
// A client connecting to host:port; Connected (or Disconnected) follows from Update. It first
// proves it can receive at its address (a connect cookie, see enet_transport.cpp): a server
// drops any connection attempt without one.
std::unique_ptr<Transport> CreateEnetClient(const std::string& host, std::uint16_t port, const EnetSettings& settings,
                                            std::string* error);

}  // namespace mimicry::net
