// A world with helpers to place colliders and step the physics by hand.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/physics.h"
#include "support/log_capture.h"

namespace mimicry::test {

// Records trigger and collision calls as "enter:Other", "stay:Other", "exit:Other", "hit:Other".
class CallRecorder : public Component {
public:
    std::vector<std::string> calls;
    // Holds one entry per "hit:" string in calls, in the same order, so the contact behind a
    // counted hit can be looked up.
    std::vector<Collision> collisions;
    void OnTriggerEnter(Collider& other) override { calls.push_back("enter:" + other.name()); }
    void OnTriggerStay(Collider& other) override { calls.push_back("stay:" + other.name()); }
    void OnTriggerExit(Collider& other) override { calls.push_back("exit:" + other.name()); }
    void OnCollisionStart(const Collision& c) override {
        calls.push_back("hit:" + c.collider->name());
        collisions.push_back(c);
    }
    // Compares whole strings: "hit:Player" does not count a hit on "Player2".
    int Count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
};

class PhysicsTest : public ::testing::Test {
protected:
    static WorldOptions Options() {
        WorldOptions o;
        o.name = "physics";
        return o;
    }
    World world{Options()};
    // Takes the address of world, so it stays declared after it: members are built in this order
    // and destroyed in reverse, and the world outlives the capture.
    LogCapture log{&world};

    int Layer(std::string_view name) const {
        const int layer = world.NameToLayer(name);
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function.
        // An unknown name fails the test, yet the negative index still reaches the caller.
        EXPECT_GE(layer, 0) << name;
        return layer;
    }
    LayerMask Mask(std::initializer_list<std::string_view> names) const { return world.GetMask(names); }

    GameObject& Make(const std::string& name, const glm::vec3& position, Transform* parent = nullptr) {
        GameObject& o = world.CreateObject(name, parent);
        // This is the world position, even under a parent: a child made at z = 10 below a parent
        // at z = 10 sits on it, not at 20.
        o.transform().SetPosition(position);
        return o;
    }
    // A static box: size, centre and layer.
    BoxCollider& Box(const std::string& name, const glm::vec3& position, const glm::vec3& size,
                     std::string_view layer = "Default", Transform* parent = nullptr) {
        GameObject& o = Make(name, position, parent);
        o.SetLayer(Layer(layer));
        auto& box = o.AddComponent<BoxCollider>();
        box.SetSize(size);
        return box;
    }
    BoxCollider& Ground(float topY = 0.f) {
        // The box is 1 high, so its centre lies 0.5 under the surface: Ground(0) spans y from -1
        // to 0, and 20 to each side.
        return Box("Ground", {0, topY - 0.5f, 0}, {40, 1, 40}, "StaticEnvironment");
    }
    // One frame that runs exactly one fixed step.
    void Step(int steps = 1) {
        for (int i = 0; i < steps; ++i) world.RunFrame(world.time().fixedDeltaTime);
    }
};

}  // namespace mimicry::test
