// Clients in one room against the real room server, each with the player arena and a bench of
// mechanisms: a door and a lift with their buttons, and a gate of five torches.
#pragma once

#include <nlohmann/json.hpp>

#include "mechanisms/button_press.h"
#include "mechanisms/movers.h"
#include "mechanisms/pentagram.h"
#include "player/controller_fixture.h"

namespace mimicry::test {

inline nlohmann::json BenchObjects() {
    nlohmann::json objects = nlohmann::json::parse(R"([
      {"name": "DoorButton", "position": [4, 1, 0],
       "components": [{"type": "NetworkView", "viewId": 60}, {"type": "ButtonPress"}]},
      {"name": "Door", "position": [6, 0, 0],
       "components": [{"type": "NetworkView", "viewId": 61},
                      {"type": "DoorControl", "buttonList": ["@DoorButton"]}]},
      {"name": "LiftButton", "position": [-4, 1, 0],
       "components": [{"type": "NetworkView", "viewId": 62}, {"type": "ButtonPress"}]},
      {"name": "Lift", "position": [-8, 0, 0],
       "components": [{"type": "NetworkView", "viewId": 63},
                      {"type": "ElevatorControl", "buttonList": ["@LiftButton"], "_elevatorMoveAmount": 4,
                       "_downDoor1": "@LiftDown1", "_downDoor2": "@LiftDown2",
                       "_topDoor1": "@LiftTop1", "_topDoor2": "@LiftTop2"}]},
      {"name": "LiftDown1", "position": [-9.5, 0, -1]},
      {"name": "LiftDown2", "position": [-6.5, 0, -1]},
      {"name": "LiftTop1", "position": [-6.5, 4, -1]},
      {"name": "LiftTop2", "position": [-9.5, 4, -1]},
      {"name": "Gate", "position": [0, 0, 12],
       "components": [{"type": "NetworkView", "viewId": 70}, {"type": "PentagramManager", "_portalVFX": "@Portal"}]},
      {"name": "Portal", "position": [0, 1, 12], "components": [{"type": "ParticleSystem"}]}
    ])");
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        objects.push_back({{"name", "TorchButton" + n}, {"position", {-4 + 2 * i, 1, 10}},
                           {"components", {{{"type", "NetworkView"}, {"viewId", 71 + 2 * i}}, {{"type", "ButtonPress"}}}}});
        objects.push_back({{"name", "Torch" + n}, {"position", {-4 + 2 * i, 2, 11}},
                           {"components", {{{"type", "NetworkView"}, {"viewId", 72 + 2 * i}},
                                           {{"type", "PentagramControl"}, {"buttonList", {"@TorchButton" + n}},
                                            {"_pentagramManager", "@Gate"}, {"_lightFromTorchVFX", "@Flame" + n}}}}});
        objects.push_back({{"name", "Flame" + n}, {"position", {-4 + 2 * i, 2.5, 11}},
                           {"components", {{{"type", "ParticleSystem"}}}}});
    }
    for (auto& object : objects) object["id"] = object["name"];  // referred to by name
    return objects;
}

class MechanismBench : public TwoClients {
protected:
    explicit MechanismBench(net::LinkConditions link = {}) : TwoClients(link) {}

    // The arena of the player tests with the bench beside it, built before joining, as a scene is.
    void SetUp() override {
        hunterWorld = &mc.AddClient("Hunter");
        propWorld = &mc.AddClient("Prop");
        for (int i = 0; i < extras; ++i) extra.push_back(&mc.AddClient("Extra" + std::to_string(i + 1)));
        for (World* w : Everyone()) Furnish(*w);
        mc.Step();
        ASSERT_TRUE(mc.JoinAll("arena"));
        SetRoundState(GAMESTATE::INGAME);
    }

    void Furnish(World& w) {
        World::Scope scope(w);
        BuildObjects(w, ArenaObjects(), nullptr, "arena");
        BuildObjects(w, BenchObjects(), nullptr, "bench");
        BuildObjects(w, MoreObjects(), nullptr, "more");
    }
    // What a test adds to the bench (built with it, before the room is joined).
    virtual nlohmann::json MoreObjects() { return nlohmann::json::array(); }

    // A client that comes into the room now, with the bench as its scene placed it.
    World& LateJoiner(const std::string& nickname) {
        World& w = mc.AddClient(nickname);
        Furnish(w);
        mc.Step();
        Net(w).JoinRoom("arena");
        EXPECT_TRUE(mc.StepUntil([&] { return Net(w).InRoom(); }));
        return w;
    }

    std::vector<World*> Everyone() {
        std::vector<World*> all{hunterWorld, propWorld};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    template <class T>
    T* Find(World& w, const std::string& name) {
        GameObject* go = w.FindByName(name);
        return go != nullptr ? go->GetComponent<T>() : nullptr;
    }

    void Press(World& w, const std::string& button) {
        World::Scope scope(w);
        ButtonPress* b = Find<ButtonPress>(w, button);
        ASSERT_NE(b, nullptr) << button;
        b->Press();
    }

    int extras = 1;
};

}  // namespace mimicry::test
