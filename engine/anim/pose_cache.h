#pragma once
// Sampled poses shared between animators. A crowd plays few clips, and members that play the
// same state at the same clip time (and are at the same point of the same cross-fade) show the
// same local pose: the pose is sampled once per animation pass and every such member copies it.
// A pose is named by what it is made of (PoseKey), never by who asked for it, so a member whose
// state differs can never be handed another's pose.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "engine/anim/controller.h"
#include "engine/platform/block_pool.h"

namespace engine::anim {

// The pose of `state` at clip-local `time`, offsets from the rest pose per Controller::bones
// slot (no track: no offset, identity rotation).
void SamplePose(const Controller& c, const State& state, float time, glm::vec3* pos,
                glm::quat* rot);
// Cross-fades in place: pose = blend from `from_*` towards `pose` by weight w (0: all source).
void BlendPose(size_t n, const glm::vec3* from_pos, const glm::quat* from_rot, float w,
               glm::vec3* pos, glm::quat* rot);

// What a shown pose is made of: a state's clip at a clip time, cross-faded by `weight` from a
// source when `source` says so. The source is the rest pose or another state at its own clip
// time; a source that is itself a cross-fade (a fade interrupted by another) has no key, and
// such a pose is not shared.
struct PoseKey {
  enum class Source : uint8_t { None, Rest, Sampled };
  const State* state = nullptr;  // a state of the controller the pose is asked for with
  float time = 0.0f;
  Source source = Source::None;
  const State* from_state = nullptr;  // Sampled only
  float from_time = 0.0f;             // Sampled only
  float weight = 1.0f;                // of `state` over the source; 1 without a source

  bool operator==(const PoseKey& o) const;
};

class PoseCache {
 public:
  // Starts a pass: poses of the previous pass are forgotten.
  void BeginPass();
  // Ends it, releasing the controllers the pass kept alive.
  void EndPass();
  bool InPass() const { return in_pass_; }

  // The pose named by `key` for `controller` (whose states the key's point into), made on the
  // first request of the pass. A key with a source comes with that source's pose (`from_*`,
  // which the key describes: the caller's snapshot of it); other keys need none. The arrays hold
  // controller->bones.size() entries and the result stays valid until the next request.
  struct Pose {
    const glm::vec3* pos;
    const glm::quat* rot;
  };
  Pose Get(const std::shared_ptr<const Controller>& controller, const PoseKey& key,
           const glm::vec3* from_pos = nullptr, const glm::quat* from_rot = nullptr);

  // Poses asked for and poses made (sampled, or cross-faded) since the cache was made, for
  // tests and benchmarks.
  uint64_t Requests() const { return requests_; }
  uint64_t Samplings() const { return samplings_; }

 private:
  struct Slot {
    PoseKey key;
    uint32_t entry = 0;  // offset of the pose in pos_ / rot_
    uint32_t stamp = 0;  // the pass that filled the slot; another pass: empty
  };
  size_t Find(const PoseKey& key) const;  // the slot of key, or the empty slot it would take
  void Grow();
  uint32_t Insert(const Controller& c, const PoseKey& key, const glm::vec3* from_pos,
                  const glm::quat* from_rot);

  std::vector<Slot> slots_;  // open addressing, a power of two in size
  size_t used_ = 0;
  uint32_t stamp_ = 0;
  bool in_pass_ = false;
  PoolVector<glm::vec3> pos_;  // from the block pool: they grow with the poses of a frame
  PoolVector<glm::quat> rot_;
  // Every controller a pose of this pass was sampled for, kept alive to the pass's end so that
  // no state a key points at can be freed and its address reused within the pass.
  std::vector<std::shared_ptr<const Controller>> pinned_;
  uint64_t requests_ = 0, samplings_ = 0;
};

}  // namespace engine::anim
