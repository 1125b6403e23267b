// Outside input the service must refuse without changing anything, and the slow-down of floods.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "backend/backend_harness.h"
#include "backend/rate_limiter.h"

namespace mimicry::test {
namespace {

using nlohmann::json;

struct Raw {
    int status = 0;
    std::string error;
    std::string retryAfter;
    json body;
};

Raw Send(const std::string& url, const std::string& method, const std::string& path, const std::string& body,
         const std::string& contentType = "application/json", httplib::Headers headers = {}) {
    httplib::Client http(url);
    http.set_read_timeout(std::chrono::seconds(30));
    httplib::Result res = method == "GET"      ? http.Get(path.c_str(), headers)
                          : method == "PUT"    ? http.Put(path.c_str(), headers, body, contentType.c_str())
                          : method == "DELETE" ? http.Delete(path.c_str(), headers)
                                               : http.Post(path.c_str(), headers, body, contentType.c_str());
    Raw raw;
    if (!res) return raw;
    raw.status = res->status;
    raw.retryAfter = res->get_header_value("Retry-After");
    raw.body = json::parse(res->body, nullptr, false);
    if (raw.body.is_object() && raw.body.contains("error") && raw.body["error"].is_string()) {
        raw.error = raw.body["error"].get<std::string>();
    }
    return raw;
}

std::string Login(const std::string& url, const std::string& deviceId, bool create) {
    const Raw raw =
        Send(url, "POST", "/v1/login/device", json{{"deviceId", deviceId}, {"createAccount", create}}.dump());
    return raw.status == 200 ? raw.body["sessionTicket"].get<std::string>() : std::string();
}

backend::BackendService::Options Unlimited() {
    backend::BackendService::Options options;
    options.titleData = "version=0.6";
    options.rateBurst = 1e9;
    options.ratePerSecond = 1e9;
    return options;
}

TEST(BackendBadInput, RefusedWithAShortJsonErrorAndNothingChanges) {
    BackendHarness backend(Unlimited());
    ASSERT_TRUE(backend.Start());
    const std::string url = backend.url();
    const std::string ticket = Login(url, "known-device", true);
    ASSERT_FALSE(ticket.empty());
    const httplib::Headers auth{{"Authorization", "Bearer " + ticket}};

    struct Case {
        const char* what;
        std::string method, path, body, contentType;
        httplib::Headers headers;
        int status;
        const char* error;
    };
    const std::string json_ = "application/json";
    const std::vector<Case> cases = {
        {"not json", "POST", "/v1/login/device", "{\"deviceId\": ", json_, {}, 400, "MalformedJson"},
        {"json but no object", "POST", "/v1/login/device", "[\"x\"]", json_, {}, 400, "MalformedJson"},
        {"empty body", "POST", "/v1/login/device", "", json_, {}, 400, "MalformedJson"},
        {"no device id",
         "POST",
         "/v1/login/device",
         R"({"createAccount":true})",
         json_,
         {},
         400,
         "InvalidRequest"},
        {"device id not text",
         "POST",
         "/v1/login/device",
         R"({"deviceId":42,"createAccount":true})",
         json_,
         {},
         400,
         "InvalidRequest"},
        {"empty device id",
         "POST",
         "/v1/login/device",
         R"({"deviceId":"","createAccount":true})",
         json_,
         {},
         400,
         "InvalidRequest"},
        {"device id too long",
         "POST",
         "/v1/login/device",
         json{{"deviceId", std::string(129, 'd')}, {"createAccount", true}}.dump(),
         json_,
         {},
         400,
         "InvalidRequest"},
        {"device id with control character",
         "POST",
         "/v1/login/device",
         json{{"deviceId", std::string("a\nb")}, {"createAccount", true}}.dump(),
         json_,
         {},
         400,
         "InvalidRequest"},
        {"createAccount not bool",
         "POST",
         "/v1/login/device",
         R"({"deviceId":"dev-x","createAccount":"yes"})",
         json_,
         {},
         400,
         "InvalidRequest"},
        {"SQL in the device id is just text",
         "POST",
         "/v1/login/device",
         R"({"deviceId":"x'); DROP TABLE accounts; --","createAccount":false})",
         json_,
         {},
         404,
         "AccountNotFound"},
        {"wrong content type",
         "POST",
         "/v1/login/device",
         R"({"deviceId":"dev-y","createAccount":true})",
         "text/plain",
         {},
         415,
         "UnsupportedMediaType"},
        {"oversized body",
         "POST",
         "/v1/login/device",
         json{{"deviceId", "dev-z"}, {"pad", std::string(20000, 'p')}}.dump(),
         json_,
         {},
         413,
         "TooLarge"},
        {"unknown route", "POST", "/v1/nothing", "{}", json_, {}, 404, "NotFound"},
        {"unknown route by GET", "GET", "/", "", json_, {}, 404, "NotFound"},
        {"wrong method", "GET", "/v1/login/device", "", json_, {}, 405, "MethodNotAllowed"},
        {"wrong method PUT", "PUT", "/v1/title-data", "{}", json_, {}, 405, "MethodNotAllowed"},
        {"store ticket missing", "POST", "/v1/login/store", "{}", json_, {}, 400, "InvalidRequest"},
        {"title data without login",
         "POST",
         "/v1/title-data",
         R"({"keys":["version"]})",
         json_,
         {},
         401,
         "NotAuthenticated"},
        {"title data with a made-up ticket",
         "POST",
         "/v1/title-data",
         R"({"keys":["version"]})",
         json_,
         {{"Authorization", "Bearer made-up"}},
         401,
         "NotAuthenticated"},
        {"keys not a list", "POST", "/v1/title-data", R"({"keys":"version"})", json_, auth, 400,
         "InvalidRequest"},
        {"key not a name", "POST", "/v1/title-data", R"({"keys":["a b"]})", json_, auth, 400,
         "InvalidRequest"},
        {"too many keys", "POST", "/v1/title-data", json{{"keys", std::vector<std::string>(33, "k")}}.dump(),
         json_, auth, 400, "InvalidRequest"},
        {"token without app id", "POST", "/v1/multiplayer/token", "{}", json_, auth, 400, "InvalidRequest"},
        {"token app id not a name", "POST", "/v1/multiplayer/token", R"({"applicationId":"../x"})", json_,
         auth, 400, "InvalidRequest"},
        {"token without session key", "POST", "/v1/multiplayer/token", R"({"applicationId":"mimicry"})", json_,
         auth, 400, "InvalidRequest"},
        {"token session key too short", "POST", "/v1/multiplayer/token",
         json{{"applicationId", "mimicry"}, {"sessionKey", std::string(42, 'A')}}.dump(), json_, auth, 400,
         "InvalidRequest"},
        {"token session key padded", "POST", "/v1/multiplayer/token",
         json{{"applicationId", "mimicry"}, {"sessionKey", std::string(42, 'A') + "="}}.dump(), json_, auth, 400,
         "InvalidRequest"},
        {"token session key in hex", "POST", "/v1/multiplayer/token",
         json{{"applicationId", "mimicry"}, {"sessionKey", std::string(64, 'a')}}.dump(), json_, auth, 400,
         "InvalidRequest"},
        {"token session key not text", "POST", "/v1/multiplayer/token",
         R"({"applicationId":"mimicry","sessionKey":[1,2,3]})", json_, auth, 400, "InvalidRequest"},
        {"token without login",
         "POST",
         "/v1/multiplayer/token",
         json{{"applicationId", "mimicry"}, {"sessionKey", std::string(43, 'A')}}.dump(),
         json_,
         {},
         401,
         "NotAuthenticated"},
        {"admin without secret",
         "POST",
         "/v1/admin/title-data",
         R"({"data":{"version":"9"}})",
         json_,
         {},
         404,
         "NotFound"},
        {"admin with a wrong secret",
         "POST",
         "/v1/admin/title-data",
         R"({"data":{"version":"9"}})",
         json_,
         {{"X-Admin-Secret", "guess-guess-guess-guess"}},
         404,
         "NotFound"},
    };
    for (const Case& c : cases) {
        const Raw raw = Send(url, c.method, c.path, c.body, c.contentType, c.headers);
        EXPECT_EQ(raw.status, c.status) << c.what;
        EXPECT_EQ(raw.error, c.error) << c.what;
        EXPECT_TRUE(raw.body.is_object() && raw.body.contains("message")) << c.what;
        EXPECT_LE(raw.body.dump().size(), 200u) << c.what;
    }

    // Nothing was created or changed by any of them.
    for (const char* device : {"dev-x", "dev-y", "dev-z", "x'); DROP TABLE accounts; --"}) {
        EXPECT_EQ(Send(url, "POST", "/v1/login/device", json{{"deviceId", device}}.dump()).error,
                  "AccountNotFound")
            << device;
    }
    const Raw title = Send(url, "POST", "/v1/title-data", R"({"keys":["version"]})", json_, auth);
    EXPECT_EQ(title.body["data"]["version"], "0.6");
    EXPECT_FALSE(Login(url, "known-device", false).empty());
}

TEST(BackendBadInput, AdminCallFromLoopbackWithTheSecretSetsTitleData) {
    BackendHarness backend(Unlimited());
    ASSERT_TRUE(backend.Start());
    const std::string url = backend.url();
    std::string secret;
    std::ifstream(backend.options().dataDir + "/admin.secret") >> secret;
    ASSERT_GE(secret.size(), 16u);

    const httplib::Headers admin{{"X-Admin-Secret", secret}};
    const Raw set = Send(url, "POST", "/v1/admin/title-data",
                         R"({"data":{"version":"0.7","review_version":"0.6"}})", "application/json", admin);
    ASSERT_EQ(set.status, 200) << set.body.dump();
    EXPECT_EQ(
        Send(url, "POST", "/v1/admin/title-data", R"({"data":{"version":7}})", "application/json", admin)
            .error,
        "InvalidRequest");

    const httplib::Headers auth{{"Authorization", "Bearer " + Login(url, "dev-admin", true)}};
    Raw title = Send(url, "POST", "/v1/title-data", R"({"keys":["version","review_version"]})",
                     "application/json", auth);
    EXPECT_EQ(title.body["data"], (json{{"version", "0.7"}, {"review_version", "0.6"}}));

    // null removes a key.
    ASSERT_EQ(Send(url, "POST", "/v1/admin/title-data", R"({"data":{"review_version":null}})",
                   "application/json", admin)
                  .status,
              200);
    title = Send(url, "POST", "/v1/title-data", R"({"keys":["version","review_version"]})",
                 "application/json", auth);
    EXPECT_EQ(title.body["data"], (json{{"version", "0.7"}}));
}

TEST(BackendBadInput, AFloodingAddressIsSlowedDown) {
    backend::BackendService::Options options;
    options.rateBurst = 5;
    options.ratePerSecond = 0.001;  // no refill within the test
    BackendHarness backend(options);
    ASSERT_TRUE(backend.Start());
    int accepted = 0;
    Raw last;
    for (int i = 0; i < 8; ++i) {
        last = Send(backend.url(), "POST", "/v1/login/device",
                    json{{"deviceId", "flood"}, {"createAccount", true}}.dump());
        if (last.status == 200) ++accepted;
    }
    EXPECT_EQ(accepted, 5);
    EXPECT_EQ(last.status, 429);
    EXPECT_EQ(last.error, "TooManyRequests");
    EXPECT_FALSE(last.retryAfter.empty());
}

TEST(BackendBadInput, LoopbackIsNotSlowedDownWhenExempt) {
    // The embedded game logs in a dozen bots at once from this machine.
    backend::BackendService::Options options;
    options.exemptLoopback = true;
    options.rateBurst = 5;
    options.ratePerSecond = 0.001;
    BackendHarness backend(options);
    ASSERT_TRUE(backend.Start());
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(Send(backend.url(), "POST", "/v1/login/device",
                       json{{"deviceId", "bot-" + std::to_string(i)}, {"createAccount", true}}.dump())
                      .status,
                  200)
            << i;
    }
}

TEST(BackendBadInput, FailedRequestsCostMoreThanGoodOnes) {
    backend::BackendService::Options options;
    options.rateBurst = 10;
    options.ratePerSecond = 0.001;
    options.rateFailureCost = 4;
    BackendHarness backend(options);
    ASSERT_TRUE(backend.Start());
    // Two refusals take 2 x (1 + 4) = 10 tokens: the next request waits although it is good.
    EXPECT_EQ(Send(backend.url(), "POST", "/v1/login/device", "{").status, 400);
    EXPECT_EQ(Send(backend.url(), "POST", "/v1/nothing", "{}").status, 404);
    EXPECT_EQ(
        Send(backend.url(), "POST", "/v1/login/device", R"({"deviceId":"ok","createAccount":true})").status,
        429);
}

TEST(RateLimiter, RefillsOverTimeAndCapsDebt) {
    backend::RateLimiter limiter({/*burst=*/3, /*perSecond=*/1, /*failureCost=*/2, /*maxAddresses=*/4});
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Allow("a", 0));
    double retry = 0;
    EXPECT_FALSE(limiter.Allow("a", 0, &retry));
    EXPECT_NEAR(retry, 1.0, 1e-9);
    EXPECT_TRUE(limiter.Allow("b", 0)) << "addresses are independent";
    EXPECT_TRUE(limiter.Allow("a", 1.0));
    EXPECT_FALSE(limiter.Allow("a", 1.5));

