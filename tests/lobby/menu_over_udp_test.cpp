// Two players find each other through the main menu over UDP on 127.0.0.1, against a
// bin/mimicry-server started here: each logs in on the login screen, one creates a custom game,
// the other sees it listed and joins it by name, both get ready, the host starts, both play the
// same map, and one leaves back to the menu. The worlds run frame by frame at the wall clock's pace;
// every wait is for an event, with a generous timeout for a slow machine under the sanitizers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/net_clients.h"
#include "engine/backend/http_backend_client.h"
#include "interface/in_game_ui.h"
#include "lobby/main_menu.h"
#include "lobby/main_menu_network_handler.h"
#include "lobby/room_panel.h"
#include "match/scene_loader.h"
#include "platform/multiplayer.h"
#include "platform/ui.h"
#include "support/child_process.h"

namespace mimicry::test {
namespace {

constexpr double kTimeout = 60;  // wall seconds per step of the way

class MenuOverUdp : public ::testing::Test {
  protected:
    void SetUp() override {
        const int udp = FreePort(SOCK_DGRAM);
        const int http = FreePort(SOCK_STREAM);
        server_ = std::make_unique<ChildProcess>(
            "mimicry-server",
            std::vector<std::string>{"--data", dir_ / "server", "--port", std::to_string(udp), "--http-port",
                                     std::to_string(http)},
            dir_ / "server.out");
        ASSERT_TRUE(server_->running());
        ASSERT_TRUE(WaitForLines(dir_ / "server.out", {"[backend] serving on", "[rooms] listening on"}, kTimeout))
            << Tail(dir_ / "server.out");
        port_ = udp;
        backendUrl_ = "http://127.0.0.1:" + std::to_string(http);
    }

    // A player starting the game for the first time: the menu opens on the login screen.
    World& StartPlayer(const std::string& nickname) {
        WorldOptions options;
        options.name = nickname;
        options.seed = worlds_.size() + 1;
        auto world = std::make_unique<World>(std::move(options));
        World::Scope scope(*world);
        std::string error;
        EXPECT_TRUE(backend::InstallHttpBackendClient(*world, backend::BackendClientSettings{.url = backendUrl_}, &error))
            << error;
        InstallUdpClient(*world, "127.0.0.1", port_);
        world->LoadScene(SceneLoader::MAIN_MENU);
        worlds_.push_back(std::move(world));
        return *worlds_.back();
    }

    // Runs every world's frames until `done` holds; false after `seconds` of wall time. A frame
    // takes at least its 1/60 s of wall time, as in the game: the clients' clocks never run
    // ahead of the server's, whose limits (a lobby list twice a second at most) count wall time.
    bool RunUntil(const std::function<bool()>& done, double seconds = kTimeout) {
        using Clock = std::chrono::steady_clock;
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            const auto next = Clock::now() + std::chrono::microseconds(16667);
            for (auto& w : worlds_) w->RunFrame(1.f / 60.f);
            if (done()) return true;
            std::this_thread::sleep_until(next);
        }
        return false;
    }

    static MainMenu& Menu(World& w) { return *MainMenu::InstanceIn(w); }
    static Multiplayer& Net(World& w) { return Multiplayer::Of(w); }
    static InsideRoomPanel& RoomPanel(World& w) { return *Menu(w)._inCustomGamePanel->GetComponent<InsideRoomPanel>(); }
    static bool OnMainScreen(World& w) {
        MainMenu* menu = MainMenu::InstanceIn(w);
        return menu != nullptr && menu->_mainPanel != nullptr && menu->_mainPanel->activeSelf() && Net(w).InLobby();
    }
    static void Type(World& w, const char* field, const std::string& text) {
        World::Scope scope(w);
        GameObject* go = UISystem::Of(w).FindWidget(field);
        ASSERT_NE(go, nullptr) << field;
        go->GetComponent<InputField>()->SetText(text);
    }
    static bool Click(World& w, const char* name) {
        World::Scope scope(w);
        return UISystem::Of(w).Click(name);
    }
    static void PressReady(World& w) {
        World::Scope scope(w);
        const int me = Net(w).localPlayer()->actorNumber;
        RoomPanel(w)._playerListEntries.at(me)->GetComponent<PlayerListEntry>()->PlayerReadyButton->Press();
    }
    void LogIn(World& w, const std::string& name) {
        ASSERT_TRUE(RunUntil([&] {
            GameObject* login = Menu(w)._loginPanel;
            return login != nullptr && login->activeSelf();
        })) << "a first start shows the login screen";
        Type(w, "NameField", name);
        ASSERT_TRUE(Click(w, "LoginButton"));
        ASSERT_TRUE(RunUntil([&] { return OnMainScreen(w); })) << w.name() << " never reached the lobby\n"
                                                                << Tail(dir_ / "server.out");
    }

