#include "roomload/latency_histogram.h"

#include <gtest/gtest.h>

namespace mimicry::bench {
namespace {

// Two load workers: one saw only fast deliveries, the other a few slow ones. The run's p99 is the
// p99 of every sample together (the slow ones are 2 % of all), not the mean of the two p99s.
TEST(LatencyHistogram, WorkersAddUpToThePercentilesOfAllTheirSamples) {
    LatencyHistogram fast, slow;
    for (int i = 0; i < 980; ++i) fast.Add(1.0);
    for (int i = 0; i < 20; ++i) slow.Add(50.0);
    // As the worker processes hand them over: one line each.
    LatencyHistogram run;
    ASSERT_TRUE(run.Parse(fast.Serialize()));
    ASSERT_TRUE(run.Parse(slow.Serialize()));
    EXPECT_EQ(run.count(), 1000u);
    EXPECT_NEAR(run.Percentile(0.5), 1.0, 0.011);
    EXPECT_NEAR(run.Percentile(0.98), 1.0, 0.011);
    EXPECT_NEAR(run.Percentile(0.99), 50.0, 0.011);

    LatencyHistogram merged = fast;
    merged.Merge(slow);
    EXPECT_EQ(merged.Serialize(), run.Serialize());
    EXPECT_EQ(LatencyHistogram().Percentile(0.99), 0.0);
}

TEST(LatencyHistogram, ReportsTheUpperEdgeOfTheSamplesBucket) {
    struct Case {
        double ms, reported;
    };
    const Case cases[] = {
        {0.0, 0.01},   {-3.0, 0.01}, {0.004, 0.01},   {0.015, 0.02},   {14.999, 15.0},
        {99.995, 100}, {100.5, 101}, {9999.5, 10000}, {250000, 10000},  // later than 10 s: the last bucket
    };
    for (const Case& c : cases) {
        LatencyHistogram h;
        h.Add(c.ms);
        EXPECT_NEAR(h.Percentile(0.99), c.reported, 1e-9) << c.ms << " ms";
    }
}

TEST(LatencyHistogram, RefusesADamagedLine) {
    for (const char* line : {"12", "x:1", "19901:1", "-1:4"}) {
        LatencyHistogram h;
        EXPECT_FALSE(h.Parse(line)) << line;
    }
}

}  // namespace
}  // namespace mimicry::bench
