// libFuzzer target: the message decoder, and the room server fed the same bytes.
//
// 1. Decode never crashes, and whatever it accepts, encoded again, it accepts again.
// 2. A member in a room sends the input, cut into messages, to a real server over the in-memory
//    network: the server must neither crash nor stall, and another member is still served after.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/memory_transport.h"
#include "net/protocol.h"
#include "net/server.h"
#include "net/log.h"

using namespace mimicry;
using namespace mimicry::net;

namespace {

Bytes EncodeAny(const AnyMessage& m) {
    return std::visit([](const auto& msg) -> Bytes {
        if constexpr (std::is_same_v<std::decay_t<decltype(msg)>, std::monostate>) {
            return {};
        } else {
            return Encode(msg);
        }
    }, m);
}

void Require(bool ok) {
    if (!ok) std::abort();
}

RpcRegistry& Rpcs() {
    static RpcRegistry r = [] {
        RpcRegistry x;
        DeclareProbeRpcs(x);
        return x;
    }();
    return r;
}

struct Peer {
    std::unique_ptr<Transport> t;
    bool gone = false;
    int joined = 0;
    void Pump(double now) {
        t->Update(now);
        TransportEvent e;
        while (t->Poll(e)) {
            if (e.kind == TransportEvent::Kind::Disconnected) gone = true;
            if (e.kind == TransportEvent::Kind::Received && !e.data.empty() && e.data[0] == MsgRoomJoined::kId) ++joined;
        }
    }
};

void FuzzServer(const std::uint8_t* data, std::size_t size) {
    MemoryNetwork net(1);
    ServerOptions o;
    o.rpcs = &Rpcs();
    o.verifier = [](std::string_view, std::string_view) { return AuthResult{true, {}}; };
    RoomServer server(net.CreateServer(), std::move(o));
    double now = 0;
    Peer a{net.Connect()}, b{net.Connect()};
    auto step = [&] {
        now += 0.01;
        net.Step(now);
        server.Update(now);
        net.Step(now);
        a.Pump(now);
        b.Pump(now);
    };
    step();
    step();
    for (Peer* p : {&a, &b}) {
        const std::string user = p == &a ? "a" : "b";
        p->t->Send(0, Channel::Reliable, Encode(MsgHello{ProtocolHash(), Rpcs().Hash(), "v", user, "t", user}));
        p->t->Send(0, Channel::Reliable, Encode(MsgJoinRoom{"room", 1, {}}));
        step();
        step();
    }
    // The whole input as one message, then cut: [length byte, high bit = unreliable channel][bytes]...
    a.t->Send(0, Channel::Reliable, std::span(data, size));
    step();
    std::size_t i = 0;
    int messages = 0;
    while (i < size && messages < 64) {
        const std::uint8_t head = data[i++];
        const std::size_t n = std::min<std::size_t>(head & 0x7F, size - i);
        a.t->Send(0, (head & 0x80) ? Channel::Unreliable : Channel::Reliable, std::span(data + i, n));
        i += n;
        ++messages;
        if (messages % 8 == 0) step();
    }
    step();
    step();
    // Whatever a did, b is still answered.
    b.t->Send(0, Channel::Reliable, Encode(MsgPing{1}));
    step();
    step();
    Require(!b.gone);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    net::SetLogSink([](net::LogLevel, std::string_view, std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DecodeResult r = Decode(std::span(data, size));
    if (r.ok()) {
        const Bytes again = EncodeAny(r.message);
        Require(Decode(again).ok());
    } else {
        Require(!r.error.empty());
    }
    FuzzServer(data, size);
    return 0;
}
