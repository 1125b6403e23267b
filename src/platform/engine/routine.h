// Routines: timed behaviour written as C++20 coroutines owned by a component.
//
//   Routine Blink(float seconds) {
//       co_await Wait(seconds);   // resumes in the routine phase of the first frame at or past that time
//       co_await NextFrame();     // resumes in the routine phase of the next frame
//       co_await EndOfFrame();    // resumes after this frame's late update and render
//   }
//   _blink = StartRoutine(Blink(2));   // runs at once up to its first wait
//   StopRoutine(_blink);
//
// A routine ends when it returns, when it is stopped through its handle, or when its owning
// component is destroyed. Everything runs on the world's main thread.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace mimicry {

class RoutineScheduler;

// What a suspended routine waits for.
struct RoutineWake {
    enum class Kind { None, Seconds, NextFrame, EndOfFrame, Until } kind = Kind::None;
    double wakeTime = 0;           // Seconds: relative when made, world time to wake at once suspended
    std::uint64_t frame = 0;       // NextFrame: frame it suspended in
    std::function<bool()> until;   // Until: wakes in the routine phase once this is true
};

class Routine {
public:
    struct promise_type {
        RoutineWake wake;
        RoutineScheduler* scheduler = nullptr;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    // Gives the coroutine frame to the scheduler.
    Handle Release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

// Identifies a started routine; a default handle names none. Stopping a finished one is harmless.
struct RoutineHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

namespace routine_detail {
struct Awaiter {
    RoutineWake wake;
    bool await_ready() const noexcept { return false; }
    // Records the wake condition with the scheduler (Seconds becomes an absolute time here).
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};
}  // namespace routine_detail

// Waits the given simulated seconds (0 or less: until the next frame's routine phase).
routine_detail::Awaiter Wait(double seconds);
// Waits for the next frame's routine phase.
routine_detail::Awaiter NextFrame();
// Waits for the end of this frame (after late update and render).
routine_detail::Awaiter EndOfFrame();
// Waits until the condition holds, checked once per frame in the routine phase.
routine_detail::Awaiter WaitUntil(std::function<bool()> condition);

}  // namespace mimicry
