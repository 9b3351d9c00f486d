#pragma once
// The engine: owns the scene, the clock, the scheduler, input and the systems (physics, tweens,
// animation, rendering), and runs one frame in the documented order.
#include <algorithm>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/frame_stats.h"
#include "engine/core/scene.h"
#include "engine/core/scheduler.h"
#include "engine/platform/input.h"
#include "engine/platform/random.h"
#include "engine/time/clock.h"

namespace engine {

// A subsystem hooked into the frame. Each phase is called in the order systems were added.
// Where a system stands within each frame phase (docs/ARCHITECTURE.md, "One frame"): the engine
// walks its systems in this order whatever order they were made in, those of one slot in the
// order they were made.
enum class SystemSlot : int {
  Templates = 0,
  Physics = 1,
  Tweens = 2,
  Animation = 3,  // animators pose before the renderer steps particles and trails
  Render = 4,     // the scene is drawn before the UI
  Ui = 5,
  Other = 6,
};

class System {
 public:
  virtual ~System() = default;
  virtual SystemSlot Slot() const { return SystemSlot::Other; }
  virtual void AfterInput() {}  // step 1, once the frame's input is sampled (UI clicks)
  virtual void FixedStep(float /*step*/) {}  // step 2: physics and contact dispatch
  virtual void Tween(float /*dt*/) {}        // step 6: tweens and timelines
  virtual void Animate(float /*dt*/) {}      // step 6, after the tweens: animators, particles
  virtual void Render() {}                   // step 8 (never when headless)
  // The end of a frame that placed content (FrameStats::MarkPlacement), before step 8: the
  // system takes in what was placed (the physics world joins its bodies), so that the frames
  // after a placement only play.
  virtual void AfterPlacement() {}
  // Adds fields to the run summary printed at exit.
  virtual void Summarise(nlohmann::json& /*summary*/) const {}
};

struct EngineConfig {
  bool headless = true;
  int screen_width = 1080;
  int screen_height = 1920;
  uint64_t seed = 1;
  std::string assets_dir;  // empty: the source tree's assets/
};

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine the game runs in (the most recently constructed one that still lives).
  static Engine& Current();
  static Engine* CurrentOrNull();

  Scene& GetScene() { return scene_; }
  Clock& GetClock() { return clock_; }
  Scheduler& GetScheduler() { return scheduler_; }
  Input& GetInput() { return input_; }
  Random& GetRandom() { return random_; }
  const EngineConfig& Config() const { return config_; }
  bool Headless() const { return config_.headless; }
  void SetHeadless(bool on) { config_.headless = on; }
  const std::string& AssetsDir() const { return assets_dir_; }

  // One frame: real_dt seconds of real time have passed; `input` holds this frame's events.
  void RunFrame(double real_dt, const InputFrame& input);

  // The system of type T, created on first use.
  template <typename T>
  T& GetSystem();
  template <typename T>
  T* FindSystem() const;
  System& AddSystem(std::unique_ptr<System> s, std::type_index type);

  // The systems' keys, and "frames_ms": the frames of play (median, 99th percentile, worst and
  // its number) and the last placement frame, in milliseconds of the engine's own frame.
  void Summarise(nlohmann::json& summary) const;

  // Every frame's time, always kept (two clock reads a frame). Game code that places a level
  // marks its frame (GetFrameStats().MarkPlacement()), which then counts apart from play.
  FrameStats& GetFrameStats() { return frame_stats_; }
  const FrameStats& GetFrameStats() const { return frame_stats_; }

  // Seconds spent in the frame's phases, summed over frames, for benchmarks (off by default:
  // a clock read per phase when on). ui: the systems' after-input step (the canvases' clicks);
  // game: first-frame, frame and after-frame calls and the routines; render: step 8.
  struct FrameTiming {
    double input = 0, ui = 0, physics = 0, game = 0, tweens = 0, animation = 0, render = 0;
    uint64_t frames = 0;
  };
  void SetFrameTiming(bool on) { timing_on_ = on; }
  FrameTiming& GetFrameTiming() { return timing_; }

 private:
  bool timing_on_ = false;
  FrameTiming timing_;
  FrameStats frame_stats_;
  uint64_t frames_run_ = 0;
  EngineConfig config_;
  std::string assets_dir_;
  Engine* previous_ = nullptr;
  Clock clock_;
  Scheduler scheduler_;
  Input input_;
  Random random_;
  // Walks the systems in slot order; one made meanwhile runs in this pass only if its slot comes
  // later.
  template <typename F>
  void EachSystem(F&& f);

  std::vector<std::pair<std::type_index, std::unique_ptr<System>>> systems_;  // in making order
  // The systems by their type's number (SystemIndex), filled as each is first asked for: a
  // look-up is an index, however many systems there are and however often it is asked (a
  // crowd's members each ask for theirs as the level is placed).
  mutable std::vector<System*> by_index_;
  std::vector<System*> order_;  // the same, in slot order
  Scene scene_;                 // last: destroyed first, while the systems still stand
};

namespace detail {
size_t NextSystemIndex();
// A number for each system type, the same in every engine.
template <typename T>
size_t SystemIndex() {
  static const size_t index = NextSystemIndex();
  return index;
}
}  // namespace detail

template <typename T>
T* Engine::FindSystem() const {
  const size_t i = detail::SystemIndex<T>();
  if (i < by_index_.size() && by_index_[i]) return static_cast<T*>(by_index_[i]);
  for (auto& [t, s] : systems_)
    if (t == std::type_index(typeid(T))) {
      if (by_index_.size() <= i) by_index_.resize(i + 1, nullptr);
      by_index_[i] = s.get();
      return static_cast<T*>(s.get());
    }
  return nullptr;
}

template <typename F>
void Engine::EachSystem(F&& f) {
  for (size_t i = 0; i < order_.size(); ++i) {
    System* s = order_[i];
    f(*s);
    if (i < order_.size() && order_[i] != s)  // one was put before it: find it again
      i = static_cast<size_t>(std::find(order_.begin(), order_.end(), s) - order_.begin());
  }
}

template <typename T>
T& Engine::GetSystem() {
  if (T* s = FindSystem<T>()) return *s;
  return static_cast<T&>(AddSystem(std::make_unique<T>(*this), typeid(T)));
}

}  // namespace engine
