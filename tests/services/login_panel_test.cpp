// The login screen's logic and the store facade where no store exists.
#include "services/login_panel.h"

#include <gtest/gtest.h>

#include "backend/backend_harness.h"
#include "platform/ui.h"
#include "services/authentication.h"
#include "services/steam.h"
#include "support/log_capture.h"

namespace mimicry::test {
namespace {

WorldOptions Seeded(std::uint64_t seed) {
    WorldOptions options;
    options.name = "menu";
    options.seed = seed;
    return options;
}

// A login panel with its name field, as the menu scene has it.
AnonymousLoginPanel& MakePanel(World& world) {
    // The object stays inactive while it is put together, so the panel is first shown only when
    // the name field already exists below it. Activating it earlier would show a panel with no
    // field to fill.
    GameObject& panelObject = world.CreateObject("LoginPanel");
    panelObject.SetActive(false);
    world.CreateObject("NameField", &panelObject.transform()).AddComponent<InputField>();
    auto& panel = panelObject.AddComponent<AnonymousLoginPanel>();
    panelObject.SetActive(true);
    return panel;
}

TEST(AnonymousLoginPanel, FirstShownWithTheStoredNameOrAPlayerNumber) {
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        World world(Seeded(seed));
        World::Scope scope(world);
        auto& panel = MakePanel(world);
        const InputField* field = panel.GetComponentInChildren<InputField>();
        ASSERT_NE(field, nullptr);
        const std::string name = field->text();
        ASSERT_TRUE(name.starts_with("Player ")) << name;
        // "Player " is seven characters long, so "Player 4321" leaves "4321". The checks below
        // accept 100 to 9999.
        const int number = std::stoi(name.substr(7));
        EXPECT_GE(number, 100);
        EXPECT_LT(number, 10000);

        // Hidden and shown again, it keeps what the player typed.
        panel.SetPlayerName("Typed");
        panel.gameObject().SetActive(false);
        panel.gameObject().SetActive(true);
        EXPECT_EQ(panel.PlayerName(), "Typed");
    }

    World world(Seeded(9));
    World::Scope scope(world);
    // Stored before MakePanel, because the activation at its end is what fills the field.
    world.prefs().SetString("last_player_name", "Returning");
    EXPECT_EQ(MakePanel(world).PlayerName(), "Returning");
}

// Runs the buttons against a started back-end, with one object holding both Authentication and
// Steam. The menu hooks only write their names into calls_, so a test can check which ran, how
// often and in what order; logins_ counts the OnLogin events.
class LoginButtons : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(backend_.Start());
        world_.Get<BackendSlot>().Install(backend_.NewClient());
        GameObject& singleton = world_.CreateObject("Singleton");
        auth_ = &singleton.AddComponent<Authentication>();
        steam_ = &singleton.AddComponent<Steam>();
        auth_->OnLogin.Subscribe([this] { ++logins_; });
        LoginMenuHooks& hooks = world_.Get<LoginMenuHooks>();
        hooks.showConnectingPanel = [this] { calls_.push_back("connecting"); };
        hooks.startTimeout = [this] { calls_.push_back("timeout"); };
    }
    // Runs frames until the client has no request pending. The result says whether that point was
    // reached, so callers assert it before they look at the outcome.
    bool Settle() {
        BackendClient* client = world_.Get<BackendSlot>().client();
        return PumpUntil([&] { world_.RunFrame(1.f / 60.f); }, [&] { return client->Pending() == 0; });
    }

    // Declaration order matters: scope_ refers to world_, and members are destroyed in reverse, so
    // the scope ends before its world and the back-end goes last.
    BackendHarness backend_;
    World world_{Seeded(21)};
    World::Scope scope_{world_};
    Authentication* auth_ = nullptr;
    Steam* steam_ = nullptr;
    int logins_ = 0;
    std::vector<std::string> calls_;
};

