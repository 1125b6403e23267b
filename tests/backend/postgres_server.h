// A PostgreSQL server from the distribution's package, started for the test program in a
// temporary folder on a free port (trust authentication on 127.0.0.1 only) and stopped when the
// program ends; it dies with the program if that is killed. Each test takes a fresh database.
// Not found or not starting is a failure, never a skip: the README's test command installs it.
#pragma once

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <pqxx/pqxx>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace mimicry::test {

class PostgresServer {
public:
    // The program's server, started on first use. ok() false (with error()) when it cannot start.
    static PostgresServer& Shared() {
        static PostgresServer server;
        return server;
    }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // A new empty database on the server, as a connection URL.
    std::string NewDatabase() {
        if (!ok()) return {};
        const std::string name = "accounts_" + std::to_string(++databases_);
        pqxx::connection admin(Url("postgres"));
        pqxx::nontransaction tx(admin);
        tx.exec("CREATE DATABASE " + name);  // our own counter, never outside input
        return Url(name);
    }
    std::string Url(const std::string& database) const {
        return "postgresql://mimicry@127.0.0.1:" + std::to_string(port_) + "/" + database;
    }

    ~PostgresServer() { server_.reset(); }  // stopped before its folder goes

private:
    PostgresServer() {
        std::filesystem::path bin;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignore_)) {
            if (std::filesystem::exists(entry.path() / "bin/postgres") && entry.path() / "bin" > bin) bin = entry.path() / "bin";
        }
        if (bin.empty()) {
            error_ = "PostgreSQL is not installed (/usr/lib/postgresql/*/bin/postgres): run scripts/install-deps.sh --tests";
            return;
        }
        // PostgreSQL refuses to run as root: as root (CI), the server runs as the package's user.
        // It stops fast on SIGINT, also when the test program dies.
        ChildOptions as;
        as.stopSignal = SIGINT;
        if (::geteuid() == 0) {
            const passwd* pw = ::getpwnam("postgres");
            if (pw == nullptr) {
                error_ = "running as root and there is no user \"postgres\" to run PostgreSQL as";
                return;
            }
            as.uid = pw->pw_uid;
            as.gid = pw->pw_gid;
            if (::chown(folder_.path().c_str(), as.uid, as.gid) != 0) {
                error_ = "cannot hand " + folder_.path().string() + " to the postgres user";
                return;
            }
        }
        const std::string data = folder_ / "data", log = folder_ / "server.log";
        as.outputFile = folder_ / "initdb.log";
        ChildProcess init((bin / "initdb").string(),
                          {"-D", data, "-U", "mimicry", "--auth=trust", "-E", "UTF8", "--no-sync", "--no-instructions"},
                          as);
        if (!init.running() || init.Wait(300) != 0) {
            error_ = "initdb failed: see " + as.outputFile;
            return;
        }
        port_ = FreePort(SOCK_STREAM);
        as.outputFile = log;
        server_ = std::make_unique<ChildProcess>(
            (bin / "postgres").string(),
            std::vector<std::string>{"-D", data, "-p", std::to_string(port_), "-c", "listen_addresses=127.0.0.1", "-c",
                                     "unix_socket_directories=", "-c", "fsync=off", "-c", "synchronous_commit=off",
                                     "-c", "full_page_writes=off"},
            as);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            try {
                pqxx::connection probe(Url("postgres"));
                return;
            } catch (const std::exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        error_ = "PostgreSQL did not start: see " + log;
    }

    std::error_code ignore_;
    TempDir folder_{"mimicry-pg"};
    std::string error_;
    std::unique_ptr<ChildProcess> server_;
    int port_ = 0;
    int databases_ = 0;
};

}  // namespace mimicry::test
