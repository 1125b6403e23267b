// The accounts in PostgreSQL, for several back-end processes behind one address: they share
// accounts, sessions and title data through the database.
#include "backend/account_store.h"

#include <cstring>
#include <mutex>
#include <pqxx/pqxx>

#include "net/log.h"

namespace mimicry::backend {

using net::LogLevel;
using net::LogLine;
namespace {

// Made once by whichever process comes first: the advisory lock keeps two starting back-ends
// from racing each other's CREATE.
constexpr const char* kSchema = R"sql(
SET LOCAL client_min_messages = WARNING;
SELECT pg_advisory_xact_lock(7219001);
CREATE TABLE IF NOT EXISTS accounts (
    player_id   TEXT PRIMARY KEY,
    device_hash TEXT NOT NULL UNIQUE,
    created_at  BIGINT NOT NULL DEFAULT (extract(epoch FROM now())::bigint)
);
CREATE TABLE IF NOT EXISTS sessions (
    ticket_hash TEXT PRIMARY KEY,
    player_id   TEXT NOT NULL REFERENCES accounts(player_id),
    expires_at  BIGINT NOT NULL,
    made        BIGSERIAL
);
CREATE INDEX IF NOT EXISTS sessions_by_expiry ON sessions(expires_at);
CREATE INDEX IF NOT EXISTS sessions_by_player ON sessions(player_id);
CREATE TABLE IF NOT EXISTS title_data (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

// Every value reaches the database as a bound parameter ($1, $2, ...): no SQL text is ever built
// from outside input. One connection, used under the mutex; a broken one is opened again on the
// next call, so a database restart costs the requests made while it was away, not the service.
class PostgresAccountStore final : public AccountStore {
  public:
    explicit PostgresAccountStore(std::string url) : url_(std::move(url)) {}

    bool Open(std::string* error) {
        try {
            connection_ = std::make_unique<pqxx::connection>(url_);
            pqxx::work tx(*connection_);
            tx.exec(kSchema);
            tx.commit();
            return true;
        } catch (const std::exception& e) {
            *error = std::string("cannot open the PostgreSQL accounts: ") + Redacted(e.what());
            return false;
        }
    }

    StoreResult FindOrCreateDevice(const std::string& deviceHash, bool create, const std::string& newPlayerId,
                                   std::string* playerId) override {
        return Run(StoreResult::Failed, [&](pqxx::work& tx) {
            if (create) {
                // Any conflict leaves the table as it was: a device that has an account keeps it
                // (another back-end may have made it a moment ago), a colliding new id is retried.
                const pqxx::result made = tx.exec_params(
                    "INSERT INTO accounts (player_id, device_hash) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                    newPlayerId, deviceHash);
                if (made.affected_rows() == 1) {
                    tx.commit();
                    *playerId = newPlayerId;
                    return StoreResult::Created;
                }
            }
            const pqxx::result found = tx.exec_params("SELECT player_id FROM accounts WHERE device_hash = $1", deviceHash);
            tx.commit();
            if (!found.empty()) {
                *playerId = found[0][0].as<std::string>();
                return StoreResult::Found;
            }
            return create ? StoreResult::Failed : StoreResult::NotFound;
        });
    }

    bool AddSession(const std::string& ticketHash, const std::string& playerId, long long expiresAtUnix,
                    long long nowUnix, int maxPerAccount) override {
        return Run(false, [&](pqxx::work& tx) {
            tx.exec_params("DELETE FROM sessions WHERE expires_at <= $1", nowUnix);
            tx.exec_params("INSERT INTO sessions (ticket_hash, player_id, expires_at) VALUES ($1, $2, $3)", ticketHash,
                           playerId, expiresAtUnix);
            if (maxPerAccount > 0) {
                tx.exec_params(
                    "DELETE FROM sessions WHERE player_id = $1 AND made NOT IN "
                    "(SELECT made FROM sessions WHERE player_id = $1 ORDER BY made DESC LIMIT $2)",
                    playerId, static_cast<long long>(maxPerAccount));
            }
            tx.commit();
            return true;
        });
    }

    std::optional<std::string> FindSession(const std::string& ticketHash, long long nowUnix) override {
        return Run(std::optional<std::string>{}, [&](pqxx::work& tx) -> std::optional<std::string> {
            const pqxx::result found = tx.exec_params(
                "SELECT player_id FROM sessions WHERE ticket_hash = $1 AND expires_at > $2", ticketHash, nowUnix);
            tx.commit();
            if (found.empty()) return std::nullopt;
            return found[0][0].as<std::string>();
        });
    }

    bool SetTitleData(const std::map<std::string, std::optional<std::string>>& values) override {
        return Run(false, [&](pqxx::work& tx) {
            for (const auto& [key, value] : values) {
                if (value) {
                    tx.exec_params(
                        "INSERT INTO title_data (key, value) VALUES ($1, $2) "
                        "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                        key, *value);
                } else {
                    tx.exec_params("DELETE FROM title_data WHERE key = $1", key);
                }
            }
            tx.commit();
            return true;
        });
    }

    std::map<std::string, std::string> GetTitleData(const std::vector<std::string>& keys) override {
        return Run(std::map<std::string, std::string>{}, [&](pqxx::work& tx) {
            std::map<std::string, std::string> out;
            for (const std::string& key : keys) {
                const pqxx::result found = tx.exec_params("SELECT value FROM title_data WHERE key = $1", key);
                if (!found.empty()) out[key] = found[0][0].as<std::string>();
            }
            tx.commit();
            return out;
        });
    }

  private:
    // The driver's messages may quote the connection string; the password never reaches the log.
    static std::string Redacted(std::string text) {
        for (const char* key : {"password=", "password ="}) {
            for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
                auto end = text.find_first_of(" \n'\"", at + std::strlen(key));
                text.replace(at + std::strlen(key), (end == std::string::npos ? text.size() : end) - at - std::strlen(key),
                             "***");
            }
        }
        if (const auto scheme = text.find("://"); scheme != std::string::npos) {
            const auto at = text.find('@', scheme);
            const auto colon = text.find(':', scheme + 3);
            if (at != std::string::npos && colon != std::string::npos && colon < at) text.replace(colon + 1, at - colon - 1, "***");
        }
        return text;
    }

    template <class T, class F>
    T Run(T failed, F&& body) {
        std::lock_guard lock(mutex_);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (!connection_ || !connection_->is_open()) connection_ = std::make_unique<pqxx::connection>(url_);
                pqxx::work tx(*connection_);
                return body(tx);
            } catch (const pqxx::broken_connection& e) {
                // Once more on a fresh connection: the database may have restarted since the last call.
                connection_.reset();
                if (attempt == 1) LogLine(LogLevel::Error, "backend", std::string("database: ") + Redacted(e.what()));
            } catch (const std::exception& e) {
                LogLine(LogLevel::Error, "backend", std::string("database: ") + Redacted(e.what()));
                return failed;
            }
        }
        return failed;
    }

    std::string url_;
    std::mutex mutex_;
    std::unique_ptr<pqxx::connection> connection_;
};

}  // namespace

bool IsPostgresUrl(const std::string& url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

std::unique_ptr<AccountStore> OpenPostgresAccountStore(const std::string& url, std::string* error) {
    auto store = std::make_unique<PostgresAccountStore>(url);
    if (!store->Open(error)) return nullptr;
    return store;
}

}  // namespace mimicry::backend
