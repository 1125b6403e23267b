/*
 * Talks to the back-end over HTTP without blocking the caller. Login, title data and token calls
 * each become a job pushed to a work queue; the worker posts the JSON body, checks the answer and
 * leaves a completion in a list that Pump empties on its caller's thread, so result and error
 * callbacks run there. The session ticket from a login belongs to the worker and is sent with
 * later requests that need it. One mutex guards what both sides share: the completions and the
 * count of pending requests.
 */
#include "engine/backend/http_backend_client.h"

#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>

#include "platform/engine/work_queue.h"

namespace mimicry::backend {
namespace {

using nlohmann::json;

std::string WithoutSlash(std::string url) {
    if (url.ends_with('/')) url.pop_back();
    return url;
}

// Status 0 marks a failure where no HTTP answer arrived, as opposed to a refusal that carries the
// server's status.
BackendError NoAnswer(const std::string& code, const std::string& message) { return {0, code, message}; }

class HttpBackendClient final : public BackendClient {
  public:
    // Expects an address that CreateHttpBackendClient has already matched against its pattern.
    explicit HttpBackendClient(const BackendClientSettings& settings) : http_(WithoutSlash(settings.url)) {
        const auto ms = [](int v) { return std::chrono::milliseconds(v); };
        http_.set_connection_timeout(ms(settings.connectTimeoutMs));
        // Reading and writing each get the full requestTimeoutMs on top of the connect timeout, so
        // a whole request can last longer than that one value.
        http_.set_read_timeout(ms(settings.requestTimeoutMs));
        http_.set_write_timeout(ms(settings.requestTimeoutMs));
        // One connection per request: a held connection ties up a server thread while idle, and
        // a login is only three requests.
        http_.set_keep_alive(false);
        // A request is written in two parts (head, body): do not hold the second for an ACK.
        http_.set_tcp_nodelay(true);
        // A case-sensitive test is enough, since the address pattern accepts the scheme in lower
        // case only. For plain http the TLS settings are ignored.
        if (settings.url.starts_with("https://")) {
            if (!settings.caCertFile.empty()) http_.set_ca_cert_path(settings.caCertFile.c_str());
            http_.enable_server_certificate_verification(settings.verifyTls);
        }
    }

    ~HttpBackendClient() override {
        // The worker uses this object's members, so it has to end before they go. Completions that
        // no Pump has collected are dropped with done_, and their callbacks are not called.
        queue_.Stop([this] { http_.stop(); });  // ends a request in flight
    }

    void LoginWithDeviceId(std::string deviceId, bool createAccount,
                           BackendResultFn<BackendLoginResult> onResult, BackendErrorFn onError) override {
        Login("/v1/login/device", json{{"deviceId", std::move(deviceId)}, {"createAccount", createAccount}},
              std::move(onResult), std::move(onError));
    }

    void LoginWithStoreTicket(std::string ticket, bool createAccount,
                              BackendResultFn<BackendLoginResult> onResult, BackendErrorFn onError) override {
        Login("/v1/login/store", json{{"ticket", std::move(ticket)}, {"createAccount", createAccount}},
              std::move(onResult), std::move(onError));
    }

    void GetTitleData(std::vector<std::string> keys, BackendResultFn<BackendTitleDataResult> onResult,
                      BackendErrorFn onError) override {
        Request("/v1/title-data", json{{"keys", std::move(keys)}}, true, std::move(onResult),
                std::move(onError), [](const json& answer, BackendTitleDataResult* result) {
                    const auto data = answer.find("data");
                    if (data == answer.end() || !data->is_object()) return false;
                    // Entries that are not strings are skipped rather than failing the request:
                    // {"motd": "hi", "level": 3} yields only "motd". A caller must therefore
                    // expect keys it asked for to be absent.
                    for (auto it = data->begin(); it != data->end(); ++it) {
                        if (it->is_string()) result->data[it.key()] = it->get<std::string>();
                    }
                    return true;
                });
    }

    void GetMultiplayerToken(std::string applicationId, BackendResultFn<BackendTokenResult> onResult,
                             BackendErrorFn onError) override {
        // A fresh key for every token; its secret half stays in this process.
        const net::SessionKey sessionKey = net::MakeSessionKey();
        Request("/v1/multiplayer/token",
                json{{"applicationId", std::move(applicationId)},
                     {"sessionKey", net::SessionPublicKeyText(sessionKey.publicKey)}},
                true, std::move(onResult), std::move(onError),
                [sessionKey](const json& answer, BackendTokenResult* result) {
                    const auto token = answer.find("token");
                    const auto expires = answer.find("expiresAt");
                    if (token == answer.end() || !token->is_string() || expires == answer.end() ||
                        !expires->is_number_integer()) {
                        return false;
                    }
                    result->token = token->get<std::string>();
                    result->expiresAtUnix = expires->get<long long>();
                    result->sessionKey = sessionKey;
                    return true;
                });
    }

    void Pump() override {
        // The list is swapped out under a short lock and run without it. A callback may start
        // another request, which locks the same non-recursive mutex, and the worker can keep
        // adding completions; those wait for the next Pump.
        std::vector<std::function<void()>> done;
        {
            std::lock_guard lock(mutex_);
            done.swap(done_);
        }
        for (auto& callback : done) {
            callback();
            // Counted down only after the callback returns. If the last pending request's callback
            // starts another one, the count goes 1, 2, 1 and does not touch 0 in between.
            std::lock_guard lock(mutex_);
            --pending_;
        }
    }

    std::size_t Pending() const override {
        std::lock_guard lock(mutex_);
        return pending_;
    }

