/*
 * Builds the engine, runs its frames and reports on them. Engines nest: each remembers the one
 * that was current when it was made and hands that place back on destruction. Systems are owned in
 * making order but walked in slot order, and RunFrame leads them, the scene and the scheduler
 * through fixed phases whose order the game's code relies on.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/platform/block_pool.h"
#include "engine/platform/haptics.h"
#include "engine/platform/log.h"

namespace engine {

namespace {
Engine* g_current = nullptr;
}

// Members are initialised in the order the class declares them, so config_ is filled before
// random_ reads its seed, and previous_ takes the old g_current before the body replaces it.
Engine::Engine(EngineConfig config)
    : config_(std::move(config)),
      previous_(g_current),
      scheduler_(clock_),
      random_(config_.seed),
      scene_(*this) {
  assets_dir_ =
      config_.assets_dir.empty() ? std::string(TS_SOURCE_DIR) + "/assets" : config_.assets_dir;
  if (!assets_dir_.empty() && assets_dir_.back() == '/') assets_dir_.pop_back();
  input_.SetScreenSize(config_.screen_width, config_.screen_height);
  by_index_.reserve(64);  // more than the game has system types: filling it takes no memory
  g_current = this;
  // Captures nothing and looks at g_current when asked, so the answer follows whichever engine is
  // current then, and is false when there is none.
  haptics::SetMayOpen([] { return g_current && !g_current->Headless(); });
}

Engine::~Engine() {
  // Runs while g_current still points here (if it did) and the members stand, so teardown code can
  // still reach the engine.
  scene_.DestroyAll();
  scene_.CollectGarbage();
  if (g_current == this) g_current = previous_;
}

Engine& Engine::Current() {
  if (!g_current) throw std::logic_error("no engine is running");
  return *g_current;
}

Engine* Engine::CurrentOrNull() {
  return g_current;
}

namespace detail {
size_t NextSystemIndex() {
  static size_t next = 0;
  return next++;
}
}  // namespace detail

// The raw pointer stays good as systems_ grows, since the vector moves the owning pointers and not
// the systems.
System& Engine::AddSystem(std::unique_ptr<System> s, std::type_index type) {
  System* raw = s.get();
  systems_.emplace_back(type, std::move(s));
  // upper_bound puts a newcomer behind its equals: with slots 1, 4, 6, another 4 goes in at index
  // 2. The list stays sorted as long as a system's Slot() does not change.
  const auto at = std::upper_bound(order_.begin(), order_.end(), raw,
                                   [](System* a, System* b) { return a->Slot() < b->Slot(); });
  order_.insert(at, raw);
  return *raw;
}

void Engine::RunFrame(double real_dt, const InputFrame& input) {
  using TimePoint = std::chrono::steady_clock::time_point;
  const TimePoint begin = std::chrono::steady_clock::now();
  TimePoint mark = begin;
  // Adds the time since the previous lap and moves the mark, so consecutive phases leave no gap
  // between them.
  auto lap = [&](double& into) {
    if (!timing_on_) return;
    const TimePoint now = std::chrono::steady_clock::now();
    into += std::chrono::duration<double>(now - mark).count();
    mark = now;
  };
  // 1. input
  input_.BeginFrame(input);
  clock_.BeginFrame(real_dt);
  lap(timing_.input);
  EachSystem([](System& s) { s.AfterInput(); });
  lap(timing_.ui);
  // 2. fixed steps: physics, contacts, routines waiting for the step
  while (clock_.TakeFixedStep()) {
    EachSystem([](System& s) { s.FixedStep(Clock::kFixedStep); });
    // A frame may take no step, one or several. Routines waiting for physics resume after each
    // step, once the systems have finished it.
    clock_.EndFixedStep();
    scheduler_.ResumePhysicsWaiters();
  }
  lap(timing_.physics);
  // 3. first-frame calls
  scene_.RunFirstFrames();
  // 4. frame calls, in component creation order
  scene_.RunFrames();
  // 5. routines waiting a frame or seconds, then delayed calls that fall due
  scheduler_.Tick();
  lap(timing_.game);
  // 6. tweens and timelines, then animation
  const float dt = clock_.DeltaTime();
  // A separate pass from Animate, so the tweens have run in the whole list of systems before the
  // first one animates.
  EachSystem([dt](System& s) { s.Tween(dt); });
  lap(timing_.tweens);
  EachSystem([dt](System& s) { s.Animate(dt); });
  lap(timing_.animation);
  // 7. after-frame calls
  scene_.RunAfterFrames();
  if (frame_stats_.Placing()) EachSystem([](System& s) { s.AfterPlacement(); });
  lap(timing_.game);
  // 8. render and present
  if (!config_.headless) EachSystem([](System& s) { s.Render(); });
  // Stands outside the headless test: destroyed objects are collected whether or not anything is
  // drawn.
  scene_.CollectGarbage();
  clock_.EndFrame();
  lap(timing_.render);
  if (timing_on_) ++timing_.frames;
  frame_stats_.Record(
      frames_run_++,
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
}

void Engine::Summarise(nlohmann::json& summary) const {
  for (auto& [t, s] : systems_) s->Summarise(summary);
  const FrameStats& f = frame_stats_;
  // Rounds to three decimals: 16.66667 becomes 16667 after scaling and rounding, then 16.667.
  auto ms = [](double v) { return std::round(v * 1000.0) / 1000.0; };
  summary["frames_ms"] = {{"median", ms(f.MedianMs())},
                          {"p99", ms(f.P99Ms())},
                          {"worst", ms(f.WorstMs())},
                          {"worst_frame", f.WorstFrame()},
                          {"placement", ms(f.PlacementMs())}};
  const BlockPool::Stats& pool = BlockPool::Shared().GetStats();
  summary["pool"] = {{"chunk_kib", pool.chunk_bytes / 1024},
                     {"peak_kib", pool.peak / 1024},
                     {"heap_calls", pool.heap_calls}};
}

}  // namespace engine
