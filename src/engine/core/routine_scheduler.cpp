/*
 * Runs coroutines cooperatively on the caller's thread and decides when they continue. Start
 * resumes a new routine at once; when it reaches a wait, the awaiter hands a RoutineWake to
 * Suspended, which stores it in the coroutine's promise. RunTimed and RunEndOfFrame later read it
 * there and resume the routine if it is due. Stopping just sets a flag, and Sweep frees the
 * coroutine frame once no routine is on the call stack.
 */
#include "engine/core/routine_scheduler.h"

#include <algorithm>

#include "platform/engine/world.h"

namespace mimicry {

namespace routine_detail {
void Awaiter::await_suspend(Routine::Handle h) {
    // Start fills in the promise's scheduler before the first resume, so these waits need a
    // routine that was started through it.
    RoutineScheduler* scheduler = h.promise().scheduler;
    scheduler->Suspended(h, std::move(wake));
}
}  // namespace routine_detail

routine_detail::Awaiter Wait(double seconds) {
    RoutineWake w;
    w.kind = RoutineWake::Kind::Seconds;
    // Still a duration here; Suspended adds the current time and turns it into a moment.
    w.wakeTime = seconds;
    return {std::move(w)};
}
routine_detail::Awaiter NextFrame() {
    RoutineWake w;
    w.kind = RoutineWake::Kind::NextFrame;
    return {std::move(w)};
}
routine_detail::Awaiter EndOfFrame() {
    RoutineWake w;
    w.kind = RoutineWake::Kind::EndOfFrame;
    return {std::move(w)};
}
routine_detail::Awaiter WaitUntil(std::function<bool()> condition) {
    RoutineWake w;
    w.kind = RoutineWake::Kind::Until;
    w.until = std::move(condition);
    return {std::move(w)};
}

RoutineScheduler::~RoutineScheduler() {
    for (auto& e : entries_) {
        if (e.handle) e.handle.destroy();
    }
}

double RoutineScheduler::now() const { return time_.time; }
std::uint64_t RoutineScheduler::frame() const { return time_.frameCount; }

void RoutineScheduler::Suspended(Routine::Handle h, RoutineWake wake) {
    if (wake.kind == RoutineWake::Kind::Seconds) wake.wakeTime += now();
    // A wait made in frame 7 stores 7 and RunTimed asks for a frame above 7, so the routine
    // continues in frame 8 even if the routine phase of frame 7 is still to come.
    if (wake.kind == RoutineWake::Kind::NextFrame) wake.frame = frame();
    h.promise().wake = std::move(wake);
}

RoutineHandle RoutineScheduler::Start(Component* owner, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    h.promise().scheduler = this;
    const std::uint64_t id = nextId_++;
    entries_.push_back({id, owner, h});
    // Runs at once up to its first wait. The vector may grow inside, so find it again after.
    Resume(entries_.back());
    Sweep();
    return RoutineHandle{id};
}

void RoutineScheduler::Resume(Entry& entry) {
    const std::uint64_t id = entry.id;
    Routine::Handle h = entry.handle;
    entry.running = true;
    // Counts nested resumes, as when a routine starts another one; Sweep frees nothing while it is
    // above zero.
    ++depth_;
    h.resume();
    --depth_;
    // `entry` may have moved: look it up by id.
    for (auto& e : entries_) {
        if (e.id == id) {
            e.running = false;
            // A finished coroutine is flagged like a cancelled one, so Sweep has one case to
            // handle.
            if (h.done()) e.stopped = true;
            break;
        }
    }
}

void RoutineScheduler::Sweep() {
    // A routine may stop itself or its owner. Its frame must outlive the running code, so the
    // outermost Start or phase sweeps after the resume has returned.
    if (depth_ > 0) return;
    for (auto& e : entries_) {
        if (e.stopped && !e.running && e.handle) {
            e.handle.destroy();
            e.handle = {};
        }
    }
    std::erase_if(entries_, [](const Entry& e) { return !e.handle; });
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    for (auto& e : entries_) {
        if (e.id == handle.id) e.stopped = true;
    }
    Sweep();
}

void RoutineScheduler::StopOwnedBy(const Component* owner) {
    for (auto& e : entries_) {
        if (e.owner == owner) e.stopped = true;
    }
    Sweep();
}

bool RoutineScheduler::Running(RoutineHandle handle) const {
    for (const auto& e : entries_) {
        if (e.id == handle.id) return !e.stopped;
    }
    return false;
}

std::size_t RoutineScheduler::count() const {
    std::size_t n = 0;
    for (const auto& e : entries_) n += e.stopped ? 0 : 1;
    return n;
}

void RoutineScheduler::RunTimed() {
    // Only routines that exist now; ones started during this pass already ran to their first wait.
    std::vector<std::uint64_t> ids;
    for (const auto& e : entries_) ids.push_back(e.id);
    for (std::uint64_t id : ids) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
        // A routine resumed earlier in this pass may have stopped this one.
        if (it == entries_.end() || it->stopped || it->running) continue;
        const RoutineWake& wake = it->handle.promise().wake;
        bool due = false;
        switch (wake.kind) {
            // Wait(0.5) at time 2.0 stores 2.5; the slack accepts a clock whose summed steps land
            // a hair below that.
            case RoutineWake::Kind::Seconds: due = now() >= wake.wakeTime - 1e-9; break;
            case RoutineWake::Kind::NextFrame: due = frame() > wake.frame; break;
            case RoutineWake::Kind::Until: due = !wake.until || wake.until(); break;
            default: break;
        }
        if (due) Resume(*it);
    }
    Sweep();
}

void RoutineScheduler::RunEndOfFrame() {
    std::vector<std::uint64_t> ids;
    for (const auto& e : entries_) {
        // Ids are collected before resuming, so a routine that waits for the end of the frame
        // again runs once per pass.
        if (e.handle.promise().wake.kind == RoutineWake::Kind::EndOfFrame) ids.push_back(e.id);
    }
    for (std::uint64_t id : ids) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
        if (it == entries_.end() || it->stopped || it->running) continue;
        if (it->handle.promise().wake.kind != RoutineWake::Kind::EndOfFrame) continue;
        Resume(*it);
    }
    Sweep();
}

}  // namespace mimicry
