// Slows down one address that floods the back-end or keeps failing.
//
// A token bucket per address: each request takes one token, a refused request (4xx) takes
// `failureCost` more, tokens come back at `perSecond`. An empty bucket means "429, retry after".
// Time is passed in (steady seconds) so tests step it by hand.
//
// Thread-safe.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace mimicry::backend {

class RateLimiter {
  public:
    struct Options {
        double burst = 30;       // requests an idle address may send at once
        double perSecond = 5;    // sustained rate
        double failureCost = 4;  // extra tokens a refused request costs
        std::size_t maxAddresses = 10000;
    };
    explicit RateLimiter(Options options) : options_(options) {}

    // Takes one token; false (and the wait in seconds) when the address must slow down.
    bool Allow(const std::string& address, double nowSeconds, double* retryAfterSeconds = nullptr);
    // Charges a refused request. Debt is capped at one burst, so a lockout lasts a bounded time.
    void Penalize(const std::string& address, double nowSeconds);

    std::size_t TrackedAddresses() const;

  private:
    struct Bucket {
        double tokens;
        double lastSeconds;
    };
    Bucket& Refill(const std::string& address, double nowSeconds);

    Options options_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace mimicry::backend
