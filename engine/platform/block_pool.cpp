#include "engine/platform/block_pool.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TS_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TS_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TS_POISON(p, n) ((void)(p), (void)(n))
#define TS_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace engine {

namespace {
// Every block starts with a header of 16 bytes (the alignment) holding its class, or kHeap for
// a block taken from the heap on its own.
constexpr size_t kHeader = 16;
constexpr uint32_t kHeap = 0xffffffffu;
constexpr uint32_t kMagic = 0x6b6c4254u;  // marks the pool's blocks
constexpr size_t kChunk = size_t{1} << 20;

struct Header {
  uint32_t cls;
  uint32_t magic;
  uint32_t offset;  // kHeap: from the heap block's start to this header
  uint32_t pad;
};
static_assert(sizeof(Header) == kHeader);
}  // namespace

BlockPool::~BlockPool() {
  for (void* c : chunks_) std::free(c);
}

BlockPool& BlockPool::Shared() {
  static BlockPool* pool = new BlockPool;  // never destroyed: blocks may be freed at exit
  return *pool;
}

int BlockPool::ClassOf(size_t size) {
  int c = 0;
  size_t s = 16;
  while (s < size) {
    s <<= 1;
    ++c;
  }
  return c;
}

void BlockPool::NewChunk(size_t at_least) {
  const size_t bytes = std::max(kChunk, at_least);
  // The rest of the old chunk is cut into free blocks, so nothing is lost.
  while (left_ >= kHeader + 16) {
    int c = kClasses - 1;
    while (c > 0 && (size_t{16} << c) + kHeader > left_) --c;
    auto* h = reinterpret_cast<Header*>(carve_);
    h->cls = static_cast<uint32_t>(c);
    h->magic = kMagic;
    auto* f = reinterpret_cast<FreeBlock*>(carve_ + kHeader);
    f->next = free_[c];
    free_[c] = f;
    free_bytes_ += size_t{16} << c;
    carve_ += kHeader + (size_t{16} << c);
    left_ -= kHeader + (size_t{16} << c);
  }
  carve_ = static_cast<char*>(std::aligned_alloc(kHeader, bytes));
  if (!carve_) throw std::bad_alloc();
  chunks_.push_back(carve_);
  left_ = bytes;
  stats_.chunk_bytes += bytes;
  ++stats_.heap_calls;
}

void BlockPool::Reserve(size_t bytes) {
  // Blocks given back count: a level placed again finds its blocks on the free lists.
  if (left_ + free_bytes_ < bytes)
    NewChunk((bytes - free_bytes_ + kHeader - 1) / kHeader * kHeader);
}

void* BlockPool::Allocate(size_t size, size_t alignment) {
  if (size > kLargest || alignment > kHeader) {
    ++stats_.heap_calls;
    const size_t align = std::max(alignment, kHeader);
    char* base =
        static_cast<char*>(std::aligned_alloc(align, (align + size + align - 1) / align * align));
    if (!base) throw std::bad_alloc();
    auto* h = reinterpret_cast<Header*>(base + align - kHeader);
    h->cls = kHeap;
    h->magic = kMagic;
    h->offset = static_cast<uint32_t>(align - kHeader);
    return base + align;
  }
  const int c = ClassOf(std::max<size_t>(size, 1));
  const size_t block = size_t{16} << c;
  stats_.in_use += block;
  stats_.peak = std::max(stats_.peak, stats_.in_use);
  if (FreeBlock* f = free_[c]) {
    TS_UNPOISON(f, block);
    free_bytes_ -= block;
    free_[c] = f->next;
    return f;
  }
  if (left_ < kHeader + block) NewChunk(kHeader + block);
  auto* h = reinterpret_cast<Header*>(carve_);
  h->cls = static_cast<uint32_t>(c);
  h->magic = kMagic;
  carve_ += kHeader + block;
  left_ -= kHeader + block;
  return h + 1;
}

void BlockPool::Free(void* p) {
  if (!p) return;
  auto* h = reinterpret_cast<Header*>(static_cast<char*>(p) - kHeader);
  if (h->magic != kMagic) {  // not one of ours (made before the pool took over)
    std::free(p);
    return;
  }
  if (h->cls == kHeap) {
    std::free(reinterpret_cast<char*>(h) - h->offset);
    return;
  }
  const int c = static_cast<int>(h->cls);
  stats_.in_use -= size_t{16} << c;
  auto* f = static_cast<FreeBlock*>(p);
  f->next = free_[c];
  free_[c] = f;
  free_bytes_ += size_t{16} << c;
  // A freed block is out of bounds to the sanitizers but for its link (a use after free of
  // anything the pool holds is still caught).
  TS_POISON(reinterpret_cast<char*>(p) + sizeof(FreeBlock), (size_t{16} << c) - sizeof(FreeBlock));
}

}  // namespace engine
