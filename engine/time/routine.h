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

// Resumes in step 5 of the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { SuspendRoutine(h, WaitKind::Frame, 0.0); }
  void await_resume() const noexcept {}
};

// Resumes once this many seconds of scaled game time have passed since the co_await.
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { SuspendRoutine(h, WaitKind::Seconds, seconds); }
  void await_resume() const noexcept {}
};

// Like WaitSeconds in unscaled (real) time.
struct WaitRealSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { SuspendRoutine(h, WaitKind::RealSeconds, seconds); }
  void await_resume() const noexcept {}
};

// Resumes right after the next physics step.
struct WaitPhysicsStep {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { SuspendRoutine(h, WaitKind::PhysicsStep, 0.0); }
  void await_resume() const noexcept {}
};

// Resumes in step 5 of the first frame in which the condition holds (tested from the next frame).
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const { return condition(); }
  void await_suspend(Routine::Handle h) { SuspendRoutine(h, WaitKind::Until, 0.0, &condition); }
  void await_resume() const noexcept {}
};

}  // namespace engine
