// A PostgreSQL server from the distribution's package, started for the test program in a
// temporary folder on a free port (trust authentication on 127.0.0.1 only) and stopped when the
// program ends; it dies with the program if that is killed. Each test takes a fresh database.
// Not found or not starting is a failure, never a skip: the README's test command installs it.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

    ~PostgresServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGINT);  // fast shutdown
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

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
        folder_ = std::filesystem::temp_directory_path() / ("mimicry-pg-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        // PostgreSQL refuses to run as root: as root (CI), the server runs as the package's user.
        if (::geteuid() == 0) {
            const passwd* pw = ::getpwnam("postgres");
            if (pw == nullptr) {
                error_ = "running as root and there is no user \"postgres\" to run PostgreSQL as";
                return;
            }
            uid_ = pw->pw_uid;
            gid_ = pw->pw_gid;
            if (::chown(folder_.c_str(), uid_, gid_) != 0) {
                error_ = "cannot hand " + folder_.string() + " to the postgres user";
                return;
            }
        }
        const std::string data = (folder_ / "data").string(), log = (folder_ / "server.log").string();
        const pid_t init = Spawn({(bin / "initdb").string(), "-D", data, "-U", "mimicry", "--auth=trust", "-E", "UTF8",
                                  "--no-sync", "--no-instructions"},
                                 (folder_ / "initdb.log").string());
        int status = 0;
        if (init <= 0 || ::waitpid(init, &status, 0) != init || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error_ = "initdb failed: see " + (folder_ / "initdb.log").string();
            return;
        }
        port_ = FreePort(SOCK_STREAM);
        pid_ = Spawn({(bin / "postgres").string(), "-D", data, "-p", std::to_string(port_), "-c",
                      "listen_addresses=127.0.0.1", "-c", "unix_socket_directories=", "-c", "fsync=off", "-c",
                      "synchronous_commit=off", "-c", "full_page_writes=off"},
                     log);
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

    pid_t Spawn(std::vector<std::string> args, const std::string& output) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out >= 0 && uid_ != 0) (void)::fchown(out, uid_, gid_);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (gid_ != 0 && ::setgid(gid_) != 0) ::_exit(126);
            if (uid_ != 0 && ::setuid(uid_) != 0) ::_exit(126);
            ::prctl(PR_SET_PDEATHSIG, SIGINT);  // after setuid, which clears it
            if (::getppid() != parent) ::_exit(127);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (out >= 0) ::close(out);
        return pid;
    }

    std::error_code ignore_;
    std::filesystem::path folder_;
    std::string error_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    pid_t pid_ = 0;
    int port_ = 0;
    int databases_ = 0;
};

}  // namespace mimicry::test