    for (int i = 0; i < 100; ++i) limiter.Penalize("a", 2);
    EXPECT_FALSE(limiter.Allow("a", 2 + 3.5)) << "debt of one burst takes burst/perSecond to repay";
    EXPECT_TRUE(limiter.Allow("a", 2 + 4.5));
}

TEST(RateLimiter, ForgetsAddressesBeyondItsBound) {
    backend::RateLimiter limiter({3, 1, 2, 4});
    for (int i = 0; i < 50; ++i) limiter.Allow("addr" + std::to_string(i), i);
    EXPECT_LE(limiter.TrackedAddresses(), 4u);
}

TEST(BackendService, TitleDataOptionIsChecked) {
    std::map<std::string, std::string> data;
    std::string error;
    ASSERT_TRUE(backend::BackendService::ParseTitleData("version=0.6,review_version=0.6", &data, &error));
    EXPECT_EQ(data, (std::map<std::string, std::string>{{"version", "0.6"}, {"review_version", "0.6"}}));
    EXPECT_TRUE(backend::BackendService::ParseTitleData("", &data, &error));
    EXPECT_TRUE(data.empty());
    for (const char* bad : {"version", "=0.6", "a b=1", "version=0.6,", ",x=1"}) {
        EXPECT_FALSE(backend::BackendService::ParseTitleData(bad, &data, &error)) << bad;
    }
}

