// The login flow of the game against the real back-end on 127.0.0.1.
#include "services/authentication.h"

#include <gtest/gtest.h>

#include "backend/backend_harness.h"
#include "backend/token.h"
#include "match/build_settings.h"
#include "match/game_state.h"
#include "platform/multiplayer.h"
#include "support/log_capture.h"

namespace mimicry::test {
namespace {

// Runs Authentication through whole logins against a back-end started for the test, and checks the
// events raised, the values handed to Multiplayer and the lines logged. LoginFixture starts the
// service, installs a client for it in BackendSlot, adds the Authentication component and counts
// its events. LogIn calls Connect and then runs frames until no request is pending, after which a
// test can read the outcome. Settings that change the flow, such as the build type, must be set
// before LogIn. One test goes without a back-end to cover the immediate failure.
backend::BackendService::Options TitleData(const std::string& titleData) {
    backend::BackendService::Options options;
    options.titleData = titleData;
    return options;
}

// A fixed name and seed keep a test's world the same from run to run.
WorldOptions Named(const std::string& name, std::uint64_t seed) {
    WorldOptions options;
    options.name = name;
    options.seed = seed;
    return options;
}

// One client world with an Authentication, logging in to a back-end of its own.
class LoginFixture {
  public:
    explicit LoginFixture(
        backend::BackendService::Options options = TitleData("version=0.6,review_version=0.6"))
        : backend(std::move(options)), world(Named("login", 11)), scope(world) {
        // The result is kept in a field because a gtest fatal assertion cannot be used in a
        // constructor; each test that logs in asserts it first.
        started = backend.Start();
        // The client goes into the slot before the component exists, so Authentication has a
        // back-end from its first moment.
        world.Get<BackendSlot>().Install(backend.NewClient());
        auth = &world.CreateObject("Singleton").AddComponent<Authentication>();
        // The handlers capture this, so the fixture must stay where it was built and not be copied
        // or moved.
        auth->OnNewVersionAvailable.Subscribe([this] { ++newVersionNotices; });
        auth->OnLogin.Subscribe([this] { ++logins; });
        auth->OnAuthenticationError.Subscribe([this](std::string text, bool display) {
            // Text and display flag are pushed together, so the same index in errors and displayed
            // belongs to one event.
            errors.push_back(text);
            displayed.push_back(display);
        });
    }

    // Runs frames until every answer is in (or a generous deadline passes).
    bool Settle() {
        BackendClient* client = world.Get<BackendSlot>().client();
        // True means that nothing is pending any more, not that the login worked: tests of refused
        // logins expect true here as well and then look at _connected.
        return PumpUntil([&] { world.RunFrame(1.f / 60.f); }, [&] { return client->Pending() == 0; });
    }
    bool LogIn(const std::string& name = "Tester") {
        auth->Connect(name);
        return Settle();
    }

