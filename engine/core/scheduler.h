#pragma once
// Routines and delayed calls, both owned by a component and both on scaled game time.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/callback.h"
#include "engine/time/routine.h"

namespace engine {

class Clock;
class Component;
using RoutineId = uint64_t;

struct RoutineState {
  Routine::Handle handle;
  class Scheduler* scheduler = nullptr;
  Component* owner = nullptr;
  RoutineId id = 0;
  WaitKind wait = WaitKind::None;
  double until = 0.0;        // Seconds / RealSeconds
  uint64_t since_frame = 0;  // frame in which it suspended
  uint64_t since_step = 0;   // fixed-step count when it suspended
  std::function<bool()>* condition = nullptr;
  bool running = false;
  bool stop_requested = false;
  bool finished = false;
  TS_POOLED_NEW
};

class Scheduler {
 public:
  explicit Scheduler(Clock& clock);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  RoutineId Start(Component* owner, Routine routine);
  void Stop(RoutineId id);
  void StopAll(const Component* owner);
  bool IsRunning(RoutineId id) const;

  // `name` is only viewed: it must outlive the call (a registered method's name does).
  void Invoke(Component* owner, float delay, Callback<void()> fn, std::string_view name = {});
  void CancelInvoke(const Component* owner, std::string_view name);
  bool IsInvoking(const Component* owner, std::string_view name) const;
  // Drops everything owned by the component (its destruction).
  void DropOwner(const Component* owner);

  // Frame-loop steps.
  void ResumePhysicsWaiters();  // after each fixed step
  void Tick();                  // step 5: routines waiting a frame or seconds, then delayed calls

  size_t RoutineCount() const;
  size_t DelayedCount() const { return delayed_.size(); }

  // The routine being resumed right now (the awaiters report to it).
  RoutineState* Current() const { return current_; }
  void Suspend(RoutineState& s, WaitKind kind, double seconds, std::function<bool()>* until);

 private:
  struct Delayed {
    Component* owner;
    double due;
    uint64_t seq;
    uint64_t since_frame;
    std::string_view name;
    Callback<void()> fn;
    bool dead = false;
  };
  void Resume(RoutineState& s);
  void Finish(RoutineState& s);
  void CompactRoutines();
  void Adjust(Component* owner, int delta);

  Clock& clock_;
  std::vector<std::unique_ptr<RoutineState>> routines_;
  std::vector<Delayed> delayed_;
  std::vector<size_t> due_;
  RoutineState* current_ = nullptr;
  RoutineId next_id_ = 1;
  uint64_t next_seq_ = 1;
  bool routines_dirty_ = false;
  int ticking_ = 0;
};

}  // namespace engine
