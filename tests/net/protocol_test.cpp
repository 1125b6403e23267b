// The message table's codec: round trips, and the decoder's refusals naming the failing field.
#include <gtest/gtest.h>

#include <cstring>

#include "net/protocol.h"
#include "net/rpc_registry.h"

namespace mimicry::net {
namespace {

// Checks the message codec and the RPC table with no server or network involved. The round trips
// push a filled message through Encode and Decode by way of RoundTrip and compare what comes back.
// The refusal test takes valid encodings and breaks them at byte offsets worked out by hand, so it
// depends on the order and width of the fields on the wire and must change with them. The last
// test fills two RPC registries in different orders and compares them.
template <class M>
M RoundTrip(const M& m) {
    const Bytes bytes = Encode(m);
    DecodeResult r = Decode(bytes);
    // A failed decode is recorded here but does not stop the helper; std::get below then throws
    // unless the result holds an M.
    EXPECT_TRUE(r.ok()) << r.error;
    return std::get<M>(r.message);
}

TEST(Protocol, RoundTripsEveryValueTypeAndCompositeField) {
    // The eight arguments each hold a different kind of value, the empty Value() last, so a kind
    // that loses its type or contents breaks the comparison.
    MsgRpcRelay rpc{1001, 3, 1, {Value(std::int32_t{-5}), Value(2.5f), Value(true), Value("text"),
                                  Value(glm::vec3(1, 2, 3)), Value(glm::quat(1, 0, 0, 0)), Value(std::vector<std::int32_t>{1, 2}),
                                  Value()}};
    EXPECT_EQ(RoundTrip(rpc).args, rpc.args);

    MsgRoomJoined joined;
    joined.name = "room4711";
    joined.options.maxPlayers = 12;
    joined.options.playerTtlMs = 5000;
    joined.options.lobbyProperties = {"GameStarted"};
    joined.properties = {{"GameRounds", Value(std::int32_t{5})}, {"SkillCooldownMultiplier", Value(0.5f)}};
    joined.actor = 2;
    joined.master = 1;
    joined.players = {PlayerInfo{1, "a", "u1", true, {{"PlayerTeam", Value(std::int32_t{1})}}},
                      PlayerInfo{2, "b", "", false, {}}};
    joined.objects = {ObjectInfo{1001, 1, 1, "Player", {1, 2, 3}, {1, 0, 0, 0}, {Value(std::int32_t{7})}, false}};
    const auto back = RoundTrip(joined);
    EXPECT_EQ(back.options, joined.options);
    EXPECT_EQ(back.properties, joined.properties);
    ASSERT_EQ(back.players.size(), 2u);
    EXPECT_EQ(back.players[0].properties, joined.players[0].properties);
    EXPECT_FALSE(back.players[1].active);
    ASSERT_EQ(back.objects.size(), 1u);
    EXPECT_EQ(back.objects[0].templateName, "Player");
    EXPECT_EQ(back.objects[0].position, glm::vec3(1, 2, 3));
}

TEST(Protocol, TransformRotationsSurviveThePackedForm) {
    MsgTransformBatch batch;
    batch.serverTime = 1234;
    // The angles move the weight between components: 0 gives w = 1, 3.1 is almost a half turn with
    // w = cos(1.55), about 0.02, and -2.2 makes a negative y the largest.
    for (float angle : {0.f, 0.3f, 1.7f, 3.1f, -2.2f}) {
        TransformEntry e;
        e.viewId = 1001;
        e.position = {angle, -angle, 100};
        e.rotation = glm::angleAxis(angle, glm::normalize(glm::vec3(0.3f, 1.f, -0.5f)));
        e.flags = kTransformHasChild;
        e.childRotation = glm::angleAxis(-angle, glm::vec3(1, 0, 0));
        batch.entries.push_back(e);
    }
    const auto back = RoundTrip(batch);
    for (std::size_t i = 0; i < batch.entries.size(); ++i) {
        // Same orientation (q and -q are one rotation): |dot| close to 1, under half a degree off.
        EXPECT_GT(std::fabs(glm::dot(back.entries[i].rotation, batch.entries[i].rotation)), 0.99999f) << i;
        EXPECT_GT(std::fabs(glm::dot(back.entries[i].childRotation, batch.entries[i].childRotation)), 0.99999f) << i;
        // Positions are compared exactly, unlike rotations: they must come back as the same
        // floats.
        EXPECT_EQ(back.entries[i].position, batch.entries[i].position);
    }
}

// Works on its own copy and overwrites in place, so the length stays the same. There is no bounds
// check: at plus the number of bytes must stay within the message.
Bytes Patched(Bytes b, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    std::size_t i = at;
    for (auto v : bytes) b[i++] = v;
    return b;
}

TEST(Protocol, DecoderRefusesBadInputAndNamesTheField) {
    const Bytes hello = Encode(MsgHello{ProtocolHash(), 0, "0.6", "user", "tok", "nick"});
    const Bytes props = Encode(MsgSetPlayerProps{2, {{"PlayerScore", Value(std::int32_t{3})}}});
    const Bytes batch = Encode(MsgTransformUpdate{{TransformEntry{1001, 0, {1, 2, 3}, {1, 0, 0, 0}, {}, {1, 0, 0, 0}}}});
    Bytes longString = Encode(MsgSetNickname{std::string(32, 'x')});
    // Bytes 1 and 2, after the message id, hold the string's length, low byte first. The extra 'x'
    // below makes 33 characters really present, so the length limit is what refuses it, not
    // truncation.
    longString = Patched(longString, 1, {33, 0});
    longString.push_back('x');
    Bytes nanPos = batch;
    const float nan = std::nanf("");
    // Offset 8 is position.x of the first entry: 1 byte of message id, 2 of entry count, 4 of view
    // id, 1 of flags.
    std::memcpy(nanPos.data() + 1 + 2 + 4 + 1, &nan, 4);
    Bytes farPos = batch;
    const float far = 1e7f;
    std::memcpy(farPos.data() + 1 + 2 + 4 + 1, &far, 4);
    Bytes vecInProps = props;
    // Offset 20 is the value's type byte: id 1, actor 4, property count 2, key length 2, then the
    // 11 characters of "PlayerScore".
    vecInProps[1 + 4 + 2 + 2 + 11] = static_cast<std::uint8_t>(ValueType::Vec3);

    // The cuts in the table count from the end of hello, which closes with the 2-byte length of an
    // empty proof. Dropping 2 bytes loses that length; dropping 4 also takes "ck" from "nick", so
    // the nickname fails first.
    struct Case {
        const char* what;
        Bytes data;
        const char* error;  // substring of the decoder's message
    } cases[] = {
        {"empty", {}, "empty message"},
        {"unknown id", {200}, "unknown message id 200"},
        {"truncated", Bytes(hello.begin(), hello.end() - 4), "Hello.nickname: string truncated"},
        {"no proof", Bytes(hello.begin(), hello.end() - 2), "Hello.proof: string truncated"},
        {"left over", [&] { Bytes b = hello; b.push_back(0); return b; }(), "bytes left over"},
        {"string too long", longString, "SetNickname.nickname"},
        {"actor out of range", Patched(props, 1, {0, 0, 0, 0}), "SetPlayerProps.actor: value 0 outside"},
        {"value type not allowed in properties", vecInProps, "not allowed in properties"},
        {"no changes", Encode(MsgSetRoomProps{}), "SetRoomProps.changes: count 0 below 1"},
        {"position not finite", nanPos, "TransformUpdate.entries: [0].position: float not finite"},
        {"position outside the world", farPos, "coordinate outside the world"},
        {"bad bool", Patched(Encode(MsgLeaveRoom{true}), 1, {7}), "LeaveRoom.willComeBack: bool 7"},
        {"join mode out of range", Patched(Encode(MsgJoinRoom{"r", 0, {}}), 1 + 2 + 1, {9}), "JoinRoom.mode"},
    };
    for (const auto& c : cases) {
        DecodeResult r = Decode(c.data);
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.what << ": got \"" << r.error << "\"";
    }
}

TEST(Protocol, HashDependsOnTheTableAndRpcIdsOnNamesOnly) {
    // A handshake with another hash is refused: see the room server's safeguard tests.
    EXPECT_NE(ProtocolHash(), 0u);
    // Same two procedures, opposite order: neither the hash nor an id may depend on the order of
    // the Declare calls.
    RpcRegistry a, b;
    a.Declare("RPCOne", {ValueType::Int}, RpcDelivery::All, RpcSender::Owner);
    a.Declare("RPCTwo", {}, RpcDelivery::AllViaServer, RpcSender::Master);
    b.Declare("RPCTwo", {}, RpcDelivery::AllViaServer, RpcSender::Master);
    b.Declare("RPCOne", {ValueType::Int}, RpcDelivery::All, RpcSender::Owner);
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_EQ(a.Find("RPCTwo")->id, b.Find("RPCTwo")->id);
    // A name already declared is refused when it comes with other argument types.
    EXPECT_FALSE(b.Declare("RPCOne", {ValueType::Float}, RpcDelivery::All, RpcSender::Owner));
    b.Declare("RPCThree", {}, RpcDelivery::All, RpcSender::Member);
    EXPECT_NE(a.Hash(), b.Hash());
    EXPECT_EQ(RpcRegistry::CheckArgs(*a.Find("RPCOne"), {Value("x")}), "argument 0: expected int, got string");
    EXPECT_EQ(RpcRegistry::CheckArgs(*a.Find("RPCOne"), {}), "expected 1 arguments, got 0");
}

}  // namespace
}  // namespace mimicry::net
