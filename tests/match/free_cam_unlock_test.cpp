// The spectator camera is a debug-build tool: the "Freecam" unlock, a flag in the local
// preference file that anyone can edit, opens nothing in a release build.
#include <gtest/gtest.h>

#include "match/build_settings.h"
#include "match_fixture.h"
#include "platform/input.h"
#include "progression/unlockables.h"

namespace mimicry::test {
namespace {

class FreeCamUnlock : public MatchFixture {};

TEST_F(FreeCamUnlock, OnlyADebugBuildOpensTheSpectatorCamera) {
    World& a = AddPlayer("Alice");
    EnterMap(a);
    ASSERT_TRUE(StepUntil([&] { return ControllerOf(a)->localPlayer() != nullptr; }, 5));
    a.Get<Unlockables>().UnlockMisc("Freecam");
    InputDevice* keyboard = nullptr;
    {
        World::Scope scope(a);
        keyboard = &InputSystem::Of(a).AddDevice<InputDevice>("Keyboard", "keyboard");
    }
    auto press = [&] {
        keyboard->SetButton("f10", true);
        mc.Step(kDt);
        keyboard->SetButton("f10", false);
        mc.Step(kDt);
    };
    press();
    EXPECT_FALSE(ControllerOf(a)->_freeCam) << "a release build with the unlock flag set";
    a.Get<BuildSettings>().DEBUG = true;
    press();
    EXPECT_TRUE(ControllerOf(a)->_freeCam) << "a debug build";
}

}  // namespace
}  // namespace mimicry::test
