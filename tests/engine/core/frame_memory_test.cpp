// The block pool that play draws on, and the frame figures of the summary line.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/fixed_pool.h"
#include "engine/core/frame_stats.h"
#include "engine/platform/block_pool.h"

namespace {

using engine::BlockPool;
using engine::FrameStats;

TEST(BlockPool, FreedBlocksComeBackAndAReserveKeepsPlayOffTheHeap) {
  BlockPool pool;
  pool.Reserve(64 * 1024);
  const uint64_t heap = pool.GetStats().heap_calls;
  // Sizes across the classes, each block 16-aligned, none overlapping another.
  std::vector<void*> got;
  std::set<uintptr_t> starts;
  for (size_t size : {1, 16, 17, 100, 700, 1024, 4000}) {
    void* p = pool.Allocate(size);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    EXPECT_TRUE(starts.insert(reinterpret_cast<uintptr_t>(p)).second) << size;
    got.push_back(p);
  }
  EXPECT_EQ(pool.GetStats().heap_calls, heap) << "the reserve covers them";
  // A freed block is handed out again for a request of its class.
  pool.Free(got[4]);
  EXPECT_EQ(pool.Allocate(600), got[4]);
  for (void* p : got) pool.Free(p);
  EXPECT_EQ(pool.GetStats().in_use, 0u);
  EXPECT_GE(pool.GetStats().peak, 16u + 16 + 32 + 128 + 1024 + 1024 + 4096);
  // Larger than the biggest class, or more strictly aligned: the heap, freed there.
  for (auto [size, align] : {std::pair<size_t, size_t>{BlockPool::kLargest + 1, 16}, {256, 64}}) {
    void* p = pool.Allocate(size, align);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
    pool.Free(p);
  }
  EXPECT_EQ(pool.GetStats().heap_calls, heap + 2);
}

// A reserve of a fixed-size pool keeps what it promised: the blocks reserved are handed out
// without another chunk (the room only goes down), the rest of the chunk being carved is kept,
// and blocks given back are room again.
TEST(FixedPool, AReserveHoldsItsBlocksAndLosesNoneOfTheChunkBeingCarved) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "every block comes from the heap under the address sanitizer";
#endif
  using Pool = engine::FixedPool<328>;  // a size nothing else in this program uses
  std::vector<void*> got{Pool::Allocate()};
  const size_t carving = Pool::Room();
  ASSERT_EQ(carving, Pool::kPerChunk - 1);
  Pool::Reserve(carving);  // already there
  EXPECT_EQ(Pool::Room(), carving);
  const size_t want = carving + 3 * Pool::kPerChunk + 1;
  Pool::Reserve(want);
  EXPECT_EQ(Pool::Room(), carving + 4 * Pool::kPerChunk) << "whole chunks, the rest kept";
  std::set<void*> distinct(got.begin(), got.end());
  for (size_t i = 0; i < want; ++i) {
    got.push_back(Pool::Allocate());
    EXPECT_TRUE(distinct.insert(got.back()).second);
  }
  EXPECT_EQ(Pool::Room(), carving + 4 * Pool::kPerChunk - want) << "no chunk taken meanwhile";
  for (void* p : got) Pool::Release(p);
  EXPECT_EQ(Pool::Room(), carving + 4 * Pool::kPerChunk + 1);
}

TEST(FrameStats, PlayFiguresLeaveThePlacementOut) {
  FrameStats f;
  EXPECT_EQ(f.WorstFrame(), -1);
  EXPECT_EQ(f.MedianMs(), 0.0);
  // Frame 0 places a level (40 ms); frames 1..100 play at 1 ms but frame 57 (9 ms).
  f.MarkPlacement();
  f.Record(0, 40.0);
  for (uint64_t i = 1; i <= 100; ++i) f.Record(i, i == 57 ? 9.0 : 1.0);
  EXPECT_EQ(f.PlayFrames(), 100u);
  EXPECT_EQ(f.PlacementFrame(), 0);
  EXPECT_DOUBLE_EQ(f.PlacementMs(), 40.0);
  EXPECT_EQ(f.WorstFrame(), 57);
  EXPECT_DOUBLE_EQ(f.WorstMs(), 9.0);
  EXPECT_NEAR(f.MedianMs(), 1.0, 0.01);
  EXPECT_NEAR(f.P99Ms(), 1.0, 0.01);  // one slow frame in a hundred is the 100th percentile
  EXPECT_NEAR(f.Percentile(1.0), 9.0, 0.06);
  EXPECT_FALSE(f.Placing());
}

TEST(FrameStats, TheSummaryCarriesTheFrames) {
  engine::Engine eng;
  eng.GetFrameStats().MarkPlacement();
  for (int i = 0; i < 5; ++i) eng.RunFrame(1.0 / 60.0, {});
  nlohmann::json s;
  eng.Summarise(s);
  ASSERT_TRUE(s["frames_ms"].is_object()) << s.dump();
  for (const char* key : {"median", "p99", "worst", "worst_frame", "placement"})
    EXPECT_TRUE(s["frames_ms"].contains(key)) << key;
  EXPECT_GE(s["frames_ms"]["worst_frame"].get<int>(), 1);  // frame 0 was the placement
  EXPECT_TRUE(s["pool"].contains("heap_calls")) << s.dump();
}

}  // namespace