TEST(BackendService, StartFailsClearly) {
    TempFolder folder;
    struct Case {
        const char* what;
        backend::BackendService::Options options;
        const char* fragment;
    };
    backend::BackendService::Options noData;
    noData.httpPort = 0;
    backend::BackendService::Options halfTls;
    halfTls.httpPort = 0;
    halfTls.dataDir = folder.str();
    halfTls.tlsCert = "/nonexistent.pem";
    backend::BackendService::Options badTls = halfTls;
    badTls.tlsKey = "/nonexistent.key";
    backend::BackendService::Options badTitle;
    badTitle.httpPort = 0;
    badTitle.dataDir = folder.str();
    badTitle.titleData = "nonsense";
    for (const Case& c :
         {Case{"no data folder", noData, "data"}, Case{"half TLS", halfTls, "both"},
          Case{"unreadable TLS", badTls, "TLS"}, Case{"bad title data", badTitle, "title data"}}) {
        backend::BackendService service(c.options);
        std::string error;
        EXPECT_FALSE(service.Start(&error)) << c.what;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.what << ": " << error;
    }

    // A port that is taken.
    BackendHarness first;
    ASSERT_TRUE(first.Start());
    backend::BackendService::Options taken;
    taken.httpPort = first.service().Port();
    taken.dataDir = folder.str();
    backend::BackendService second(taken);
    std::string error;
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
}

}  // namespace
}  // namespace mimicry::test
