// Engine core costs: frame calls of many components, a present singleton read, an empty frame.
// Allocations are counted with a replaced global operator new and reported per iteration.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "kit/mono_singleton.h"

using bench::AllocCounter;

namespace {

class Spinner : public engine::Component {
 public:
  float angle = 0.0f;

 protected:
  void Frame() override { angle += 0.5f; }
};

class Service : public MonoSingleton<Service> {};

void BM_FrameCalls10k(benchmark::State& state) {
  engine::Engine eng;
  engine::Scene& scene = eng.GetScene();
  for (int i = 0; i < 100; ++i) {
    auto& o = scene.CreateObject("o");
    for (int j = 0; j < 100; ++j) o.AddComponent<Spinner>();
  }
  const engine::InputFrame none;
  for (int i = 0; i < 3; ++i) eng.RunFrame(1.0 / 60.0, none);  // first frames, list settles
  AllocCounter count(state);
  for (auto _ : state) eng.RunFrame(1.0 / 60.0, none);
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_FrameCalls10k);

void BM_SingletonInstancePresent(benchmark::State& state) {
  engine::Engine eng;
  eng.GetScene().CreateObject("svc").AddComponent<Service>();
  Service::Instance();
  AllocCounter count(state);
  for (auto _ : state) benchmark::DoNotOptimize(Service::Instance());
}
BENCHMARK(BM_SingletonInstancePresent);

void BM_EmptyFrame(benchmark::State& state) {
  engine::Engine eng;
  const engine::InputFrame none;
  eng.RunFrame(1.0 / 60.0, none);
  AllocCounter count(state);
  for (auto _ : state) eng.RunFrame(1.0 / 60.0, none);
}
BENCHMARK(BM_EmptyFrame);

}  // namespace

BENCHMARK_MAIN();
