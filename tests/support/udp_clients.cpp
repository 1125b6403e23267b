/*
 * Gives end-to-end tests what they need to talk to a separate server process over loopback UDP:
 * its procedure table, read from the program's output, a ready client configuration, and lookups
 * in a client's recorded events.
 */
#include "support/udp_clients.h"

#include <cstdio>

#include "net/enet_transport.h"

namespace mimicry::test {

std::string ServerRpcTable() {
    std::string out;
    // Only standard output is read. A line longer than the buffer arrives in pieces, which the
    // appends join again.
    FILE* p = ::popen((std::string(MIMICRY_BIN_DIR) + "/mimicry-server --probe-rpcs --list-rpcs").c_str(), "r");
    if (p == nullptr) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    ::pclose(p);
    return out;
}

net::ClientConfig LoopbackClientConfig(const net::RpcRegistry& rpcs, int port, const std::string& user,
                                       const std::string& token) {
    net::ClientConfig config;
    // Only the address is kept, so the registry must outlive the config and whatever uses this
    // pointer.
    config.rpcs = &rpcs;
    config.appVersion = kEndToEndVersion;
    config.userId = user;
    config.token = token;
    config.nickname = user;
    config.connect = [port] {
        return net::CreateEnetClient("127.0.0.1", static_cast<std::uint16_t>(port), net::EnetSettings{}, nullptr);
    };
    return config;
}

bool UdpPeer::Has(net::ClientEvent::Kind kind) const {
    for (const auto& e : events) {
        if (e.kind == kind) return true;
    }
    return false;
}

std::vector<net::ClientEvent> UdpPeer::Of(net::ClientEvent::Kind kind) const {
    std::vector<net::ClientEvent> out;
    for (const auto& e : events) {
        if (e.kind == kind) out.push_back(e);
    }
    return out;
}

}  // namespace mimicry::test
