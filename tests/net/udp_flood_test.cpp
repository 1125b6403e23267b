// A connect flood over real UDP on 127.0.0.1 against the room server in this process: what
// one attacker with many source ports sends must not take the peer slots a player needs, and
// what it gets back must be smaller than what it sent.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "harness.h"
#include "support/child_process.h"
#include "net/enet_transport.h"

namespace mimicry::net::test {
namespace {

// An ENet CONNECT as a real client would send it, with `data` in place of a cookie.
std::vector<std::uint8_t> ConnectDatagram(std::uint32_t connectId, std::uint32_t data) {
    // Four bytes of packet header come before the command: two for the peer id with its flags and
    // two for the sent time, which stays zero.
    std::vector<std::uint8_t> out(4 + sizeof(ENetProtocolConnect), 0);
    // A connecting peer has no id yet, so ENet uses the maximum id to mark that. The flag
    // announces the two sent-time bytes, which is why the command starts at offset 4.
    const std::uint16_t peer = htons(unsigned(ENET_PROTOCOL_MAXIMUM_PEER_ID) | unsigned(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME));
    std::memcpy(out.data(), &peer, 2);
    ENetProtocolConnect c{};
    c.header.command = static_cast<enet_uint8>(unsigned(ENET_PROTOCOL_COMMAND_CONNECT) | unsigned(ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE));
    // ENet uses this channel number for commands that concern the connection as a whole, not one
    // of its channels.
    c.header.channelID = 0xFF;
    c.header.reliableSequenceNumber = htons(1);
    c.mtu = htonl(1400);
    c.windowSize = htonl(32768);
    c.channelCount = htonl(2);
    c.packetThrottleInterval = htonl(5000);
    c.packetThrottleAcceleration = htonl(2);
    c.packetThrottleDeceleration = htonl(2);
    // Not converted to network order, unlike its neighbours: ENet treats this id as an opaque
    // value.
    c.connectID = connectId;
    c.data = htonl(data);
    // ENet declares its protocol structs packed, so the bytes in memory are the bytes on the wire.
    std::memcpy(out.data() + 4, &c, sizeof c);
    return out;
}

TEST(UdpFlood, AConnectFloodFromManyPortsLeavesRoomForAPlayer) {
    const int port = mimicry::test::FreePort(SOCK_DGRAM);
    EnetSettings settings;
    settings.peerLimit = 64;  // small, so a flood that took slots would show at once
    std::string error;
    // Server and client both keep a pointer to this table, so it has to be declared before them
    // and outlive them.
    RpcRegistry rpcs = MakeTestRpcs();
    ServerOptions options;
    options.rpcs = &rpcs;
    options.appVersions = {"test-1"};
    // Accepts a token only if it is "good-" followed by the user id, so "player" with
    // "good-player" passes.
    options.verifier = [](std::string_view user, std::string_view token) {
        return token == "good-" + std::string(user) ? AuthResult{true, {}} : AuthResult{false, "bad signature"};
    };
    auto transport = CreateEnetServer("127.0.0.1", static_cast<std::uint16_t>(port), settings, &error);
    ASSERT_TRUE(transport) << error;
    RoomServer server(std::move(transport), std::move(options));

    // 200 source ports, each sending CONNECTs with made-up cookies and cookie requests, until
    // the player is in.
    std::atomic<bool> stop{false};
    // Shared between the flood thread and this one, hence atomic. The datagram count covers
    // CONNECTs only, while the byte counts cover both kinds of request and whatever comes back.
    std::atomic<std::uint64_t> sentBytes{0}, receivedBytes{0}, sent{0};
    std::thread flood([&] {
        std::vector<int> sockets;
        // The sockets are not bound, so the system gives each its own source port at its first
        // send. They are non-blocking so that the receive loop below can end when nothing is
        // waiting.
        for (int i = 0; i < 200; ++i) sockets.push_back(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A fixed seed makes the made-up ids and cookies the same in every run.
        std::mt19937 random(5);
        std::vector<std::uint8_t> ask(32, 0);
        // The literal is exactly eight bytes, seven characters and a byte of value 1; the other 24
        // bytes of the request stay zero.
        std::memcpy(ask.data(), "MIMICK?\x01", 8);
        std::uint8_t buffer[2048];
        while (!stop.load()) {
            for (int fd : sockets) {
                const auto datagram = ConnectDatagram(random(), random());
                // Only datagrams the system accepted are counted, so the byte comparison at the
                // end is not flattered by failed sends.
                if (::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0) {
                    sentBytes += datagram.size();
                    ++sent;
                }
                if (::sendto(fd, ask.data(), ask.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0) {
                    sentBytes += ask.size();
                }
                // Takes everything that is waiting on this socket; an empty queue returns -1 and
                // ends the loop. Like the sent bytes, these are payload only.
                for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) receivedBytes += std::size_t(n);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int fd : sockets) ::close(fd);
    });

    const auto start = std::chrono::steady_clock::now();
    // The one clock that drives both the server and the client on this thread.
    const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // Let the flood run a while before the player comes.
    while (sent.load() < 5000 && seconds() < 30) server.Update(seconds());
    std::size_t mostSessions = 0;

    ClientConfig config;
    config.rpcs = &rpcs;
    config.appVersion = "test-1";
    config.userId = "player";
    config.token = "good-player";
    config.nickname = "player";
    // Called to make the client's transport. The port is captured by value, so the function does
    // not depend on the local variable.
    config.connect = [port] { return CreateEnetClient("127.0.0.1", static_cast<std::uint16_t>(port), EnetSettings{}, nullptr); };
    Client client(std::move(config));
    ASSERT_TRUE(client.Connect());
    const double asked = seconds();
    bool joined = false;
    RoomOptions room;
    // Server and client take turns on this thread while the flood goes on in its own. The player
    // has 60 seconds to get in.
    while (seconds() < asked + 60 && !joined) {
        server.Update(seconds());
        client.Update(seconds());
        client.Dispatch([&](const ClientEvent& e) {
            // A room can be asked for only once the connection is up, so the request is made from
            // the event that reports it.
            if (e.kind == ClientEvent::Kind::ConnectedToMaster) client.CreateRoom("flooded", room);
            if (e.kind == ClientEvent::Kind::JoinedRoom) joined = true;
        });
        // Sampled after every round, so a flooded connection that held a session only briefly
        // between updates still has a chance to show.
        mostSessions = std::max(mostSessions, server.SessionCount());
    }
    const double took = seconds() - asked;
    stop = true;
    // After the join the sockets are closed and the counters no longer change, so the checks below
    // read final values.
    flood.join();

    EXPECT_TRUE(joined) << "the player never got into a room during the flood";
    // The player accounts for the one session allowed.
    EXPECT_LE(mostSessions, 1u) << "flooded connections took peer slots";
    // Stricter than merely not sending back more. A CONNECT is 4 + 48 = 52 bytes and a cookie
    // request 32, so for each such pair of 84 bytes the answers may come to 42 on average.
    EXPECT_LE(receivedBytes.load(), sentBytes.load() / 2) << "the server answered with more than it was sent";
    std::printf("flood: %llu datagrams (%llu bytes) sent, %llu bytes back; the player was in a room after %.2f s\n",
                static_cast<unsigned long long>(sent.load()), static_cast<unsigned long long>(sentBytes.load()),
                static_cast<unsigned long long>(receivedBytes.load()), took);
}

}  // namespace
}  // namespace mimicry::net::test
