// Writes the seed corpus: one file per kind of message, valid as our encoder makes them.
#include <cstdio>
#include <fstream>
#include <string>

#include "net/protocol.h"

using namespace mimicry::net;

// Names the file after the message type's kName, so a second call with the same type replaces the
// first file; main therefore writes each type once. The folder must already exist, because
// ofstream does not create it.
template <class M>
void Write(const std::string& dir, const M& m) {
    const Bytes b = Encode(m);
    std::ofstream(dir + "/" + M::kName + ".bin", std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                                           static_cast<std::streamsize>(b.size()));
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string d = argv[1];
    // Shared by the create and join seeds, so both carry a filled property map and a filled name
    // list instead of empty ones.
    RoomOptions o;
    o.initialProperties = {{"Quickplay", Value(true)}, {"GameRounds", Value(std::int32_t{5})}};
    o.lobbyProperties = {"GameStarted", "CurrentMapIndex"};
    // The last field is kSessionProofText letters A: it has the length the constant gives, and no
    // signing is needed to make it.
    Write(d, MsgHello{ProtocolHash(), 1, "0.6", "user", "mt1.token", "nick", std::string(kSessionProofText, 'A')});
    Write(d, MsgChallenge{std::string(kChallengeText, 'A')});
    Write(d, MsgCreateRoom{"room4711", o});
    Write(d, MsgJoinRoom{"room4711", 2, o});
    Write(d, MsgSetRoomProps{{{"GameState", Value(std::int32_t{3})}, {"SkillCooldownMultiplier", Value(0.5f)}}});
    // Value() puts a property without a value beside one holding the integer 0, two cases the
    // encoding has to keep apart.
    Write(d, MsgSetPlayerProps{2, {{"PlayerTeam", Value()}, {"PlayerScore", Value(std::int32_t{0})}}});
    Write(d, MsgInstantiate{ObjectInfo{1001, 1, 1, "Player", {1, 2, 3}, {1, 0, 0, 0}, {Value("x")}, false}});
    // Seven arguments of seven different types, so one seed reaches the decoding of each of them.
    Write(d, MsgRpcCall{1001, 0, {Value(std::int32_t{1}), Value(2.f), Value(true), Value("s"), Value(glm::vec3(1, 2, 3)),
                                  Value(glm::quat(1, 0, 0, 0)), Value(std::vector<std::int32_t>{1, 2, 3})}});
    Write(d, MsgTransformUpdate{{TransformEntry{1001, 1, {1, 2, 3}, {1, 0, 0, 0}, {0, 1, 0}, {1, 0, 0, 0}}}});
    Write(d, MsgTransferOwnership{5, 2});
    Write(d, MsgRoomList{{RoomInfo{"room1", true, true, false, 3, 12, {{"GameStarted", Value(false)}}}}});
    MsgRoomJoined j;
    j.name = "r";
    j.actor = 1;
    j.players = {PlayerInfo{1, "n", "u", true, {{"PlayerScore", Value(std::int32_t{4})}}}};
    Write(d, j);
    Write(d, MsgRoomSnapshot{{{"GameState", Value(std::int32_t{2})}}, {PlayerInfo{2, "m", "", true, {}}},
                             {ObjectInfo{2001, 2, 2, "Player", {1, 2, 3}, {1, 0, 0, 0}, {}, false}}});
    Write(d, MsgSetRoomOption{3, 5000});
    Write(d, MsgLeaveRoom{true});
    std::printf("seeds written to %s\n", d.c_str());
    return 0;
}
