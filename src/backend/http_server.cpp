/*
 * Runs an embedded libmicrohttpd daemon on one thread of its own and turns its callbacks into
 * calls of the gate, handler and refusal functions. Start binds the socket itself, hands it to the
 * daemon and starts a thread that alternates between a short library run and a deadline sweep. A
 * connection is checked at accept, then tracked from its start notice to its close notice; each
 * request on it is built up over several OnRequest calls and freed in OnCompleted. Loop holds this
 * state, while the counters live in the server object. Stop must join the thread before it tears
 * down the daemon and then Loop.
 */
#include "backend/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "net/log.h"

namespace mimicry::backend {

using net::LogLevel;
using net::LogLine;
namespace {

// The size test has to come first: std::equal reads as many characters of b as a has. The casts
// matter because tolower is undefined for negative char values.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string FormatAddress(const sockaddr* addr) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr == nullptr) return {};
    if (addr->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
        return text;
    }
    if (addr->sa_family == AF_INET6) {
        const in6_addr& a6 = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a6)) {
            ::inet_ntop(AF_INET, &a6.s6_addr[12], text, sizeof text);
        } else {
            ::inet_ntop(AF_INET6, &a6, text, sizeof text);
        }
        return text;
    }
    return {};
}

// Deadlines use the steady clock, so setting the system time neither cuts requests early nor keeps
// them alive.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The first match in arrival order wins when a header is repeated. A header sent with an empty
// value looks the same as an absent one.
std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoringCase(key, name)) return value;
    }
    return {};
}

std::string HttpServer::ParseAddress(std::string_view text) {
    // inet_pton needs a terminated C string, which a string_view does not promise.
    const std::string copy(text);
    in_addr a4{};
    if (::inet_pton(AF_INET, copy.c_str(), &a4) == 1) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr = a4;
        // Going back through FormatAddress gives the same spelling as a socket's peer address, so
        // the two can be compared as strings.
        return FormatAddress(reinterpret_cast<const sockaddr*>(&sa));
    }
    in6_addr a6{};
    if (::inet_pton(AF_INET6, copy.c_str(), &a6) == 1) {
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_addr = a6;
        return FormatAddress(reinterpret_cast<const sockaddr*>(&sa));
    }
    return {};
}

// Everything the loop thread owns. Callbacks of the library run only inside MHD_run_wait on that
// thread, so none of this needs a lock.
struct HttpServer::Loop {
    // Allocated at the start notice and deleted at the close notice. The library carries the
    // pointer as its socket context, which is how the other callbacks find it.
    struct Connection {
        int fd = -1;
        std::string peer;
        // In SteadySeconds time. It is set when the connection starts and moved forward each time
        // a request completes.
        double deadline = 0;
        // Set once Sweep has ended the stream; the entry stays in the set until the library
        // reports the close.
        bool cut = false;
        // The request line now being read decoded to a control byte somewhere (path or query).
        bool controlByteInTarget = false;
    };
    // One per request, kept in the library's request context between the OnRequest calls and
    // deleted in OnCompleted. The connection pointer is borrowed.
    struct Request {
        HttpRequest request;
        Connection* connection = nullptr;
        bool tooLarge = false;
    };

    Options options;
    Gate gate;
    Handler handler;
    Refusal refusal;
    Stats* stats = nullptr;
    MHD_Daemon* daemon = nullptr;
    // Does not own its entries: OnConnection inserts and erases them, Sweep walks them.
    std::unordered_set<Connection*> connections;
    // Open connections by peer address. An entry is removed when its count reaches zero, so the
    // map is no larger than the number of open connections.
    std::unordered_map<std::string, unsigned> perAddress;
    // Proxy addresses in the spelling of FormatAddress, filled before the daemon starts.
    std::unordered_set<std::string> trusted;

    std::string lastLibraryMessage;

    // The library's own complaints (a damaged certificate, a refused socket): kept for a failed
    // start and logged verbose, never as errors, since any client can provoke some of them.
    static void OnLibraryMessage(void* cls, const char* format, va_list args) {
        // Longer messages are cut to 511 characters; vsnprintf still terminates the text.
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        std::string line(text);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        static_cast<Loop*>(cls)->lastLibraryMessage = line;
        LogLine(LogLevel::Verbose, "backend", "http: " + line);
    }

