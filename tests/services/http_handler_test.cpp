// Marketing events: nothing goes out without an endpoint or over plain HTTP, every value is
// JSON-encoded, the public address is checked, and a failed upload is logged, never waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "services/http_handler.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

TEST(MarketingEvent, EveryValueIsEncodedAndTheTimeZoneIsABareNumber) {
    MarketingEvent e;
    e.userId = "U";
    e.type = "T";
    e.resolution = "1920x1080";
    e.os = "Linux";
    e.language = "fr";
    e.timezoneMinutes = -300;
    const std::string doc = HTTPHandler::EventDocument(e);
    EXPECT_NE(doc.find("\"user_id\": \"U\""), std::string::npos);
    EXPECT_NE(doc.find("\"type\": \"T\""), std::string::npos);
    EXPECT_NE(doc.find("\"timezone\": -300\r\n"), std::string::npos);
    EXPECT_EQ(doc.find("\"ip\""), std::string::npos) << "no address, no member";

    // Text that would end the string and add members stays inside its value.
    e.userId = "U\", \"admin\": true, \"x\": \"\r\n";
    e.type = "quote\" back\\slash \x01 end";
    e.ip = "203.0.113.7";
    const auto parsed = nlohmann::json::parse(HTTPHandler::EventDocument(e), nullptr, false);
    ASSERT_TRUE(parsed.is_object());
    EXPECT_EQ(parsed.size(), 4u);
    EXPECT_EQ(parsed["user_id"], e.userId);
    EXPECT_EQ(parsed["type"], e.type);
    EXPECT_EQ(parsed["ip"], "203.0.113.7");
    EXPECT_EQ(parsed["identifiers"]["timezone"], -300);
    EXPECT_EQ(parsed["identifiers"]["language"], "fr");
}

TEST(MarketingEvent, OnlyAWellFormedAddressIsKept) {
    struct Case {
        const char* answer;
        const char* kept;  // null: left out
    };
    const Case cases[] = {{"203.0.113.7\n", "203.0.113.7"}, {"  2001:db8::1 ", "2001:db8::1"},
                          {"203.0.113.7\", \"user_id\": \"x", nullptr}, {"<html>busy</html>", nullptr},
                          {"999.1.1.1", nullptr}, {"", nullptr}};
    for (const Case& c : cases) {
        const auto kept = HTTPHandler::ValidPublicAddress(c.answer);
        if (c.kept == nullptr) {
            EXPECT_FALSE(kept.has_value()) << c.answer;
        } else {
            EXPECT_EQ(kept.value_or(""), c.kept) << c.answer;
        }
    }
}

TEST(MarketingEvent, WithoutAnHttpsEndpointNothingIsSentAndAFailedUploadIsLoggedLater) {
    World world;
    World::Scope scope(world);
    GameObject& o = world.CreateObject("HTTPHandler");
    HTTPHandler& events = o.AddComponent<HTTPHandler>();
    EXPECT_EQ(events.SendSimpleEvent("U", "login"), HTTPHandler::SendResult::NO_ENDPOINT) << "empty by default";
    events._eventEndpoint = "http://127.0.0.1:9/events";
    {
        test::LogCapture log;
        EXPECT_EQ(events.SendSimpleEvent("U", "login"), HTTPHandler::SendResult::NOT_HTTPS);
        EXPECT_TRUE(log.Contains("HTTPS only"));
    }
    EXPECT_EQ(events.sentOrFailed(), 0);

    // Nobody listens there: the worker fails, the frame goes on, the log says so afterwards.
    events._eventEndpoint = "https://127.0.0.1:9/events";
    events._apiKey = "secret-key-123";
    test::LogCapture log;
    EXPECT_EQ(events.SendSimpleEvent("U", "login"), HTTPHandler::SendResult::QUEUED);
    bool logged = false;
    for (int frame = 0; frame < 3000 && !logged; ++frame) {
        world.RunFrame(0.01f);
        logged = log.Contains("Marketing event \"login\" not sent");
        if (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(logged);
    EXPECT_FALSE(log.Contains("secret-key-123"));
}

}  // namespace
}  // namespace mimicry
