// Several room servers behind one directory, in process: a lobby and game servers, each on its
// own in-memory network, the clients following the lobby's redirects between them.
#include <gtest/gtest.h>

#include <map>

#include "harness.h"
#include "net/directory.h"
#include "net/ticket.h"

namespace mimicry::net::test {
namespace {

TicketKey TestKey(unsigned char fill) {
    TicketKey key;
    key.fill(fill);
    return key;
}

// A fleet on the stepped clock: "lobby" places rooms, "game1".."gameN" host them. Each server
// has its own network; the clients' connectTo picks the network by host name. The tokens of the
// players added with Add are bound to their session keys, as the back-end's are, so every server
// of the fleet, the game server a redirect leads to included, asks for the proof.
class Fleet {
public:
    explicit Fleet(int gameServers, std::uint64_t seed = 11) {
        rpcs = MakeTestRpcs();
        schema = MakeTestSchema();
        AddServer("lobby", false, seed);
        for (int i = 1; i <= gameServers; ++i) AddServer("game" + std::to_string(i), true, seed + i);
    }

    struct Node {
        std::unique_ptr<MemoryNetwork> network;
        std::unique_ptr<RoomDirectory> directory;
        std::unique_ptr<RoomServer> server;
    };

    void AddServer(const std::string& host, bool hostsRooms, std::uint64_t seed) {
        Node node;
        node.network = std::make_unique<MemoryNetwork>(seed);
        node.directory = store.Open();
        ServerOptions o;
        o.rpcs = &rpcs;
        o.schema = &schema;
        o.appVersions = {"test-1"};
        o.verifier = [this](std::string_view user, std::string_view token) {
            if (token != "good-" + std::string(user)) return AuthResult{false, "bad signature"};
            const auto bound = keys.find(std::string(user));
            if (bound == keys.end()) return AuthResult{true, {}};
            return AuthResult{true, {}, bound->second};
        };
        o.maxRooms = 50;
        o.fleet.directory = node.directory.get();
        o.fleet.publicHost = host;
        o.fleet.publicPort = 1;
        o.fleet.hostsRooms = hostsRooms;
        o.fleet.ticketKey = TestKey(7);
        o.fleet.unixMs = [this] { return static_cast<std::int64_t>(1'700'000'000'000.0 + now * 1000.0); };
        node.server = std::make_unique<RoomServer>(node.network->CreateServer(), std::move(o));
        nodes[host] = std::move(node);
    }

    // A game server dies without a word: no withdrawal, no more heartbeats, its links go dead.
    void Kill(const std::string& host) {
        auto& node = nodes.at(host);
        node.server.reset();
        node.network = std::make_unique<MemoryNetwork>(99);
    }

    TestClient& Add(const std::string& user) {
        auto tc = std::make_unique<TestClient>();
        TestClient* raw = tc.get();
        ClientConfig c;
        c.rpcs = &rpcs;
        c.appVersion = "test-1";
        c.userId = user;
        c.token = "good-" + user;
        c.sessionKey = MakeSessionKey();
        keys[user] = c.sessionKey.publicKey;
        c.nickname = "nick-" + user;
        c.connect = [this, raw] { return nodes.at("lobby").network->Connect(&raw->peer); };
        c.connectTo = [this, raw](const std::string& host, std::uint16_t) -> std::unique_ptr<Transport> {
            auto it = nodes.find(host);
            if (it == nodes.end() || !it->second.server) return nullptr;
            return it->second.network->Connect(&raw->peer);
        };
        tc->client = std::make_unique<Client>(std::move(c));
        clients.push_back(std::move(tc));
        raw->client->Connect();
        EXPECT_TRUE(RunUntil([&] { return raw->client->state() == ClientState::Connected; })) << user;
        return *raw;
    }

