// The game's schema on the server: for each remote procedure and property rule, a sender that
// may not and one that may, and values outside a key's type or range, from members of a real
// room. Refusals answer the sender alone.
#include <functional>

#include "engine/multiplayer/net_multiplayer.h"
#include "harness.h"
#include "net/schema_text.h"
#include "platform/multiplayer.h"

namespace mimicry::net::test {
namespace {

using K = ClientEvent::Kind;

// Runs the server with the game's own schema and procedure table in a real room of two: a, the
// master, and b. Each has a character, and a has also placed a prop copy, so a test can aim at its
// own object, another player's, a placed prop or a scene object.
class SchemaRightsTest : public ::testing::Test {
protected:
    // The server takes its options when the harness is built, so they are set here and not in
    // SetUp. The schema and the procedures are passed as pointers and have to outlive the server.
    SchemaRightsTest()
        : h_(7, [](ServerOptions& o) {
              o.schema = &GameSchema();
              o.rpcs = &GameRpcs();
          }) {
        // Has to happen before the first client is added, because a client's login carries the
        // hash of this table.
        h_.rpcs = GameRpcs();  // the clients speak the game's table
    }
    void SetUp() override {
        a_ = &h_.Add("a");  // the master
        b_ = &h_.Add("b");
        h_.Room("r", {a_, b_});
        // View ids come from the client that will own the object. The copy is made by a as well,
        // so its number alone does not set it apart from a's character; the template name does.
        viewA_ = (*a_)->AllocateViewId();
        viewB_ = (*b_)->AllocateViewId();
        copyA_ = (*a_)->AllocateViewId();
        (*a_)->Instantiate(ObjectInfo{viewA_, 0, 0, "Player", {}, {1, 0, 0, 0}, {}, false});
        (*b_)->Instantiate(ObjectInfo{viewB_, 0, 0, "Player", {}, {1, 0, 0, 0}, {}, false});
        (*a_)->Instantiate(ObjectInfo{copyA_, 0, 0, "Items/Props/Crate", {}, {1, 0, 0, 0}, {}, false});
        h_.Run(0.1);
    }