    // A cap of 0 switches the limit off for everyone. Trusted proxies are exempt because many
    // clients arrive through their one address. The callback is optional, hence the test before
    // the call.
    bool Uncapped(const std::string& address) const {
        return options.limits.maxConnectionsPerAddress == 0 || trusted.count(address) != 0 ||
               (options.uncapped && options.uncapped(address));
    }

    std::string ClientOf(const HttpRequest& request) const {
        // Only a trusted peer may name another client; for anyone else the header is not even
        // looked at.
        if (trusted.count(request.peer) == 0) return request.peer;
        const std::string forwarded = request.Header("X-Forwarded-For");
        if (forwarded.empty()) return request.peer;
        // The proxy appends what it saw last; anything before that is the caller's own claim.
        const std::size_t comma = forwarded.rfind(',');
        // For "X, Y" the last comma leaves " Y", and trimming leaves "Y". Without a comma the
        // whole value is used.
        std::string_view last(forwarded);
        if (comma != std::string::npos) last.remove_prefix(comma + 1);
        while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
        while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
        // Text that is not a bare numeric address, such as a host name or an IPv4 address with a
        // port, falls back to the proxy's own address.
        const std::string parsed = ParseAddress(last);
        return parsed.empty() ? request.peer : parsed;
    }

    static void Queue(MHD_Connection* connection, const HttpResponse& answer) {
        // The body must be copied: callers pass temporaries that are gone before the library has
        // sent the answer.
        MHD_Response* response = MHD_create_response_from_buffer(
            answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
        if (response == nullptr) return;
        MHD_add_response_header(response, "Content-Type", answer.contentType.c_str());
        for (const auto& [key, value] : answer.headers) {
            MHD_add_response_header(response, key.c_str(), value.c_str());
        }
        MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
        // Gives up our reference only. The queued answer holds its own until it is sent, so this
        // call belongs after the queueing.
        MHD_destroy_response(response);
    }

    // Only checks the count; OnConnection raises it once the connection exists, so refused ones
    // are never counted as open. With a cap of 16, the sixteenth connection sees 15 and passes,
    // the seventeenth sees 16 and is refused.
    static MHD_Result OnAccept(void* cls, const sockaddr* addr, socklen_t) {
        Loop* loop = static_cast<Loop*>(cls);
        const std::string address = FormatAddress(addr);
        if (loop->Uncapped(address)) return MHD_YES;
        const auto it = loop->perAddress.find(address);
        if (it != loop->perAddress.end() && it->second >= loop->options.limits.maxConnectionsPerAddress) {
            ++loop->stats->refusedAtAccept;
            return MHD_NO;
        }
        return MHD_YES;
    }

    static void OnConnection(void* cls, MHD_Connection* connection, void** socketContext,
                             MHD_ConnectionNotificationCode code) {
        Loop* loop = static_cast<Loop*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* conn = new Connection;
            const MHD_ConnectionInfo* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            const MHD_ConnectionInfo* addr =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            conn->fd = fd != nullptr ? fd->connect_fd : -1;
            conn->peer = addr != nullptr ? FormatAddress(addr->client_addr) : std::string();
            conn->deadline = SteadySeconds() + loop->options.limits.requestDeadlineSeconds;
            if (conn->fd >= 0) {
                // Answers are small and one request follows another on a kept connection: never
                // wait for the peer's delayed acknowledgement before sending.
                int yes = 1;
                ::setsockopt(conn->fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            }
            // Counted even for exempt addresses, so that the close notice can lower the count
            // without asking whether a cap applied.
            ++loop->perAddress[conn->peer];
            loop->connections.insert(conn);
            ++loop->stats->openConnections;
            *socketContext = conn;
        } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            auto* conn = static_cast<Connection*>(*socketContext);
            if (conn == nullptr) return;
            const auto it = loop->perAddress.find(conn->peer);
            // With two connections open, the first close leaves 1 and keeps the entry; the second
            // reaches 0 and erases it.
            if (it != loop->perAddress.end() && --it->second == 0) loop->perAddress.erase(it);
            loop->connections.erase(conn);
            --loop->stats->openConnections;
            delete conn;
            *socketContext = nullptr;
        }
    }

