#include "engine/render/batch_order.h"

#include <algorithm>

namespace engine::render {

namespace {
size_t HashOf(const BatchKey& k) {
  auto mix = [](uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
  };
  uint64_t h = reinterpret_cast<uintptr_t>(k.mesh);
  h = mix(h, reinterpret_cast<uintptr_t>(k.material));
  h = mix(h, (uint64_t{k.submesh} << 2) | (k.skinned ? 2u : 0u) | (k.transparent ? 1u : 0u));
  return static_cast<size_t>(h * 0xff51afd7ed558ccdull >> 17);
}
}  // namespace

bool BatchKey::Before(const BatchKey& a, const BatchKey& b) {
  if (a.transparent != b.transparent) return b.transparent;
  if (a.skinned != b.skinned) return b.skinned;
  if (a.mesh != b.mesh) return a.mesh < b.mesh;
  if (a.material != b.material) return a.material < b.material;
  return a.submesh < b.submesh;
}

uint32_t BatchOrder::Find(const BatchKey& k) const {
  if (slots_.empty()) return kNone;
  const size_t mask = slots_.size() - 1;
  for (size_t s = HashOf(k) & mask;; s = (s + 1) & mask) {
    const uint32_t v = slots_[s];
    if (v == 0) return kNone;
    if (keys_[v - 1] == k) return v - 1;
  }
}

void BatchOrder::Insert(uint32_t index) {
  const size_t mask = slots_.size() - 1;
  size_t s = HashOf(keys_[index]) & mask;
  while (slots_[s] != 0) s = (s + 1) & mask;
  slots_[s] = index + 1;
}

BatchOrder::BatchOrder() {
  // Room for the keys of a level and more, so that a key first met in play allocates nothing.
  keys_.reserve(kRoom);
  sorted_.reserve(kRoom);
  counts_.reserve(kRoom);
  scratch_.reserve(kRoom);
  slots_.reserve(2 * kRoom);
}

void BatchOrder::Rehash() {
  size_t size = 2 * kRoom;
  while (size < 2 * keys_.size()) size *= 2;
  slots_.assign(size, 0);
  for (uint32_t i = 0; i < keys_.size(); ++i) Insert(i);
}

void BatchOrder::Resort() {
  ++resorts_;
  // Keys no item uses this frame go when they outnumber the used ones (materials come and go).
  size_t used = 0;
  for (uint32_t c : counts_) used += c ? 1 : 0;
  const bool prune = keys_.size() > 2 * used + 32;
  scratch_.clear();
  for (uint32_t i = 0; i < keys_.size(); ++i)
    if (!prune || counts_[i]) scratch_.push_back(i);
  std::sort(scratch_.begin(), scratch_.end(),
            [&](uint32_t a, uint32_t b) { return BatchKey::Before(keys_[a], keys_[b]); });
  // scratch_ lists old indices in their new order; counts_ becomes the map old -> new.
  sorted_.clear();
  for (uint32_t k = 0; k < scratch_.size(); ++k) {
    sorted_.push_back(keys_[scratch_[k]]);
    counts_[scratch_[k]] = k;
  }
  for (uint32_t& k : item_key_) k = counts_[k];
  keys_.swap(sorted_);
  Rehash();
}

void BatchOrder::Sort(const std::vector<BatchKey>& keys, std::vector<uint32_t>& order) {
  const size_t n = keys.size();
  item_key_.resize(n);
  const size_t known = keys_.size();
  for (size_t i = 0; i < n; ++i) {
    uint32_t k = Find(keys[i]);
    if (k == kNone) {
      k = static_cast<uint32_t>(keys_.size());
      keys_.push_back(keys[i]);
      if (2 * keys_.size() > slots_.size())
        Rehash();
      else
        Insert(k);
    }
    item_key_[i] = k;
  }
  counts_.assign(keys_.size(), 0);
  for (uint32_t k : item_key_) ++counts_[k];
  if (keys_.size() != known) {  // new keys: sorted into the table, which drops unused ones
    Resort();
    counts_.assign(keys_.size(), 0);
    for (uint32_t k : item_key_) ++counts_[k];
  }
  // Each key's first place, then every item to its key's next place: stable.
  uint32_t at = 0;
  for (uint32_t& c : counts_) {
    const uint32_t here = c;
    c = at;
    at += here;
  }
  order.resize(n);
  for (size_t i = 0; i < n; ++i) order[counts_[item_key_[i]]++] = static_cast<uint32_t>(i);
}

}  // namespace engine::render
