// joinsnapshot: a room server over ENet on 127.0.0.1 in this process, rooms filled by members
// to a given size of join snapshot, and a late joiner per room whose join is timed: from its
// request to the moment it is in the room, and the bytes it received for it.
//
//   joinsnapshot [--port P] [--repeat N]
//   joinsnapshot --join HOST:PORT --room NAME --rpc-table FILE [--app-version V] [--repeat N]
//
// Prints one line per room size: the snapshot's bytes and the join time (median and worst of N
// joins). With --join it times joins of a room on a running server instead (one started with
// --dev-auth; the table is what `mimicry-server --list-rpcs` prints), such as a bot game's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/client.h"
#include "net/enet_transport.h"
#include "net/server.h"

using namespace mimicry::net;

namespace {

using Clock = std::chrono::steady_clock;

struct Bench {
    std::unique_ptr<RoomServer> server;
    std::vector<std::unique_ptr<Client>> clients;
    RpcRegistry rpcs;
    std::uint16_t port = 0;
    Clock::time_point start = Clock::now();

    double Now() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

    Client& Add(const std::string& user) {
        ClientConfig c;
        c.rpcs = &rpcs;
        c.appVersion = "bench";
        c.userId = user;
        c.token = "t";
        c.nickname = user;
        const std::uint16_t p = port;
        c.connect = [p] { return CreateEnetClient("127.0.0.1", p, EnetSettings{}, nullptr); };
        clients.push_back(std::make_unique<Client>(std::move(c)));
        return *clients.back();
    }
    // Runs everything until `done` holds or 30 s pass.
    bool Until(const std::function<bool()>& done) {
        const double end = Now() + 30;
        while (Now() < end) {
            const double now = Now();
            server->Update(now);
            for (auto& c : clients) {
                c->Update(now);
                c->Dispatch({});
            }
            if (done()) return true;
        }
        return false;
    }
};

ObjectInfo Big(std::int32_t viewId) {
    return ObjectInfo{viewId, 0, 0, "Player", {1, 2, 3}, {1, 0, 0, 0}, ValueList(8, Value(std::string(kMaxStringValue, 'd'))), false};
}

}  // namespace

