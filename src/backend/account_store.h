// Where the back-end keeps accounts, sessions and title data.
//
// Kept behind this small interface so a shared database can replace the single-machine SQLite
// file later. Device ids and session tickets are credentials: the service hands this store only
// their hashes, so a copied database file lets nobody log in as anyone.
//
// Thread-safe: the HTTP worker threads call it concurrently.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mimicry::backend {

enum class StoreResult {
    Found,     // an existing account
    Created,   // a new account was made
    NotFound,  // no account and creation was not asked for
    Failed,    // the database refused (logged by the store)
};

class AccountStore {
  public:
    virtual ~AccountStore() = default;

    // Finds the account of a device (by the hash of its id) or, when `create`, makes one with
    // `newPlayerId`. Two concurrent first logins of one device end with one account.
    virtual StoreResult FindOrCreateDevice(const std::string& deviceHash, bool create,
                                           const std::string& newPlayerId, std::string* playerId) = 0;

    // Sessions: the hash of the ticket given at login, valid until expiresAtUnix. An account keeps
    // at most `maxPerAccount` (0: any number); the oldest beyond that end with this one.
    virtual bool AddSession(const std::string& ticketHash, const std::string& playerId,
                            long long expiresAtUnix, long long nowUnix, int maxPerAccount = 0) = 0;
    virtual std::optional<std::string> FindSession(const std::string& ticketHash, long long nowUnix) = 0;

    // Title data: set (a missing value removes the key) and read.
    virtual bool SetTitleData(const std::map<std::string, std::optional<std::string>>& values) = 0;
    virtual std::map<std::string, std::string> GetTitleData(const std::vector<std::string>& keys) = 0;
};

// Opens (creating when missing) the SQLite database at `path`. Null with a reason on failure.
std::unique_ptr<AccountStore> OpenSqliteAccountStore(const std::string& path, std::string* error);
// Connects to PostgreSQL ("postgresql://user@host:port/database"; a password is best left to
// libpq's PGPASSFILE) and makes the tables when missing. Several back-end processes may share one
// database. Null with a reason (never the password) on failure.
std::unique_ptr<AccountStore> OpenPostgresAccountStore(const std::string& url, std::string* error);
// True for a URL that names a PostgreSQL database.
bool IsPostgresUrl(const std::string& url);

}  // namespace mimicry::backend