    void Step(double dt = 0.01) {
        now += dt;
        for (auto& [host, node] : nodes) {
            node.network->Step(now);
            if (node.server) node.server->Update(now);
            node.network->Step(now);
        }
        for (auto& c : clients) {
            c->client->Update(now);
            c->client->Dispatch([&](const ClientEvent& e) { c->events.push_back(e); });
        }
    }
    bool RunUntil(const std::function<bool()>& done, double maxSeconds = 8.0) {
        const double end = now + maxSeconds;
        while (now < end) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    void Run(double seconds) {
        const double end = now + seconds;
        while (now < end) Step();
    }

    RoomOptions Options() const {
        RoomOptions o;
        o.publishUserId = true;
        o.lobbyProperties = {"GameStarted", "CurrentMapIndex"};
        return o;
    }
    // Creates a room through the lobby and waits until the creator is in it.
    bool Create(TestClient& c, const std::string& room) {
        c->CreateRoom(room, Options());
        return RunUntil([&] { return c->InRoom(); });
    }
    // Which game server holds the room, by its room count (each test's names are unique).
    std::string HostOf(const std::string& room) {
        for (auto& [host, node] : nodes) {
            if (!node.server) continue;
            // Over the directory, as the lobby sees it.
            for (const auto& listed : node.directory->View(now).rooms) {
                if (listed.info.name == room) return listed.server;
            }
        }
        return {};
    }

    MemoryDirectory store;
    RpcRegistry rpcs;
    Schema schema;
    std::map<std::string, SessionPublicKey> keys;  // by user: the key its token is bound to
    std::map<std::string, Node> nodes;
    std::vector<std::unique_ptr<TestClient>> clients;
    double now = 0;
};

// What a lobby client's room cache holds after merging every list it was sent, as the game's
// lobby does: open, visible and not removed records stay.
std::map<std::string, RoomInfo> Cache(const TestClient& c) {
    std::map<std::string, RoomInfo> cache;
    for (const auto& e : c.Of(ClientEvent::Kind::RoomList)) {
        for (const auto& r : e.rooms) {
            if (r.isOpen && r.isVisible && !r.removed) {
                cache[r.name] = r;
            } else {
                cache.erase(r.name);
            }
        }
    }
    return cache;
}

TEST(Fleet, RoomsSpreadOverTheGameServersAndOneLobbyListsAndJoinsThemAll) {
    Fleet fleet(2);
    fleet.Run(1.5);  // both game servers have registered
    std::vector<TestClient*> hosts;
    for (int i = 0; i < 4; ++i) {
        TestClient& c = fleet.Add("host" + std::to_string(i));
        ASSERT_TRUE(fleet.Create(c, "room" + std::to_string(i))) << i;
        hosts.push_back(&c);
    }
    TestClient& secret = fleet.Add("secret");
    ASSERT_TRUE(fleet.Create(secret, "p_hidden"));
    fleet.Run(2.5);  // heartbeats and the lobby's next list
    std::map<std::string, int> perServer;
    for (int i = 0; i < 4; ++i) ++perServer[fleet.HostOf("room" + std::to_string(i))];
    EXPECT_EQ(perServer["game1:1"], 2);
    EXPECT_EQ(perServer["game2:1"], 2);

    TestClient& third = fleet.Add("third");
    third->JoinLobby();
    ASSERT_TRUE(fleet.RunUntil([&] { return Cache(third).size() == 4; })) << Cache(third).size();
    EXPECT_EQ(Cache(third).count("p_hidden"), 0u);  // private rooms are found by name only

    // Joins by name wherever the room is, private ones too, and plays with the room's members.
    for (const std::string room : {"room1", "room2", "p_hidden"}) {
        third->JoinRoom(room);
        ASSERT_TRUE(fleet.RunUntil([&] { return third->InRoom(); })) << room;
        EXPECT_EQ(third->room()->name, room);
        third->SetPlayerProperties(third.actor(), {{"PlayerScore", std::int32_t{5}}});
        TestClient& other = room == "p_hidden" ? secret : *hosts[room == "room1" ? 1 : 2];
        ASSERT_TRUE(fleet.RunUntil([&] {
            const auto& players = other->room()->players;
            auto it = players.find(third.actor());
            return it != players.end() && it->second.properties.count("PlayerScore") != 0;
        })) << room;
        third->LeaveRoom();
        ASSERT_TRUE(fleet.RunUntil([&] { return !third->InRoom() && third->state() == ClientState::Connected; }));
    }
    // A name in use anywhere in the fleet is refused, from any server.
    third->CreateRoom("room3", fleet.Options());
    ASSERT_TRUE(fleet.RunUntil([&] { return third.Has(ClientEvent::Kind::JoinFailed); }));
    EXPECT_EQ(third.Of(ClientEvent::Kind::JoinFailed).back().code, kRoomExists);
    // Join-random finds a room on another server.
    third->JoinRandomRoom();
    EXPECT_TRUE(fleet.RunUntil([&] { return third->InRoom(); }));
    EXPECT_EQ(third.Of(ClientEvent::Kind::ConnectedToMaster).size(), 1u);  // redirects are not new logins
}

TEST(Fleet, AGameServerThatDiesLeavesTheListsAndNewRoomsGoElsewhere) {
    Fleet fleet(2);
    fleet.Run(1.5);
    TestClient& a = fleet.Add("a");
    TestClient& b = fleet.Add("b");
    ASSERT_TRUE(fleet.Create(a, "alpha"));
    ASSERT_TRUE(fleet.Create(b, "beta"));
    fleet.Run(2.5);
    const std::string dying = fleet.HostOf("beta");
    ASSERT_FALSE(dying.empty());
    TestClient& watcher = fleet.Add("watcher");
    watcher->JoinLobby();
    ASSERT_TRUE(fleet.RunUntil([&] { return Cache(watcher).size() == 2; }));

    fleet.Kill(dying.substr(0, dying.find(':')));
    const double killedAt = fleet.now;
    ASSERT_TRUE(fleet.RunUntil([&] { return Cache(watcher).count("beta") == 0; }, 6.0));
    EXPECT_LE(fleet.now - killedAt, 5.0);
    EXPECT_EQ(Cache(watcher).count("alpha"), 1u);

    watcher->LeaveLobby();
    watcher->JoinRoom("beta");
    ASSERT_TRUE(fleet.RunUntil([&] { return watcher.Has(ClientEvent::Kind::JoinFailed); }));
    EXPECT_EQ(watcher.Of(ClientEvent::Kind::JoinFailed).back().code, kRoomDoesNotExist);
    ASSERT_TRUE(fleet.Create(watcher, "gamma"));
    fleet.Run(1.5);
    EXPECT_NE(fleet.HostOf("gamma"), dying);
}

TEST(Fleet, WithTheDirectoryAwayRoomsPlayOnAndPlacementsWaitUntilItReturns) {
    Fleet fleet(2);
    fleet.Run(1.5);
    TestClient& a = fleet.Add("a");
    TestClient& b = fleet.Add("b");
    ASSERT_TRUE(fleet.Create(a, "steady"));
    b->JoinRoom("steady");
    ASSERT_TRUE(fleet.RunUntil([&] { return b->InRoom(); }));

    fleet.store.SetAvailable(false);
    fleet.Run(4.0);  // longer than any registration lives
    a->SetRoomProperties({{"CurrentRound", std::int32_t{2}}});
    ASSERT_TRUE(fleet.RunUntil([&] { return b->room()->properties.count("CurrentRound") != 0; }));
    TestClient& late = fleet.Add("late");
    late->CreateRoom("later", fleet.Options());
    ASSERT_TRUE(fleet.RunUntil([&] { return late.Has(ClientEvent::Kind::JoinFailed); }));
    EXPECT_EQ(late.Of(ClientEvent::Kind::JoinFailed).back().code, kDirectoryUnavailable);
    EXPECT_TRUE(a->InRoom() && b->InRoom());

    // It comes back empty, as a restarted Redis does; the game servers register again.
    fleet.store.Clear();
    fleet.store.SetAvailable(true);
    fleet.Run(1.5);
    EXPECT_FALSE(fleet.HostOf("steady").empty());
    late->CreateRoom("later", fleet.Options());
    EXPECT_TRUE(fleet.RunUntil([&] { return late->InRoom(); }));
}

TEST(Fleet, ADroppedPlayerRejoinsThroughTheLobby) {
    Fleet fleet(2);
    fleet.Run(1.5);
    TestClient& a = fleet.Add("a");
    TestClient& b = fleet.Add("b");
    fleet.Create(a, "first");  // takes game1, so the next room goes to game2
    RoomOptions kept = fleet.Options();
    kept.playerTtlMs = 5000;
    b->CreateRoom("keeper", kept);
    ASSERT_TRUE(fleet.RunUntil([&] { return b->InRoom(); }));
    const std::int32_t actor = b.actor();
    fleet.Run(1.5);
    const std::string host = fleet.HostOf("keeper").substr(0, 5);
    ASSERT_EQ(host, "game2");
    fleet.nodes.at(host).network->Sever(b.peer);
    ASSERT_TRUE(fleet.RunUntil([&] { return b->state() == ClientState::Disconnected; }));
    ASSERT_TRUE(b->ReconnectAndRejoin());
    ASSERT_TRUE(fleet.RunUntil([&] { return b->InRoom(); }));
    EXPECT_EQ(b->room()->name, "keeper");
    EXPECT_EQ(b.actor(), actor);
}

TEST(Fleet, ARedirectToAnUnreachableServerFailsTheJoinAndLeavesTheClientAtTheLobby) {
    Fleet fleet(1);
    fleet.Run(1.5);
    TestClient& a = fleet.Add("a");
    // The game server is there for the directory, but the client cannot reach it.
    a.client = std::make_unique<Client>([&] {
        ClientConfig c = a->config();
        c.connectTo = [](const std::string&, std::uint16_t) { return std::unique_ptr<Transport>(); };
        return c;
    }());
    a->Connect();
    ASSERT_TRUE(fleet.RunUntil([&] { return a->state() == ClientState::Connected; }));
    a->CreateRoom("nowhere", fleet.Options());
    ASSERT_TRUE(fleet.RunUntil([&] { return a.Has(ClientEvent::Kind::JoinFailed); }));
    EXPECT_EQ(a.Of(ClientEvent::Kind::JoinFailed).back().code, kServerUnavailable);
    ASSERT_TRUE(fleet.RunUntil([&] { return a->state() == ClientState::Connected; }));
    EXPECT_FALSE(a.Has(ClientEvent::Kind::Disconnected));
    EXPECT_TRUE(a->JoinLobby());
}

// A hostile client on a game server with tickets it may not use: each is refused, nothing made.
TEST(Fleet, TicketsThatDoNotFitAreRefused) {
    Fleet fleet(2);
    fleet.Run(1.5);
    const std::int64_t nowMs = 1'700'000'000'000 + static_cast<std::int64_t>(fleet.now * 1000.0) + 30'000;
    auto ticket = [&](TicketKind kind, std::string user, std::string room, std::string server, std::int64_t expires,
                      unsigned char key = 7) {
        return SignTicket(TestKey(key), Ticket{kind, std::move(user), std::move(room), std::move(server), expires});
    };
    struct Case {
        const char* what;
        std::string ticket;
        bool create;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"garbage", "not-a-ticket", true, "malformed"},
        {"another fleet's key", ticket(TicketKind::Create, "mallory", "x", "game1:1", nowMs, 8), true, "not signed"},
        {"another player's", ticket(TicketKind::Create, "alice", "x", "game1:1", nowMs), true, "another player"},
        {"another room's", ticket(TicketKind::Create, "mallory", "y", "game1:1", nowMs), true, "another room"},
        {"another server's", ticket(TicketKind::Create, "mallory", "x", "game2:1", nowMs), true, "another server"},
        {"expired", ticket(TicketKind::Create, "mallory", "x", "game1:1", nowMs - 31'000), true, "expired"},
        {"a join ticket to create", ticket(TicketKind::Join, "mallory", "x", "game1:1", nowMs), true, "another request"},
        {"a create ticket to join", ticket(TicketKind::Create, "mallory", "x", "game1:1", nowMs), false, "another request"},
    };
    RawPeer mallory;
    mallory.transport = fleet.nodes.at("game1").network->Connect();
    auto pump = [&] {
        fleet.Step();
        mallory.Pump(fleet.now);
    };
    for (int i = 0; i < 20; ++i) pump();
    mallory.Send(MsgHello{ProtocolHash(), fleet.rpcs.Hash(), "test-1", "mallory", "good-mallory", "m"});
    for (int i = 0; i < 20; ++i) pump();
    ASSERT_EQ(mallory.Of<MsgWelcome>().size(), 1u);
    for (const auto& c : cases) {
        mallory.received.clear();
        if (c.create) {
            mallory.Send(MsgCreateRoom{"x", fleet.Options(), c.ticket});
        } else {
            mallory.Send(MsgJoinRoom{"x", 0, {}, c.ticket});
        }
        for (int i = 0; i < 20; ++i) pump();
        const auto failed = mallory.Of<MsgJoinFailed>();
        ASSERT_EQ(failed.size(), 1u) << c.what;
        EXPECT_EQ(failed[0].code, kNotAllowed) << c.what;
        EXPECT_NE(failed[0].message.find(c.reason), std::string::npos) << c.what << ": " << failed[0].message;
        EXPECT_TRUE(mallory.Of<MsgRoomJoined>().empty()) << c.what;
    }
    // A lobby hosts nothing, whatever a ticket says.
    RawPeer lobbyPeer;
    lobbyPeer.transport = fleet.nodes.at("lobby").network->Connect();
    auto pumpLobby = [&] {
        fleet.Step();
        lobbyPeer.Pump(fleet.now);
    };
    for (int i = 0; i < 20; ++i) pumpLobby();
    lobbyPeer.Send(MsgHello{ProtocolHash(), fleet.rpcs.Hash(), "test-1", "mallory", "good-mallory", "m"});
    for (int i = 0; i < 20; ++i) pumpLobby();
    lobbyPeer.Send(MsgCreateRoom{"x", fleet.Options(), ticket(TicketKind::Create, "mallory", "x", "lobby:1", nowMs)});
    for (int i = 0; i < 20; ++i) pumpLobby();
    ASSERT_EQ(lobbyPeer.Of<MsgJoinFailed>().size(), 1u);
    EXPECT_EQ(lobbyPeer.Of<MsgJoinFailed>()[0].code, kNotAllowed);
}

// Alice's token and her placement ticket both travel in the clear. A copy of the two, taken to the
// game server the lobby sent her to, is refused there at the Hello, before the ticket is looked at.
TEST(Fleet, ACopiedTokenAndTicketDoNotOpenTheGameServer) {
    Fleet fleet(1);
    fleet.Run(1.5);
    TestClient& alice = fleet.Add("alice");
    ASSERT_TRUE(fleet.Create(alice, "den"));  // on game1, the only game server, through a redirect

    const Ticket seen{TicketKind::Join, "alice", "den", "game1:1", static_cast<std::int64_t>(1'700'000'000'000.0 + fleet.now * 1000.0) + 20'000};
    RawPeer thief;
    thief.transport = fleet.nodes.at("game1").network->Connect();
    ASSERT_TRUE(fleet.RunUntil([&] {
        thief.Pump(fleet.now);
        return !thief.Of<MsgChallenge>().empty();
    }));
    thief.Send(MsgHello{ProtocolHash(), fleet.rpcs.Hash(), "test-1", "alice", "good-alice", "a",
                        ProveSession(MakeSessionKey(), thief.Of<MsgChallenge>()[0].nonce, "alice")});
    thief.Send(MsgJoinRoom{"den", 0, {}, SignTicket(TestKey(7), seen)});
    ASSERT_TRUE(fleet.RunUntil([&] {
        thief.Pump(fleet.now);
        return thief.disconnected;
    }));
    ASSERT_EQ(thief.Of<MsgRefused>().size(), 1u);
    EXPECT_EQ(thief.Of<MsgRefused>()[0].code, kAuthFailed);
    EXPECT_TRUE(thief.Of<MsgRoomJoined>().empty());
    fleet.Run(0.3);
    EXPECT_TRUE(alice->InRoom());
    EXPECT_EQ(alice->room()->players.size(), 1u);
}

// A redirected player sends its room request right behind its hello: the game server's answer
// to both comes in one round trip, so a new room and a room joined by name are reached one
// exchange after the game server takes the connection, with no second welcome for the game.
TEST(Fleet, ARedirectedRequestGoesWithTheHelloAndArrivesInOneRoundTrip) {
    Fleet fleet(1);
    fleet.Run(1.5);
    auto& ann = fleet.Add("ann");
    auto& bob = fleet.Add("bob");
    struct Case {
        TestClient* who;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {&ann, [&] { ann->CreateRoom("fast", fleet.Options()); }},
        {&bob, [&] { bob->JoinRoom("fast"); }},
    };
    for (const Case& c : cases) {
        TestClient& who = *c.who;
        c.ask();
        ASSERT_TRUE(fleet.RunUntil([&] { return who->state() == ClientState::Authenticating; }))
            << who->config().userId;
        fleet.Step();
        EXPECT_TRUE(who->InRoom()) << who->config().userId;
        EXPECT_EQ(who.Of(ClientEvent::Kind::ConnectedToMaster).size(), 1u) << who->config().userId;
    }
}

// A client asking for placement after placement reserves only a few names, then waits.
TEST(Fleet, PlacementFloodsAreCutToTheBurst) {
    Fleet fleet(1);
    fleet.Run(1.5);
    RawPeer flood;
    flood.transport = fleet.nodes.at("lobby").network->Connect();
    auto pump = [&] {
        fleet.Step();
        flood.Pump(fleet.now);
    };
    for (int i = 0; i < 20; ++i) pump();
    flood.Send(MsgHello{ProtocolHash(), fleet.rpcs.Hash(), "test-1", "flood", "good-flood", "f"});
    for (int i = 0; i < 20; ++i) pump();
    // Each placement that goes through is a redirect; the session stays, so it may ask again.
    for (int i = 0; i < 40; ++i) flood.Send(MsgCreateRoom{"flood" + std::to_string(i), fleet.Options(), {}});
    for (int i = 0; i < 20; ++i) pump();
    const auto failed = flood.Of<MsgJoinFailed>();
    const auto redirects = flood.Of<MsgRedirect>();
    EXPECT_LE(redirects.size(), 5u);
    EXPECT_GE(failed.size(), 35u);
    for (const auto& f : failed) EXPECT_TRUE(f.code == kLimitsExceeded || f.code == kInvalidRequest) << f.message;
}

TEST(Fleet, PlacementTakesTheLeastLoadedLiveServer) {
    const std::vector<DirectoryServer> servers = {
        {"a", "h", 1, 100, 50, 600}, {"b", "h", 2, 200, 60, 700}, {"c", "h", 3, 10, 10, 0}, {"d", "h", 4, 0, 0, 0}};
    struct Case {
        std::map<std::string, std::uint32_t> placed;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{}, "b"},                      // 30 % of b's capacity in use, 50 % of a's; c is full, d takes none
        {{{"b", 50}}, "a"},             // b's recent placements count as rooms: 55 % against 50 %
        {{{"b", 40}}, "a"},             // a tie of shares goes to fewer players
        {{{"a", 50}, {"b", 140}}, ""},  // everyone full
    };
    for (const auto& c : cases) {
        const DirectoryServer* picked = PickServer(servers, c.placed);
        EXPECT_EQ(picked != nullptr ? picked->id : "", c.expected);
    }
}

// What a directory hands back is read through the protocol's checks: damaged bytes are refused.
TEST(Fleet, ListedRoomsReadBackOrAreRefused) {
    std::vector<RoomInfo> rooms(300);
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        rooms[i].name = "room" + std::to_string(i);
        rooms[i].playerCount = static_cast<std::uint8_t>(i % 12);
        rooms[i].maxPlayers = 12;
        rooms[i].properties = {{"GameStarted", i % 2 == 0}, {"CurrentMapIndex", static_cast<std::int32_t>(2 + i % 7)}};
    }
    const std::string bytes = EncodeListedRooms(rooms);
    std::vector<RoomInfo> back;
    ASSERT_TRUE(DecodeListedRooms(bytes, back));
    EXPECT_EQ(back, rooms);  // two messages: more than one list holds
    ASSERT_TRUE(DecodeListedRooms(EncodeListedRooms({}), back));
    EXPECT_TRUE(back.empty());
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"cut short", bytes.substr(0, bytes.size() - 3)},
        {"cut in a length", bytes.substr(0, 2)},
        {"a length past the end", std::string("\xff\xff\x00\x00", 4) + bytes},
        {"another message", std::string("\x01\x00\x00\x00\x03", 5)},
        {"garbage", std::string(64, '\x7f')},
    };
    for (const auto& [what, text] : damaged) EXPECT_FALSE(DecodeListedRooms(text, back)) << what;
}

TEST(Fleet, TicketsSurviveTheTripAndAnyChangedByteBreaksThem) {
    const TicketKey key = TestKey(3);
    const Ticket t{TicketKind::Create, "player-1", "room 4711", "game1:5056", 5000};
    const std::string text = SignTicket(key, t);
    Ticket back;
    ASSERT_EQ(VerifyTicket(key, text, 4999, &back), TicketCheck::Valid);
    EXPECT_EQ(back.userId, t.userId);
    EXPECT_EQ(back.room, t.room);
    EXPECT_EQ(back.server, t.server);
    EXPECT_EQ(back.kind, t.kind);
    EXPECT_EQ(VerifyTicket(key, text, 5000, nullptr), TicketCheck::Expired);
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string bad = text;
        bad[i] = bad[i] == 'A' ? 'B' : 'A';
        EXPECT_NE(VerifyTicket(key, bad, 0, nullptr), TicketCheck::Valid) << i;
    }
    EXPECT_EQ(VerifyTicket(key, text.substr(0, text.size() - 4), 0, nullptr), TicketCheck::BadSignature);
    EXPECT_EQ(VerifyTicket(key, "", 0, nullptr), TicketCheck::Malformed);
}

}  // namespace
}  // namespace mimicry::net::test
