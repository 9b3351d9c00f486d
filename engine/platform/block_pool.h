#pragma once
// The engine's pool of memory blocks for what comes and goes during play: physics bodies,
// shapes, joints and the physics library's own tables, routine frames. Blocks come in
// power-of-two sizes (16 bytes to 1 MiB), carved from large chunks taken from the heap; a freed
// block goes back to its size's free list and is handed out again, never to the heap. A level
// reserves what it can need when it is placed (Reserve), so its frames take nothing from the
// heap. One thread only: the game's (the frame loop's), as the physics and the routines are.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class BlockPool {
 public:
  BlockPool() = default;
  ~BlockPool();  // gives its chunks back (the shared pool lives to the end)
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // The process's pool.
  static BlockPool& Shared();

  // A block of at least `size` bytes, 16-aligned; larger than the biggest class, or more
  // strictly aligned: from the heap.
  void* Allocate(size_t size, size_t alignment = 16);
  void Free(void* p);
  // Makes sure `bytes` more can be carved without going to the heap.
  void Reserve(size_t bytes);

  struct Stats {
    uint64_t chunk_bytes = 0;  // taken from the heap for chunks
    uint64_t in_use = 0;       // bytes of blocks handed out now
    uint64_t peak = 0;         // the most in use at once
    uint64_t heap_calls = 0;   // chunks taken and oversized blocks (each one heap allocation)
  };
  const Stats& GetStats() const { return stats_; }

  static constexpr int kClasses = 17;  // 16 B << 0 .. 16
  static constexpr size_t kLargest = size_t{16} << (kClasses - 1);

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static int ClassOf(size_t size);
  void NewChunk(size_t at_least);

  FreeBlock* free_[kClasses] = {};
  std::vector<void*> chunks_;
  char* carve_ = nullptr;  // the current chunk's unused rest
  size_t left_ = 0;
  size_t free_bytes_ = 0;  // in the free lists
  Stats stats_;
};

// A standard allocator over the shared pool, for containers that come and go during play.
template <typename T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() noexcept = default;
  template <typename U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(BlockPool::Shared().Allocate(n * sizeof(T))); }
  void deallocate(T* p, size_t) noexcept { BlockPool::Shared().Free(p); }
  template <typename U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
};

template <typename T>
using PoolVector = std::vector<T, PoolAllocator<T>>;

// Gives a class's objects their memory from the shared pool (`new` and `delete` of it).
#define TS_POOLED_NEW                                 \
  static void* operator new(size_t n) {               \
    return ::engine::BlockPool::Shared().Allocate(n); \
  }                                                   \
  static void operator delete(void* p) noexcept {     \
    ::engine::BlockPool::Shared().Free(p);            \
  }

}  // namespace engine
