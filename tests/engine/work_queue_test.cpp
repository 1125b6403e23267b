// The worker thread behind the game's outgoing requests: jobs run in order off the caller's
// thread, a full queue refuses more, and stopping drops what waits and lets the running job end.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/work_queue.h"

namespace mimicry {
namespace {

constexpr auto kGenerous = std::chrono::seconds(60);

// A queue whose job 0 holds the worker until released, so what waits behind it is known.
struct HeldQueue {
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::vector<int> ran;
    std::thread::id worker;
    WorkQueue<int> queue{[this](int& job) {
                             {
                                 std::lock_guard lock(mutex);
                                 ran.push_back(job);
                                 worker = std::this_thread::get_id();
                             }
                             if (job == 0) {
                                 started.set_value();
                                 released.wait();
                             }
                         },
                         3};
    std::vector<int> Ran() {
        std::lock_guard lock(mutex);
        return ran;
    }
};

TEST(WorkQueue, RunsJobsInOrderOnItsOwnThreadAndRefusesMoreThanMayWait) {
    HeldQueue q;
    ASSERT_TRUE(q.queue.Push(0));
    ASSERT_EQ(q.started.get_future().wait_for(kGenerous), std::future_status::ready);
    for (int job : {1, 2, 3}) EXPECT_TRUE(q.queue.Push(job)) << job;
    EXPECT_FALSE(q.queue.Push(4)) << "three wait already";
    q.release.set_value();
    // Once the three have run, there is room again: a job after them tells they are done.
    const auto until = std::chrono::steady_clock::now() + kGenerous;
    while (q.Ran().size() < 4 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_TRUE(q.queue.Push(5));
    q.queue.Stop();
    const std::vector<int> ran = q.Ran();
    ASSERT_GE(ran.size(), 4u);
    EXPECT_EQ(std::vector<int>(ran.begin(), ran.begin() + 4), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_NE(q.worker, std::this_thread::get_id());
}

TEST(WorkQueue, StopDropsWaitingJobsInterruptsTheRunningOneAndRefusesLaterOnes) {
    HeldQueue q;
    ASSERT_TRUE(q.queue.Push(0));
    ASSERT_EQ(q.started.get_future().wait_for(kGenerous), std::future_status::ready);
    EXPECT_TRUE(q.queue.Push(1));
    EXPECT_TRUE(q.queue.Push(2));
    bool interrupted = false;
    q.queue.Stop([&] {
        interrupted = true;
        q.release.set_value();  // what cutting a request short does for the job in flight
    });
    EXPECT_TRUE(interrupted);
    EXPECT_TRUE(q.queue.stopping());
    EXPECT_FALSE(q.queue.Push(3));
    q.queue.Stop();  // again: nothing left to wait for
    EXPECT_EQ(q.Ran(), std::vector<int>{0});
}

}  // namespace
}  // namespace mimicry
