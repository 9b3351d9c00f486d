#pragma once
// Counts every heap allocation of a program while counting is on: include this in exactly one
// .cpp of the program. It takes over the C allocator's entry points (malloc, calloc, realloc,
// the aligned ones) and hands each call on to the C library's own, so what reaches the heap from
// anywhere is counted: `new` (which calls malloc), Bullet's aligned allocator, C code. With
// TS_ALLOC_TRACE=<n> set in the environment the first n counted allocations also print their
// call stack on standard error (addresses; `addr2line -Cfpie <program>` names them).
//
// Not for the sanitizers' build: their runtime owns malloc there (`kAvailable` is false).
#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TS_MALLOC_COUNTER 0
#else
#define TS_MALLOC_COUNTER 1
#endif

namespace malloc_counter {

inline constexpr bool kAvailable = TS_MALLOC_COUNTER != 0;

inline std::atomic<long> g_count{0};
inline std::atomic<bool> g_on{false};
inline std::atomic<long> g_trace{-1};      // stacks still to print; -1: not read yet
inline std::atomic<bool> g_tracing{true};  // the stacks of this stretch are printed
inline thread_local bool t_inside = false;

inline void TraceStack() {
  long left = g_trace.load(std::memory_order_relaxed);
  if (left < 0) {
    const char* env = std::getenv("TS_ALLOC_TRACE");
    left = env ? std::atol(env) : 0;
    g_trace.store(left);
  }
  if (left == 0 || !g_tracing.load(std::memory_order_relaxed)) return;
  g_trace.store(left - 1);
  void* frames[24];
  const int n = backtrace(frames, 24);
  static const char kHead[] = "--- allocation\n";
  (void)!write(2, kHead, sizeof kHead - 1);
  backtrace_symbols_fd(frames, n, 2);
}

inline void Note() {
  if (!g_on.load(std::memory_order_relaxed) || t_inside) return;
  g_count.fetch_add(1, std::memory_order_relaxed);
  t_inside = true;  // backtrace may allocate on its first call
  TraceStack();
  t_inside = false;
}

// Counting on or off; the allocations counted while on.
inline void Start() {
  if constexpr (kAvailable) {
    // The first stack walk loads the unwinder (which allocates): do it before counting.
    void* frames[2];
    backtrace(frames, 2);
  }
  g_on.store(true);
}
inline void Stop() {
  g_on.store(false);
}
// Whether the counted allocations from now on print their stacks (with TS_ALLOC_TRACE).
inline void Trace(bool on) {
  g_tracing.store(on);
}
inline long Count() {
  return g_count.load();
}

// Counting paused in a scope (the test's own reading of the game between frames).
struct Paused {
  bool was = g_on.exchange(false);
  ~Paused() { g_on.store(was); }
};

}  // namespace malloc_counter

#if TS_MALLOC_COUNTER
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
  malloc_counter::Note();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  malloc_counter::Note();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  malloc_counter::Note();
  return __libc_realloc(p, n);
}
void free(void* p) {
  __libc_free(p);
}
void* memalign(size_t align, size_t n) {
  malloc_counter::Note();
  return __libc_memalign(align, n);
}
void* aligned_alloc(size_t align, size_t n) {
  malloc_counter::Note();
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
  malloc_counter::Note();
  void* p = __libc_memalign(align, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}
#endif
