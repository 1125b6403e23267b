// Clients of a bin/mimicry-server that an end-to-end test started on 127.0.0.1: the remote
// procedure table the server serves, a client's settings, and a client with the events it has
// had. The tests pump the clients themselves, with their own clocks and timeouts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/client.h"

namespace mimicry::test {

// The app version the end-to-end servers are started with (--app-version).
inline constexpr const char* kEndToEndVersion = "e2e";

// The remote procedure table of bin/mimicry-server with its probe procedures (--probe-rpcs), as
// the server prints it; empty when the program cannot be run.
std::string ServerRpcTable();

// Settings of a client that connects to 127.0.0.1:`port` as `user` with `token` (a server with
// --dev-auth takes "dev"), under the end-to-end app version; its nickname is the user's name.
net::ClientConfig LoopbackClientConfig(const net::RpcRegistry& rpcs, int port, const std::string& user,
                                       const std::string& token = "dev");

// One client and every event it has dispatched, in order.
struct UdpPeer {
    std::unique_ptr<net::Client> client;
    std::vector<net::ClientEvent> events;

    bool Has(net::ClientEvent::Kind kind) const;
    std::vector<net::ClientEvent> Of(net::ClientEvent::Kind kind) const;
    net::Client* operator->() { return client.get(); }
};

}  // namespace mimicry::test
