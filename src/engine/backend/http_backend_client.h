// The back-end client over HTTP(S): BackendClient (platform/backend.h) speaking to BackendService.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"

namespace mimicry::backend {

struct BackendClientSettings {
    // "http://127.0.0.1:8080" or "https://host:port"; never built in, always a setting.
    std::string url;
    // For https: the certificate authority file to trust (empty: the system's), and whether to
    // check the server's certificate at all (only a test against a self-signed server turns it off).
    std::string caCertFile{};
    bool verifyTls = true;
    int connectTimeoutMs = 5000;
    int requestTimeoutMs = 10000;
};

// Null with a reason when the URL is not http(s)://host[:port].
std::unique_ptr<BackendClient> CreateHttpBackendClient(const BackendClientSettings& settings,
                                                       std::string* error);

// Makes the client and installs it as the world's (pumped in its network phase). False with a
// reason when the address is unusable; the world then has no back-end and logins fail cleanly.
bool InstallHttpBackendClient(World& world, const BackendClientSettings& settings, std::string* error);

}  // namespace mimicry::backend
