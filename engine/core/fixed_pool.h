#pragma once
// Memory for what a level makes by the thousand when it is placed, all of one size: scene
// objects and the liveness records of every object and component. A freed block goes to a free
// list and is handed out again; blocks are carved from chunks that stay to the end of the
// program, so placing a crowd costs a few chunk allocations instead of one heap call per object.
// One thread only (the game's), like the scene itself. Under the address sanitizer every block
// comes from the heap, so that a use after free is still caught.
#include <cstddef>
#include <new>

namespace engine {

// One pool's identity and its Reserve: callers that need room in several pools add up what
// they need of each (two sizes may share a pool) before reserving it.
struct PoolHandle {
  const void* id = nullptr;  // null: the heap (nothing to reserve)
  void (*reserve)(size_t) = nullptr;
};

template <size_t Size, size_t Align = alignof(std::max_align_t)>
class FixedPool {
 public:
  static constexpr size_t kBlock = (Size + Align - 1) / Align * Align;
  static constexpr size_t kPerChunk =
      kBlock <= 16 ? 1024 : (16384 / kBlock < 16 ? 16 : 16384 / kBlock);

  static void* Allocate() {
#if defined(__SANITIZE_ADDRESS__)
    return ::operator new(kBlock);
#else
    if (Free* f = free_) {
      free_ = f->next;
      --free_count_;
      return f;
    }
    if (left_ == 0) {
      // Never given back: a block may be freed at exit, after any static of ours is gone.
      carve_ = static_cast<char*>(::operator new(kBlock* kPerChunk));
      left_ = kPerChunk;
    }
    void* p = carve_;
    carve_ += kBlock;
    --left_;
    return p;
#endif
  }

  static void Release(void* p) noexcept {
    if (!p) return;
#if defined(__SANITIZE_ADDRESS__)
    ::operator delete(p);
#else
    auto* f = static_cast<Free*>(p);
    f->next = free_;
    free_ = f;
    ++free_count_;
#endif
  }

  // Makes sure `n` blocks can be handed out from now on without going to the heap: what a level
  // may make during play, reserved when it is placed. The room missing is taken in whole chunks
  // (one heap call); the rest of the chunk being carved goes to the free list first.
  static void Reserve(size_t n) {
#if !defined(__SANITIZE_ADDRESS__)
    if (free_count_ + left_ >= n) return;
    for (; left_ > 0; --left_, carve_ += kBlock) Release(carve_);
    const size_t chunks = (n - free_count_ + kPerChunk - 1) / kPerChunk;
    carve_ = static_cast<char*>(::operator new(kBlock* kPerChunk* chunks));
    left_ = kPerChunk * chunks;
#else
    (void)n;
#endif
  }
  // Blocks that can be handed out without the heap.
  static size_t Room() {
    return free_count_ + left_;
  }
  static PoolHandle Handle() {
    return {&free_, &Reserve};
  }

 private:
  static_assert(Size >= sizeof(void*));
  struct Free {
    Free* next;
  };
  static inline Free* free_ = nullptr;
  static inline size_t free_count_ = 0;
  static inline char* carve_ = nullptr;
  static inline size_t left_ = 0;
};

// The same for objects of many sizes (components): one FixedPool per 32 bytes of size up to
// kLargest, the heap beyond.
class SizedPool {
 public:
  static constexpr size_t kStep = 32;
  static constexpr size_t kLargest = 1024;

  static void* Allocate(size_t n) {
    return n <= kLargest ? Dispatch<0>(n, nullptr) : ::operator new(n);
  }
  static void Release(void* p, size_t n) noexcept {
    if (!p) return;
    if (n <= kLargest)
      Dispatch<0>(n, p);
    else
      ::operator delete(p);
  }
  // The pool that serves n bytes (beyond kLargest: the heap, a null id).
  static PoolHandle Handle(size_t n) { return n <= kLargest ? HandleOf<0>(n) : PoolHandle{}; }

 private:
  template <size_t Class>
  static PoolHandle HandleOf(size_t n) {
    constexpr size_t kSize = (Class + 1) * kStep;
    if constexpr (kSize > kLargest) {
      return {};  // never reached: n <= kLargest
    } else {
      if (n > kSize) return HandleOf<Class + 1>(n);
      return FixedPool<kSize, 16>::Handle();
    }
  }

  // Finds the pool of n's class at compile-time steps: allocates when p is null, else frees p.
  template <size_t Class>
  static void* Dispatch(size_t n, void* p) {
    constexpr size_t kSize = (Class + 1) * kStep;
    if constexpr (kSize > kLargest) {
      return nullptr;  // never reached: n <= kLargest
    } else {
      if (n > kSize) return Dispatch<Class + 1>(n, p);
      if (!p) return FixedPool<kSize, 16>::Allocate();
      FixedPool<kSize, 16>::Release(p);
      return nullptr;
    }
  }
};

// Gives a class's own objects (not those of classes derived from it) their memory from a
// FixedPool of their size.
#define TS_FIXED_POOL_NEW(T)                                                                \
  static void* operator new(size_t n) {                                                     \
    return n == sizeof(T) ? ::engine::FixedPool<sizeof(T)>::Allocate() : ::operator new(n); \
  }                                                                                         \
  static void operator delete(void* p, size_t n) noexcept {                                 \
    if (n == sizeof(T))                                                                     \
      ::engine::FixedPool<sizeof(T)>::Release(p);                                           \
    else                                                                                    \
      ::operator delete(p);                                                                 \
  }

}  // namespace engine
