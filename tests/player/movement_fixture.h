// One world with a floor, the main camera and a bare character: capsule, movement, wall-jump
// trigger and normal, camera controller and a "Transformer" child. No network and no
// controller, so the movement runs as on its owner.
#pragma once

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/physics.h"
#include "player/player_camera_controller.h"
#include "player/player_movement.h"
#include "player/player_transformer.h"
#include "player/wall_jump_collider.h"
#include "player/wall_jump_normal.h"
#include "support/log_capture.h"

namespace mimicry::test {

// Builds a character by hand, part by part, and steps its world in fixed frames so that movement
// can be measured in metres and seconds. SetUp leaves it standing on the floor; a test then sets
// input or calls the movement, advances time with Run or Frame, and reads position and movement
// state back. The world owns every object, and the pointers kept here only refer into it.
inline constexpr float kDt = 1.f / 60.f;

class MovementTest : public ::testing::Test {
protected:
    static WorldOptions Options() {
        WorldOptions o;
        o.name = "movement";
        return o;
    }

    void SetUp() override {
        World::Scope scope(world);
        // One metre thick and centred at -0.5, so its top is at y = 0.
        Box("Floor", {0, -0.5f, 0}, {200, 1, 200});
        GameObject& camera = world.CreateObject("Main Camera");
        camera.SetTag("MainCamera");
        camera.AddComponent<Camera>();

        character = &world.CreateObject("Character");
        character->SetLayer(world.NameToLayer("Players"));
        character->transform().SetPosition(start);
        capsule = &character->AddComponent<CharacterController>();
        capsule->SetHeight(1.6f);
        capsule->SetRadius(0.38f);
        // Half the height of 1.6, which puts the capsule's bottom at the character's origin.
        capsule->SetCenter({0, 0.8f, 0});
        capsule->SetSkinWidth(0.02f);
        character->AddComponent<WallJumpNormal>();
        cameraController = &character->AddComponent<PlayerCameraController>();

        GameObject& model = world.CreateObject("Transformer", &character->transform());
        auto& body = model.AddComponent<Rigidbody>();
        body.SetKinematic(true);
        body.SetUseGravity(false);
        transformer = &model.AddComponent<PlayerTransformer>();

        GameObject& wall = world.CreateObject("WallJump", &character->transform());
        wall.SetLayer(world.NameToLayer("Ignore Raycast"));
        wall.AddComponent<Rigidbody>().SetKinematic(true);
        auto& trigger = wall.AddComponent<CapsuleCollider>();
        trigger.SetTrigger(true);
        trigger.SetRadius(0.5f);
        trigger.SetHeight(1.1f);
        // Spans y 0.5 to 1.6, clear of the floor, and with radius 0.5 reaches 0.12 beyond the
        // capsule's 0.38, so a wall is felt while the capsule stands against it.
        trigger.SetCenter({0, 1.05f, 0});
        wallJump = &wall.AddComponent<WallJumpCollider>();

        // Added after the capsule, the camera controller and both children, and given its
        // wall-jump collider before the first frame runs.
        movement = &character->AddComponent<PlayerMovement>();
        movement->_wallJumpCollider = wallJump;
        Run(0.3);  // settle on the floor
    }

    BoxCollider& Box(const std::string& name, const glm::vec3& centre, const glm::vec3& size,
                     std::string_view layer = "StaticEnvironment") {
        GameObject& o = world.CreateObject(name);
        o.SetLayer(world.NameToLayer(layer));
        o.transform().SetPosition(centre);
        auto& box = o.AddComponent<BoxCollider>();
        box.SetSize(size);
        return box;
    }

    // Rounds to whole frames. The added half matters: 0.3 s divided by the float step falls just
    // short of 18, and cutting it off would lose a frame.
    void Run(double seconds) {
        World::Scope scope(world);
        const int frames = int(seconds / kDt + 0.5);
        for (int i = 0; i < frames; ++i) world.RunFrame(kDt);
    }
    void Frame() { Run(kDt); }
    glm::vec3 Position() const { return character->transform().position(); }
    // Leaves out height, so falling or hopping does not count as distance walked.
    float HorizontalDistance(const glm::vec3& from) const {
        const glm::vec3 d = Position() - from;
        return glm::length(glm::vec2(d.x, d.z));
    }

    World world{Options()};
    // Declared after the world it points to, so it is built later and destroyed first.
    LogCapture log{&world};
    glm::vec3 start{0.f, 0.05f, 0.f};
    GameObject* character = nullptr;
    CharacterController* capsule = nullptr;
    PlayerCameraController* cameraController = nullptr;
    PlayerTransformer* transformer = nullptr;
    WallJumpCollider* wallJump = nullptr;
    PlayerMovement* movement = nullptr;
};

}  // namespace mimicry::test
