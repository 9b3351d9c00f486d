/*
 * Runs coroutines and delayed calls for components, polled from the frame loop. Start resumes a
 * routine at once; when its body awaits, Suspend records what it waits for, and Tick or
 * ResumePhysicsWaiters later compares that record with the clock and resumes it. Stopping and
 * cancelling only mark entries, because the passes walk the lists by index; the marked entries are
 * erased when a pass ends. Each live routine or pending call is also counted on its owner through
 * Adjust.
 */
#include "engine/core/scheduler.h"

#include <algorithm>

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/guarded.h"
#include "engine/platform/log.h"
#include "engine/time/clock.h"

namespace engine {

namespace {
// Added to the current time in the due tests, so rounding in a sum of doubles does not cost a wait
// one more frame: with an end at 2.0, a clock at 1.9999995 already counts as due.
constexpr double kTimeEpsilon = 1e-6;
}

void SuspendRoutine(Routine::Handle h, WaitKind kind, double seconds,
                    std::function<bool()>* until) {
  RoutineState* s = h.promise().state;
  if (!s || !s->scheduler) return;  // not started through a component: never resumes
  s->scheduler->Suspend(*s, kind, seconds, until);
}

Scheduler::Scheduler(Clock& clock) : clock_(clock) {
  due_.reserve(64);
  // Room enough for a level's routines and delayed calls at once (they grow further if need be).
  routines_.reserve(256);
  delayed_.reserve(128);
}

Scheduler::~Scheduler() {
  for (auto& s : routines_)
    if (s->handle) s->handle.destroy();
}

RoutineId Scheduler::Start(Component* owner, Routine routine) {
  auto state = std::make_unique<RoutineState>();
  RoutineState& s = *state;
  s.handle = routine.Release();
  s.scheduler = this;
  s.owner = owner;
  s.id = next_id_++;
  // Must be set before Resume below: the body's first wait reaches the scheduler through this
  // pointer.
  s.handle.promise().state = &s;
  routines_.push_back(std::move(state));
  Adjust(owner, +1);
  Resume(s);
  return s.id;
}

void Scheduler::Suspend(RoutineState& s, WaitKind kind, double seconds,
                        std::function<bool()>* until) {
  s.wait = kind;
  s.since_frame = clock_.FrameCount();
  s.since_step = clock_.FixedStepCount();
  s.condition = until;
  if (kind == WaitKind::Seconds)
    s.until = clock_.Time() + seconds;
  else if (kind == WaitKind::RealSeconds)
    s.until = clock_.UnscaledTime() + seconds;
}

void Scheduler::Resume(RoutineState& s) {
  // A routine may start another from its body, so the outer one is put back as current afterwards.
  RoutineState* prev = current_;
  current_ = &s;
  s.running = true;
  // Cleared before resuming, so that None afterwards means the body suspended without reporting a
  // wait through Suspend.
  s.wait = WaitKind::None;
  s.handle.resume();
  s.running = false;
  current_ = prev;
  if (s.handle.done()) {
    if (auto err = s.handle.promise().error) {
      try {
        std::rethrow_exception(err);
      } catch (...) {
        Log::Error(CurrentErrorText());
      }
    }
    Finish(s);
  } else if (s.stop_requested) {
    Finish(s);
  } else if (s.wait == WaitKind::None) {
    s.wait = WaitKind::Frame;  // awaited something foreign: treat as one frame
    s.since_frame = clock_.FrameCount();
  }
}

// Destroys the coroutine frame but leaves the entry in the list for CompactRoutines. The flag is
// set first, so a second call, even from a destructor in the frame, returns at once.
void Scheduler::Finish(RoutineState& s) {
  if (s.finished) return;
  s.finished = true;
  if (s.handle) {
    s.handle.destroy();
    s.handle = nullptr;
  }
  Adjust(s.owner, -1);
  routines_dirty_ = true;
}

void Scheduler::Stop(RoutineId id) {
  for (auto& s : routines_)
    if (s->id == id && !s->finished) {
      // A coroutine cannot be destroyed while its body executes, so it is only flagged here and
      // Resume finishes it once control comes back.
      if (s->running)
        s->stop_requested = true;
      else
        Finish(*s);
      return;
    }
}

void Scheduler::StopAll(const Component* owner) {
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineState& s = *routines_[i];
    if (s.owner != owner || s.finished) continue;
    if (s.running)
      s.stop_requested = true;
    else
      Finish(s);
  }
}

// A routine asked to stop from inside its own body still counts as running until it next suspends
// or ends.
bool Scheduler::IsRunning(RoutineId id) const {
  for (auto& s : routines_)
    if (s->id == id) return !s->finished;
  return false;
}