    TempDir dir_{"mimicry-menu-udp"};
    std::unique_ptr<ChildProcess> server_;
    int port_ = 0;
    std::string backendUrl_;
    std::vector<std::unique_ptr<World>> worlds_;
};

TEST_F(MenuOverUdp, TwoPlayersMeetInACustomGameAndOneLeavesBackToTheMenu) {
    World& host = StartPlayer("host");
    World& guest = StartPlayer("guest");
    LogIn(host, "Ada");
    LogIn(guest, "Grace");

    Type(host, "RoomNameField", "Friday Night");
    ASSERT_TRUE(Click(host, "CreateButton"));
    ASSERT_TRUE(RunUntil([&] { return Net(host).InRoom() && Menu(host)._inCustomGamePanel->activeSelf(); }));

    // The guest's list shows the new public room before anyone types its name.
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& [name, room] : MainMenuNetworkHandler::InstanceIn(guest)->_cachedRoomList) {
            if (name == "friday night") return true;
        }
        return false;
    })) << "the room never reached the guest's list";
    Type(guest, "JoinNameField", "friday night");
    ASSERT_TRUE(Click(guest, "JoinButton"));
    ASSERT_TRUE(RunUntil([&] {
        return Net(guest).InRoom() && RoomPanel(host)._playerListEntries.size() == 2 &&
               RoomPanel(guest)._playerListEntries.size() == 2;
    })) << "both players show on both room panels";
    EXPECT_EQ(Net(guest).roomName(), Net(host).roomName());

    // Each entry announces its player as not ready on its first frame; press after that.
    const auto announced = [&](World& w) {
        for (const NetPlayer* p : Net(w).PlayerList()) {
            if (!p->customProperties.contains("IsPlayerReady")) return false;
        }
        return Net(w).PlayerList().size() == 2;
    };
    ASSERT_TRUE(RunUntil([&] { return announced(host) && announced(guest); }));
    PressReady(host);
    PressReady(guest);
    InsideRoomPanel& hostPanel = RoomPanel(host);
    ASSERT_TRUE(RunUntil([&] { return hostPanel._startGameButton->interactable; }))
        << "everyone is ready\n" << Tail(dir_ / "server.out") << [&] {
               std::string s;
               for (const NetPlayer* p : Net(host).PlayerList()) {
                   s += p->nickName + ":";
                   for (const auto& [k, v] : p->customProperties) s += " " + k;
                   s += "\n";
               }
               return s;
           }();
    EXPECT_FALSE(RoomPanel(guest)._startGameButton->interactable) << "only the host starts";
    ASSERT_TRUE(Click(host, "StartButton"));
    ASSERT_TRUE(RunUntil([&] {
        return host.sceneIndex() >= SceneLoader::FIRST_MAP && guest.sceneIndex() == host.sceneIndex();
    })) << "the countdown ends with both clients on the same map";
    EXPECT_EQ(Net(host).roomPlayerCount(), 2);

    // The guest leaves from the pause menu: back on the menu's main screen, and the host's room
    // no longer counts it.
    ASSERT_TRUE(RunUntil([&] { return InGameUI::Find(guest) != nullptr; }));
    {
        World::Scope scope(guest);
        InGameUI::Find(guest)->OnTogglePauseMenu();
    }
    ASSERT_TRUE(Click(guest, "LeaveButton"));
    ASSERT_TRUE(RunUntil([&] { return guest.sceneIndex() == SceneLoader::MAIN_MENU && OnMainScreen(guest); }))
        << "the guest is back in the lobby";
    ASSERT_TRUE(RunUntil([&] { return Net(host).roomPlayerCount() == 1; }));
    EXPECT_TRUE(Net(host).InRoom());
}

}  // namespace
}  // namespace mimicry::test
