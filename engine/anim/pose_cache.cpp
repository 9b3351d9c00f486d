/*
 * Samples animation poses and shares each one among the requests of a pass that carry an equal
 * key. Get looks the key up in an open-addressed table; on a miss Insert appends the pose to two
 * parallel arrays and the slot keeps its offset. BeginPass normally empties the table just by
 * advancing a stamp, and has to run before the first Get, because fresh slots carry stamp 0.
 */
#include "engine/anim/pose_cache.h"

#include <algorithm>
#include <cstring>

namespace engine::anim {

void SamplePose(const Controller& c, const State& st, float t, glm::vec3* pos, glm::quat* rot) {
  const size_t n = c.bones.size();
  std::fill(pos, pos + n, glm::vec3(0.0f));
  std::fill(rot, rot + n, glm::quat(1, 0, 0, 0));
  const Clip& clip = *st.clip;
  // The clip must be set and track_slots must give each track a slot below n; bones no track
  // reaches keep the zero offset and identity filled in above.
  for (size_t k = 0; k < clip.tracks.size(); ++k) {
    const BoneTrack& tr = clip.tracks[k];
    const size_t slot = static_cast<size_t>(st.track_slots[k]);
    if (!tr.rotation.Empty()) rot[slot] = clip.SampleRotation(tr, t);
    if (!tr.position.Empty()) pos[slot] = clip.SamplePosition(tr, t);
  }
}

void BlendPose(size_t n, const glm::vec3* from_pos, const glm::quat* from_rot, float w,
               glm::vec3* pos, glm::quat* rot) {
  for (size_t i = 0; i < n; ++i) {
    // w is the share of the pose already in pos: from 2 towards 6 at w 0.25 gives 3.
    pos[i] = glm::mix(from_pos[i], pos[i], w);
    rot[i] = Nlerp(from_rot[i], rot[i], w);
  }
}

namespace {
// A float's bits (the browser build's library has no std::bit_cast).
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
}  // namespace

// Times and weights compare by their bits: the pose is a function of exactly these values.
bool PoseKey::operator==(const PoseKey& o) const {
  return state == o.state && Bits(time) == Bits(o.time) && source == o.source &&
         from_state == o.from_state && Bits(from_time) == Bits(o.from_time) &&
         Bits(weight) == Bits(o.weight);
}

namespace {
size_t Hash(const PoseKey& k) {
  auto mix = [](uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
  };
  uint64_t h = reinterpret_cast<uintptr_t>(k.state) >> 4;
  h = mix(h, Bits(k.time));
  if (k.source != PoseKey::Source::None) {
    h = mix(h, static_cast<uint64_t>(k.source));
    h = mix(h, reinterpret_cast<uintptr_t>(k.from_state) >> 4);
    h = mix(h, Bits(k.from_time));
    h = mix(h, Bits(k.weight));
  }
  // The mask in Find keeps only low bits, so the multiply's better mixed high bits are shifted
  // down into them.
  return static_cast<size_t>(h * 0xff51afd7ed558ccdull >> 17);
}
}  // namespace

void PoseCache::BeginPass() {
  ++stamp_;
  if (stamp_ == 0) {  // wrapped: every slot's stamp could look current
    for (Slot& s : slots_) s.stamp = 0;
    stamp_ = 1;
  }
  used_ = 0;
  pos_.clear();
  rot_.clear();
  in_pass_ = true;
}

void PoseCache::EndPass() {
  in_pass_ = false;
  pinned_.clear();
}

size_t PoseCache::Find(const PoseKey& key) const {
  const size_t mask = slots_.size() - 1;
  // Linear probing ends only at a match or an empty slot, so the table must never be full; Get
  // keeps it at most half used.
  for (size_t i = Hash(key) & mask;; i = (i + 1) & mask)
    if (slots_[i].stamp != stamp_ || slots_[i].key == key) return i;
}

void PoseCache::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
  for (const Slot& s : old)
    if (s.stamp == stamp_) slots_[Find(s.key)] = s;
}

PoseCache::Pose PoseCache::Get(const std::shared_ptr<const Controller>& controller,
                               const PoseKey& key, const glm::vec3* from_pos,
                               const glm::quat* from_rot) {
  ++requests_;
  if (slots_.empty()) Grow();
  size_t s = Find(key);
  uint32_t entry = slots_[s].entry;
  if (slots_[s].stamp != stamp_) {
    if (std::find(pinned_.begin(), pinned_.end(), controller) == pinned_.end())
      pinned_.push_back(controller);
    entry = Insert(*controller, key, from_pos, from_rot);
    // At 64 slots the 33rd pose doubles the table first (33 * 2 > 64). Growing moves slots, so s
    // is looked up again, while entry, an offset, stays good.
    if ((used_ + 1) * 2 > slots_.size()) {
      Grow();
      s = Find(key);
    }
    slots_[s] = Slot{key, entry, stamp_};
    ++used_;
  }
  return {pos_.data() + entry, rot_.data() + entry};
}

uint32_t PoseCache::Insert(const Controller& c, const PoseKey& key, const glm::vec3* from_pos,
                           const glm::quat* from_rot) {
  ++samplings_;
  const size_t n = c.bones.size();
  const size_t at = pos_.size();
  // May reallocate, which invalidates pointers from earlier Get calls; from_pos and from_rot must
  // therefore not point into this cache.
  pos_.resize(at + n);
  rot_.resize(at + n);
  glm::vec3* pos = pos_.data() + at;
  glm::quat* rot = rot_.data() + at;
  SamplePose(c, *key.state, key.time, pos, rot);
  // A cross-fade: members in the same fade share it whole, so its target is sampled here
  // rather than kept as a pose of its own.
  if (key.source != PoseKey::Source::None) BlendPose(n, from_pos, from_rot, key.weight, pos, rot);
  return static_cast<uint32_t>(at);
}

}  // namespace engine::anim
