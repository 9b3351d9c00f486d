// The batch order kept from frame to frame gives, every frame, what sorting every item by its key
// and then its gathering order gives: over frames where items come and go, materials change, a
// material turns transparent and keys are met for the first time long after the start.
#include "engine/render/batch_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

using engine::render::BatchKey;
using engine::render::BatchOrder;
using engine::render::Material;
using engine::render::Mesh;

std::vector<uint32_t> FullSort(const std::vector<BatchKey>& keys) {
  std::vector<uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return BatchKey::Before(keys[a], keys[b]); });
  return order;
}

TEST(BatchOrder, EveryFrameMatchesAFullStableSort) {
  // Stand-in addresses: only compared, never read.
  alignas(16) static char meshes[8][16];
  alignas(16) static char materials[400][16];
  BatchOrder order;
  std::vector<uint32_t> got;
  uint64_t resorts_before = 0;
  for (int frame = 0; frame < 300; ++frame) {
    std::vector<BatchKey> keys;
    // Frames 100-149 keep the same items (or none): no key is new, the table is not sorted again.
    const bool quiet = frame >= 100 && frame < 150;
    std::mt19937 items_rng(quiet ? 100u : static_cast<unsigned>(frame));
    const int n = frame % 50 == 7 ? 0 : 1 + static_cast<int>(items_rng() % 300);
    // Materials drift with the frames (keys met late, old ones unused), some turn transparent.
    const int first_material = frame >= 150 ? frame - 150 : 0;
    for (int i = 0; i < n; ++i) {
      BatchKey k;
      const int m = first_material + static_cast<int>(items_rng() % 40);
      k.mesh = reinterpret_cast<const Mesh*>(meshes[items_rng() % 8]);
      k.material =
          items_rng() % 23 == 0 ? nullptr : reinterpret_cast<const Material*>(materials[m]);
      k.submesh = items_rng() % 3;
      k.skinned = items_rng() % 2 == 0;
      k.transparent = (m + (quiet ? 0 : frame / 60)) % 11 == 0;
      keys.push_back(k);
    }
    order.Sort(keys, got);
    if (frame == 100) resorts_before = order.Resorts();
    ASSERT_EQ(got, FullSort(keys)) << "frame " << frame;
    if (frame == 149) {
      EXPECT_EQ(order.Resorts(), resorts_before) << "same items, no new key";
    }
  }
  // Unused keys are dropped: the table holds about this frame's keys, not every key ever met.
  EXPECT_LT(order.Keys(), 1500u);
}

TEST(BatchOrder, EqualKeysKeepTheirGatheringOrder) {
  alignas(16) static char mesh[16], mat[16];
  BatchKey plain{false, false, reinterpret_cast<const Mesh*>(mesh),
                 reinterpret_cast<const Material*>(mat), 0};
  BatchKey glass = plain;
  glass.transparent = true;
  BatchKey skinned = plain;
  skinned.skinned = true;
  BatchOrder order;
  std::vector<uint32_t> got;
  order.Sort({glass, plain, skinned, plain, glass, skinned}, got);
  EXPECT_EQ(got, (std::vector<uint32_t>{1, 3, 2, 5, 0, 4}));
}

}  // namespace
