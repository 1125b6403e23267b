// Latency samples of the load tool as counts per bucket: 10 microseconds wide up to 100 ms, one
// millisecond wide up to 10 s, and one bucket for anything later. Histograms of several worker
// processes add up bucket by bucket, so the percentiles of the sum are those of all the samples
// together (to a bucket's width), which averaging each worker's percentiles would not give.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace mimicry::bench {

class LatencyHistogram {
  public:
    static constexpr int kFineBuckets = 10000;   // 0.01 ms each, up to 100 ms
    static constexpr int kCoarseBuckets = 9900;  // 1 ms each, up to 10 s
    static constexpr int kBuckets = kFineBuckets + kCoarseBuckets + 1;

    LatencyHistogram() : counts_(kBuckets, 0) {}

    void Add(double ms) {
        ++counts_[static_cast<std::size_t>(BucketOf(ms))];
        ++total_;
    }
    void Merge(const LatencyHistogram& other) {
        for (std::size_t i = 0; i < counts_.size(); ++i) counts_[i] += other.counts_[i];
        total_ += other.total_;
    }
    std::uint64_t count() const { return total_; }

    // The smallest latency that `p` of the samples do not exceed, as the upper edge of its bucket;
    // 0 without samples.
    double Percentile(double p) const {
        if (total_ == 0) return 0;
        const auto rank = std::max<std::uint64_t>(
            1, static_cast<std::uint64_t>(p * static_cast<double>(total_) + 0.999999));
        std::uint64_t seen = 0;
        for (int i = 0; i < kBuckets; ++i) {
            seen += counts_[static_cast<std::size_t>(i)];
            if (seen >= rank) return UpperEdge(i);
        }
        return UpperEdge(kBuckets - 1);
    }

    // One line of "bucket:count" pairs for the buckets in use, and back.
    std::string Serialize() const {
        std::ostringstream out;
        for (int i = 0; i < kBuckets; ++i) {
            if (counts_[static_cast<std::size_t>(i)] != 0)
                out << i << ':' << counts_[static_cast<std::size_t>(i)] << ' ';
        }
        return out.str();
    }
    bool Parse(const std::string& line) {
        std::istringstream in(line);
        std::string pair;
        while (in >> pair) {
            const char* end = pair.data() + pair.size();
            int bucket = 0;
            std::uint64_t n = 0;
            const auto [colon, bad] = std::from_chars(pair.data(), end, bucket);
            if (bad != std::errc() || colon == end || *colon != ':' || bucket < 0 || bucket >= kBuckets)
                return false;
            const auto [rest, badCount] = std::from_chars(colon + 1, end, n);
            if (badCount != std::errc() || rest != end) return false;
            counts_[static_cast<std::size_t>(bucket)] += n;
            total_ += n;
        }
        return true;
    }

    static int BucketOf(double ms) {
        if (!(ms > 0)) return 0;  // a clock step backwards or NaN counts as instant
        if (ms < 100.0) return std::min(kFineBuckets - 1, static_cast<int>(ms * 100.0));
        const int coarse = static_cast<int>(ms - 100.0);
        return coarse < kCoarseBuckets ? kFineBuckets + coarse : kBuckets - 1;
    }
    static double UpperEdge(int bucket) {
        if (bucket < kFineBuckets) return (bucket + 1) / 100.0;
        if (bucket < kFineBuckets + kCoarseBuckets) return 100.0 + (bucket - kFineBuckets + 1);
        return 10000.0;  // later than the last edge: reported as 10 s
    }

  private:
    std::vector<std::uint64_t> counts_;
    std::uint64_t total_ = 0;
};

}  // namespace mimicry::bench
