/*
 * Sends small JSON events to a configured HTTPS endpoint without holding up the game.
 * SendSimpleEvent reads all it needs from the world, copies it into a Job and queues it; Run then
 * does the network work, first asking for the public address if an endpoint for that is set. Run
 * touches no world state: it leaves its failures in `lines_` under the mutex, and OnUpdate logs
 * them. The atomic `stop_` is the way to interrupt a transfer, polled by curl's progress callback.
 */
#include "services/http_handler.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <atomic>
#include <ctime>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/graphics.h"
#include "services/authentication.h"
#include "settings/localization.h"

namespace mimicry {

MIMICRY_REGISTER(HTTPHandler, Field("_eventEndpoint", &HTTPHandler::_eventEndpoint),
                 Field("_publicIpEndpoint", &HTTPHandler::_publicIpEndpoint), Field("_apiKey", &HTTPHandler::_apiKey),
                 Field("_timeoutSeconds", &HTTPHandler::_timeoutSeconds));

namespace {

constexpr std::size_t kMaxAnswer = 256;  // a public-address answer is a few dozen bytes

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
// The scheme alone is 8 characters, so a URL with nothing after it is refused; the test is
// case-sensitive.
bool IsHttps(const std::string& url) { return url.rfind("https://", 0) == 0 && url.size() > 8; }

// Text of blanks only must return early, since substr from npos would throw. For " a b\n", first
// is 1 and last is 3, so 3 characters are kept.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// curl may deliver the answer in several pieces, so the limit is on the running total: with 200
// bytes held, a piece of 100 would make 300 and is refused. Returning fewer bytes than were
// offered makes curl abort the transfer with an error.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
    auto* text = static_cast<std::string*>(out);
    const std::size_t n = size * count;
    if (text->size() + n > kMaxAnswer) return 0;  // an answer this long is not an address: stop
    text->append(data, n);
    return n;
}

// Claims every byte as handled. Without a write callback curl would print the endpoint's answer to
// standard output.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// A nonzero result makes curl abort the transfer.
int Progress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// Requests that may only go out over verified HTTPS, bounded in time, stopped at shutdown.
CURL* SafeRequest(const std::string& url, long timeoutMs, std::atomic<bool>* stop) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to name the host being contacted, on top of the chain
    // check above.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // Keeps curl from using signals for its timeouts, which do not mix with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // curl calls the progress function only when this is 0; without it `stop_` would go unnoticed
    // during a transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, stop);
    return curl;
}

}  // namespace

// Checks the written form only, not whether the address lies in a public range. 45 characters is
// the longest text form of an IPv6 address, and the 16-byte buffer fits either family's binary
// form.
std::optional<std::string> HTTPHandler::ValidPublicAddress(const std::string& text) {
    const std::string address = Trim(text);
    if (address.empty() || address.size() > 45) return std::nullopt;
    unsigned char buffer[16];
    if (inet_pton(AF_INET, address.c_str(), buffer) == 1 || inet_pton(AF_INET6, address.c_str(), buffer) == 1) {
        return address;
    }
    return std::nullopt;
}

// tm_gmtoff counts seconds east of UTC and includes daylight saving: 19800 gives 330 for UTC+5:30,
// and zones to the west come out negative.
int HTTPHandler::LocalUtcOffsetMinutes() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return int(local.tm_gmtoff / 60);
}

