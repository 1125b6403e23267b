// Marketing events: a player event (its user id and type, with the screen, system, language and
// time zone) sent as one JSON document to the ingest endpoint of an attribution service.
//
// The endpoint is a setting and empty by default: with no endpoint nothing is ever sent. When
// set it must be an HTTPS address; the certificate is verified, the request has a timeout,
// and it runs on a worker thread of its own, so no frame ever waits for it. Every value is
// JSON-encoded, the device's public address is included only when the lookup (another
// setting) returned a well-formed address, and no key or address reaches the log.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/engine/single_instance.h"
#include "platform/engine/work_queue.h"

namespace mimicry {

struct MarketingEvent {
    std::string userId;
    std::string type;
    std::string ip;          // empty: left out
    std::string resolution;  // "1920x1080"
    std::string os;          // "Linux"
    std::string language;    // "fr"
    int timezoneMinutes = 0; // the local offset from UTC now
};

class HTTPHandler : public Component, public SingleInstance<HTTPHandler> {
    MIMICRY_COMPONENT(HTTPHandler)
public:
    static constexpr const char* API_VERSION = "1.1.0";

    // Product settings (scene fields), all empty by default.
    std::string _eventEndpoint;     // https://.../events
    std::string _publicIpEndpoint;  // https://... answering the caller's address as plain text
    std::string _apiKey;            // sent as "X-Api-Key" when set; never logged
    float _timeoutSeconds = 10.f;

    // What became of a request to send.
    enum class SendResult {
        QUEUED = 0,       // the worker sends it; a failure is logged, nothing else follows
        NO_ENDPOINT = 1,  // no endpoint is set: nothing is sent
        NOT_HTTPS = 2,    // the endpoint is not an HTTPS address: nothing is sent (warned once)
        BUSY = 3,         // too many events wait already: this one is dropped
    };
    SendResult SendSimpleEvent(const std::string& userId, const std::string& eventType);

    // The document, one member per line (CR LF), every value JSON-encoded.
    static std::string EventDocument(const MarketingEvent& event);
    // `text` trimmed, when it is a well-formed IPv4 or IPv6 address; nothing otherwise.
    static std::optional<std::string> ValidPublicAddress(const std::string& text);
    // The local time zone's offset from UTC in minutes, now.
    static int LocalUtcOffsetMinutes();

    // Lines the worker left for the log; written on the main thread each frame.
    void OnUpdate() override;
    void OnDestroyed() override;
    ~HTTPHandler() override;  // a world torn down without destruction calls still stops the worker
    int sentOrFailed() const;  // requests the worker finished

private:
    struct Job {
        MarketingEvent event;
        std::string endpoint, ipEndpoint, apiKey;
        long timeoutMs = 10000;
    };
    static constexpr std::size_t kMaxWaiting = 16;  // events waiting to go; more are dropped
    void StopWorker();
    void Run(Job job);
    std::string GetLocalIPAddress(const std::string& endpoint, long timeoutMs);

    std::mutex mutex_;  // guards lines_ and finished_
    std::deque<std::string> lines_;
    std::atomic<bool> stop_{false};  // cuts a request in flight short
    bool warnedScheme_ = false;
    int finished_ = 0;
    WorkQueue<Job> queue_{[this](Job& job) { Run(std::move(job)); }, kMaxWaiting};
};

}  // namespace mimicry
