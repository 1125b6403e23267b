// The whole login over HTTP on 127.0.0.1 against the real service.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <memory>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "backend/backend_harness.h"
#include "backend/account_store.h"
#include "backend/postgres_server.h"
#include "backend/token.h"
#include "support/log_capture.h"

namespace mimicry::test {
namespace {

using Login = Answer<BackendLoginResult>;

Login DeviceLogin(BackendClient& client, const std::string& deviceId, bool create = true) {
    return Await<BackendLoginResult>(client, [&](auto onResult, auto onError) {
        client.LoginWithDeviceId(deviceId, create, onResult, onError);
    });
}

Answer<BackendTitleDataResult> TitleData(BackendClient& client, std::vector<std::string> keys) {
    return Await<BackendTitleDataResult>(
        client, [&](auto onResult, auto onError) { client.GetTitleData(keys, onResult, onError); });
}

Answer<BackendTokenResult> Token(BackendClient& client, const std::string& app = "mimicry") {
    return Await<BackendTokenResult>(
        client, [&](auto onResult, auto onError) { client.GetMultiplayerToken(app, onResult, onError); });
}

backend::BackendService::Options WithClock(long long now) {
    backend::BackendService::Options options;
    options.titleData = "version=0.6,review_version=0.6";
    options.nowUnix = [now] { return now; };
    return options;
}

// The account tests run on both stores: SQLite in the data folder, and PostgreSQL.
class BackendLogin : public ::testing::TestWithParam<std::string> {
  protected:
    bool OnPostgres() const { return GetParam() == "postgresql"; }
    backend::BackendService::Options Store(backend::BackendService::Options options = {}) {
        if (OnPostgres()) {
            PostgresServer& server = PostgresServer::Shared();
            EXPECT_TRUE(server.ok()) << server.error();
            options.database = server.NewDatabase();
        }
        return options;
    }
};
INSTANTIATE_TEST_SUITE_P(Stores, BackendLogin, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST_P(BackendLogin, FirstDeviceLoginCreatesTheAccountTheSecondFindsIt) {
    BackendHarness backend(Store(WithClock(1'000'000)));
    ASSERT_TRUE(backend.Start());
    auto client = backend.NewClient();

    const Login first = DeviceLogin(*client, "device-A");
    ASSERT_TRUE(first.ok) << first.error.Report();
    EXPECT_TRUE(first.result.newlyCreated);
    EXPECT_FALSE(first.result.playerId.empty());

    auto other = backend.NewClient();
    const Login again = DeviceLogin(*other, "device-A");
    ASSERT_TRUE(again.ok) << again.error.Report();
    EXPECT_FALSE(again.result.newlyCreated);
    EXPECT_EQ(again.result.playerId, first.result.playerId);

    const Login second = DeviceLogin(*other, "device-B");
    ASSERT_TRUE(second.ok);
    EXPECT_NE(second.result.playerId, first.result.playerId);

    const Login unknown = DeviceLogin(*other, "device-C", /*create=*/false);
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.error.code, "AccountNotFound");
    EXPECT_EQ(unknown.error.httpStatus, 404);

    if (!OnPostgres()) {
        struct stat st {};
        ASSERT_EQ(::stat((backend.options().dataDir + "/accounts.sqlite").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }

    // The accounts live in the data folder: a restarted service still knows them, same key too.
    const auto key = backend.service().PublicKey();
    backend.Restart();
    auto later = backend.NewClient();
    const Login afterRestart = DeviceLogin(*later, "device-A", /*create=*/false);
    ASSERT_TRUE(afterRestart.ok) << afterRestart.error.Report();
    EXPECT_EQ(afterRestart.result.playerId, first.result.playerId);
    EXPECT_EQ(backend.service().PublicKey(), key);
}

TEST_P(BackendLogin, TitleDataForKeysNeedsALogin) {
    BackendHarness backend(Store(WithClock(1'000'000)));
    ASSERT_TRUE(backend.Start());
    auto client = backend.NewClient();

    const auto early = TitleData(*client, {"version"});
    EXPECT_FALSE(early.ok);
    EXPECT_EQ(early.error.code, "NotLoggedIn");

    ASSERT_TRUE(DeviceLogin(*client, "device-T").ok);
    const auto data = TitleData(*client, {"version", "review_version", "absent"});
    ASSERT_TRUE(data.ok) << data.error.Report();
    EXPECT_EQ(data.result.data,
              (std::map<std::string, std::string>{{"review_version", "0.6"}, {"version", "0.6"}}));
}

TEST_P(BackendLogin, TokenCarriesThePlayerAndExpires) {
    BackendHarness backend(Store(WithClock(1'000'000)));
    ASSERT_TRUE(backend.Start());
    auto client = backend.NewClient();

    EXPECT_EQ(Token(*client).error.code, "NotLoggedIn");
    const Login login = DeviceLogin(*client, "device-K");
    ASSERT_TRUE(login.ok);
    const auto token = Token(*client);
    ASSERT_TRUE(token.ok) << token.error.Report();
    EXPECT_EQ(token.result.expiresAtUnix, 1'000'000 + backend.options().tokenLifetimeSeconds);

    // The room service reads the public key from the data folder.
    std::array<unsigned char, 32> pub{};
    std::string error;
    ASSERT_TRUE(backend::LoadPublicKey(backend.options().dataDir + "/token_signing.pub", &pub, &error))
        << error;
    EXPECT_EQ(pub, backend.service().PublicKey());

    backend::TokenClaims claims;
    ASSERT_EQ(backend::VerifyToken(pub, token.result.token, 1'000'000, &claims), backend::TokenCheck::Valid);
    EXPECT_EQ(claims.playerId, login.result.playerId);
    // Bound to the key the client made for it, of which only the public half was sent.
    EXPECT_FALSE(token.result.sessionKey.empty());
    EXPECT_EQ(claims.sessionKey, token.result.sessionKey.publicKey);
    EXPECT_EQ(backend::VerifyToken(pub, token.result.token, token.result.expiresAtUnix, nullptr),
              backend::TokenCheck::Expired);
    EXPECT_EQ(
        backend::VerifyToken(backend::GenerateSigningKey().publicKey, token.result.token, 1'000'000, nullptr),
        backend::TokenCheck::BadSignature);
}

TEST_P(BackendLogin, SessionsExpire) {
    auto now = std::make_shared<std::atomic<long long>>(1'000'000);
    backend::BackendService::Options options = Store(WithClock(0));
    options.nowUnix = [now] { return now->load(); };
    BackendHarness backend(options);
    ASSERT_TRUE(backend.Start());
    auto client = backend.NewClient();
    ASSERT_TRUE(DeviceLogin(*client, "device-S").ok);
    now->store(1'000'000 + options.sessionLifetimeSeconds - 1);
    EXPECT_TRUE(TitleData(*client, {"version"}).ok);
    now->store(1'000'000 + options.sessionLifetimeSeconds);
    const auto late = Token(*client);
    EXPECT_FALSE(late.ok);
    EXPECT_EQ(late.error.code, "NotAuthenticated");
    EXPECT_EQ(late.error.httpStatus, 401);
    // Logging in again gives a fresh session.
    ASSERT_TRUE(DeviceLogin(*client, "device-S").ok);
    EXPECT_TRUE(Token(*client).ok);
}

TEST_P(BackendLogin, StoreTicketLoginIsRefusedHere) {
    BackendHarness backend(Store());
    ASSERT_TRUE(backend.Start());
    auto client = backend.NewClient();
    const Login login = Await<BackendLoginResult>(*client, [&](auto onResult, auto onError) {
        client->LoginWithStoreTicket("ticket-bytes", true, onResult, onError);
    });
    EXPECT_FALSE(login.ok);
    EXPECT_EQ(login.error.code, "StoreUnavailable");
    EXPECT_EQ(login.error.httpStatus, 403);
}

TEST(BackendClient, UnreachableBackEndAnswersWithAnError) {
    std::string error;
    // Port 1 on loopback: nobody listens there.
    auto client = backend::CreateHttpBackendClient(ClientSettings("http://127.0.0.1:1"), &error);
    ASSERT_TRUE(client) << error;
    const Login login = DeviceLogin(*client, "device-X");
    EXPECT_FALSE(login.ok);
    EXPECT_EQ(login.error.httpStatus, 0);
    EXPECT_EQ(login.error.code, "ConnectionFailed");
}

TEST(BackendClient, ClientRefusesAddressesThatAreNotHttpUrls) {
    for (const char* url :
         {"", "127.0.0.1:8080", "ftp://host", "http://", "http://host/path", "http://a b"}) {
        std::string error;
        EXPECT_FALSE(backend::CreateHttpBackendClient(ClientSettings(url), &error)) << url;
        EXPECT_FALSE(error.empty());
    }
}

TEST_P(BackendLogin, SecretsNeverReachTheLog) {
    SetVerboseLogging(true);
    std::string token;
    std::vector<std::string> lines;
    {
        LogCapture capture;
        BackendHarness backend(Store());
        ASSERT_TRUE(backend.Start());
        auto client = backend.NewClient();
        ASSERT_TRUE(DeviceLogin(*client, "secret-device-id").ok);
        const auto answer = Token(*client);
        ASSERT_TRUE(answer.ok);
        token = answer.result.token;
        client.reset();
        backend.service().Stop();
        lines = capture.lines();
    }
    SetVerboseLogging(false);
    ASSERT_FALSE(lines.empty());
    bool created = false;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find(token.substr(token.rfind('.') + 1)), std::string::npos) << line;
        EXPECT_EQ(line.find("secret-device-id"), std::string::npos) << line;
        created = created || line.find("created") != std::string::npos;
    }
    EXPECT_TRUE(created);
}

// Several back-end processes on one database share accounts and sessions.
TEST(BackendOnPostgres, TwoBackEndsShareAccountsAndSessions) {
    PostgresServer& server = PostgresServer::Shared();
    ASSERT_TRUE(server.ok()) << server.error();
    const std::string url = server.NewDatabase();
    std::string error;
    auto first = backend::OpenPostgresAccountStore(url, &error);
    ASSERT_TRUE(first) << error;
    auto second = backend::OpenPostgresAccountStore(url, &error);
    ASSERT_TRUE(second) << error;
    std::string a, b;
    EXPECT_EQ(first->FindOrCreateDevice("hash-1", true, "player-1", &a), backend::StoreResult::Created);
    EXPECT_EQ(second->FindOrCreateDevice("hash-1", true, "player-2", &b), backend::StoreResult::Found);
    EXPECT_EQ(a, b);
    EXPECT_EQ(second->FindOrCreateDevice("hash-2", true, "player-1", &b), backend::StoreResult::Failed);  // id taken
    ASSERT_TRUE(first->AddSession("ticket-1", a, 2000, 1000, 8));
    EXPECT_EQ(second->FindSession("ticket-1", 1500), std::optional<std::string>(a));
    EXPECT_EQ(second->FindSession("ticket-1", 2000), std::nullopt);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(second->AddSession("more-" + std::to_string(i), a, 3000, 1000, 2));
    EXPECT_EQ(first->FindSession("ticket-1", 1500), std::nullopt);  // the oldest beyond two ended
    EXPECT_EQ(first->FindSession("more-2", 1500), std::optional<std::string>(a));
    ASSERT_TRUE(first->SetTitleData({{"version", "0.7"}, {"gone", std::nullopt}}));
    EXPECT_EQ(second->GetTitleData({"version", "gone"}), (std::map<std::string, std::string>{{"version", "0.7"}}));
}

// Over HTTP: a player logs in at one back-end and is known, session and all, at the other, as
// behind a load balancer that sends its next request elsewhere.
TEST(BackendOnPostgres, TwoBackEndsServeOnePlayerAcrossRequests) {
    PostgresServer& server = PostgresServer::Shared();
    ASSERT_TRUE(server.ok()) << server.error();
    backend::BackendService::Options options;
    options.database = server.NewDatabase();
    BackendHarness first(options), second(options);
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    auto post = [](BackendHarness& to, const std::string& path, const nlohmann::json& body, const std::string& ticket) {
        httplib::Client http(to.url());
        httplib::Headers headers;
        if (!ticket.empty()) headers.emplace("Authorization", "Bearer " + ticket);
        auto res = http.Post(path.c_str(), headers, body.dump(), "application/json");
        return res ? std::make_pair(res->status, nlohmann::json::parse(res->body, nullptr, false)) : std::make_pair(-1, nlohmann::json());
    };
    const auto login = post(first, "/v1/login/device", {{"deviceId", "shared-device"}, {"createAccount", true}}, "");
    ASSERT_EQ(login.first, 200) << login.second.dump();
    const std::string ticket = login.second.value("sessionTicket", "");
    const auto token = post(second, "/v1/multiplayer/token",
                            {{"applicationId", "mimicry"},
                             {"sessionKey", net::SessionPublicKeyText(net::MakeSessionKey().publicKey)}},
                            ticket);
    EXPECT_EQ(token.first, 200) << token.second.dump();
    const auto again = post(second, "/v1/login/device", {{"deviceId", "shared-device"}, {"createAccount", true}}, "");
    ASSERT_EQ(again.first, 200);
    EXPECT_EQ(again.second.value("playerId", ""), login.second.value("playerId", ""));
    EXPECT_FALSE(again.second.value("newlyCreated", true));
}

// A database that cannot be reached: the back-end does not start, and says why without the password.
TEST(BackendOnPostgres, AnUnreachableDatabaseStopsTheStartAndKeepsThePasswordOut) {
    std::string error;
    const int port = FreePort(SOCK_STREAM);
    auto store = backend::OpenPostgresAccountStore(
        "postgresql://mimicry:hunter2-secret@127.0.0.1:" + std::to_string(port) + "/accounts?connect_timeout=5", &error);
    EXPECT_FALSE(store);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("hunter2-secret"), std::string::npos) << error;
}

}  // namespace
}  // namespace mimicry::test
