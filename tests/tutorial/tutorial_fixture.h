// One player's client in the tutorial: the main menu first (for the managers that live across
// scenes), then the tutorial scene in its offline room, stepped by hand.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "interface/in_game_ui.h"
#include "lobby/menu_host.h"
#include "match/game_controller.h"
#include "match/level.h"
#include "match/scene_loader.h"
#include "platform/multiplayer.h"
#include "platform/touch.h"
#include "player/player_controller.h"
#include "support/multi_client.h"
#include "tutorial/tutorial.h"
#include "tutorial/tutorial_stages.h"

namespace mimicry::test {

inline constexpr float kTutorialDt = 1.f / 30.f;

class TutorialTest : public ::testing::Test {
protected:
    // A client that has loaded the tutorial and whose first lesson is under way.
    World& EnterTutorial(bool touch = false) {
        World& w = mc.AddClient("Player");
        {
            World::Scope scope(w);
            MenuHost::Of(w).scripted = true;  // no login: the test drives the way in
            if (touch) TouchScreen::Of(w).SetPresent(true);
            w.LoadScene(SceneLoader::MAIN_MENU);
        }
        mc.Step(kTutorialDt);
        {
            World::Scope scope(w);
            SceneLoader::InstanceIn(w)->LoadTutorial(true);
        }
        EXPECT_TRUE(mc.StepUntil([&] { return TutorialOf(w) != nullptr && TutorialOf(w)->currentStage() != nullptr &&
                                            TutorialOf(w)->currentStage()->_tutorial != nullptr; },
                                 20.0, kTutorialDt));
        return w;
    }

    static Tutorial* TutorialOf(World& w) {
        return w.sceneIndex() == SceneLoader::TUTORIAL_SCENE ? w.FindObjectOfType<Tutorial>() : nullptr;
    }
    static PlayerController* Local(World& w) {
        GameController* gc = GameController::InstanceIn(w);
        return gc != nullptr ? gc->localPlayer() : nullptr;
    }
    template <class T>
    static T* StageOf(World& w) {
        if (TutorialOf(w) == nullptr) return nullptr;
        return w.FindObjectOfType<T>(true);
    }
    bool StepUntil(const std::function<bool()>& done, double seconds = 20.0) {
        return mc.StepUntil(done, seconds, kTutorialDt);
    }

    MultiClient mc;
};

}  // namespace mimicry::test
