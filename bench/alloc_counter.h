#pragma once
// Counts heap allocations of a benchmark program: include this in exactly one .cpp of the
// program (each bench/<name>.cpp is a program of its own). AllocCounter reports the
// allocations per iteration of a benchmark as the counter "allocs/iter".
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<long> g_allocs{0};

struct AllocCounter {
  benchmark::State& state;
  long start;
  explicit AllocCounter(benchmark::State& s) : state(s), start(g_allocs.load()) {}
  ~AllocCounter() {
    state.counters["allocs/iter"] = benchmark::Counter(
        static_cast<double>(g_allocs.load() - start) / static_cast<double>(state.iterations()));
  }
};
}  // namespace bench

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  bench::g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  return operator new(n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop
