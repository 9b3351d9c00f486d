#pragma once
// Routines: C++20 coroutines owned by a component.
//
//   engine::Routine Blink(Lamp& self) {
//     engine::WaitSeconds half{0.5f};          // one wait object, reused every loop
//     for (;;) { self.Toggle(); co_await half; }
//   }
//   StartRoutine(Blink(*this));
//
// A routine runs synchronously up to its first co_await when started; afterwards it resumes in
// the frame loop (physics-step waits after the fixed step, the rest in step 5).
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "engine/platform/block_pool.h"

namespace engine {

class Component;
struct RoutineState;

class [[nodiscard]] Routine {
 public:
  struct promise_type {
    RoutineState* state = nullptr;
    std::exception_ptr error;
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
    // Routine frames come from the engine's block pool: starting one during play takes
    // nothing from the heap.
    static void* operator new(size_t n) { return BlockPool::Shared().Allocate(n); }
    static void operator delete(void* p) noexcept { BlockPool::Shared().Free(p); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Routine& operator=(Routine&&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Handle Release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

enum class WaitKind : uint8_t { None, Frame, Seconds, RealSeconds, PhysicsStep, Until };

// Called by the awaiters below; records what the suspended routine waits for.
void SuspendRoutine(Routine::Handle h, WaitKind kind, double seconds,
                    std::function<bool()>* until = nullptr);

// The awaitables have constructors (they are not aggregates): g++ 12 destroys an aggregate that
// is brace-built inside a co_await expression twice, which corrupts one holding a std::function.
// The same compiler also destroys twice a lambda made inside the co_await expression when the
// lambda owns something (a captured string, shared_ptr or Ref): WaitUntil refuses such a
// temporary at compile time. Capture pointers (`this`, `&flag`), or build the wait object first.

// Resumes in step 5 of the next frame.
struct NextFrame {
  NextFrame() noexcept {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { SuspendRoutine(h, WaitKind::Frame, 0.0); }
  void await_resume() const noexcept {}
};

// Resumes once this many seconds of scaled game time have passed since the co_await.
struct WaitSeconds {
  explicit WaitSeconds(float s) noexcept : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { SuspendRoutine(h, WaitKind::Seconds, seconds); }
  void await_resume() const noexcept {}
};

// Like WaitSeconds in unscaled (real) time.
struct WaitRealSeconds {
  explicit WaitRealSeconds(float s) noexcept : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { SuspendRoutine(h, WaitKind::RealSeconds, seconds); }
  void await_resume() const noexcept {}
};

// Resumes right after the next physics step.
struct WaitPhysicsStep {
  WaitPhysicsStep() noexcept {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { SuspendRoutine(h, WaitKind::PhysicsStep, 0.0); }
  void await_resume() const noexcept {}
};

// Resumes in step 5 of the first frame in which the condition holds (tested from the next frame).
//   co_await WaitUntil{[this] { return door.IsOpen(); }};
struct WaitUntil {
  template <typename F>
  requires std::is_invocable_r_v<bool, F&>
  explicit WaitUntil(F&& c) : condition(std::forward<F>(c)) {
    static_assert(std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<F>,
                  "WaitUntil: a condition made in place may capture only pointers and plain "
                  "values (g++ 12 destroys such a temporary twice inside co_await); build it "
                  "first and pass it by name");
  }
  WaitUntil(const WaitUntil&) = delete;  // the scheduler points at this one's condition
  WaitUntil& operator=(const WaitUntil&) = delete;
  std::function<bool()> condition;
  bool await_ready() const { return condition(); }
  void await_suspend(Routine::Handle h) { SuspendRoutine(h, WaitKind::Until, 0.0, &condition); }
  void await_resume() const noexcept {}
};

}  // namespace engine