// The replace handler turns invalid UTF-8 into the replacement character, where the default would
// throw. An unknown address is left out entirely, not sent as an empty string, and the time zone
// is a bare number.
std::string HTTPHandler::EventDocument(const MarketingEvent& e) {
    // One member a line, as the ingest endpoint's examples lay it out; each value goes through
    // the JSON encoder, so no text of the caller's can change the document's shape.
    auto q = [](const std::string& v) { return nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
    const std::string member(12, ' '), inner(16, ' ');
    std::string d = "{\r\n";
    d += member + "\"user_id\": " + q(e.userId) + ",\r\n";
    d += member + "\"type\": " + q(e.type) + ",\r\n";
    if (!e.ip.empty()) d += member + "\"ip\": " + q(e.ip) + ",\r\n";
    d += member + "\"identifiers\": {\r\n";
    d += inner + "\"resolution\": " + q(e.resolution) + ",\r\n";
    d += inner + "\"os\": " + q(e.os) + ",\r\n";
    d += inner + "\"language\": " + q(e.language) + ",\r\n";
    d += inner + "\"timezone\": " + std::to_string(e.timezoneMinutes) + "\r\n";
    d += member + "}\r\n";
    d += "}";
    return d;
}

HTTPHandler::SendResult HTTPHandler::SendSimpleEvent(const std::string& userId, const std::string& eventType) {
    if (_eventEndpoint.empty()) return SendResult::NO_ENDPOINT;
    if (!IsHttps(_eventEndpoint)) {
        // Warns once per component, though each later call still returns NOT_HTTPS.
        if (!warnedScheme_) Logger::LogWarning("Marketing events are sent over HTTPS only; none is sent");
        warnedScheme_ = true;
        return SendResult::NOT_HTTPS;
    }
    Job job;
    job.event.userId = userId;
    job.event.type = eventType;
    const glm::ivec2 screen = Graphics::Of(world()).screenSize();
    job.event.resolution = std::to_string(screen.x) + "x" + std::to_string(screen.y);
    job.event.os = Authentication::PlatformName(SystemInfo().platform);
    const std::string code = world().Get<Localization>().languageCode();
    // Keeps the first two characters, so "en-US" becomes "en"; a shorter code passes through
    // unchanged.
    job.event.language = code.substr(0, 2);
    job.event.timezoneMinutes = LocalUtcOffsetMinutes();
    job.endpoint = _eventEndpoint;
    // An address endpoint that is unset or not HTTPS only costs the event its "ip" member; the
    // event is still queued.
    job.ipEndpoint = IsHttps(_publicIpEndpoint) ? _publicIpEndpoint : std::string();
    job.apiKey = _apiKey;
    // Half a second is the floor, so a setting of 0 gives 500 ms. Without it curl would take 0 as
    // "no time limit". A setting of 2.5 gives 2500 ms.
    job.timeoutMs = long(std::max(0.5f, _timeoutSeconds) * 1000.f);
    return queue_.Push(std::move(job)) ? SendResult::QUEUED : SendResult::BUSY;
}

// Returns the caller's address as the remote endpoint reports it, not one read from a network
// interface. Any failure, a status other than 200 (redirects are not followed) or an unparsable
// answer gives an empty string, and the event goes out without it.
std::string HTTPHandler::GetLocalIPAddress(const std::string& endpoint, long timeoutMs) {
    CURL* curl = SafeRequest(endpoint, timeoutMs, &stop_);
    if (curl == nullptr) return {};
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK || status != 200) return {};
    return ValidPublicAddress(answer).value_or(std::string());
}

// Makes up to two requests in turn, each with its own limit, so a job with a timeout of 2500 ms
// can take about 5 seconds.
void HTTPHandler::Run(Job job) {
    if (!job.ipEndpoint.empty()) job.event.ip = GetLocalIPAddress(job.ipEndpoint, job.timeoutMs);
    const std::string body = EventDocument(job.event);
    std::string outcome;
    if (CURL* curl = SafeRequest(job.endpoint, job.timeoutMs, &stop_)) {
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, (std::string("X-Api-Version: ") + API_VERSION).c_str());
        headers = curl_slist_append(headers, "Content-Type: application/json");
        if (!job.apiKey.empty()) headers = curl_slist_append(headers, ("X-Api-Key: " + job.apiKey).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl keeps only the pointer to the body, so `body` must stay alive and unchanged until
        // the transfer ends. The header list is likewise freed only after it.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
        char error[CURL_ERROR_SIZE] = {0};
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
        const CURLcode code = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        if (code != CURLE_OK) {
            // curl does not fill the error buffer for every failure; its general text for the code
            // stands in when the buffer is empty.
            outcome = error[0] != 0 ? error : curl_easy_strerror(code);
        } else if (status < 200 || status >= 300) {
            outcome = "the endpoint answered " + std::to_string(status);
        }
    } else {
        outcome = "no request could be made";
    }
    // Taken only after the network work, so OnUpdate never waits for a request.
    std::lock_guard lock(mutex_);
    // Counts successes and failures alike.
    ++finished_;
    // Only curl's own text or the status: neither the key, the body nor the address.
    if (!outcome.empty()) lines_.push_back("Marketing event \"" + job.event.type + "\" not sent: " + outcome);
}

int HTTPHandler::sentOrFailed() const {
    std::lock_guard lock(const_cast<std::mutex&>(mutex_));
    return finished_;
}

void HTTPHandler::OnUpdate() {
    std::deque<std::string> lines;
    {
        // The swap empties the shared list in one short step, and logging happens after the lock
        // is released.
        std::lock_guard lock(mutex_);
        lines.swap(lines_);
    }
    for (const std::string& line : lines) Logger::LogWarning(line);
}

void HTTPHandler::OnDestroyed() { StopWorker(); }

// Covers an object deleted without OnDestroyed having run; the worker's job uses `stop_`, `mutex_`
// and `lines_`, so it must end before they go.
HTTPHandler::~HTTPHandler() { StopWorker(); }

void HTTPHandler::StopWorker() {
    // A request in flight is cut short by its progress check, so leaving never waits long.
    queue_.Stop([this] { stop_ = true; });
}

}  // namespace mimicry
