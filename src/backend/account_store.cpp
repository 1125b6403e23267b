/*
 * Keeps device accounts, login sessions and title data in one SQLite file. The open function
 * creates missing tables and hands the connection to a store, which owns and closes it. Each
 * operation takes the store's mutex, prepares its statements, binds values and steps them; the
 * statements are declared after the lock, so they are finalized before it is released. A failed
 * step is logged and shows in the result as a failure or a missing value, not as an exception.
 */
#include "backend/account_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <mutex>

#include "net/log.h"

namespace mimicry::backend {

using net::LogLevel;
using net::LogLine;
namespace {

// Runs at every open: IF NOT EXISTS leaves existing tables alone. WAL mode is stored in the file,
// while `synchronous` belongs to the connection and has to be set each time.
constexpr const char* kSchema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE TABLE IF NOT EXISTS accounts (
    player_id   TEXT PRIMARY KEY,
    device_hash TEXT NOT NULL UNIQUE,
    created_at  INTEGER NOT NULL DEFAULT (strftime('%s', 'now'))
);
CREATE TABLE IF NOT EXISTS sessions (
    ticket_hash TEXT PRIMARY KEY,
    player_id   TEXT NOT NULL REFERENCES accounts(player_id),
    expires_at  INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sessions_by_expiry ON sessions(expires_at);
CREATE TABLE IF NOT EXISTS title_data (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

// One prepared statement, finalized on scope exit. Every value goes in through a bind: no SQL
// text is ever built from outside input.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        // A failed prepare leaves stmt_ null. Binds then do nothing and Step() returns
        // SQLITE_ERROR, so callers can chain them and check only the last result.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Statement& Bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not live until Step().
        if (stmt_) sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int index, long long value) {
        if (stmt_) sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    // A stepped statement must be reset before new values can be bound to it.
    bool Reset() {
        sqlite3_reset(stmt_);
        return sqlite3_clear_bindings(stmt_) == SQLITE_OK;
    }
    std::string Text(int column) const {
        // The text is fetched before its byte count, since fetching may convert the value and
        // change its length. The pointer holds only until the next step or reset, hence the copy;
        // NULL becomes an empty string.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return text ? std::string(text, std::size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
    }
    const char* Error() const { return sqlite3_errmsg(db_); }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteAccountStore final : public AccountStore {
  public:
    explicit SqliteAccountStore(sqlite3* db) : db_(db) {}
    ~SqliteAccountStore() override { sqlite3_close_v2(db_); }

    // With `create`, the insert comes first and the lookup second, which leaves no gap between a
    // check and an insert for another process to fall into. `playerId` is written only for Created
    // and Found.
    StoreResult FindOrCreateDevice(const std::string& deviceHash, bool create, const std::string& newPlayerId,
                                   std::string* playerId) override {
        std::lock_guard lock(mutex_);
        if (create) {
            // OR IGNORE: a device that already has an account keeps it (also against a second
            // process on the same file).
            Statement insert(db_, "INSERT OR IGNORE INTO accounts (player_id, device_hash) VALUES (?1, ?2)");
            if (insert.Bind(1, newPlayerId).Bind(2, deviceHash).Step() != SQLITE_DONE) return Fail(insert);
            // An ignored insert changes 0 rows: the device or the new id was already there, and
            // the lookup below tells which.
            if (sqlite3_changes(db_) == 1) {
                *playerId = newPlayerId;
                return StoreResult::Created;
            }
        }
        Statement find(db_, "SELECT player_id FROM accounts WHERE device_hash = ?1");
        const int step = find.Bind(1, deviceHash).Step();
        if (step == SQLITE_ROW) {
            *playerId = find.Text(0);
            return StoreResult::Found;
        }
        if (step != SQLITE_DONE) return Fail(find);
        // With `create` this means the new id collided with another account's: the caller retries.
        return create ? StoreResult::Failed : StoreResult::NotFound;
    }

    bool AddSession(const std::string& ticketHash, const std::string& playerId, long long expiresAtUnix,
                    long long nowUnix, int maxPerAccount) override {
        std::lock_guard lock(mutex_);
        // Expired rows are cleared whenever a session is added. One whose expiry equals nowUnix is
        // already over, which agrees with the `>` in FindSession().
        Statement prune(db_, "DELETE FROM sessions WHERE expires_at <= ?1");
        if (prune.Bind(1, nowUnix).Step() != SQLITE_DONE) {
            Fail(prune);
            return false;
        }
        Statement insert(db_,
                         "INSERT INTO sessions (ticket_hash, player_id, expires_at) VALUES (?1, ?2, ?3)");
        if (insert.Bind(1, ticketHash).Bind(2, playerId).Bind(3, expiresAtUnix).Step() != SQLITE_DONE) {
            Fail(insert);
            return false;
        }
        // 0 or less means no limit. With a limit of 2 and rowids 4, 7 and 9 for the account, 9 and
        // 7 stay and 4 goes; the session just inserted has the highest rowid, so it is kept.
        if (maxPerAccount > 0) {
            // Newest first by rowid: every session lasts as long, so that is also the latest expiry.
            Statement trim(db_,
                           "DELETE FROM sessions WHERE player_id = ?1 AND rowid NOT IN "
                           "(SELECT rowid FROM sessions WHERE player_id = ?1 ORDER BY rowid DESC LIMIT ?2)");
            if (trim.Bind(1, playerId).Bind(2, static_cast<long long>(maxPerAccount)).Step() != SQLITE_DONE) {
                Fail(trim);
                return false;
            }
        }
        return true;
    }

    std::optional<std::string> FindSession(const std::string& ticketHash, long long nowUnix) override {
        std::lock_guard lock(mutex_);
        Statement find(db_, "SELECT player_id FROM sessions WHERE ticket_hash = ?1 AND expires_at > ?2");
        const int step = find.Bind(1, ticketHash).Bind(2, nowUnix).Step();
        if (step == SQLITE_ROW) return find.Text(0);
        if (step != SQLITE_DONE) Fail(find);
        return std::nullopt;
    }

    bool SetTitleData(const std::map<std::string, std::optional<std::string>>& values) override {
        std::lock_guard lock(mutex_);
        // IMMEDIATE takes the write lock now, so waiting for another process happens here and not
        // in the middle of the changes.
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            LogLine(LogLevel::Error, "backend", std::string("database: ") + sqlite3_errmsg(db_));
            return false;
        }
        Statement put(db_,
                      "INSERT INTO title_data (key, value) VALUES (?1, ?2) "
                      "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
        Statement remove(db_, "DELETE FROM title_data WHERE key = ?1");
        bool ok = put.ok() && remove.ok();
        for (const auto& [key, value] : values) {
            if (!ok) break;
            // A key without a value is deleted; deleting one that is not there still gives
            // SQLITE_DONE.
            Statement& stmt = value ? put : remove;
            stmt.Bind(1, key);
            if (value) stmt.Bind(2, *value);
            ok = stmt.Step() == SQLITE_DONE;
            if (!ok) Fail(stmt);
            stmt.Reset();
        }
        // One failed change rolls back those before it, so a batch is not left half applied.
        sqlite3_exec(db_, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }

    std::map<std::string, std::string> GetTitleData(const std::vector<std::string>& keys) override {
        std::lock_guard lock(mutex_);
        std::map<std::string, std::string> out;
        Statement find(db_, "SELECT value FROM title_data WHERE key = ?1");
        for (const std::string& key : keys) {
            const int step = find.Bind(1, key).Step();
            // A key with no row is left out of the map, not returned as an empty string.
            if (step == SQLITE_ROW) out[key] = find.Text(0);
            if (step != SQLITE_ROW && step != SQLITE_DONE) Fail(find);
            find.Reset();
        }
        return out;
    }

  private:
    // sqlite3_errmsg() describes the connection's latest failure, so call this before making
    // another call on db_.
    StoreResult Fail(const Statement& stmt) {
        LogLine(LogLevel::Error, "backend", std::string("database: ") + stmt.Error());
        return StoreResult::Failed;
    }

    std::mutex mutex_;
    sqlite3* db_;
};

}  // namespace

std::unique_ptr<AccountStore> OpenSqliteAccountStore(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        *error = "cannot open database " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite can hand back a handle even when opening fails, and it has to be closed; closing
        // null does nothing.
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Owner-only like the keys beside it; SQLite gives its -wal and -shm files the same mode.
    ::chmod(path.c_str(), 0600);
    // Set before the schema runs, so that it too waits up to 5 seconds for another process's lock.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 1);
    char* message = nullptr;
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        *error = "cannot prepare database " + path + ": " + (message ? message : "?");
        sqlite3_free(message);
        sqlite3_close_v2(db);
        return nullptr;
    }
    return std::make_unique<SqliteAccountStore>(db);
}

}  // namespace mimicry::backend