  private:
    using Job = std::function<std::function<void()>()>;

    void Login(const char* path, json body, BackendResultFn<BackendLoginResult> onResult,
               BackendErrorFn onError) {
        Request(path, std::move(body), false, std::move(onResult), std::move(onError),
                [this](const json& answer, BackendLoginResult* result) {
                    const auto player = answer.find("playerId");
                    const auto created = answer.find("newlyCreated");
                    const auto ticket = answer.find("sessionTicket");
                    if (player == answer.end() || !player->is_string() || ticket == answer.end() ||
                        !ticket->is_string()) {
                        return false;
                    }
                    result->playerId = player->get<std::string>();
                    // Optional, unlike the other two fields: a missing or non-boolean value reads
                    // as false. The session is replaced only after the required fields have
                    // passed, so a failed login leaves an earlier ticket in place.
                    result->newlyCreated =
                        created != answer.end() && created->is_boolean() && created->get<bool>();
                    // Runs on the worker before any later request, so those already carry it.
                    session_ = ticket->get<std::string>();
                    return true;
                });
    }

    // Queues one POST; `parse` turns a 200 answer into the result (false: the answer is unusable).
    template <class Result, class Parse>
    void Request(const char* path, json body, bool needsSession, BackendResultFn<Result> onResult,
                 BackendErrorFn onError, Parse parse) {
        // The job owns its body and callbacks because it runs after this call has returned. The
        // path is kept as a bare pointer, so callers must pass a string that outlives the job, as
        // the literals here do.
        Job job = [this, path, body = std::move(body), needsSession, onResult = std::move(onResult),
                   onError = std::move(onError), parse]() mutable -> std::function<void()> {
            json answer;
            BackendError error;
            // The job returns a closure instead of calling back itself, which keeps the callbacks
            // off the worker thread. Exactly one of onResult and onError is chosen, and an empty
            // one is skipped.
            if (!Post(path, body, needsSession, &answer, &error)) {
                return [onError, error] {
                    if (onError) onError(error);
                };
            }
            Result result;
            if (!parse(answer, &result)) {
                return [onError] {
                    if (onError) onError({200, "BadAnswer", "the back-end's answer lacks a field"});
                };
            }
            return [onResult, result = std::move(result)] {
                if (onResult) onResult(result);
            };
        };
        {
            // Counted before the push, so the job is already included by the time the worker can
            // finish it.
            std::lock_guard lock(mutex_);
            ++pending_;
        }
        queue_.Push(std::move(job));
    }

    // Worker thread only.
    bool Post(const char* path, const json& body, bool needsSession, json* answer, BackendError* error) {
        httplib::Headers headers;
        if (needsSession) {
            // Tested when the job runs, not when it is queued, so a request queued right behind a
            // login can use the ticket that login brings.
            if (session_.empty()) {
                *error = NoAnswer("NotLoggedIn", "log in before this request");
                return false;
            }
            headers.emplace("Authorization", "Bearer " + session_);
        }
        const httplib::Result res = http_.Post(path, headers, body.dump(), "application/json");
        if (!res) {
            *error = NoAnswer("ConnectionFailed", httplib::to_string(res.error()));
            return false;
        }
        *answer = json::parse(res->body, nullptr, false);
        // The body is parsed before the status is looked at because error answers carry JSON too.
        // With exceptions off, a malformed body gives a discarded value, for which is_object() is
        // false.
        if (res->status != 200) {
            error->httpStatus = res->status;
            // Defaults for an error body without usable fields: a 503 with an HTML page is
            // reported as "HttpError", "status 503". String fields "error" and "message" replace
            // them one by one.
            error->code = "HttpError";
            error->message = "status " + std::to_string(res->status);
            if (answer->is_object()) {
                const auto code = answer->find("error");
                const auto message = answer->find("message");
                if (code != answer->end() && code->is_string()) error->code = code->get<std::string>();
                if (message != answer->end() && message->is_string())
                    error->message = message->get<std::string>();
            }
            return false;
        }
        if (!answer->is_object()) {
            *error = {res->status, "BadAnswer", "the back-end's answer is not JSON"};
            return false;
        }
        return true;
    }

    // Worker thread only: one request, its completion left for the next Pump.
    void Run(Job& job) {
        // The job runs outside the lock, so a slow server does not hold up Pump or Pending.
        std::function<void()> completion = job();
        std::lock_guard lock(mutex_);
        done_.push_back(std::move(completion));
    }

    httplib::Client http_;
    std::string session_;  // worker thread only
    mutable std::mutex mutex_;  // guards done_ and pending_
    std::vector<std::function<void()>> done_;
    std::size_t pending_ = 0;
    // Keep this member last: it is then built after the members its jobs use and destroyed before
    // them.
    WorkQueue<Job> queue_{[this](Job& job) { Run(job); }};
};

}  // namespace

std::unique_ptr<BackendClient> CreateHttpBackendClient(const BackendClientSettings& settings,
                                                       std::string* error) {
    static const std::regex kUrl(R"(^https?://([A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?/?$)");
    if (!std::regex_match(settings.url, kUrl)) {
        if (error)
            *error = "the back-end address must read http(s)://host[:port], not \"" + settings.url + "\"";
        return nullptr;
    }
    return std::make_unique<HttpBackendClient>(settings);
}

bool InstallHttpBackendClient(World& world, const BackendClientSettings& settings, std::string* error) {
    auto client = CreateHttpBackendClient(settings, error);
    // The reason is already in *error, and the world's slot has not been touched.
    if (!client) return false;
    world.Get<BackendSlot>().Install(std::move(client));
    return true;
}

}  // namespace mimicry::backend
