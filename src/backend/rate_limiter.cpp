/*
 * Keeps one token count per address and brings it up to date only when that address is touched, so
 * no timer runs. Allow and Penalize each take the mutex, let Refill create or refresh the bucket,
 * then change its tokens under the same lock. Refill takes no lock itself and returns a reference
 * into the map, so it may be called and its result used only while the mutex is held.
 */
#include "backend/rate_limiter.h"

#include <algorithm>
#include <iterator>

namespace mimicry::backend {

RateLimiter::Bucket& RateLimiter::Refill(const std::string& address, double nowSeconds) {
    auto it = buckets_.find(address);
    if (it == buckets_.end()) {
        if (buckets_.size() >= options_.maxAddresses) {
            // Forget the addresses that are back to a full bucket: they carry no penalty.
            std::erase_if(buckets_, [&](const auto& entry) {
                const Bucket& b = entry.second;
                // With burst 30 and 5 per second, a bucket left at 10 counts as full after 4 s; a
                // new one would start with the same 30.
                return b.tokens + (nowSeconds - b.lastSeconds) * options_.perSecond >= options_.burst;
            });
            // Still full: drop the longest-idle one rather than grow without bound.
            while (buckets_.size() >= options_.maxAddresses) {
                auto oldest = std::min_element(
                    buckets_.begin(), buckets_.end(),
                    [](const auto& a, const auto& b) { return a.second.lastSeconds < b.second.lastSeconds; });
                buckets_.erase(oldest);
            }
        }
        it = buckets_.emplace(address, Bucket{options_.burst, nowSeconds}).first;
    }
    Bucket& bucket = it->second;
    // A time earlier than the last one adds nothing, and lastSeconds never moves back, or the same
    // span would be credited twice.
    const double elapsed = std::max(0.0, nowSeconds - bucket.lastSeconds);
    bucket.tokens = std::min(options_.burst, bucket.tokens + elapsed * options_.perSecond);
    bucket.lastSeconds = std::max(bucket.lastSeconds, nowSeconds);
    return bucket;
}

bool RateLimiter::Allow(const std::string& address, double nowSeconds, double* retryAfterSeconds) {
    std::lock_guard lock(mutex_);
    Bucket& bucket = Refill(address, nowSeconds);
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return true;
    }
    if (retryAfterSeconds != nullptr) {
        *retryAfterSeconds = options_.perSecond > 0 ? (1.0 - bucket.tokens) / options_.perSecond : 3600.0;
    }
    return false;
}

void RateLimiter::Penalize(const std::string& address, double nowSeconds) {
    std::lock_guard lock(mutex_);
    Bucket& bucket = Refill(address, nowSeconds);
    // At the floor of -30, with 5 per second, the next request passes after 31 / 5 = 6.2 s.
    bucket.tokens = std::max(-options_.burst, bucket.tokens - options_.failureCost);
}

std::size_t RateLimiter::TrackedAddresses() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

}  // namespace mimicry::backend
