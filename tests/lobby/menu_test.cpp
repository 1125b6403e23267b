// The main menu's screens: the connection timeout, a late connection, one screen at a time,
// the error texts of failed joins, and names shown as plain, short text.
#include "lobby_fixture.h"

#include "match/fade_panel.h"
#include "net/errors.h"
#include "net/server.h"
#include "services/login_panel.h"
#include "settings/localization.h"

namespace mimicry::test {
namespace {

std::string ErrorTextOf(MainMenu& menu) {
    Transform* t = menu._errorPanel->transform().FindDeep("ErrorText");
    return t != nullptr ? t->gameObject().GetComponent<Text>()->text : std::string();
}

TEST_F(LobbyTest, TheTimeoutFiresAfterFiveSecondsAndALateConnectionShowsOnlyTheMainScreen) {
    World& world = mc_.AddClient("Late");
    World::Scope scope(world);
    world.LoadScene(SceneLoader::MAIN_MENU);
    mc_.Step();
    MainMenu& menu = Menu(world);
    menu.StartTimeout();
    mc_.StepFor(4.9);
    EXPECT_FALSE(menu._errorPanel->activeSelf());
    mc_.StepFor(0.2);
    ASSERT_TRUE(menu._errorPanel->activeSelf());
    EXPECT_EQ(ErrorText(world), Localization::GetLocalized("error.timeout"));
    EXPECT_EQ(menu._currentPanel, menu._loginPanel);

    // The connection comes after all: the main screen, alone, and the stale popup goes.
    Handler(world).OnConnectedToMaster();
    mc_.StepFor(1.0);
    EXPECT_EQ(menu._currentPanel, menu._mainPanel);
    EXPECT_TRUE(menu._mainPanel->activeSelf());
    EXPECT_EQ(ScreensShown(world), 1);
    EXPECT_FALSE(menu._errorPanel->activeSelf());
}

TEST_F(LobbyTest, ALoginTheBackEndRefusesBringsTheLoginScreenBack) {
    World& world = mc_.AddClient("Offline");
    World::Scope scope(world);
    world.LoadScene(SceneLoader::MAIN_MENU);
    mc_.StepFor(0.5);
    MainMenu& menu = Menu(world);
    menu.SwitchPanel(menu._loginPanel);
    mc_.StepFor(1.0);
    // What the Play button does, with a back-end that cannot be reached: the answer comes on
    // a later frame, or within the click's own frame (then the login screen is still shrinking
    // away when it is asked back).
    for (const bool sameFrame : {false, true}) {
        const LoginMenuHooks& hooks = world.Get<LoginMenuHooks>();
        hooks.showConnectingPanel();
        if (sameFrame) menu.OnAuthenticationError("ConnectionFailed: Connection", false);
        hooks.startTimeout();
        mc_.Step();
        if (!sameFrame) menu.OnAuthenticationError("ConnectionFailed: Connection", false);
        mc_.StepFor(1.0);
        EXPECT_EQ(menu._currentPanel, menu._loginPanel) << sameFrame;
        EXPECT_TRUE(menu._loginPanel->activeSelf()) << sameFrame;
        EXPECT_EQ(ScreensShown(world), 1) << sameFrame;
        if (!sameFrame) {
            mc_.StepFor(6.0);  // the answered login leaves no timeout behind
            EXPECT_FALSE(menu._errorPanel->activeSelf());
        }
    }
}

TEST_F(LobbyTest, ASwitchDuringAnotherSwitchsWaitShowsOneScreen) {
    World& world = mc_.AddClient("Switcher");
    World::Scope scope(world);
    world.LoadScene(SceneLoader::MAIN_MENU);
    mc_.StepFor(0.5);
    MainMenu& menu = Menu(world);
    menu.SwitchPanel(menu._loginPanel);
    mc_.StepFor(0.1);
    menu.SwitchPanel(menu._mainPanel);  // during the first switch's wait
    mc_.StepFor(0.1);
    menu.SwitchPanel(menu._mainPanel);  // the same screen again: nothing
    for (int i = 0; i < 60; ++i) {
        mc_.Step();
        EXPECT_LE(ScreensShown(world), 1) << "frame " << i;
    }
    EXPECT_TRUE(menu._mainPanel->activeSelf());
    EXPECT_FALSE(menu._loginPanel->activeSelf());
}

TEST_F(LobbyTest, FailedJoinsShowTheirTextsAndAQuickPlayThatGoesNowhereFadesBackIn) {
    World& world = AddMenuClient("Joiner");
    World::Scope scope(world);
    const std::string full = Localization::GetLocalized("error.gamefull");
    struct Case {
        int code;
        std::string message;
        std::string shown;  // empty: no popup
    };
    const Case cases[] = {
        {NetErrorCode::GAME_DOES_NOT_EXIST, "gone", "Failed to rejoin room: Room no longer exists."},
        {NetErrorCode::GAME_FULL, "room full",
         "Connection error: 32765 Game is full\n\n Please send us a bug report and try to restart the game"},
        {NetErrorCode::JOIN_FAILED_FOUND_INACTIVE_JOINER, "inactive", ""},
        {32762, "closed", "Connection error: 32762 closed\n\n Please send us a bug report and try to restart the game"},
    };
    EXPECT_EQ(full, "Game is full");
    MainMenu& menu = Menu(world);
    for (const Case& c : cases) {
        menu._errorPanel->SetActive(false);
        Handler(world).OnJoinRoomFailed(c.code, c.message);
        mc_.StepFor(0.5);
        EXPECT_EQ(menu._errorPanel->activeSelf(), !c.shown.empty()) << c.code;
        if (!c.shown.empty()) {
            EXPECT_EQ(ErrorText(world), c.shown) << c.code;
        }
    }

    // Quick play fades out; a join that fails gives the screen back.
    FadePanel& fade = *FadePanel::InstanceIn(world);
    mc_.StepFor(3.0);
    menu.BeginQuickPlay();
    mc_.StepFor(0.2);
    EXPECT_GT(fade.opacity(), 0.f);
    Handler(world).OnJoinRoomFailed(NetErrorCode::GAME_FULL, "full");
    mc_.StepFor(1.0);
    EXPECT_FALSE(menu.quickPlayPending());
    EXPECT_LT(fade.opacity(), 0.01f);
}

TEST_F(LobbyTest, AFullRoomRefusesTheNextPlayerWithItsText) {
    World& host = AddMenuClient("Host");
    World& late = AddMenuClient("Late");
    RoomOptions options = MainMenuNetworkHandler::DefaultRoomOptions(1, false);
    {
        World::Scope scope(host);
        mc_.Net(host).LeaveLobby();
        mc_.Net(host).CreateRoom("tiny", options);
    }
    ASSERT_TRUE(mc_.StepUntil([&] { return mc_.Net(host).InRoom(); }));
    World::Scope scope(late);
    mc_.Net(late).LeaveLobby();
    mc_.Net(late).JoinRoom("tiny");
    ASSERT_TRUE(mc_.StepUntil([&] { return Menu(late)._errorPanel->activeSelf(); }));
    EXPECT_EQ(ErrorText(late), MainMenuNetworkHandler::GetErrorMessage(NetErrorCode::GAME_FULL, ""));
}

// A lobby join the service refuses as too soon is asked again after a wait that grows, so the
// player gets the room list in the end without the client flooding the service; a wait that
// grows long is told to the player, and the notice goes once the lobby is reached.
TEST(LobbyRetry, ARefusedLobbyIsAskedAgainAfterAGrowingWaitAndALongWaitIsTold) {
    struct Case {
        double fullListInterval;  // the service's limit between two lobby joins of one client
        double reachedWithin;
        bool noticeShown;
        std::uint64_t mostRefusals;
    };
    const Case cases[] = {
        {0.5, 3.0, false, 1},    // one refusal, the first retry gets in
        {20.0, 40.0, true, 6},   // a busy service: a handful of asks in twenty seconds
    };
    for (const Case& c : cases) {
        MultiClientOptions options;
        options.server = [&](net::ServerOptions& so) { so.fullListInterval = c.fullListInterval; };
        MultiClient mc(options);
        World& host = mc.AddClient("Host");
        {
            World::Scope scope(host);
            mc.Net(host).CreateRoom("open-room", MainMenuNetworkHandler::DefaultRoomOptions(8, false));
        }
        ASSERT_TRUE(mc.StepUntil([&] { return mc.Net(host).InRoom(); }));

        World& world = mc.AddClient("Ada");
        World::Scope scope(world);
        world.LoadScene(SceneLoader::MAIN_MENU);
        mc.Step();
        MainMenuNetworkHandler& handler = *MainMenuNetworkHandler::InstanceIn(world);
        MainMenu& menu = *MainMenu::InstanceIn(world);
        handler.OnConnectedToMaster();
        ASSERT_TRUE(mc.StepUntil([&] { return mc.Net(world).InLobby(); })) << c.fullListInterval;
        // Out of the lobby and straight back in, as a quick return from a room does.
        mc.Net(world).LeaveLobby();
        ASSERT_TRUE(mc.StepUntil([&] { return !mc.Net(world).InLobby(); }));
        handler._cachedRoomList.clear();
        mc.Net(world).JoinLobby();

        bool noticeSeen = false;
        const bool reached = mc.StepUntil(
            [&] {
                noticeSeen = noticeSeen || (menu._errorPanel->activeSelf() &&
                                            ErrorTextOf(menu) == Localization::GetLocalized("error.lobbybusy"));
                return mc.Net(world).InLobby() && !handler._cachedRoomList.empty();
            },
            c.reachedWithin);
        EXPECT_TRUE(reached) << c.fullListInterval;
        EXPECT_EQ(handler._cachedRoomList.count("open-room"), 1u) << c.fullListInterval;
        const auto& refused = mc.server().stats().refusedByCode;
        const auto it = refused.find(net::kLimitsExceeded);
        const std::uint64_t refusals = it == refused.end() ? 0 : it->second;
        EXPECT_GE(refusals, 1u) << c.fullListInterval;
        EXPECT_LE(refusals, c.mostRefusals) << c.fullListInterval;
        EXPECT_EQ(noticeSeen, c.noticeShown) << c.fullListInterval;
        mc.StepFor(1.0);
        EXPECT_FALSE(menu._errorPanel->activeSelf()) << c.fullListInterval;
    }
}

TEST(ShownName, NamesArePlainTextOfASaneLength) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"Alice", "Alice"},
        {"  padded  ", "padded"},
        {"line\nbreak\ttab", "linebreaktab"},
        {"<color=red>Red</color> and more", "<color=red>Red</color> a"},  // as typed, cut at 24
        {std::string(40, 'x'), std::string(24, 'x')},
        {"Zoë und Jürgen mit Ümlauten", "Zoë und Jürgen mit Ümlau"},
        {"bad\xff\xfe" "bytes", "badbytes"},
        {"\x1b[31m", "[31m"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace mimicry::test
