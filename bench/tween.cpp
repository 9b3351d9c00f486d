// Tweens at game scale: 1,000 live tweens and 100 live timelines advancing every frame, and a
// steady churn of short tweens started and discarded. Allocations are counted by the bench
// allocation counter; the "allocs/frame" counter must stay 0 in steady state.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/tween/tween.h"

namespace {

using engine::Ease;
using engine::LoopType;
namespace tween = engine::tween;

constexpr float kDt = 1.0f / 60.0f;

// 1,000 tweens of every ready-made kind, and 100 UI-like timelines of 11 steps, all endless.
struct World {
  engine::Engine eng;
  std::vector<engine::SceneObject*> objects;
  World() {
    engine::Log::SetConsole(false);
    for (int i = 0; i < 1100; ++i) objects.push_back(&eng.GetScene().CreateObject("O"));
    for (int i = 0; i < 1000; ++i) {
      engine::SceneObject& o = *objects[i];
      const float d = 0.5f + (i % 7) * 0.25f;
      switch (i % 5) {
        case 0:
          tween::Position(o, {1, 2, 3}, d).SetLoops(-1, LoopType::Yoyo);
          break;
        case 1:
          tween::LocalScale(o, 1.3f, d).SetLoops(-1, LoopType::Yoyo).SetEase(Ease::OutBack);
          break;
        case 2:
          tween::Rotation(o, glm::vec3(0, 180, 90), d).SetLoops(-1).SetEase(Ease::InCirc);
          break;
        case 3:
          tween::Turn(o, {0, 90, 0}, d).SetLoops(-1, LoopType::Yoyo);
          break;
        case 4:
          tween::Height(o, 5.0f, d).SetLoops(-1).OnUpdate([&o] { benchmark::DoNotOptimize(&o); });
          break;
      }
    }
    for (int i = 1000; i < 1100; ++i) {
      engine::SceneObject& o = *objects[i];
      engine::Timeline t = tween::NewTimeline();
      t.Append(tween::LocalScaleX(o, 0.9f, 0.25f)).Join(tween::LocalScaleY(o, 1.2f, 0.25f));
      t.Append(tween::LocalScaleX(o, 1.1f, 0.25f).SetEase(Ease::OutBack));
      t.Join(tween::LocalScaleY(o, 0.95f, 0.25f).SetEase(Ease::OutBack));
      t.Append(tween::LocalY(o, 96.0f, 0.25f)).Append(tween::LocalY(o, 0.0f, 0.25f));
      for (int k = 0; k < 4; ++k)
        t.Append(tween::LocalRotation(o, glm::vec3(0, 0, k % 2 ? 8 : -8), 0.1f));
      t.AppendPause(0.7f).SetLoops(-1).SetEase(Ease::InCubic);
    }
    for (int i = 0; i < 30; ++i) eng.RunFrame(kDt, {});  // every tween and timeline has started
  }
};

void Report(benchmark::State& state, long allocations) {
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["tweens"] = 1000;
  state.counters["timelines"] = 100;
}

// The tween step alone.
void BM_TweenStep(benchmark::State& state) {
  World w;
  engine::TweenSystem& sys = w.eng.GetSystem<engine::TweenSystem>();
  const long before = bench::g_allocs.load();
  for (auto _ : state) sys.Tween(kDt);
  Report(state, bench::g_allocs.load() - before);
  state.SetItemsProcessed(state.iterations() * 1100);
}
BENCHMARK(BM_TweenStep)->Unit(benchmark::kMicrosecond);

// Whole headless frames of that scene (the tween step is most of the work).
void BM_FrameWithTweens(benchmark::State& state) {
  World w;
  const long before = bench::g_allocs.load();
  for (auto _ : state) w.eng.RunFrame(kDt, {});
  Report(state, bench::g_allocs.load() - before);
}
BENCHMARK(BM_FrameWithTweens)->Unit(benchmark::kMicrosecond);

// Ten short tweens started and ten discarded every frame on top of the 1,100 live ones: the pool
// serves them without allocating.
void BM_TweenChurn(benchmark::State& state) {
  World w;
  engine::TweenSystem& sys = w.eng.GetSystem<engine::TweenSystem>();
  auto start_some = [&] {
    for (int k = 0; k < 10; ++k) {
      engine::SceneObject& o = *w.objects[k];
      tween::LocalScaleZ(o, 2.0f, 0.1f).OnComplete([&o] { benchmark::DoNotOptimize(&o); });
    }
  };
  for (int i = 0; i < 20; ++i) {  // warm the pool
    start_some();
    sys.Tween(kDt);
  }
  const long before = bench::g_allocs.load();
  for (auto _ : state) {
    start_some();
    sys.Tween(kDt);
  }
  Report(state, bench::g_allocs.load() - before);
}
BENCHMARK(BM_TweenChurn)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
