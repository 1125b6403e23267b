// One world with a floor, the main camera, and a character built from the "Player" template
// without any network: its view has no id, so every call runs here as on its owner. The
// controller cannot initialise (no level, no HUD), which leaves movement, transformer,
// camera and effects to be driven directly.
#pragma once

#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/physics.h"
#include "player/player_audio.h"
#include "player/player_camera_controller.h"
#include "player/player_controller.h"
#include "player/player_effects.h"
#include "player/player_movement.h"
#include "player/player_transformer.h"
#include "skills/startle_mechanic.h"
#include "support/log_capture.h"

namespace mimicry::test {

inline constexpr float kFrameTime = 1.f / 60.f;

class TemplateTest : public ::testing::Test {
protected:
    static WorldOptions Options() {
        WorldOptions o;
        o.name = "template";
        return o;
    }

    void SetUp() override {
        World::Scope scope(world);
        GameObject& floor = world.CreateObject("Floor");
        floor.SetLayer(world.NameToLayer("StaticEnvironment"));
        floor.transform().SetPosition({0, -0.5f, 0});
        floor.AddComponent<BoxCollider>().SetSize({200, 1, 200});
        camera = &world.CreateObject("Main Camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<Camera>();
        camera->AddComponent<AudioListener>();

        character = world.Instantiate("Player", {0, 0.05f, 0});
        ASSERT_NE(character, nullptr);
        controller = character->GetComponent<PlayerController>();
        movement = character->GetComponent<PlayerMovement>();
        cameraController = character->GetComponent<PlayerCameraController>();
        transformer = controller->_transformer;
        effects = controller->_playerEffects;
        audio = controller->_playerAudio;
        ASSERT_NE(transformer, nullptr);
        ASSERT_NE(effects, nullptr);
        ASSERT_NE(audio, nullptr);
        transformer->TransforToDefaultProp();
        Run(0.3);
    }

    void Run(double seconds) {
        World::Scope scope(world);
        const int frames = int(seconds / kFrameTime + 0.5);
        for (int i = 0; i < frames; ++i) world.RunFrame(kFrameTime);
    }
    void Frame() { Run(kFrameTime); }

    World world{Options()};
    LogCapture log{&world};
    GameObject* camera = nullptr;
    GameObject* character = nullptr;
    PlayerController* controller = nullptr;
    PlayerMovement* movement = nullptr;
    PlayerCameraController* cameraController = nullptr;
    PlayerTransformer* transformer = nullptr;
    PlayerEffects* effects = nullptr;
    PlayerAudio* audio = nullptr;
};

}  // namespace mimicry::test
