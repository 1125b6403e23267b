// One worker thread that runs jobs in the order they were queued, off the main thread: the
// game's outgoing requests (the back-end, marketing events), which must never stall a frame.
//
//   WorkQueue<Request> queue([](Request& r) { Send(r); });
//   queue.Push(request);              // from the main thread
//   queue.Stop([&] { CancelSend(); });  // at shutdown: the request in flight is cut short
//
// The thread starts with the first job. Results go back to the main thread through whatever
// the job writes under its owner's own lock; the queue knows nothing of them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

namespace mimicry {

template <class Job>
class WorkQueue {
public:
    // `run` is called on the worker thread, once a job, in order. At most `maxWaiting` jobs
    // wait at a time (the one running not counted).
    explicit WorkQueue(std::function<void(Job&)> run,
                       std::size_t maxWaiting = std::numeric_limits<std::size_t>::max())
        : run_(std::move(run)), maxWaiting_(maxWaiting) {}
    ~WorkQueue() { Stop(); }
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Queues a job; false (the job dropped) once stopped or while `maxWaiting` jobs wait.
    // Any thread.
    bool Push(Job job) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ || jobs_.size() >= maxWaiting_) return false;
            jobs_.push_back(std::move(job));
            if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
        }
        wake_.notify_one();
        return true;
    }

    // Drops the jobs still waiting, calls `interrupt` (which should make the running job end
    // soon) and waits for the worker. Later pushes are refused. From the owner's thread, not
    // from a job; a second call only waits.
    void Stop(const std::function<void()>& interrupt = {}) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            jobs_.clear();
        }
        wake_.notify_all();
        if (interrupt) interrupt();
        if (worker_.joinable()) worker_.join();
    }

    // True once Stop began: a job that loops may check it. Any thread.
    bool stopping() const {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

private:
    void Work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            run_(job);
        }
    }

    std::function<void(Job&)> run_;
    const std::size_t maxWaiting_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace mimicry
