// The spectator camera: where it starts, flying along its own axes, pitch limits, billboards.
#include <gtest/gtest.h>

#include "platform/audio.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "player/billboard.h"
#include "player/free_cam.h"
#include "support/log_capture.h"

namespace mimicry::test {
namespace {

// Runs a spectator camera in a small world of its own: a tagged camera with its listener off, and
// a tagged spawn group with one child. SetUp builds all of that before it calls Init, so the scene
// is complete when the camera starts. The tests then feed input messages through Send, advance
// time with Run, and read the result from the main camera's transform or from the FreeCam itself.
class FreeCamTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::Scope scope(world);
        camera = &world.CreateObject("Main Camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<Camera>();
        auto& listener = camera->AddComponent<AudioListener>();
        listener.SetEnabled(false);
        GameObject& spawns = world.CreateObject("SpawnPoints");
        spawns.SetTag("SpawnPoints");
        GameObject& props = world.CreateObject("Props", &spawns.transform());
        props.transform().SetPosition({5, 2, -3});
        // A turn of 90 degrees about y takes the forward axis from +z to +x, which is the
        // direction the first test expects.
        props.transform().SetEulerAngles({0, 90, 0});
        GameObject& holder = world.CreateObject("FreeCam");
        cam = &holder.AddComponent<FreeCam>();
        cam->Init();
    }
    void Run(double seconds) {
        World::Scope scope(world);
        // Adding 0.5 before the cast rounds to the nearest frame, so 1.0 / 60 gives one frame and
        // 0.5 gives 30.
        for (int i = 0; i < int(seconds * 60 + 0.5); ++i) world.RunFrame(1.f / 60);
    }
    void Send(std::string_view name, float value, glm::vec2 v = {}) {
        Message m;
        m.value = value;
        m.vector = v;
        cam->gameObject().SendMessage(name, m);
    }

    World world;
    // It takes the address of world, so it has to be declared after it; it is also destroyed
    // first.
    LogCapture log{&world};
    GameObject* camera = nullptr;
    FreeCam* cam = nullptr;
};

TEST_F(FreeCamTest, StartsAtThePropsSpawnWithTheListenerOn) {
    Run(1.0 / 60);
    EXPECT_NEAR(glm::distance(camera->transform().position(), glm::vec3(5, 2, -3)), 0.f, 1e-4f);
    EXPECT_GT(glm::dot(camera->transform().forward(), glm::vec3(1, 0, 0)), 0.999f);
    EXPECT_TRUE(camera->GetComponent<AudioListener>()->enabled());
}

TEST_F(FreeCamTest, FliesAlongItsOwnAxesAtItsSpeed) {
    Send("OnMoveUp", 1.f);
    Run(1.0);
    EXPECT_NEAR(camera->transform().position().x, 5.f + cam->_speed, 0.15f);
    Send("OnMoveUp", 0.f);
    Send("OnMoveRight", 1.f);
    const glm::vec3 before = camera->transform().position();
    Run(0.5);
    EXPECT_NEAR(glm::distance(camera->transform().position(), before), 0.5f * cam->_speed, 0.1f);
}

TEST_F(FreeCamTest, ShiftDoublesTheSpeed) {
    World::Scope scope(world);
    auto& keyboard = InputSystem::Of(world).AddDevice<InputDevice>("Keyboard", "keyboard");
    keyboard.SetButton("leftShift", true);
    Send("OnMoveUp", 1.f);
    // Half a second at twice the speed covers one full _speed along x.
    Run(0.5);
    EXPECT_NEAR(camera->transform().position().x, 5.f + cam->_speed, 0.2f);
}

TEST_F(FreeCamTest, PitchStaysWithinEightyDegrees) {
    // One huge delta runs straight into the clamp; a negative y ends at the positive limit.
    Send("OnLook", 0.f, {0.f, -1e6f});
    EXPECT_FLOAT_EQ(cam->pitch(), 80.f);
    Send("OnLook", 0.f, {0.f, 1e6f});
    EXPECT_FLOAT_EQ(cam->pitch(), -80.f);
}

TEST_F(FreeCamTest, ChatTogglesAndTheHudMessagesGoOut) {
    bool chatting = false;
    int scoreboards = 0;
    cam->OnChatToggled.Subscribe([&](bool c) { chatting = c; });
    cam->OnShowScoreboard.Subscribe([&] { ++scoreboards; });
    Send("OnChat", 1.f);
    EXPECT_TRUE(chatting);
    Send("OnChat", 1.f);
    EXPECT_FALSE(chatting);
    Send("OnShowScoreboard", 1.f);
    EXPECT_EQ(scoreboards, 1);
}

TEST_F(FreeCamTest, ABillboardFacesTheCamera) {
    World::Scope scope(world);
    GameObject& label = world.CreateObject("Label");
    label.transform().SetPosition({5, 2, 3});
    label.AddComponent<Billboard>();
    // The label stands 6 m along +z from the camera, so facing it means turning to -z.
    Run(2.0 / 60);
    const glm::vec3 toCamera = glm::normalize(camera->transform().position() - label.transform().position());
    EXPECT_GT(glm::dot(label.transform().forward(), toCamera), 0.999f);
}

}  // namespace
}  // namespace mimicry::test
