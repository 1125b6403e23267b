// The back-end's HTTP front: one event-loop thread (libmicrohttpd) that holds every connection to
// hard limits before a request reaches the routes.
//
// What a hostile client cannot do here, and why it is done at this layer:
// - grow our memory: the request line and headers must fit one fixed pool per connection (larger
//   gets 431), at most `maxHeaders` header lines, and a body is kept only up to `maxBody` however
//   it is framed (Content-Length, chunked or none): the rest is dropped, the answer 413;
// - hold a worker: there are no workers to hold. Connections are sockets in one event loop, so
//   slow senders cost a file descriptor and a small pool each, and a request that is not complete
//   within `requestDeadlineSeconds` (counted from its first byte, or from the end of the previous
//   request on a kept-alive connection) is cut, however steadily it trickles;
// - take every connection: at most `maxConnectionsPerAddress` open at a time from one address
//   (the rest are closed at accept), `maxConnections` in all.
// Handlers run on the loop thread one at a time, so they must not block for long (a login is a
// SQLite write of a few milliseconds).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace mimicry::backend {

struct HttpRequest {
    std::string method, path;
    std::string peer;    // the socket's remote address
    std::string client;  // who asked: the peer, or the forwarded-for address a trusted proxy gave
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The value of a header (case-insensitive name), empty when absent.
    std::string Header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

class HttpServer {
  public:
    struct Limits {
        std::size_t maxBody = 16 * 1024;
        // The per-connection pool that holds the request line, the headers and the answer's
        // headers; a request whose head does not fit gets 431.
        std::size_t connectionMemory = 32 * 1024;
        std::size_t maxHeaders = 64;
        double requestDeadlineSeconds = 10;
        unsigned idleTimeoutSeconds = 5;
        unsigned maxConnections = 512;
        unsigned maxConnectionsPerAddress = 16;  // 0: no per-address cap
    };
    struct Options {
        std::string bind = "127.0.0.1";  // numeric IPv4 or IPv6 address; 0.0.0.0 or :: for all
        int port = 0;                    // 0 picks a free port
        std::string tlsCertPem, tlsKeyPem;  // both set: HTTPS
        Limits limits;
        // Peers whose "X-Forwarded-For" names the real client (a reverse proxy of ours). From
        // anyone else the header is ignored.
        std::vector<std::string> trustedProxies;
        // Addresses exempt from the per-address connection cap (besides the trusted proxies).
        std::function<bool(const std::string& address)> uncapped;
    };
    // Called once the head of a request is in, before its body is read: an answer here ends the
    // request (a rate limit). Then `handler` gets the whole request.
    using Gate = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // The answer for a request this layer refuses itself (413, 431), with what is known of it.
    using Refusal = std::function<HttpResponse(const HttpRequest& request, int status)>;

    struct Stats {
        std::atomic<std::uint64_t> refusedAtAccept{0};  // over the per-address cap
        std::atomic<std::uint64_t> cutAtDeadline{0};
        std::atomic<std::uint64_t> refusedTooLarge{0};  // 413 and 431
        std::atomic<int> openConnections{0};
    };

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts the loop thread. False with a reason; nothing runs then.
    bool Start(Options options, Gate gate, Handler handler, Refusal refusal, std::string* error);
    // Stops the loop and closes every connection. Safe to call twice or without Start.
    void Stop();

    int Port() const { return port_; }
    const Stats& stats() const { return stats_; }

    // Normalised numeric address ("::ffff:1.2.3.4" becomes "1.2.3.4"), or empty when `text` is
    // no address.
    static std::string ParseAddress(std::string_view text);

  private:
    struct Loop;
    std::unique_ptr<Loop> loop_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    Stats stats_;
};

}  // namespace mimicry::backend