size_t Scheduler::RoutineCount() const {
  size_t n = 0;
  for (auto& s : routines_) n += s->finished ? 0 : 1;
  return n;
}

void Scheduler::Invoke(Component* owner, float delay, Callback<void()> fn, std::string_view name) {
  delayed_.push_back(
      {owner, clock_.Time() + delay, next_seq_++, clock_.FrameCount(), name, std::move(fn)});
  Adjust(owner, +1);
}

// An empty name matches all of the owner's pending calls.
void Scheduler::CancelInvoke(const Component* owner, std::string_view name) {
  for (auto& d : delayed_)
    if (!d.dead && d.owner == owner && (name.empty() || d.name == name)) {
      d.dead = true;
      Adjust(d.owner, -1);
    }
}

bool Scheduler::IsInvoking(const Component* owner, std::string_view name) const {
  for (auto& d : delayed_)
    if (!d.dead && d.owner == owner && (name.empty() || d.name == name)) return true;
  return false;
}

void Scheduler::DropOwner(const Component* owner) {
  StopAll(owner);
  CancelInvoke(owner, {});
}

void Scheduler::Adjust(Component* owner, int delta) {
  if (owner) owner->scheduled_ = static_cast<uint32_t>(static_cast<int>(owner->scheduled_) + delta);
}

void Scheduler::CompactRoutines() {
  if (!routines_dirty_ || ticking_ > 0) return;
  routines_.erase(
      std::remove_if(routines_.begin(), routines_.end(),
                     [](const std::unique_ptr<RoutineState>& s) { return s->finished; }),
      routines_.end());
  routines_dirty_ = false;
}

void Scheduler::ResumePhysicsWaiters() {
  ++ticking_;
  const uint64_t steps = clock_.FixedStepCount();
  // Taken before the loop, so routines started during this pass are not visited in it.
  const size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineState& s = *routines_[i];
    if (s.finished || s.running || s.wait != WaitKind::PhysicsStep) continue;
    if (s.since_step < steps) Resume(s);
  }
  --ticking_;
  CompactRoutines();
}

void Scheduler::Tick() {
  ++ticking_;
  const uint64_t frame = clock_.FrameCount();
  const double now = clock_.Time();
  const double real_now = clock_.UnscaledTime();
  const size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineState& s = *routines_[i];
    if (s.finished || s.running) continue;
    bool due = false;
    switch (s.wait) {
      case WaitKind::Frame:
        // A routine that suspended in frame 10 is due from frame 11 on, never within frame 10.
        due = s.since_frame < frame;
        break;
      case WaitKind::Seconds:
        due = now + kTimeEpsilon >= s.until;
        break;
      case WaitKind::RealSeconds:
        due = real_now + kTimeEpsilon >= s.until;
        break;
      case WaitKind::Until:
        if (s.since_frame < frame) {
          try {
            due = (*s.condition)();
          } catch (...) {
            Log::Error(CurrentErrorText());
            // A condition that throws ends its routine; due stays false.
            Finish(s);
          }
        }
        break;
      default:
        break;
    }
    // The condition may itself have stopped this routine, which destroys the frame, hence the
    // second look at finished.
    if (due && !s.finished) Resume(s);
  }

  // Delayed calls that fall due, earliest first; calls added now wait for a later frame.
  due_.clear();
  const size_t m = delayed_.size();
  for (size_t i = 0; i < m; ++i)
    if (!delayed_[i].dead && now + kTimeEpsilon >= delayed_[i].due) due_.push_back(i);
  std::sort(due_.begin(), due_.end(), [this](size_t a, size_t b) {
    // Equal due times fall back to the order of the Invoke calls.
    return delayed_[a].due != delayed_[b].due ? delayed_[a].due < delayed_[b].due
                                              : delayed_[a].seq < delayed_[b].seq;
  });
  for (size_t idx : due_) {
    Delayed& d = delayed_[idx];
    if (d.dead) continue;  // cancelled by an earlier call of this pass
    d.dead = true;
    Adjust(d.owner, -1);
    // Moved out before the call, because the callback may Invoke again and grow the list, which
    // would leave d dangling. The entry is already dead by then, so a CancelInvoke from inside
    // cannot lower the owner's count twice.
    Callback<void()> fn = std::move(d.fn);
    Guarded(fn);
  }
  --ticking_;
  if (ticking_ == 0)
    delayed_.erase(
        std::remove_if(delayed_.begin(), delayed_.end(), [](const Delayed& d) { return d.dead; }),
        delayed_.end());
  CompactRoutines();
}

}  // namespace engine