TEST_F(LoginButtons, LoginButtonConnectsWithTheTypedName) {
    auto& panel = MakePanel(world_);
    panel.GetComponentInChildren<InputField>()->SetText("Nick");
    GameObject& buttonObject = world_.CreateObject("LoginButton", &panel.transform());
    buttonObject.AddComponent<AnonymousLoginButton>();
    auto& button = buttonObject.AddComponent<Button>();
    // The login component was added before the Button here, and a frame runs before the press. The
    // store test below adds them the other way round and presses at once.
    world_.RunFrame(1.f / 60.f);

    ASSERT_TRUE(button.Press());
    EXPECT_EQ(calls_, (std::vector<std::string>{"connecting", "timeout"}));
    EXPECT_EQ(world_.prefs().GetString("last_player_name"), "Nick");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(auth_->_connected);
    EXPECT_EQ(logins_, 1);
}

TEST_F(LoginButtons, StoreButtonConnectsWithAnEmptyNameTwoSecondsLater) {
    // A name to lose: without it, an empty name stored later would look the same as no name stored
    // at all.
    world_.prefs().SetString("last_player_name", "Old");
    GameObject& buttonObject = world_.CreateObject("SteamButton");
    auto& button = buttonObject.AddComponent<Button>();
    buttonObject.AddComponent<LoginWithSteamButton>();
    ASSERT_TRUE(button.Press());
    EXPECT_FALSE(steam_->_usingSteam);
    EXPECT_EQ(calls_, (std::vector<std::string>{"connecting"}));

    // 1.9 seconds, then 0.2 more, brackets the two-second delay: nothing has happened at 1.9, and
    // all of it has at 2.1.
    world_.Advance(1.9);
    EXPECT_EQ(world_.prefs().GetString("last_player_name"), "Old") << "not yet";
    world_.Advance(0.2);
    EXPECT_EQ(calls_, (std::vector<std::string>{"connecting", "timeout"}));
    EXPECT_EQ(world_.prefs().GetString("last_player_name"), "");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(auth_->_connected) << "the back-end accepts an empty name; the lobby refuses it later";
}

TEST_F(LoginButtons, AStoreTicketStartsTheStoreLogin) {
    LogCapture log(&world_);
    log.ExpectError("Failed: StoreUnavailable");
    int errors = 0;
    auth_->OnAuthenticationError.Subscribe([&](std::string, bool) { ++errors; });
    world_.RunFrame(1.f / 60.f);  // Authentication starts and listens to the facade
    // The event is raised by hand, since no store is there to issue a ticket. Authentication
    // passes it to the back-end, whose refusal must come back as exactly one authentication error.
    steam_->OnTokenValidated.Invoke("store-ticket");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(auth_->_connected);
}

TEST(Steam, WithoutAStoreEveryOperationIsEmpty) {
    World world(Seeded(1));
    World::Scope scope(world);
    auto& steam = world.CreateObject("Singleton").AddComponent<Steam>();
    steam.ReInit();
    EXPECT_FALSE(steam._usingSteam);
    EXPECT_FALSE(steam._initialized);
    int tickets = 0;
    steam.OnTokenValidated.Subscribe([&](std::string) { ++tickets; });
    steam.JoinOrCreateLobby("room");
    steam.CreateLobby("room");
    steam.ChangeMaxPlayer(8);
    steam.TriggerAchievement("FIRST_WIN");
    steam.LeaveLobby();
    EXPECT_FALSE(steam.GetName());
    EXPECT_FALSE(steam.GetGameLanguage());
    EXPECT_FALSE(steam.GetUserID());
    EXPECT_FALSE(steam.GetAuthTicket());
    // No frame runs between the request and the check, so the callback has to be called before
    // GetUserAuthTicket returns, with an empty ticket.
    bool answered = false;
    steam.GetUserAuthTicket([&](std::optional<std::string> ticket) {
        answered = true;
        EXPECT_FALSE(ticket);
    });
    EXPECT_TRUE(answered);
    EXPECT_EQ(tickets, 0);
    EXPECT_EQ(Steam::Instance(), &steam);

    // A second Steam must not take over: after one frame its whole object is gone, and Instance
    // still gives the first.
    world.CreateObject("Copy").AddComponent<Steam>();
    world.RunFrame(1.f / 60.f);
    EXPECT_EQ(world.FindByName("Copy"), nullptr);
    EXPECT_EQ(Steam::Instance(), &steam);
}

}  // namespace
}  // namespace mimicry::test