// Joins `room` on a running server `repeat` times with a fresh client each time.
int JoinRunning(const std::string& address, const std::string& room, const std::string& tableFile,
                const std::string& appVersion, int repeat) {
    RpcRegistry rpcs;
    std::ifstream in(tableFile);
    std::stringstream table;
    table << in.rdbuf();
    std::string error;
    if (!RpcRegistry::ParseTable(table.str(), rpcs, &error)) {
        std::fprintf(stderr, "joinsnapshot: %s: %s\n", tableFile.c_str(), error.c_str());
        return 1;
    }
    const auto colon = address.rfind(':');
    const std::string host = address.substr(0, colon);
    const auto port = static_cast<std::uint16_t>(std::atoi(address.c_str() + colon + 1));
    const Clock::time_point start = Clock::now();
    const auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    for (int r = 0; r < repeat; ++r) {
        ClientConfig c;
        c.rpcs = &rpcs;
        c.appVersion = appVersion;
        c.userId = "snapshot-probe-" + std::to_string(r);
        c.token = "dev";
        c.nickname = "probe";
        c.connect = [&] { return CreateEnetClient(host, port, EnetSettings{}, nullptr); };
        Client client(std::move(c));
        client.Connect();
        const auto until = [&](const std::function<bool()>& done) {
            const double end = now() + 30;
            while (now() < end && !done()) {
                client.Update(now());
                client.Dispatch({});
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            return done();
        };
        if (!until([&] { return client.state() == ClientState::Connected; })) {
            std::fprintf(stderr, "joinsnapshot: cannot connect to %s\n", address.c_str());
            return 1;
        }
        const std::uint64_t before = client.bytesReceived();
        const double t0 = now();
        client.JoinRoom(room);
        if (!until([&] { return client.InRoom(); })) {
            std::fprintf(stderr, "joinsnapshot: not in room %s\n", room.c_str());
            return 1;
        }
        const RoomState& st = *client.room();
        std::printf("join %d: %.2f ms, %.1f KB received, %zu players, %zu room properties, %zu objects\n", r,
                    (now() - t0) * 1000.0, (client.bytesReceived() - before) / 1024.0, st.players.size(),
                    st.properties.size(), st.objects.size());
        client.LeaveRoom();
        until([&] { return !client.InRoom(); });
        client.Disconnect();
    }
    return 0;
}

int main(int argc, char** argv) {
    int port = 5977, repeat = 5;
    std::string join, room, table, appVersion = "0.6";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--join") == 0) join = argv[i + 1];
        if (std::strcmp(argv[i], "--room") == 0) room = argv[i + 1];
        if (std::strcmp(argv[i], "--rpc-table") == 0) table = argv[i + 1];
        if (std::strcmp(argv[i], "--app-version") == 0) appVersion = argv[i + 1];
    }
    if (!join.empty()) return JoinRunning(join, room, table, appVersion, repeat);
    Bench b;
    b.port = static_cast<std::uint16_t>(port);
    ServerOptions o;
    o.rpcs = &b.rpcs;
    o.verifier = [](std::string_view, std::string_view) { return AuthResult{true, {}}; };
    o.maxObjectsPerMember = kMaxObjectsPerRoom;
    o.bytesBurst = 4.0 * kMaxSnapshotBytes;
    o.snapshotBytesBurst = 1e9;
    std::string error;
    auto transport = CreateEnetServer("127.0.0.1", b.port, EnetSettings{}, &error);
    if (!transport) {
        std::fprintf(stderr, "joinsnapshot: %s\n", error.c_str());
        return 1;
    }
    b.server = std::make_unique<RoomServer>(std::move(transport), std::move(o));
    std::printf("%10s %10s %12s %12s %11s %11s\n", "asked for", "in room", "state KB", "received KB", "median ms",
                "worst ms");
    // Rooms of about 2 KB per object: from a few objects to the bound.
    for (int objects : {8, 30, 60, 120, 240}) {
        Client& owner = b.Add("owner" + std::to_string(objects));
        owner.Connect();
        if (!b.Until([&] { return owner.state() == ClientState::Connected; })) return 1;
        const std::string room = "bench" + std::to_string(objects);
        RoomOptions ro;
        ro.maxPlayers = 0;
        owner.CreateRoom(room, ro);
        if (!b.Until([&] { return owner.InRoom(); })) return 1;
        for (int i = 0; i < objects; ++i) owner.Instantiate(Big(owner.AllocateViewId()));
        owner.SetRoomProperties({{"Filled", Value(true)}});
        if (!b.Until([&] { return owner.room()->properties.count("Filled") == 1; })) return 1;
        std::vector<double> times;
        std::uint64_t bytes = 0;
        std::size_t inRoom = 0;  // what the server took: past the room's bound it refuses
        std::size_t state = 0;   // the room's state as encoded (the transport adds headers and resends)
        for (int r = 0; r < repeat; ++r) {
            Client& late = b.Add("late" + std::to_string(objects) + "_" + std::to_string(r));
            late.Connect();
            if (!b.Until([&] { return late.state() == ClientState::Connected; })) return 1;
            const std::uint64_t before = late.bytesReceived();
            const double t0 = b.Now();
            late.JoinRoom(room);
            if (!b.Until([&] { return late.InRoom(); })) return 1;
            times.push_back((b.Now() - t0) * 1000.0);
            bytes = late.bytesReceived() - before;
            inRoom = late.room()->objects.size();
            state = WireSize(late.room()->properties);
            for (const auto& [actor, p] : late.room()->players) state += WireSize(p);
            for (const auto& [id, obj] : late.room()->objects) state += WireSize(obj);
            late.LeaveRoom();
        }
        std::sort(times.begin(), times.end());
        std::printf("%10d %10zu %12.1f %12.1f %11.2f %11.2f\n", objects, inRoom, state / 1024.0, bytes / 1024.0,
                    times[times.size() / 2], times.back());
    }
    return 0;
}
