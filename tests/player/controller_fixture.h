// Two clients in one room against the real room server, each with a small arena: the level (its
// round flow off, the round state comes from the room), the match controller, the HUD anchor,
// the main camera and a floor. Characters are spawned from the "Player" template as the match
// controller would, and map props from their item templates by the master.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "match/game_controller.h"
#include "match/game_properties.h"
#include "match/level.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/physics.h"
#include "player/player_camera_controller.h"
#include "player/hunter_capture.h"
#include "player/player_controller.h"
#include "player/player_score.h"
#include "player/prop_capture.h"
#include "player/player_movement.h"
#include "player/player_transformer.h"
#include "player/prop.h"
#include "support/log_capture.h"
#include "support/multi_client.h"

namespace mimicry::test {

using TEAM = GameProperties::TEAM;

inline constexpr float kFrame = 1.f / 60.f;

inline nlohmann::json ArenaObjects() {
    return nlohmann::json::parse(R"([
      {"name": "Level", "tag": "Level",
       "components": [{"type": "NetworkView", "viewId": 1}, {"type": "Level", "_tutorial": true}]},
      {"name": "GameController", "tag": "GameController",
       "components": [{"type": "NetworkView", "viewId": 2}, {"type": "GameController"}]},
      {"name": "UI", "tag": "UI"},
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 3, -6],
       "components": [{"type": "Camera"}, {"type": "AudioListener"}]},
      {"name": "Floor", "layer": "StaticEnvironment", "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "size": [80, 1, 80]}]}
    ])");
}

class TwoClients : public ::testing::Test {
protected:
    explicit TwoClients(net::LinkConditions link = {}) : mc(MultiClientOptions{1, link, "0.6"}) {}

    void SetUp() override {
        hunterWorld = &mc.AddClient("Hunter");
        propWorld = &mc.AddClient("Prop");
        for (int i = 0; i < extraClients; ++i) extra.push_back(&mc.AddClient("Extra" + std::to_string(i + 1)));
        std::vector<World*> all{hunterWorld, propWorld};
        all.insert(all.end(), extra.begin(), extra.end());
        for (World* w : all) {
            World::Scope scope(*w);
            BuildObjects(*w, ArenaObjects(), nullptr, "arena");
        }
        mc.Step();  // the arena starts outside the room, so the match controller stays idle
        ASSERT_TRUE(mc.JoinAll("arena"));
        SetRoundState(GAMESTATE::INGAME);
    }

    Multiplayer& Net(World& w) { return Multiplayer::Of(w); }

    void SetRoundState(GAMESTATE state) {
        Net(*hunterWorld).SetRoomProperties({{GameProperties::GAME_STATE, Value(static_cast<int>(state))}});
        StepFor(0.1);
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) mc.Step(kFrame);
    }
    void StepFor(double seconds) { mc.StepFor(seconds, kFrame); }
    bool StepUntil(const std::function<bool()>& done, double seconds = 10.0) { return mc.StepUntil(done, seconds, kFrame); }

    // The owner's character, spawned and pre-initialised as the match controller does.
    PlayerController* Spawn(World& w, TEAM team, const glm::vec3& position, bool decoy = false) {
        World::Scope scope(w);
        GameObject* go = Net(w).Instantiate("Player", position, glm::quat(1, 0, 0, 0), {Value(static_cast<int>(team))});
        if (go == nullptr) return nullptr;
        PlayerController* pc = go->GetComponent<PlayerController>();
        if (pc != nullptr) pc->PreInitialize(team, decoy);
        return pc;
    }

    // The copy of a character (or any view) as another world sees it.
    template <class T = PlayerController>
    T* CopyIn(World& w, int viewId) {
        NetworkView* v = Net(w).FindView(viewId);
        return v != nullptr ? v->GetComponent<T>() : nullptr;
    }

    // A map prop made by the master (the hunter's client), seen by both.
    GameObject* SpawnMapProp(const std::string& name, const glm::vec3& position) {
        World::Scope scope(*hunterWorld);
        return Net(*hunterWorld).Instantiate("Items/Props/" + name, position, glm::quat(1, 0, 0, 0));
    }

    // Both characters ready on both clients.
    bool BothReady(PlayerController* a, PlayerController* b) {
        return StepUntil([&] {
            PlayerController* ra = CopyIn(*propWorld, a->viewId());
            PlayerController* rb = CopyIn(*hunterWorld, b->viewId());
            return a->IsInitComplete() && b->IsInitComplete() && ra != nullptr && rb != nullptr &&
                   ra->IsInitComplete() && rb->IsInitComplete();
        });
    }

    // Turns a character's camera so it looks level along `dir` from `height` above its feet;
    // the root follows the camera, so the character faces the same way.
    void AimLevel(PlayerController& pc, const glm::vec3& dir, float height = 0.5f) {
        PlayerCameraController* cam = pc.GetComponent<PlayerCameraController>();
        ASSERT_NE(cam, nullptr);
        cam->_cameraOffset = glm::vec3(0.f, height, 0.f);
        cam->_theta = 1.5707964f;
        // The camera sits opposite the look direction: position = target + r (cos phi, 0, sin phi).
        cam->_phi = std::atan2(-dir.z, -dir.x);
    }

    // Counts the captures the hunter completes from now on.
    std::shared_ptr<int> CountCaptures(PlayerController& hunter) {
        auto captured = std::make_shared<int>(0);
        hunter.score().OnLocalPlayerCapturedProp.Subscribe([captured](int, std::string, std::vector<int>) { ++*captured; });
        return captured;
    }
    // The hunter presses its capture button.
    void Shoot(PlayerController& hunter) {
        World::Scope scope(hunter.world());
        hunter.OnPlayerCapture();
    }

    int ScoreOf(World& w) {
        const NetPlayer* me = Net(w).localPlayer();
        if (me == nullptr) return -1;
        auto it = me->customProperties.find(GameProperties::PLAYER_SCORE);
        return it != me->customProperties.end() ? it->second.AsInt() : -1;
    }
    std::optional<int> TeamPropertyOf(World& w) {
        const NetPlayer* me = Net(w).localPlayer();
        if (me == nullptr) return std::nullopt;
        auto it = me->customProperties.find(GameProperties::PLAYER_TEAM);
        if (it == me->customProperties.end()) return std::nullopt;
        return it->second.AsInt();
    }

    MultiClient mc;
    World* hunterWorld = nullptr;
    World* propWorld = nullptr;
    int extraClients = 0;  // set in a derived constructor for more players
    std::vector<World*> extra;
};

}  // namespace mimicry::test
