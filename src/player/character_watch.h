// Follows the match's characters for a display on this client (the HUD's meters): which one is
// the local player's own, the others, and the local character's team as it changes. The owner
// keeps the two lists in its own fields; the watch fills them.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "match/game_properties.h"
#include "platform/engine.h"

namespace mimicry {

class PlayerController;

class CharacterWatch {
  public:
    using TEAM = GameProperties::TEAM;
    // Told the local character and its team when it comes and each time its team changes;
    // null when it goes.
    using OnLocal = std::function<void(PlayerController* local, std::optional<TEAM> team)>;

    CharacterWatch(Ref<PlayerController>& local, std::vector<Ref<PlayerController>>& others)
        : local_(local), others_(others) {}
    CharacterWatch(const CharacterWatch&) = delete;
    CharacterWatch& operator=(const CharacterWatch&) = delete;

    // Subscribes to the match controller's spawn and destroy events of `owner`'s world and
    // takes the characters already there. False (and nothing done) until the match controller
    // exists; once subscribed, further calls do nothing.
    bool Start(const Component& owner, OnLocal onLocal);
    void Stop();

    // The local player's own character: the one the match controller spawned for us, or, where
    // it spawned none (tests), our own networked character. Never one of our decoys nor a
    // character no input drives (a tutorial's dummy).
    static bool IsLocalCharacter(PlayerController& p);

  private:
    void Spawned(PlayerController& p);
    void Destroyed(PlayerController& p);

    Ref<PlayerController>& local_;
    std::vector<Ref<PlayerController>>& others_;
    OnLocal onLocal_;
    Ref<Component> match_;
    const PlayerController* localId_ = nullptr;  // identity only: a character being destroyed reads as null
    EventToken teamToken_ = 0;
};

}  // namespace mimicry
