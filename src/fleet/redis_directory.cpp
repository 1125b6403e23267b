/*
 * Keeps a game fleet's servers, room lists and room names in Redis through one worker thread, so
 * callers do no network I/O. Publish, Withdraw, Claim and Find leave work under mutex_ and wake
 * the thread. Run takes that work in passes: connect if needed, write the newest publication, do
 * the queued jobs in order, then refresh the view when due. Answers and log lines travel back
 * through queues that Poll empties, while View copies the last complete snapshot. The connection
 * belongs to Run alone and needs no lock.
 */
#include "fleet/redis_directory.h"

#include <hiredis.h>

#include <chrono>
#include <nlohmann/json.hpp>

namespace mimicry::fleet {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kLog = "directory";

double Seconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// Splits seconds into whole seconds and microseconds: 1.25 gives tv_sec 1 and tv_usec 250000, and
// 0.5 gives 0 and 500000.
timeval ToTimeval(double seconds) {
    timeval tv{};
    tv.tv_sec = static_cast<long>(seconds);
    tv.tv_usec = static_cast<long>((seconds - static_cast<double>(tv.tv_sec)) * 1e6);
    return tv;
}

}  // namespace

// One connection to Redis. Every command is an argument vector; a failed command (no reply, or
// the connection's error set) makes the connection unusable and the caller drops it.
class RedisDirectory::Connection {
public:
    ~Connection() {
        if (ctx_ != nullptr) redisFree(ctx_);
    }
    // Connects, authenticates if a password is set, then checks with PING. Meant for one call per
    // object, because ctx_ is assigned without freeing an earlier context. After a false return
    // the destructor still frees whatever context was made.
    bool Open(const RedisSettings& s, std::string* error) {
        ctx_ = redisConnectWithTimeout(s.host.c_str(), s.port, ToTimeval(s.timeout));
        // hiredis returns null only when it cannot allocate the context; other connection failures
        // come back as a context with err set.
        if (ctx_ == nullptr || ctx_->err != 0) {
            *error = ctx_ != nullptr ? ctx_->errstr : "out of memory";
            return false;
        }
        // Bounds the commands that follow, so a Redis that accepts the connection but stays silent
        // cannot block Read forever.
        redisSetTimeout(ctx_, ToTimeval(s.timeout));
        if (!s.password.empty()) {
            Reply r = Command({"AUTH", s.password});
            if (!r || r->type == REDIS_REPLY_ERROR) {
                *error = "authentication refused";  // never the password
                return false;
            }
        }
        // A Redis that wants a password when none is configured accepts the connection but answers
        // PING with an error, so that case is caught here.
        Reply r = Command({"PING"});
        if (!r || r->type == REDIS_REPLY_ERROR) {
            *error = r ? std::string(r->str, r->len) : std::string(ctx_->errstr);
            return false;
        }
        return true;
    }
    bool broken() const { return ctx_ == nullptr || ctx_->err != 0; }
    // Returns a copy, so the text passed to lose() outlives the connection that lose() destroys.
    std::string error() const { return ctx_ != nullptr ? ctx_->errstr : "no connection"; }

    struct FreeReply {
        void operator()(redisReply* r) const { freeReplyObject(r); }
    };
    using Reply = std::unique_ptr<redisReply, FreeReply>;

    // Use only when no appended command still awaits its reply: Read returns the oldest
    // outstanding one, which would be mistaken for this command's answer.
    Reply Command(const std::vector<std::string>& args) {
        Append(args);
        return Read();
    }
    // Queues a command without waiting for its answer. Lengths go along with the pointers, so
    // spaces and zero bytes in a name stay intact. hiredis formats the command into its own
    // buffer, so args may be temporary. Each Append must be matched by one Read.
    void Append(const std::vector<std::string>& args) {
        std::vector<const char*> argv;
        std::vector<std::size_t> lengths;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lengths.push_back(a.size());
        }
        redisAppendCommandArgv(ctx_, static_cast<int>(args.size()), argv.data(), lengths.data());
    }
    // Sends anything still buffered, then blocks for the next reply in command order. Null means
    // the connection failed; an error reported by Redis is a non-null reply, so callers must check
    // its type.
    Reply Read() {
        void* raw = nullptr;
        if (redisGetReply(ctx_, &raw) != REDIS_OK) return nullptr;
        return Reply(static_cast<redisReply*>(raw));
    }

private:
    redisContext* ctx_ = nullptr;
};