    // Runs however the request ended, so the Request is freed after a broken connection as well as
    // after a sent answer.
    static void OnCompleted(void* cls, MHD_Connection* connection, void** requestContext,
                            MHD_RequestTerminationCode) {
        Loop* loop = static_cast<Loop*>(cls);
        auto* request = static_cast<Request*>(*requestContext);
        delete request;
        *requestContext = nullptr;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        if (info != nullptr && info->socket_context != nullptr) {
            // The next request on this connection gets a deadline of its own.
            auto* conn = static_cast<Connection*>(info->socket_context);
            conn->deadline = SteadySeconds() + loop->options.limits.requestDeadlineSeconds;
            conn->controlByteInTarget = false;
        }
    }

    // Decodes the path and the query as the library would, and marks a request whose escapes
    // decode to a control byte: "%00" would otherwise end the path early in its C string, so that
    // "/v1/login/device%00.json" read as the login route. Such a request gets 400.
    static size_t Unescape(void*, MHD_Connection* connection, char* text) {
        // Decodes in place and returns the new length. The scan must go by that length and not
        // stop at a terminator, or a decoded "%00" would be missed. For example "a%0Ab" shrinks
        // from 5 characters to 3, and the middle one, 0x0a, is caught.
        const size_t length = MHD_http_unescape(text);
        const bool control = std::any_of(text, text + length, [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f;
        });
        if (control) {
            const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
            if (info != nullptr && info->socket_context != nullptr) {
                // Only ever set here, never cleared: the path and the query pieces are decoded in
                // separate calls, and a harmless later piece must not hide an earlier bad one.
                static_cast<Connection*>(info->socket_context)->controlByteInTarget = true;
            }
        }
        return length;
    }

    static MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
        auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(cls);
        headers->emplace_back(key != nullptr ? key : "", value != nullptr ? value : "");
        return MHD_YES;
    }

    // Called several times per request: first with a null context once the headers are in, then
    // for each piece of the body, and last with an upload size of zero. Returning MHD_YES without
    // a queued answer asks the library to go on.
    static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                const char*, const char* upload, size_t* uploadSize, void** requestContext) {
        Loop* loop = static_cast<Loop*>(cls);
        const Limits& limits = loop->options.limits;
        auto* state = static_cast<Request*>(*requestContext);
        if (state == nullptr) {
            // The head is in; nothing of the body has been read yet.
            state = new Request;
            *requestContext = state;
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
            state->connection = info != nullptr ? static_cast<Connection*>(info->socket_context) : nullptr;
            HttpRequest& request = state->request;
            request.method = method != nullptr ? method : "";
            request.path = url != nullptr ? url : "";
            request.peer = state->connection != nullptr ? state->connection->peer : std::string();
            // The headers must be collected before ClientOf runs, and the client must be known
            // before any refusal, since the refusal function receives this request.
            const int count = MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectHeader, &request.headers);
            request.client = loop->ClientOf(request);
            if (state->connection != nullptr && state->connection->controlByteInTarget) {
                state->connection->controlByteInTarget = false;
                Queue(connection, loop->refusal(request, 400));
                return MHD_YES;
            }
            // Repeated headers count separately. With the default limit, 64 headers pass and 65
            // are refused.
            if (count < 0 || static_cast<std::size_t>(count) > limits.maxHeaders) {
                ++loop->stats->refusedTooLarge;
                Queue(connection, loop->refusal(request, 431));
                return MHD_YES;
            }
            const std::string length = request.Header("Content-Length");
            if (!length.empty()) {
                errno = 0;
                char* end = nullptr;
                // A body announced as too large is refused before any of it is read: 20000 against
                // the default 16384 gives 413. errno is cleared first because strtoull sets it
                // only on overflow. A chunked body announces no length and is caught by the
                // running total below.
                const unsigned long long declared = std::strtoull(length.c_str(), &end, 10);
                if (errno != 0 || end == length.c_str() || declared > limits.maxBody) {
                    ++loop->stats->refusedTooLarge;
                    Queue(connection, loop->refusal(request, 413));
                    return MHD_YES;
                }
            }
            if (loop->gate) {
                if (std::optional<HttpResponse> early = loop->gate(request)) {
                    Queue(connection, *early);
                    return MHD_YES;
                }
            }
            return MHD_YES;
        }
        if (*uploadSize != 0) {
            // Past the cap nothing more is kept; the request is read to its end (or its deadline)
            // and answered 413.
            if (!state->tooLarge) {
                // Tested before appending, so the stored body never exceeds the cap. With 16000
                // bytes held and a limit of 16384, a piece of 384 still fits and one of 385 drops
                // the whole body.
                if (state->request.body.size() + *uploadSize > limits.maxBody) {
                    state->tooLarge = true;
                    // Swapping with an empty string releases the buffer at once, where clear() may
                    // keep its capacity until the request ends.
                    std::string().swap(state->request.body);
                } else {
                    state->request.body.append(upload, *uploadSize);
                }
            }
            *uploadSize = 0;
            return MHD_YES;
        }
        // An upload size of zero after the first call means the body is complete, so this is the
        // one place where the handler runs.
        if (state->tooLarge) {
            ++loop->stats->refusedTooLarge;
            Queue(connection, loop->refusal(state->request, 413));
        } else {
            Queue(connection, loop->handler(state->request));
        }
        return MHD_YES;
    }

    // Cuts every connection whose request has run past its deadline. The library owns the socket
    // and closes it when it sees the end; we only end the stream.
    void Sweep() {
        const double now = SteadySeconds();
        for (Connection* conn : connections) {
            // The cut flag keeps a connection from being counted and shut down again on later
            // sweeps while it waits for its close notice. shutdown runs no library callback, so
            // the set does not change during this loop.
            if (conn->cut || conn->fd < 0 || now < conn->deadline) continue;
            conn->cut = true;
            ++stats->cutAtDeadline;  // counted first: the peer may look as soon as the stream ends
            ::shutdown(conn->fd, SHUT_RDWR);
        }
    }
};

