// A world with the game's input asset, a virtual device and a log of action notifications.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/input.h"
#include "support/log_capture.h"

namespace mimicry::test {

// Records what input actions notify, as short texts such as "Jump:started" that tests can compare
// in order. SetUp subscribes to every map of the asset, Frame runs the world once and returns that
// frame's texts, and Of picks out one action. Maps still have to be enabled by the test or a
// derived fixture.
inline const char* PhaseName(InputActionPhase phase) {
    switch (phase) {
        case InputActionPhase::Started: return "started";
        case InputActionPhase::Performed: return "performed";
        case InputActionPhase::Canceled: return "canceled";
        case InputActionPhase::Waiting: return "waiting";
        case InputActionPhase::Disabled: return "disabled";
    }
    return "?";
}

class InputTest : public ::testing::Test {
protected:
    // A derived SetUp must call this first, since it uses asset.
    void SetUp() override {
        asset = InputSystem::Of(world).Asset("input/Tarvik");
        ASSERT_NE(asset, nullptr);
        for (const auto& map : asset->actionMaps()) {
            map->actionTriggered.Subscribe([this](const InputCallbackContext& c) {
                events.push_back(c.action->name() + ":" + PhaseName(c.phase));
                contexts.push_back(c);
            });
        }
    }

    // Runs one frame and returns what it notified.
    std::vector<std::string> Frame(float dt = 1.f / 60.f) {
        // Clearing happens before the frame and not after it, so anything notified between frames,
        // as by Disable, is added to the last frame's events.
        events.clear();
        contexts.clear();
        world.RunFrame(dt);
        return events;
    }
    // Notifications of one action in the last frame.
    std::vector<std::string> Of(const std::string& action) const {
        std::vector<std::string> out;
        for (const auto& e : events) {
            // The colon keeps "Look" from also matching "LookGamepad".
            if (e.rfind(action + ":", 0) == 0) out.push_back(e);
        }
        return out;
    }

    using Strings = std::vector<std::string>;
    World world;
    LogCapture log{&world};
    // Initialised from world, which must therefore stay declared above it.
    VirtualInput& input = VirtualInput::Of(world);
    InputActionAsset* asset = nullptr;
    std::vector<std::string> events;
    std::vector<InputCallbackContext> contexts;
};

}  // namespace mimicry::test
