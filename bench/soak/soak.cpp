// soak [--minutes 30] [--rooms 2] [--players 12] [--loss 0.10] [--delay 0.05] [--jitter 0.02]
//      [--rejoin-every 5] [--seed 1]
//
// R rooms of P players against the real room server on the in-memory network: every link loses
// `loss` of its datagrams (reliable messages then arrive late, as after a resend) and delays
// each by `delay` +- `jitter` seconds. Every player sends a numbered reliable call to its room
// ten times a second; every `rejoin-every` seconds one player's link is cut as a lost
// connection would be, and it reconnects and rejoins as the game does (up to five tries a
// second apart) within the room's 5 s time-to-live.
//
// Checks and prints: every reliable call reached every member that was in the room all along
// exactly once and in order (duplicates, reorderings and gaps are counted), and the share of
// rejoins that got back in. The clock is stepped by hand, 10 ms a step.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "net/client.h"
#include "net/memory_transport.h"
#include "net/server.h"

using namespace mimicry::net;

namespace {

struct Args {
    double minutes = 30, loss = 0.10, delay = 0.05, jitter = 0.02, rejoinEvery = 5;
    int rooms = 2, players = 12;
    std::uint64_t seed = 1;
};

bool Parse(int argc, char** argv, Args& a) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        const double v = std::atof(argv[i + 1]);
        if (k == "--minutes") a.minutes = v;
        else if (k == "--rooms") a.rooms = int(v);
        else if (k == "--players") a.players = int(v);
        else if (k == "--loss") a.loss = v;
        else if (k == "--delay") a.delay = v;
        else if (k == "--jitter") a.jitter = v;
        else if (k == "--rejoin-every") a.rejoinEvery = v;
        else if (k == "--seed") a.seed = std::strtoull(argv[i + 1], nullptr, 10);
        else return false;
    }
    return (argc % 2) == 1;
}

constexpr double kStep = 0.01;
constexpr double kSendInterval = 0.1;
constexpr int kTtlMs = 5000;

struct Player {
    int index = 0;  // global, also the call's first argument
    int room = 0;
    std::unique_ptr<Client> client;
    PeerId peer = 0;
    bool wantIn = true;       // false only before the first join
    int epoch = 0;            // bumped at each lost link
    int nextSeq = 0;
    double nextSend = 0;
    // Rejoin after a lost link.
    double lostAt = -1, nextTry = -1;
    int tries = 0;
    // What this player received from each sender: last number, and the pair's epochs then.
    std::vector<int> last;
    std::vector<long long> lastEpochs;
};

struct Figures {
    std::uint64_t sent = 0, delivered = 0, duplicates = 0, reordered = 0, gaps = 0;
    int lost = 0, rejoined = 0, failed = 0;
    double slowestRejoin = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Args args;
    if (!Parse(argc, argv, args)) {
        std::fprintf(stderr, "usage: soak [--minutes M] [--rooms R] [--players P] [--loss L] [--delay D] "
                             "[--jitter J] [--rejoin-every S] [--seed N]\n");
        return 2;
    }
    RpcRegistry rpcs;
    // Sender, its number, and its link epoch when it sent it.
    rpcs.Declare("RPCSoak", {ValueType::Int, ValueType::Int, ValueType::Int}, RpcDelivery::AllViaServer,
                 RpcSender::Member);

    MemoryNetwork network(args.seed);
    LinkConditions link;
    link.loss = args.loss;
    link.delay = std::max(0.0, args.delay - args.jitter);
    link.jitter = 2 * args.jitter;
    network.SetConditions(link);
    ServerOptions options;
    options.rpcs = &rpcs;
    options.appVersions = {"soak"};
    const int total = args.rooms * args.players;
    // Each player's token is bound to its session key, as the back-end's are: every connection
    // and every rejoin signs the server's challenge across the lossy links.
    std::vector<SessionKey> keys(static_cast<std::size_t>(total));
    for (SessionKey& key : keys) key = MakeSessionKey();
    options.verifier = [&keys](std::string_view user, std::string_view token) {
        if (token != "t-" + std::string(user) || user.size() < 2) return AuthResult{false, "bad token"};
        const std::size_t index = std::strtoul(std::string(user.substr(1)).c_str(), nullptr, 10);
        if (index >= keys.size()) return AuthResult{false, "bad token"};
        return AuthResult{true, {}, keys[index].publicKey};
    };
    RoomServer server(network.CreateServer(), std::move(options));

    std::vector<Player> players(static_cast<std::size_t>(total));
    Figures f;
    double now = 0;
    std::mt19937 random(static_cast<unsigned>(args.seed));
    RoomOptions roomOptions;
    roomOptions.maxPlayers = static_cast<std::uint8_t>(args.players);
    roomOptions.playerTtlMs = kTtlMs;

    // Epoch of a sender-receiver pair, with the sender's as it sent the call: changes when either
    // lost its link, so a gap across a reconnection is not counted as a lost call.
    const auto pairEpoch = [](int senderEpoch, const Player& receiver) {
        return (long long)senderEpoch * 100000 + receiver.epoch;
    };

