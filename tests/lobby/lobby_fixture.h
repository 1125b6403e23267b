// Several menu clients against the real room server in one process: each world loads the main
// menu scene as the game does, and the tests press its buttons and step the clock by hand.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "lobby/main_menu.h"
#include "lobby/main_menu_network_handler.h"
#include "lobby/room_panel.h"
#include "match/scene_loader.h"
#include "platform/ui.h"
#include "support/multi_client.h"

namespace mimicry::test {

class LobbyTest : public ::testing::Test {
  protected:
    // A connected client showing the main menu's main screen, in the lobby.
    World& AddMenuClient(const std::string& nickname) {
        World& world = mc_.AddClient(nickname);
        World::Scope scope(world);
        world.LoadScene(SceneLoader::MAIN_MENU);
        mc_.Step();
        Handler(world).OnConnectedToMaster();  // what the lobby does once it reaches the service
        EXPECT_TRUE(mc_.StepUntil([&] { return mc_.Net(world).InLobby(); }));
        return world;
    }
    MainMenuNetworkHandler& Handler(World& world) { return *MainMenuNetworkHandler::InstanceIn(world); }
    MainMenu& Menu(World& world) { return *MainMenu::InstanceIn(world); }
    InsideRoomPanel& RoomPanel(World& world) {
        return *Menu(world)._inCustomGamePanel->GetComponent<InsideRoomPanel>();
    }
    InputField& Field(World& world, const char* name) {
        GameObject* go = UISystem::Of(world).FindWidget(name);
        EXPECT_NE(go, nullptr) << name;
        return *go->GetComponent<InputField>();
    }
    bool Click(World& world, const char* name) {
        World::Scope scope(world);
        return UISystem::Of(world).Click(name);
    }
    std::string ErrorText(World& world) {
        Transform* t = Menu(world)._errorPanel->transform().FindDeep("ErrorText");
        return t != nullptr ? t->gameObject().GetComponent<Text>()->text : std::string();
    }
    // The top-level screens that show now.
    int ScreensShown(World& world) {
        MainMenu& m = Menu(world);
        int n = 0;
        for (GameObject* s : {m._connectingPanel, m._loginPanel, m._mainPanel, m._inCustomGamePanel}) {
            n += s != nullptr && s->activeSelf() ? 1 : 0;
        }
        return n;
    }

    MultiClient mc_;
};

}  // namespace mimicry::test
