/*
 * Puts client worlds with persistent managers into one shared room and reads room and player
 * properties back as optional ints. AddPlayer comes first, since EnterMap and JoinOnly work on the
 * world it returns. EnterMap loads the map and then hands over to JoinOnly, which steps the
 * clients until the room is joined.
 */
#include "match_fixture.h"

#include "match/fade_panel.h"
#include "match/scene_loader.h"
#include "match/singleton.h"

namespace mimicry::test {

World& MatchFixture::AddPlayer(const std::string& nickname) {
    World& world = mc.AddClient(nickname);
    // What the main menu scene carries: the persistent managers.
    World::Scope scope(world);
    GameObject& keep = world.CreateObject("Singleton");
    keep.AddComponent<Singleton>();
    keep.AddComponent<SceneLoader>();
    keep.AddComponent<FadePanel>();
    return world;
}

void MatchFixture::EnterMap(World& world, const Properties& roomProperties) {
    {
        World::Scope scope(world);
        world.LoadScene(kCourtyard);
    }
    JoinOnly(world, roomProperties);
}

void MatchFixture::JoinOnly(World& world, const Properties& roomProperties) {
    RoomOptions options;
    options.maxPlayers = 12;
    options.playerTtlMs = GameProperties::GAME_TTL;
    options.customRoomProperties = roomProperties;
    Multiplayer& mp = Multiplayer::Of(world);
    mp.JoinOrCreateRoom(kRoom, options);
    // A fatal assertion returns from this function only, so after a failed join the calling test
    // still runs its next line.
    ASSERT_TRUE(StepUntil([&] { return mp.InRoom(); }, 10.0)) << world.name() << " did not get into the room";
}

std::optional<int> MatchFixture::RoomState(World& world) {
    const Properties& room = Multiplayer::Of(world).roomProperties();
    auto it = room.find(GameProperties::GAME_STATE);
    // An absent key and a value of another type both read as nullopt, which keeps them apart from
    // a stored 0.
    if (it == room.end() || !it->second.IsInt()) return std::nullopt;
    return it->second.AsInt();
}

std::optional<int> MatchFixture::PlayerInt(World& /*world*/, const NetPlayer& player, const char* key) {
    auto it = player.customProperties.find(key);
    if (it == player.customProperties.end() || !it->second.IsInt()) return std::nullopt;
    return it->second.AsInt();
}

std::optional<int> MatchFixture::LocalInt(World& world, const char* key) {
    const NetPlayer* me = Multiplayer::Of(world).localPlayer();
    return me != nullptr ? PlayerInt(world, *me, key) : std::nullopt;
}

}  // namespace mimicry::test