    NetHarness h_;
    TestClient* a_ = nullptr;
    TestClient* b_ = nullptr;
    std::int32_t viewA_ = 0, viewB_ = 0;
    std::int32_t copyA_ = 0;  // a prop copy the master placed
};

TEST_F(SchemaRightsTest, EachRuleRefusesTheSenderThatMayNotAndServesTheOneThatMay) {
    // A view that belongs to the scene and to no player. The numbers used here for the level, the
    // controller, the door and the map prop are likewise small ones, below those handed out to
    // players.
    constexpr std::int32_t kSceneView = 5;
    const auto A = a_->actor(), B = b_->actor();
    auto i = [](int v) { return Value(std::int32_t(v)); };
    struct Case {
        std::string what;
        bool byMaster;                        // sent by a (the master) or by b
        // The requests go through the ordinary client, so what is tested is the server's answer to
        // calls the game itself could make.
        std::function<void(Client&)> send;
        std::int32_t code;                    // 0: served
    };
    // The cases share one room and their order matters. Resetting the round is refused while
    // GameState is 2 and served after the master writes 6. The score goes 0, then 30, a rise of 30
    // that is allowed; 61 would be a rise of 31 and is refused. Refused writes must leave the 30
    // in place for the cases after them. A new case has to be put where the state before it fits.
    const std::vector<Case> cases = {
        // Room properties: the master's, with types and ranges.
        {"member writes the game state", false, [&](Client& c) { c.SetRoomProperties({{"GameState", i(2)}}); }, kNotAllowed},
        {"master writes the game state", true, [&](Client& c) { c.SetRoomProperties({{"GameState", i(2)}}); }, 0},
        {"master writes a state past GAMEEND", true, [&](Client& c) { c.SetRoomProperties({{"GameState", i(7)}}); }, kInvalidRequest},
        {"master writes the state as text", true, [&](Client& c) { c.SetRoomProperties({{"GameState", Value("INGAME")}}); }, kInvalidRequest},
        {"master removes the game state", true, [&](Client& c) { c.SetRoomProperties({{"GameState", Value()}}); }, kInvalidRequest},
        {"master asks for no rounds", true, [&](Client& c) { c.SetRoomProperties({{"GameRounds", i(0)}}); }, kInvalidRequest},
        {"master asks for 9 rounds", true, [&](Client& c) { c.SetRoomProperties({{"GameRounds", i(9)}}); }, 0},
        {"master sets a negative cooldown factor", true, [&](Client& c) { c.SetRoomProperties({{"SkillCooldownMultiplier", Value(-1.f)}}); }, kInvalidRequest},
        {"master loads map 9", true, [&](Client& c) { c.SetRoomProperties({{"CurrentMapIndex", i(9)}}); }, kInvalidRequest},
        {"master loads no map", true, [&](Client& c) { c.SetRoomProperties({{"CurrentMapIndex", i(-1)}}); }, 0},
        // The round goes back to 0 from every client at the podium's end, and only then.
        {"member resets the round during a round", false, [&](Client& c) { c.SetRoomProperties({{"CurrentRound", i(0)}}); }, kNotAllowed},
        {"master ends the game", true, [&](Client& c) { c.SetRoomProperties({{"GameState", i(6)}}); }, 0},
        {"member resets the round when the game is over", false, [&](Client& c) { c.SetRoomProperties({{"CurrentRound", i(0)}}); }, 0},
        {"member moves the round on when the game is over", false, [&](Client& c) { c.SetRoomProperties({{"CurrentRound", i(3)}}); }, kNotAllowed},
        // Player properties: the player's own or the master's.
        {"member writes its own team", false, [&](Client& c) { c.SetPlayerProperties(B, {{"PlayerTeam", i(1)}}); }, 0},
        {"member writes a third team", false, [&](Client& c) { c.SetPlayerProperties(B, {{"PlayerTeam", i(2)}}); }, kInvalidRequest},
        {"member writes the master's team", false, [&](Client& c) { c.SetPlayerProperties(A, {{"PlayerTeam", i(0)}}); }, kNotAllowed},
        {"master writes the member's next team", true, [&](Client& c) { c.SetPlayerProperties(B, {{"NextPlayerTeam", i(0)}}); }, 0},
        {"member writes its score as a float", false, [&](Client& c) { c.SetPlayerProperties(B, {{"PlayerScore", Value(3.f)}}); }, kInvalidRequest},
        // A score climbs by one award at a time and is only ever reset.
        {"member starts its score at 0", false, [&](Client& c) { c.SetPlayerProperties(B, {{"PlayerScore", i(0)}}); }, 0},
        {"member sets its score to 999999", false, [&](Client& c) { c.SetPlayerProperties(B, {{"PlayerScore", i(999999)}}); }, kInvalidRequest},
        {"member adds the largest award", false, [&](Client& c) { c.SetPlayerProperties(B, {{"PlayerScore", i(30)}}); }, 0},
        {"member adds one more than the largest award", false, [&](Client& c) { c.SetPlayerProperties(B, {{"PlayerScore", i(61)}}); }, kInvalidRequest},
        {"member lowers its score to 12", false, [&](Client& c) { c.SetPlayerProperties(B, {{"PlayerScore", i(12)}}); }, kInvalidRequest},
        {"member sets its score below 0", false, [&](Client& c) { c.SetPlayerProperties(B, {{"PlayerScore", i(-5)}}); }, kInvalidRequest},
        {"master resets the member's score", true, [&](Client& c) { c.SetPlayerProperties(B, {{"PlayerScore", i(0)}}); }, 0},
        // Remote procedures: the sender rule and the kind of object.
        {"member syncs the timer", false, [&](Client& c) { c.SendRpc(kSceneView, "RPCSyncTimer", {i(30)}); }, kNotAllowed},
        {"master syncs the timer", true, [&](Client& c) { c.SendRpc(kSceneView, "RPCSyncTimer", {i(30)}); }, 0},
        {"master syncs the timer on a character", true, [&](Client& c) { c.SendRpc(viewA_, "RPCSyncTimer", {i(30)}); }, kNotAllowed},
        {"member taunts with the master's character", false, [&](Client& c) { c.SendRpc(viewA_, "RPCOnTaunt", {Value("hahaha")}); }, kNotAllowed},
        {"member taunts with its own character", false, [&](Client& c) { c.SendRpc(viewB_, "RPCOnTaunt", {Value("hahaha")}); }, 0},
        {"master taunts with a scene object", true, [&](Client& c) { c.SendRpc(kSceneView, "RPCOnTaunt", {Value("hahaha")}); }, kNotAllowed},
        {"member asks the master's character to break a capture", false, [&](Client& c) { c.SendRpc(viewA_, "RPCRequestBreakCapture", {i(B)}); }, 0},
        {"member asks a prop copy to break a capture", false, [&](Client& c) { c.SendRpc(copyA_, "RPCRequestBreakCapture", {i(B)}); }, kNotAllowed},
        {"member freezes the master's character", false, [&](Client& c) { c.SendRpc(viewA_, "RPCFreezeIfMoving", {Value(0.6f)}); }, 0},
        {"member freezes a prop copy", false, [&](Client& c) { c.SendRpc(copyA_, "RPCFreezeIfMoving", {Value(0.6f)}); }, kNotAllowed},
        {"member pulls a prop copy", false, [&](Client& c) { c.SendRpc(copyA_, "RPCPullSelfTowards", {Value(glm::vec3(0.f)), Value(0.5f)}); }, kNotAllowed},
        // Ownership: the map's loose props may be asked for, the level, the match controller
        // and the mechanisms stay the room's.
        {"member takes over the level", false, [&](Client& c) { c.RequestOwnership(1); }, kNotAllowed},
        {"member takes over the match controller", false, [&](Client& c) { c.RequestOwnership(2); }, kNotAllowed},
        {"member takes over a door", false, [&](Client& c) { c.RequestOwnership(601); }, kNotAllowed},
        {"member takes over a map prop", false, [&](Client& c) { c.RequestOwnership(100); }, 0},
    };
    for (const auto& c : cases) {
        TestClient& sender = c.byMaster ? *a_ : *b_;
        TestClient& other = c.byMaster ? *b_ : *a_;
        // Both sides are cleared, since the previous case may have left an error with one and an
        // event with the other, and the roles swap whenever byMaster changes.
        sender.events.clear();
        other.events.clear();
        c.send(*sender.client);
        h_.Run(0.1);
        const auto errors = sender.Of(K::Error);
        // True if the client heard of a property, a call or a change of owner. These are the
        // effects that the cases above can have on another member.
        auto reached = [](const TestClient& t) {
            return t.Has(K::RoomProps) || t.Has(K::PlayerProps) || t.Has(K::Rpc) || t.Has(K::OwnerChanged);
        };
        if (c.code == 0) {
            EXPECT_TRUE(errors.empty()) << c.what << ": " << (errors.empty() ? "" : errors[0].message);
            // The absence of an error is not enough: a request that was silently dropped would
            // pass that check, so the other member must have heard of it.
            EXPECT_TRUE(reached(other)) << c.what << " reached nobody";
        } else {
            EXPECT_EQ(errors.size(), 1u) << c.what;
            // Leaves the case before errors[0] is read, which would be out of range when the
            // server gave no answer.
            if (errors.size() != 1) continue;
            EXPECT_EQ(errors[0].code, c.code) << c.what << ": " << errors[0].message;
            EXPECT_FALSE(reached(other)) << c.what << " reached another member";
        }
    }
}

// Our own client never sends an argument outside its limit; a modified one does, and the
// server refuses it before it reaches the target's owner.
TEST_F(SchemaRightsTest, AnArgumentOutsideItsLimitFromAModifiedClientIsRefused) {
    RawPeer p;
    p.transport = h_.network.Connect();
    // A raw peer is not driven by h_.Run, so the harness and the peer are stepped side by side
    // until the time is up.
    auto pump = [&](double seconds) {
        const double end = h_.now + seconds;
        while (h_.now < end) {
            h_.Step();
            p.Pump(h_.now);
        }
    };
    pump(0.05);
    p.Send(MsgHello{ProtocolHash(), h_.rpcs.Hash(), "test-1", "m", "good-m", "m"});
    // Sent right behind the hello without waiting for the welcome. The messages are handled in
    // order, so the login is done by the time the join is looked at.
    p.Send(MsgJoinRoom{"r", static_cast<std::uint8_t>(JoinMode::Join), RoomOptions{}});
    pump(0.1);
    ASSERT_FALSE(p.Of<MsgRoomJoined>().empty());
    // Joining the room caused events at a. They are dropped so that the last check sees only what
    // the call brought about.
    a_->events.clear();
    const RpcSpec* freeze = GameRpcs().Find("RPCFreezeIfMoving");
    // The pointer is used on the next line, so a procedure renamed in the schema has to stop the
    // test here and not crash it.
    ASSERT_NE(freeze, nullptr);
    // The type is right, and a member may make this call on the master's character, as the 0.6
    // case in the table above shows. That leaves the size of the number as the reason to refuse
    // it.
    p.Send(MsgRpcCall{viewA_, freeze->id, {Value(1e9f)}});
    pump(0.1);
    const auto errors = p.Of<MsgError>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, kInvalidRequest) << errors[0].message;
    EXPECT_FALSE(a_->Has(K::Rpc));
}

TEST_F(SchemaRightsTest, ARoomCannotBeCreatedWithAPropertyOutsideItsRange) {
    TestClient& c = h_.Add("c");
    RoomOptions bad = h_.Options();
    // The same value the master is refused in the table above. Creating a room is a second way to
    // set properties and has to apply the same ranges.
    bad.initialProperties = {{"GameRounds", Value(std::int32_t{0})}};
    ASSERT_TRUE(c->CreateRoom("bad", bad));
    // Either answer counts as a refusal, and waiting for one of them matters: InRoom() is also
    // false while the request is still on its way, so the check below would pass too early.
    EXPECT_TRUE(h_.RunUntil([&] { return c.Has(K::JoinFailed) || c.Has(K::Error); }));
    EXPECT_FALSE(c->InRoom());
}

// A schema that does not hold is refused at start, naming the entry.
TEST(Schema, AFaultyDocumentIsRefusedWithTheEntryNamed) {
    // `names` is a piece of text the error has to contain, so the wording around it can change
    // without breaking the test.
    struct Case {
        const char* json;
        const char* names;
    };
    // Each document is meant to break a single rule, so that the error can be tied to it. In the
    // first, both entries are fine alone and the repeated name is the trouble. The one with
    // "schema:" is cut off in the middle of the JSON, has no entry to name and is checked for the
    // prefix alone.
    const Case cases[] = {
        {R"({"rpcs": [{"name": "RPCA", "args": ["int"], "delivery": "all", "sender": "owner"},
                      {"name": "RPCA", "args": [], "delivery": "all", "sender": "owner"}]})", "RPCA is declared twice"},
        {R"({"rpcs": [{"name": "RPCB", "args": ["long"], "delivery": "all", "sender": "owner"}]})", "unknown type \"long\""},
        {R"({"rpcs": [{"name": "RPCC", "args": [], "delivery": "some", "sender": "owner"}]})", "unknown delivery"},
        {R"({"rpcs": [{"name": "RPCD", "args": [{"type": "int", "min": 5, "max": 1}], "delivery": "all", "sender": "owner"}]})", "min is above max"},
        {R"({"roomProperties": [{"key": "K", "type": "int", "writer": "self"}]})", "has no \"self\""},
        {R"({"roomProperties": [{"key": "K", "type": "bool", "writer": "master", "othersMayWrite": [0]}]})", "is not a bool"},
        {R"({"playerProperties": [{"key": "K", "type": "string", "min": 1, "writer": "self"}]})", "ints and floats only"},
        {R"({"rpcs": [)", "schema:"},
        {R"({"roomProperties": [{"key": "K", "type": "int", "writer": "master", "othersMayWriteWhile": {"S": [1]}}]})", "without othersMayWrite"},
        {R"({"playerProperties": [{"key": "K", "type": "bool", "writer": "self", "change": {"maxRise": 1}}]})", "ints only"},
        {R"({"ownership": {"requestableSceneViews": [[600, 100]]}})", "ends before it starts"},
        {R"({"rpcs": [{"name": "RPCE", "args": [], "delivery": "all", "sender": "member", "target": "scene", "templates": ["Player"]}]})", "a scene call has no templates"},
    };
    for (const auto& c : cases) {
        // Made anew for each document, so text left by an earlier failure cannot satisfy the
        // search below.
        Schema out;
        std::string error;
        EXPECT_FALSE(ParseSchema(c.json, out, &error)) << c.json;
        EXPECT_NE(error.find(c.names), std::string::npos) << error;
    }
    Schema game;
    std::string error;
    // The counterpart to the refusals: a parser that turned down everything would pass the loop
    // above but fails here on the game's own document.
    EXPECT_TRUE(ParseSchema(BuiltInSchemaText(), game, &error)) << error;
}