// The thread starts in the body, once every member it uses has been initialised.
RedisDirectory::RedisDirectory(RedisSettings settings) : settings_(std::move(settings)) {
    thread_ = std::thread([this] { Run(); });
}

RedisDirectory::~RedisDirectory() {
    {
        // Setting stop_ under the lock keeps the thread from missing it between testing its wait
        // condition and going to sleep.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void RedisDirectory::Publish(const net::DirectoryServer& self, const std::vector<net::RoomInfo>& listed,
                             const std::vector<std::string>& names, double) {
    // The room list is encoded before the lock is taken, to keep the locked section short. A
    // publication the thread has not yet taken is replaced: after two quick calls, only the second
    // is written.
    Publication p{self, net::EncodeListedRooms(listed), names};
    {
        std::lock_guard lock(mutex_);
        publication_ = std::move(p);
    }
    wake_.notify_all();
}

void RedisDirectory::Withdraw(const net::DirectoryServer& self, const std::vector<std::string>&) {
    Job job;
    job.kind = Job::Kind::Withdraw;
    job.self = self;
    {
        std::lock_guard lock(mutex_);
        // Dropping the waiting publication together with queueing the job prevents an earlier
        // heartbeat from registering the server again after its removal.
        publication_.reset();
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

// The outcome arrives later from Poll, carrying the same request number.
void RedisDirectory::Claim(std::uint64_t request, const std::string& name, const std::string& server, double) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({Job::Kind::Claim, request, name, server, {}});
    }
    wake_.notify_all();
}

void RedisDirectory::Find(std::uint64_t request, const std::string& name, double) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({Job::Kind::Find, request, name, {}, {}});
    }
    wake_.notify_all();
}

// Delivers at most one reply per call and leaves out untouched when it returns false. Waiting log
// lines are all written on each call, after the lock is released so that slow logging does not
// hold up the thread.
bool RedisDirectory::Poll(net::DirectoryReply& out) {
    std::deque<std::pair<net::LogLevel, std::string>> logs;
    bool got = false;
    {
        std::lock_guard lock(mutex_);
        logs.swap(logs_);
        if (!replies_.empty()) {
            out = std::move(replies_.front());
            replies_.pop_front();
            got = true;
        }
    }
    for (auto& [level, text] : logs) net::LogLine(level, kLog, text);
    return got;
}

net::DirectoryView RedisDirectory::View(double) {
    std::lock_guard lock(mutex_);
    return view_;
}

// Takes mutex_ itself, as Log does, so Run must not hold the lock when calling either.
void RedisDirectory::Answer(std::uint64_t request, net::DirectoryStatus status, std::string server) {
    std::lock_guard lock(mutex_);
    replies_.push_back({request, status, std::move(server)});
}

void RedisDirectory::Log(net::LogLevel level, std::string text) {
    std::lock_guard lock(mutex_);
    logs_.emplace_back(level, std::move(text));
}

