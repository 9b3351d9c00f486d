// Engine core costs: frame calls of many components, a present singleton read, an empty frame,
// raising an event to component listeners (some of whose owners die).
// Allocations are counted with a replaced global operator new and reported per iteration.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"
#include "engine/core/engine.h"
#include "engine/core/event.h"
#include "engine/core/scene.h"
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

class Hearer : public engine::Component {
 public:
  int heard = 0;
  void Hear() { ++heard; }
};

// 100 component listeners; each iteration raises once. With range(0) > 0, every iteration first
// destroys one listener's owner and adds a new listener, so each raise also drops a dead one in
// place: neither kind of raise allocates.
void BM_RaiseToComponentListeners(benchmark::State& state) {
  engine::Engine eng;
  engine::Scene& scene = eng.GetScene();
  engine::Event<> event;
  std::vector<Hearer*> hearers;
  const auto add = [&] {
    auto& h = scene.CreateObject("h").AddComponent<Hearer>();
    event.Add(&h, &Hearer::Hear);
    hearers.push_back(&h);
  };
  for (int i = 0; i < 100; ++i) add();
  const bool churn = state.range(0) > 0;
  hearers.reserve(hearers.size() + 1000000);
  long allocs_outside = 0;
  AllocCounter count(state);
  size_t next = 0;
  for (auto _ : state) {
    if (churn) {
      state.PauseTiming();
      const long before = bench::g_allocs.load();
      scene.Destroy(hearers[next++]->Owner());
      add();  // new object, component and listener: not the raise's allocations
      allocs_outside += bench::g_allocs.load() - before;
      state.ResumeTiming();
    }
    event.Raise();
  }
  state.counters["raise allocs/iter"] = benchmark::Counter(
      static_cast<double>(bench::g_allocs.load() - count.start - allocs_outside) /
      static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RaiseToComponentListeners)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