// The printed table carries limits and targets and reads back to the same hash.
TEST(Schema, TheListedTableReadsBackAlike) {
    RpcRegistry limited;
    // One limit for each argument, in the same order: a range for the int, a greatest length for
    // the string and for the first array, and none for the second array. Together they cover a
    // range, a length and the absence of both.
    RpcSpec decl{"RPCLimited", {ValueType::Int, ValueType::String, ValueType::IntArray, ValueType::IntArray},
                 RpcDelivery::All, RpcSender::Owner, 0,
                 {ValueLimit{0.0, 6.0, std::nullopt}, ValueLimit{std::nullopt, std::nullopt, 64},
                  ValueLimit{std::nullopt, std::nullopt, 8}, ValueLimit{}},
                 RpcTarget::Spawned};
    ASSERT_TRUE(limited.Declare(decl));
    const std::string text = limited.FormatTable();
    // A range is printed as [0..6] and a length as [..64]. In int[][..8] the first brackets are
    // the array type and the second the limit; the last argument has no limit and prints as int[]
    // alone.
    EXPECT_EQ(text, "RPCLimited all|owner|int[0..6],string[..64],int[][..8],int[]|spawned\n");
    RpcRegistry back;
    ASSERT_TRUE(RpcRegistry::ParseTable(text, back, nullptr));
    // Parsing without an error would not show that a limit or the target was lost on the way. The
    // equal hash and the two calls to CheckArgs do.
    EXPECT_EQ(back.Hash(), limited.Hash());
    // CheckArgs returns an empty string when the arguments fit. Here 7 is one above the limit of 6
    // and everything else is in order.
    EXPECT_NE(RpcRegistry::CheckArgs(*back.Find("RPCLimited"), {Value(std::int32_t{7}), Value("x"), Value(std::vector<std::int32_t>{}), Value(std::vector<std::int32_t>{})}), "");
    // The limits are inclusive: 6 fits, and so does an array of 8. The last array has 9 elements
    // and passes because that argument has no limit. The parentheses make arrays of that many
    // zeros, where braces would make a single element.
    EXPECT_EQ(RpcRegistry::CheckArgs(*back.Find("RPCLimited"), {Value(std::int32_t{6}), Value("x"), Value(std::vector<std::int32_t>(8)), Value(std::vector<std::int32_t>(9))}), "");
    RpcRegistry game;
    // The same round trip for the game's real table, so a procedure whose form the printed text
    // cannot carry is noticed here.
    ASSERT_TRUE(RpcRegistry::ParseTable(GameRpcs().FormatTable(), game, nullptr));
    EXPECT_EQ(game.Hash(), GameRpcs().Hash());
}

}  // namespace
}  // namespace mimicry::net::test