void RedisDirectory::Run() {
    const std::string& pre = settings_.prefix;
    // PX takes milliseconds, so a lifetime of 3 seconds is sent as "3000".
    const std::string ttl = std::to_string(static_cast<int>(net::kDirectoryServerTtl * 1000));
    const std::string claimTtl = std::to_string(static_cast<int>(net::kDirectoryClaimTtl * 1000));
    const std::string address = settings_.host + ":" + std::to_string(settings_.port);
    std::unique_ptr<Connection> redis;
    double connectedAt = 0, nextAttempt = 0, nextRefresh = 0;
    bool everConnected = false, saidLost = false;

    // Drops the connection and marks the directory unavailable. The warning appears once per
    // outage, since saidLost stays set until a connection succeeds. Callers must test redis again
    // afterwards.
    auto lose = [&](const std::string& why) {
        redis.reset();
        available_ = false;
        if (!saidLost) {
            Log(net::LogLevel::Warning, "lost the room directory at " + address + " (" + why +
                                            "): rooms play on, placements wait until it is back");
            saidLost = true;
        }
    };

    while (true) {
        std::deque<Job> jobs;
        std::optional<Publication> publication;
        bool stopping = false;
        {
            std::unique_lock lock(mutex_);
            const double now = Seconds(Clock::now());
            const double until = redis ? nextRefresh : nextAttempt;
            // Sleeps until the next refresh or connection attempt, but at most 0.25 s: 0.4 s away
            // waits 0.25, 0.1 s away waits 0.1, and an overdue time waits 0. New work or a stop
            // ends the wait early.
            const double wait = std::max(0.0, std::min(until - now, 0.25));
            wake_.wait_for(lock, std::chrono::duration<double>(wait),
                           [&] { return stop_ || !jobs_.empty() || publication_.has_value(); });
            jobs.swap(jobs_);
            // Leaves publication_ empty; otherwise the wait condition would stay true and the loop
            // would spin.
            std::swap(publication, publication_);
            stopping = stop_;
        }
        const double now = Seconds(Clock::now());
        // When stopping, one attempt is made even before the retry time, so that queued work such
        // as a withdrawal can still go out.
        if (!redis && (now >= nextAttempt || stopping)) {
            nextAttempt = now + settings_.retryInterval;
            auto c = std::make_unique<Connection>();
            std::string error;
            if (c->Open(settings_, &error)) {
                redis = std::move(c);
                connectedAt = now;
                // Makes the refresh below due in this same pass.
                nextRefresh = now;
                Log(net::LogLevel::Info, std::string(everConnected ? "room directory back at " : "room directory at ") +
                                             address);
                everConnected = true;
                saidLost = false;
            } else if (!saidLost) {
                lose(error);
            }
        }
        // Without a connection, claims and finds are answered at once rather than kept for later.
        // A withdrawal has no reply, and a publication taken in this pass is dropped; the next
        // Publish brings a new one.
        if (!redis) {
            for (const auto& job : jobs) {
                if (job.kind != Job::Kind::Withdraw) Answer(job.request, net::DirectoryStatus::Unavailable);
            }
            if (stopping) return;
            continue;
        }
        if (publication) {
            const auto& me = publication->self;
            nlohmann::json record = {{"host", me.host}, {"port", me.port}, {"capacity", me.capacity},
                                     {"rooms", me.rooms}, {"players", me.players}};
            // The commands are sent as one batch and their replies read afterwards, saving a round
            // trip for each.
            redis->Append({"SET", pre + "server:" + me.id, record.dump(), "PX", ttl});
            redis->Append({"SET", pre + "rooms:" + me.id, publication->rooms, "PX", ttl});
            redis->Append({"SADD", pre + "servers", me.id});
            for (const auto& name : publication->names) redis->Append({"SET", pre + "name:" + name, me.id, "PX", ttl});
            // Three fixed commands plus one per name: with two names, five replies must be read,
            // or later commands would receive leftovers.
            for (std::size_t i = 0; i < 3 + publication->names.size() && redis; ++i) {
                if (!redis->Read()) lose(redis->error());
            }
        }
        for (const auto& job : jobs) {
            if (!redis) {
                if (job.kind != Job::Kind::Withdraw) Answer(job.request, net::DirectoryStatus::Unavailable);
                continue;
            }
            switch (job.kind) {
                case Job::Kind::Claim: {
                    // NX sets the key only if it does not exist: a status reply means the claim
                    // won, nil that the name is held. A repeated claim by the same server also
                    // gets Taken while the key lives.
                    auto r = redis->Command({"SET", pre + "name:" + job.name, job.server, "NX", "PX", claimTtl});
                    if (!r) {
                        lose(redis->error());
                        Answer(job.request, net::DirectoryStatus::Unavailable);
                    } else if (r->type == REDIS_REPLY_STATUS) {
                        Answer(job.request, net::DirectoryStatus::Ok, job.server);
                    } else {
                        Answer(job.request, r->type == REDIS_REPLY_NIL ? net::DirectoryStatus::Taken
                                                                       : net::DirectoryStatus::Unavailable);
                    }
                    break;
                }
                case Job::Kind::Find: {
                    auto r = redis->Command({"GET", pre + "name:" + job.name});
                    if (!r) {
                        lose(redis->error());
                        Answer(job.request, net::DirectoryStatus::Unavailable);
                    } else if (r->type == REDIS_REPLY_STRING) {
                        Answer(job.request, net::DirectoryStatus::Ok, std::string(r->str, r->len));
                    } else {
                        Answer(job.request, r->type == REDIS_REPLY_NIL ? net::DirectoryStatus::NotFound
                                                                       : net::DirectoryStatus::Unavailable);
                    }
                    break;
                }
                case Job::Kind::Withdraw:
                    redis->Append({"DEL", pre + "server:" + job.self.id, pre + "rooms:" + job.self.id});
                    redis->Append({"SREM", pre + "servers", job.self.id});
                    // If the first read fails the second is skipped, which is harmless because the
                    // connection and its pending replies are discarded.
                    if (!redis->Read() || !redis->Read()) lose(redis->error());
                    break;
            }
        }
        if (redis && now >= nextRefresh) {
            nextRefresh = now + settings_.refreshInterval;
            net::DirectoryView view;
            auto members = redis->Command({"SMEMBERS", pre + "servers"});
            if (!members) {
                lose(redis->error());
            } else if (members->type == REDIS_REPLY_ARRAY) {
                std::vector<std::string> ids;
                for (std::size_t i = 0; i < members->elements; ++i) {
                    const redisReply* e = members->element[i];
                    if (e->type == REDIS_REPLY_STRING) ids.emplace_back(e->str, e->len);
                }
                for (const auto& id : ids) {
                    redis->Append({"GET", pre + "server:" + id});
                    redis->Append({"GET", pre + "rooms:" + id});
                }
                std::vector<std::string> dead;
                for (const auto& id : ids) {
                    auto server = redis->Read();
                    // Both replies are read before either is judged, so that skipping a server
                    // leaves the next pair aligned.
                    auto rooms = server ? redis->Read() : nullptr;
                    if (!server || !rooms) {
                        lose(redis->error());
                        break;
                    }
                    if (server->type != REDIS_REPLY_STRING) {
                        // The set has no expiry of its own, so ids whose record has run out are
                        // collected here. Removal waits until all the pairs are read, as its
                        // replies queue behind them. A server removed too early returns with its
                        // next Publish.
                        dead.push_back(id);
                        continue;
                    }
                    // Written by our own servers, but read as carefully as any input.
                    net::DirectoryServer s;
                    s.id = id;
                    try {
                        const auto j = nlohmann::json::parse(std::string(server->str, server->len));
                        s.host = j.at("host").get<std::string>();
                        s.port = j.at("port").get<std::uint16_t>();
                        s.capacity = j.at("capacity").get<std::uint32_t>();
                        s.rooms = j.at("rooms").get<std::uint32_t>();
                        s.players = j.at("players").get<std::uint32_t>();
                    } catch (const std::exception&) {
                        // A malformed record or missing field hides this server from the view but
                        // leaves its id in the set.
                        continue;
                    }
                    view.servers.push_back(s);
                    std::vector<net::RoomInfo> listed;
                    // A missing or undecodable room list still leaves the server in the view, just
                    // without rooms.
                    if (rooms->type == REDIS_REPLY_STRING &&
                        net::DecodeListedRooms(std::string_view(rooms->str, rooms->len), listed)) {
                        for (auto& r : listed) view.rooms.push_back({id, std::move(r)});
                    }
                }
                if (redis) {
                    for (const auto& id : dead) redis->Append({"SREM", pre + "servers", id});
                    for (std::size_t i = 0; i < dead.size() && redis; ++i) {
                        if (!redis->Read()) lose(redis->error());
                    }
                }
                // The view is replaced only after a complete refresh; if the connection fails
                // midway, callers keep seeing the previous one.
                if (redis) {
                    std::lock_guard lock(mutex_);
                    view_ = std::move(view);
                }
            }
            // Evaluated only at refreshes. With a grace of 1.5 s and a connection made at 100.0, a
            // refresh at 101.0 leaves this false and the first at or after 101.5 makes it true.
            available_ = redis != nullptr && now - connectedAt >= settings_.returnGrace;
        }
        if (stopping) return;
    }
}

// Without a colon the port keeps its current value. The host may already be overwritten when this
// returns false, so the settings should not be used then.
bool ParseRedisAddress(const std::string& address, RedisSettings& settings) {
    const auto colon = address.rfind(':');
    if (colon == std::string::npos) {
        settings.host = address;
        return !address.empty();
    }
    settings.host = address.substr(0, colon);
    try {
        std::size_t used = 0;
        const int port = std::stoi(address.substr(colon + 1), &used);
        // Requires the whole port text to be consumed: "redis:6380" uses 4 characters and 10 - 5 -
        // 1 is 4, while "redis:6380x" uses 4 of 5 and is refused. Empty, non-numeric or
        // overflowing text makes stoi throw instead.
        if (used != address.size() - colon - 1 || port < 1 || port > 65535) return false;
        settings.port = port;
    } catch (const std::exception&) {
        return false;
    }
    return !settings.host.empty();
}

}  // namespace mimicry::fleet