    for (int i = 0; i < total; ++i) {
        Player& p = players[std::size_t(i)];
        p.index = i;
        p.room = i / args.players;
        p.last.assign(std::size_t(total), -1);
        p.lastEpochs.assign(std::size_t(total), -1);
        ClientConfig c;
        c.rpcs = &rpcs;
        c.appVersion = "soak";
        c.userId = "u" + std::to_string(i);
        c.token = "t-" + c.userId;
        c.sessionKey = keys[std::size_t(i)];
        c.nickname = c.userId;
        c.connect = [&network, &p] { return network.Connect(&p.peer); };
        p.client = std::make_unique<Client>(std::move(c));
        p.client->Connect();
        p.nextSend = 2.0 + 0.001 * i;
    }

    const auto started = std::chrono::steady_clock::now();
    const double end = args.minutes * 60.0;
    double nextCut = 10.0;
    while (now < end) {
        now += kStep;
        network.Step(now);
        server.Update(now);
        network.Step(now);
        for (Player& p : players) {
            Client& c = *p.client;
            c.Update(now);
            c.Dispatch([&](const ClientEvent& e) {
                switch (e.kind) {
                    case ClientEvent::Kind::ConnectedToMaster:
                        if (p.lostAt < 0) {
                            const std::string name = "soak" + std::to_string(p.room);
                            if (p.index % args.players == 0) {
                                c.CreateRoom(name, roomOptions);
                            } else {
                                c.JoinRoom(name, JoinMode::JoinOrCreate, roomOptions);
                            }
                        }
                        break;
                    case ClientEvent::Kind::JoinedRoom:
                        if (p.lostAt >= 0) {
                            ++f.rejoined;
                            f.slowestRejoin = std::max(f.slowestRejoin, now - p.lostAt);
                            p.lostAt = -1;
                        }
                        break;
                    case ClientEvent::Kind::Rpc: {
                        if (e.args.size() != 3) break;
                        const int from = e.args[0].AsInt(), seq = e.args[1].AsInt();
                        if (from < 0 || from >= total || from == p.index) break;
                        ++f.delivered;
                        int& last = p.last[std::size_t(from)];
                        long long& epochs = p.lastEpochs[std::size_t(from)];
                        const long long nowEpochs = pairEpoch(e.args[2].AsInt(), p);
                        if (seq == last) {
                            ++f.duplicates;
                        } else if (seq < last) {
                            ++f.reordered;
                        } else if (last >= 0 && epochs == nowEpochs && seq != last + 1) {
                            f.gaps += std::uint64_t(seq - last - 1);
                        }
                        if (seq > last) last = seq;
                        epochs = nowEpochs;
                        break;
                    }
                    default:
                        break;
                }
            });
            // A lost link: up to five rejoin attempts a second apart.
            if (p.lostAt >= 0 && c.state() == ClientState::Disconnected && now >= p.nextTry) {
                if (p.tries >= 5) {
                    ++f.failed;
                    p.lostAt = -1;
                } else {
                    ++p.tries;
                    p.nextTry = now + 1.0;
                    c.ReconnectAndRejoin();
                }
            }
            if (c.InRoom() && now >= p.nextSend) {
                p.nextSend += kSendInterval;
                if (c.SendRpc(1, "RPCSoak", {Value(std::int32_t(p.index)), Value(std::int32_t(p.nextSeq)), Value(std::int32_t(p.epoch))})) {
                    ++p.nextSeq;
                    ++f.sent;
                }
            } else if (!c.InRoom()) {
                p.nextSend = now + kSendInterval;
            }
        }
        if (now >= nextCut) {
            nextCut += args.rejoinEvery;
            Player& p = players[std::uniform_int_distribution<std::size_t>(0, players.size() - 1)(random)];
            if (p.client->InRoom() && p.lostAt < 0) {
                ++f.lost;
                ++p.epoch;
                p.lostAt = now;
                p.tries = 0;
                p.nextTry = now;
                network.Sever(p.peer);
            }
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const int attempts = f.rejoined + f.failed;
    std::printf("soak: %.0f simulated minutes, %d rooms of %d, loss %.0f %%, delay %.0f +- %.0f ms, seed %llu "
                "(%.1f s of machine time)\n",
                args.minutes, args.rooms, args.players, args.loss * 100, args.delay * 1000, args.jitter * 1000,
                static_cast<unsigned long long>(args.seed), wall);
    std::printf("reliable calls: %llu sent, %llu deliveries, %llu duplicated, %llu out of order, %llu missing\n",
                static_cast<unsigned long long>(f.sent), static_cast<unsigned long long>(f.delivered),
                static_cast<unsigned long long>(f.duplicates), static_cast<unsigned long long>(f.reordered),
                static_cast<unsigned long long>(f.gaps));
    std::printf("rejoins: %d links cut, %d back in, %d gave up (%.2f %%), slowest %.2f s\n", f.lost, f.rejoined,
                f.failed, attempts > 0 ? 100.0 * f.rejoined / attempts : 100.0, f.slowestRejoin);
    std::printf("server: %llu messages in, %llu out, %llu refused, %llu cut off\n",
                static_cast<unsigned long long>(server.stats().messagesIn),
                static_cast<unsigned long long>(server.stats().messagesOut),
                static_cast<unsigned long long>(server.stats().refused),
                static_cast<unsigned long long>(server.stats().cutOff));
    const bool ok = f.duplicates == 0 && f.reordered == 0 && f.gaps == 0 && (attempts == 0 || f.rejoined * 100 >= attempts * 99);
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