    BackendHarness backend;
    World world;
    // Declared after world because members are built in this order and the scope needs a finished
    // world; it is also closed before the world goes.
    World::Scope scope;
    bool started = false;
    Authentication* auth = nullptr;
    int newVersionNotices = 0;
    int logins = 0;
    std::vector<std::string> errors;
    std::vector<bool> displayed;
};

TEST(Authentication, DeviceLoginSetsCustomAuthenticationWithTheBackEndToken) {
    LoginFixture f;
    ASSERT_TRUE(f.started);
    ASSERT_TRUE(f.LogIn("Tester"));

    EXPECT_TRUE(f.auth->_connected);
    EXPECT_EQ(f.logins, 1);
    EXPECT_TRUE(f.errors.empty());
    EXPECT_EQ(f.world.prefs().GetString("last_player_name"), "Tester");
    EXPECT_FALSE(f.auth->_backendPlayerId.empty());
    EXPECT_EQ(f.auth->_backendPlayerIdCache, f.auth->_backendPlayerId);

    const AuthValues& values = Multiplayer::Of(f.world).authValues();
    EXPECT_EQ(values.username, f.auth->_backendPlayerId);
    // Filled in by the check below with the public key that the token is bound to.
    net::SessionPublicKey bound{};
    // An empty string is the answer for an accepted login; otherwise the text would show up in the
    // failure message.
    EXPECT_EQ(backend::CheckMultiplayerLogin(f.backend.service().PublicKey(), values.username, values.token,
                                             std::time(nullptr), &bound),
              "");
    // The token names the key the game keeps for it.
    EXPECT_FALSE(values.sessionKey.empty());
    EXPECT_EQ(bound, values.sessionKey.publicKey);

    // The same device logs in to the same account next time.
    const std::string first = f.auth->_backendPlayerId;
    ASSERT_TRUE(f.LogIn("Tester"));
    EXPECT_EQ(f.auth->_backendPlayerId, first);
    EXPECT_EQ(f.logins, 2);
}

TEST(Authentication, VersionGateOfAReleaseBuild) {
    struct Case {
        const char* titleData;
        int notices;
    };
    // The build is version 0.6 here. A notice needs both keys to be present and both to differ
    // from it: 0.7 with 0.5 gives one, while a 0.6 in either place gives none.
    const Case cases[] = {
        {"version=0.5,review_version=0.6", 0},  // the build under review is ours
        {"version=0.7,review_version=0.5", 1},  // both other: notice, and the login goes on
        {"version=0.6,review_version=0.5", 0},
        {"version=0.6,review_version=0.6", 0},
        {"version=0.7", 0},  // a key missing ends the check quietly
        {"review_version=0.7", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so every row has its own title data and its counters start
        // at zero.
        LoginFixture f(TitleData(c.titleData));
        ASSERT_TRUE(f.started);
        ASSERT_EQ(f.world.Get<BuildType>().buildType, BuildType::RELEASE);
        ASSERT_TRUE(f.LogIn());
        EXPECT_EQ(f.newVersionNotices, c.notices) << c.titleData;
        // Connected in every row, since the version check informs the player and does not block
        // the login.
        EXPECT_TRUE(f.auth->_connected) << c.titleData;
        EXPECT_EQ(f.logins, 1) << c.titleData;
    }
}

TEST(Authentication, OnlyReleaseBuildsCheckTheVersion) {
    for (const BuildType::Type type : {BuildType::DEVELOP, BuildType::BETA}) {
        // The same title data that gives one notice in a release build, so the build type alone
        // makes the difference.
        LoginFixture f(TitleData("version=0.7,review_version=0.5"));
        ASSERT_TRUE(f.started);
        f.world.Get<BuildType>().buildType = type;
        LogCapture log(&f.world);
        ASSERT_TRUE(f.LogIn());
        EXPECT_EQ(f.newVersionNotices, 0);
        // The version is still fetched and logged in these builds; what is left out is the notice.
        EXPECT_TRUE(log.Contains("Version received: 0.7"));
        EXPECT_TRUE(f.auth->_connected);
    }
}

TEST(Authentication, DebugBuildSkipsTheGateAndUsesAFreshUserIdEachLogin) {
    LoginFixture f(TitleData("version=0.7,review_version=0.5"));
    ASSERT_TRUE(f.started);
    f.world.Get<BuildSettings>().DEBUG = true;
    LogCapture log(&f.world);

    ASSERT_TRUE(f.LogIn());
    EXPECT_EQ(f.newVersionNotices, 0);
    // Unlike the develop and beta builds, a debug build does not get as far as receiving a
    // version.
    EXPECT_FALSE(log.Contains("Version received: "));
    const AuthValues first = Multiplayer::Of(f.world).authValues();
    // The user id comes from GameState, and the token and username stay empty, so this login
    // carries no back-end identity.
    EXPECT_EQ(first.userId, f.world.Get<GameState>().userID());
    EXPECT_TRUE(first.token.empty());
    EXPECT_TRUE(first.username.empty());
    EXPECT_TRUE(f.auth->_connected);

    ASSERT_TRUE(f.LogIn());
    const AuthValues second = Multiplayer::Of(f.world).authValues();
    // The values were copied after the first login, so the two ids can be compared after the
    // second has replaced them.
    EXPECT_NE(second.userId, first.userId);
    EXPECT_EQ(second.userId.size(), 36u);
}

TEST(Authentication, BackEndErrorRaisesTheEventAndLeavesTheLoginUndone) {
    LoginFixture f;
    ASSERT_TRUE(f.started);
    // Stopped only after the fixture has started it and made its client, so the request itself is
    // what fails.
    f.backend.service().Stop();
    LogCapture log(&f.world);
    // Expected errors are announced before the login that logs them.
    log.ExpectError("Failed: ConnectionFailed");

    ASSERT_TRUE(f.LogIn());
    EXPECT_FALSE(f.auth->_connected);
    EXPECT_EQ(f.logins, 0);
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_NE(f.errors[0].find("ConnectionFailed"), std::string::npos);
    EXPECT_FALSE(f.displayed[0]) << "the error text goes to the panel, which stays closed";
    EXPECT_TRUE(Multiplayer::Of(f.world).authValues().token.empty());
}

TEST(Authentication, RefusedTokenRequestIsAnErrorToo) {
    backend::BackendService::Options options = TitleData("version=0.6,review_version=0.6");
    // The service answers for another application, so the account login succeeds and the later
    // token request is refused.
    options.applicationId = "another-game";
    LoginFixture f(options);
    ASSERT_TRUE(f.started);
    LogCapture log(&f.world);
    log.ExpectError("Failed: UnknownApplication");

    ASSERT_TRUE(f.LogIn());
    EXPECT_FALSE(f.auth->_connected);
    EXPECT_EQ(f.logins, 0);
    // One failure raises one event, even though it comes in the second stage of the login.
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_FALSE(f.auth->_backendPlayerId.empty()) << "the back-end login itself worked";
}

TEST(Authentication, StoreTicketLoginFailsWhereThereIsNoStore) {
    LoginFixture f;
    ASSERT_TRUE(f.started);
    LogCapture log(&f.world);
    log.ExpectError("Failed: StoreUnavailable");
    // Enters the flow at the point where a store ticket has arrived, without going through
    // Connect.
    f.auth->OnSteamTokenRequested("a-store-ticket");
    ASSERT_TRUE(f.Settle());
    EXPECT_TRUE(log.Contains("Steam token requested..."));
    EXPECT_FALSE(f.auth->_connected);
    EXPECT_EQ(f.errors.size(), 1u);
}

TEST(Authentication, WithoutABackEndTheLoginFailsAtOnce) {
    // No client is installed in BackendSlot here, which is why this test does not use the fixture.
    World world(Named("alone", 3));
    World::Scope scope(world);
    auto& auth = world.CreateObject("Singleton").AddComponent<Authentication>();
    int errors = 0;
    auth.OnAuthenticationError.Subscribe([&](std::string, bool) { ++errors; });
    LogCapture log(&world);
    log.ExpectError("Failed: NoBackend");
    auth.Connect("Solo");
    // No frame has been run, so the error must have been raised inside Connect itself.
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(auth._connected);
}

TEST(Authentication, TheTokenIsNeverLogged) {
    LoginFixture f;
    ASSERT_TRUE(f.started);
    // Verbose output is switched on so that the search for the token covers as many log lines as
    // possible, and off again after the login, as the switch is not tied to this world.
    SetVerboseLogging(true);
    LogCapture log(&f.world);
    f.world.Get<SystemInfo>().platform = SystemInfo::Platform::Linux;  // a desktop client
    ASSERT_TRUE(f.LogIn());
    SetVerboseLogging(false);
    const std::string token = Multiplayer::Of(f.world).authValues().token;
    // Without this the checks below would prove nothing, as there would be no token to look for.
    ASSERT_FALSE(token.empty());
    EXPECT_TRUE(log.Contains("Initializing Auth..."));
    EXPECT_TRUE(log.Contains("Connecting with Linux..."));
    EXPECT_FALSE(log.Contains("Android"));
    EXPECT_TRUE(log.Contains("Requesting version"));
    EXPECT_TRUE(log.Contains("Version received: 0.6"));
    EXPECT_FALSE(log.Contains(token));
    // Looks for the part after the last dot as well, so a log line with just the end of the token
    // is also caught. Without a dot, rfind gives npos, adding one wraps to 0, and the whole token
    // is searched for.
    EXPECT_FALSE(log.Contains(token.substr(token.rfind('.') + 1)));
}

TEST(Authentication, ALaterCopyDestroysItself) {
    LoginFixture f;
    auto& copy = f.world.CreateObject("Menu copy").AddComponent<Authentication>();
    EXPECT_EQ(Authentication::Instance(), f.auth);
    // The copy is marked as destroyed at once, while the lookup by name is checked only after a
    // frame has run.
    EXPECT_TRUE(copy.gameObject().destroyed());
    f.world.RunFrame(1.f / 60.f);
    EXPECT_EQ(f.world.FindByName("Menu copy"), nullptr);
    // The first component must remain the instance after the copy is gone, not just while both
    // exist.
    EXPECT_EQ(Authentication::Instance(), f.auth);
}

}  // namespace
}  // namespace mimicry::test