HttpServer::HttpServer() = default;

// Defined here because destroying the unique_ptr needs the complete Loop type. Stop has to run
// first, as destroying a thread that is still joinable ends the process.
HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Start(Options options, Gate gate, Handler handler, Refusal refusal, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (loop_) {
        *error = "already started";
        return false;
    }
    const bool tls = !options.tlsCertPem.empty() && !options.tlsKeyPem.empty();
    if (tls && MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
        *error = "this build of libmicrohttpd has no TLS";
        return false;
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Numeric only, so a host name fails at once instead of causing a DNS lookup. The address
    // family follows from the text.
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options.port);
    const std::string where = options.bind + ":" + port;
    if (::getaddrinfo(options.bind.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
        *error = "cannot listen on " + where + ": not a numeric address";
        return false;
    }
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    bool bound = fd >= 0;
    if (bound) {
        // Address reuse for quick restarts, but no SO_REUSEPORT: a second process must not be able
        // to bind our port and take half of the logins.
        int yes = 1, no = 0;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Lets a socket bound to "::" take IPv4 clients too. They show up as mapped addresses,
        // which FormatAddress turns back into plain IPv4.
        if (found->ai_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
        bound = ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0;
    }
    // Saved at once, since the clean-up calls below may overwrite errno before the message is
    // built.
    const int bindErrno = errno;
    ::freeaddrinfo(found);
    if (!bound) {
        if (fd >= 0) ::close(fd);
        *error = "cannot listen on " + where + ": " + std::strerror(bindErrno);
        return false;
    }
    // With port 0 the system picks the port, so the real one is read back from the socket.
    sockaddr_storage local{};
    socklen_t localSize = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize);
    const int boundPort = local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                                                       : ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);

    auto loop = std::make_unique<Loop>();
    // From here on the settings must be read through loop->options, as the parameter has been
    // moved from. The TLS choice and the address text for messages were worked out earlier.
    loop->options = std::move(options);
    loop->gate = std::move(gate);
    loop->handler = std::move(handler);
    loop->refusal = std::move(refusal);
    // The counters belong to the server, so they can still be read after Stop and keep adding up
    // over a restart.
    loop->stats = &stats_;
    for (const std::string& proxy : loop->options.trustedProxies) {
        // Parsed into the same spelling as peer addresses, or lookups would miss. One bad entry
        // fails the whole start.
        const std::string parsed = ParseAddress(proxy);
        if (parsed.empty()) {
            ::close(fd);
            *error = "trusted proxy \"" + proxy.substr(0, 64) + "\" is no numeric address";
            return false;
        }
        loop->trusted.insert(parsed);
    }
    const Limits& limits = loop->options.limits;
    // No internal polling thread is requested: the daemon does its work only when our thread calls
    // MHD_run_wait.
    unsigned flags = MHD_USE_EPOLL | MHD_USE_ERROR_LOG;
    if (tls) flags |= MHD_USE_TLS;
    Loop* raw = loop.get();
    // The option list differs only in the TLS pair; empty strings are never passed for it.
    if (tls) {
        // The port argument is 0 because the daemon gets a socket that is already listening. The
        // logger comes first among the options so that complaints about the later ones reach it.
        loop->daemon = MHD_start_daemon(
            flags, 0, &Loop::OnAccept, raw, &Loop::OnRequest, raw, MHD_OPTION_EXTERNAL_LOGGER,
            &Loop::OnLibraryMessage, raw, MHD_OPTION_LISTEN_SOCKET, fd,
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.connectionMemory, MHD_OPTION_CONNECTION_LIMIT,
            limits.maxConnections, MHD_OPTION_CONNECTION_TIMEOUT, limits.idleTimeoutSeconds,
            MHD_OPTION_NOTIFY_CONNECTION, &Loop::OnConnection, raw, MHD_OPTION_NOTIFY_COMPLETED,
            &Loop::OnCompleted, raw, MHD_OPTION_UNESCAPE_CALLBACK, &Loop::Unescape, raw, MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_HTTPS_MEM_CERT,
            raw->options.tlsCertPem.c_str(), MHD_OPTION_HTTPS_MEM_KEY, raw->options.tlsKeyPem.c_str(),
            MHD_OPTION_END);
    } else {
        loop->daemon = MHD_start_daemon(
            flags, 0, &Loop::OnAccept, raw, &Loop::OnRequest, raw, MHD_OPTION_EXTERNAL_LOGGER,
            &Loop::OnLibraryMessage, raw, MHD_OPTION_LISTEN_SOCKET, fd,
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.connectionMemory, MHD_OPTION_CONNECTION_LIMIT,
            limits.maxConnections, MHD_OPTION_CONNECTION_TIMEOUT, limits.idleTimeoutSeconds,
            MHD_OPTION_NOTIFY_CONNECTION, &Loop::OnConnection, raw, MHD_OPTION_NOTIFY_COMPLETED,
            &Loop::OnCompleted, raw, MHD_OPTION_UNESCAPE_CALLBACK, &Loop::Unescape, raw, MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_END);
    }
    if (loop->daemon == nullptr) {
        ::close(fd);
        *error = tls ? "cannot start HTTPS (is the TLS certificate or key damaged?)" : "cannot start HTTP on " + where;
        if (!loop->lastLibraryMessage.empty()) *error += ": " + loop->lastLibraryMessage;
        return false;
    }
    port_ = boundPort;
    // An earlier Stop leaves this true, so it must be cleared before the thread starts or the loop
    // would end at once.
    stopping_ = false;
    // Moves only the pointer; the Loop object stays where it is, so raw remains valid for the
    // thread and the callbacks.
    loop_ = std::move(loop);
    thread_ = std::thread([this, raw] {
        while (!stopping_.load()) {
            // Short waits: the sweep and Stop() must not wait for the next packet.
            MHD_run_wait(raw->daemon, 50);
            // Runs after each wait of at most 50 ms, so a deadline is noticed about that late,
            // plus whatever time handlers took.
            raw->Sweep();
        }
    });
    return true;
}

// Must not be called from a gate, handler or refusal function: those run on the thread that is
// joined here.
void HttpServer::Stop() {
    if (!loop_) return;
    stopping_ = true;
    // The thread must be gone before the daemon is stopped, since the two would otherwise use it
    // at once. The closing callbacks then run on the caller's thread, still without a lock.
    if (thread_.joinable()) thread_.join();
    // Closes the listening socket and every connection (their close notices run here).
    MHD_stop_daemon(loop_->daemon);
    // Only after the daemon has stopped, because its last callbacks still use Loop. The null
    // pointer makes a second Stop return early and lets Start run again.
    loop_.reset();
    port_ = 0;
}

}  // namespace mimicry::backend
