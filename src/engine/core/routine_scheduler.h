// Runs the routines of one world.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/routine.h"

namespace mimicry {

class Component;
struct Time;

class RoutineScheduler {
public:
    explicit RoutineScheduler(const Time& time) : time_(time) {}
    ~RoutineScheduler();

    RoutineHandle Start(Component* owner, Routine routine);
    void Stop(RoutineHandle handle);
    void StopOwnedBy(const Component* owner);
    bool Running(RoutineHandle handle) const;
    std::size_t count() const;

    // The routine phase: wakes routines whose seconds, frame or condition came.
    void RunTimed();
    // The end-of-frame phase.
    void RunEndOfFrame();

    // Called by Awaiter::await_suspend.
    void Suspended(Routine::Handle h, RoutineWake wake);
    double now() const;
    std::uint64_t frame() const;

private:
    struct Entry {
        std::uint64_t id;
        Component* owner;
        Routine::Handle handle;
        bool running = false;
        bool stopped = false;
    };
    void Resume(Entry& entry);
    void Sweep();

    const Time& time_;
    std::vector<Entry> entries_;
    std::uint64_t nextId_ = 1;
    int depth_ = 0;
};

}  // namespace mimicry
