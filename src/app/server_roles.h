// The two server roles as both programs start them: bin/mimicry-server, and bin/mimicry's
// embedded default that serves one machine on 127.0.0.1.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/schema.h"
#include "net/server.h"

namespace mimicry {

namespace backend {
class BackendService;
}

// The templates a client may create networked objects from: every template under
// <contentRoot>/templates but the interface's, by path without ".json" ("Player",
// "Items/Props/Barrel"). Empty when the folder is missing.
std::vector<std::string> NetworkTemplateNames(const std::string& contentRoot);
// The game's content folder: $MIMICRY_CONTENT, else the source tree's for a build, else "content".
std::string DefaultContentRoot();

// Accepts a client whose token the back-end signed for that user id and that has not expired, on
// a connection whose Hello proves the session key the token names.
net::TokenVerifier MakeTokenVerifier(const std::array<unsigned char, 32>& publicKey);

// Reads the schema the room service checks members against: the file at `path`, or the one
// built in when `path` is empty. False with the reason when it cannot be read or does not hold.
bool LoadServerSchema(const std::string& path, net::Schema& out, std::string* error);

// The room service and the back-end inside the game's own process, each on its own thread.
class EmbeddedServices {
public:
    struct Options {
        std::string dataDir;       // accounts and the signing key
        int firstRoomPort = 5055;  // tries this port and the next few until one is free
        std::string titleData = "version=0.6,review_version=0.6";
    };
    explicit EmbeddedServices(Options options);
    ~EmbeddedServices();
    EmbeddedServices(const EmbeddedServices&) = delete;
    EmbeddedServices& operator=(const EmbeddedServices&) = delete;

    // Both roles: the back-end, and the room service on UDP (its own thread, wall clock).
    bool Start(std::string* error);
    // The back-end alone (the match runner serves its rooms in memory on the game's clock).
    bool StartBackendOnly(std::string* error);
    void Stop();
    // Checks tokens with the running back-end's key.
    net::TokenVerifier tokenVerifier() const;
    int roomPort() const { return roomPort_; }
    std::string backendUrl() const;

private:
    Options options_;
    std::unique_ptr<backend::BackendService> backend_;
    net::Schema schema_;
    std::unique_ptr<net::RoomServer> rooms_;
    std::thread roomThread_;
    std::atomic<bool> stop_{false};
    int roomPort_ = 0;
};

}  // namespace mimicry
