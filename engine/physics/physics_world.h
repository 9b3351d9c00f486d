#pragma once
// The physics world: an engine system over a Bullet dynamics world. Each fixed step it
//   1. lets waiting bodies, colliders and joints join (in the order they were enabled),
//   2. moves kinematic bodies and static colliders to their objects' poses (only those whose
//      pose changed) and teleports dynamic bodies whose objects game code moved,
//   3. steps Bullet exactly once by the fixed step,
//   4. writes the poses of awake dynamic bodies back to their objects,
//   5. finds the touching pairs, diffs them against the previous step and calls
//      TriggerEntered / TriggerExited / Collided on the components of both objects.
// Layers (0..31, the object's layer) decide which colliders meet, through a table loaded from
// the project's physics_layers.json.
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/ref.h"
#include "engine/physics/collider.h"
#include "engine/physics/contact.h"
#include "engine/physics/joint.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/block_pool.h"

class btCollisionShape;
class btDiscreteDynamicsWorld;
class btTransform;

namespace engine {

// Which layers collide with which: row i is the mask of layers that layer i meets.
class LayerTable {
 public:
  LayerTable();  // every layer meets every layer
  bool Collide(int a, int b) const;
  void Set(int a, int b, bool collide);  // symmetric
  uint32_t Mask(int layer) const { return masks_[static_cast<size_t>(layer)]; }
  const std::string& Name(int layer) const { return names_[static_cast<size_t>(layer)]; }
  // The layer of that name, or -1.
  int Find(const std::string& name) const;
  // Reads {"names": {"8": "Water"}, "ignore": [[8, 3], ...]}. Layers are numbers or names.
  // Layer 0 is "Default" unless the file names it; other names come from the file only.
  // Throws std::runtime_error naming the file, the JSON path and the problem.
  static LayerTable Load(const std::string& path);

 private:
  std::array<uint32_t, 32> masks_;
  std::array<std::string, 32> names_;
};

// The bit of a layer in a query's layer mask.
inline uint32_t LayerBit(int layer) {
  return 1u << static_cast<unsigned>(layer);
}

class PhysicsWorld : public System {
 public:
  SystemSlot Slot() const override { return SystemSlot::Physics; }
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;

  // The world of the running engine (made on first use).
  static PhysicsWorld& Of(Engine& engine) { return engine.GetSystem<PhysicsWorld>(); }

  void FixedStep(float step) override;
  // A placement's bodies, colliders and joints join at the end of its frame (not in the next
  // frame's step), so that the frames after it only play.
  void AfterPlacement() override;
  void Summarise(nlohmann::json& summary) const override;

  glm::vec3 Gravity() const;
  void SetGravity(const glm::vec3& g);

  const LayerTable& Layers() const { return layers_; }
  // Replaces the table; every collider is re-filtered.
  void SetLayers(const LayerTable& table);
  void SetLayersCollide(int a, int b, bool collide);

  // Enabled colliders (triggers too unless told otherwise) on layers in `layer_mask` that
  // overlap the sphere, in a fixed order, each once.
  void OverlapSphere(const glm::vec3& center, float radius, uint32_t layer_mask,
                     std::vector<Collider*>& out, bool include_triggers = true);
  std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius,
                                       uint32_t layer_mask = 0xffffffffu,
                                       bool include_triggers = true);

  // Room for `bodies` more bodies and `joints` more joints to join during play without taking
  // anything from the heap (a level reserves its ragdolls when it is placed). What a placement
  // asks for is reserved at once at its end (or at the next step).
  void Reserve(size_t bodies, size_t joints);

  // A fresh group for RigidBody::SetIgnoreGroup (a ragdoll takes one for its limbs); never 0.
  uint32_t NewIgnoreGroup() { return next_group_++; }

  // Brings waiting joins into the world and syncs moved objects, as a step would before
  // stepping (queries do this themselves).
  void Flush();

  // Time spent in steps, for benchmarks: whole fixed steps and Bullet's stepSimulation inside
  // them. Off by default (two clock reads per phase when on).
  struct Timing {
    double step_seconds = 0.0;
    double bullet_seconds = 0.0;
    uint64_t steps = 0;
  };
  void SetTiming(bool on) { timing_on_ = on; }
  const Timing& GetTiming() const { return timing_; }

  size_t ObjectCount() const;  // Bullet collision objects in the world
  size_t PairCount() const { return prev_.size(); }
  uint64_t Steps() const { return steps_; }
  btDiscreteDynamicsWorld& Native();

  // Membership (the components call these).
  void Queue(RigidBody& b);
  void Queue(Collider& c);
  void Queue(Joint& j);
  void Remove(RigidBody& b);
  void Remove(Collider& c);
  void Remove(Joint& j);
  void Rebuild(RigidBody& b);  // its mass or kind changed
  void Reshape(RigidBody& b);  // its shape is built again at the next flush
  void Rebuild(Collider& c);
  void Refilter(PhysObject& o);

 private:
  struct Impl;
  struct Pair {
    uint64_t key;
    Ref<Collider> a, b;  // a belongs to the lower id
    glm::vec3 point, normal_on_b, relvel;
    bool trigger;
  };
  struct Touch {  // a pair touching in this step, found in manifold `source` (or swept_[-1 -
                  // source])
    uint64_t key;
    uint32_t seq;  // the order it was found in; kFoundInScan for a manifold's
    int source;
    int best;  // the manifold's deepest point
    bool trigger;
  };
  // Set in the seq of a touch found in a manifold, so that a sweep's record of the same pair
  // (found earlier, where the mover first met the piece) comes first.
  static constexpr uint32_t kFoundInScan = 1u << 31;
  struct Held {  // a pair that touched at the last step; colliders kept for trigger pairs only
    uint64_t key;
    bool trigger;
    Ref<Collider> a, b;
  };
  enum class EventKind { kTriggerExit, kTriggerEnter, kCollision };
  struct Event {
    EventKind kind;
    Ref<Collider> a, b;
    glm::vec3 point, normal_on_b, relvel;
  };

  void TakeReserve();
  void JoinBody(RigidBody& b);
  void JoinCollider(Collider& c);
  void JoinJoint(Joint& j);
  void LeaveObject(PhysObject* o);
  void DetachJoints(RigidBody& b);
  void BuildBodyShape(PhysObject& o);
  // The one offset collider of a body as a bare shape at the offset, or null for a compound.
  std::shared_ptr<btCollisionShape> ShapeAtOffset(const PhysObject& o);
  // The shared shape of a collider at the scale; with an offset, the stand-in a frozen body
  // carries there (null when its kind has none). Found by the collider's recipe when made before.
  std::shared_ptr<btCollisionShape> SharedShape(const Collider& c, const glm::vec3& scale,
                                                const glm::vec3* offset);
  void Flush(bool before_step);  // before a step it also keeps the bodies' velocities
  void SyncToBullet(bool before_step);
  void Sync(PhysObject& o);
  void Sweep(PhysObject& o, const btTransform& from, const btTransform& to);
  void Wake(PhysObject& o);
  void WriteBack();
  void FindPairs();
  // FindPairs' parts, in order.
  void ScanManifolds();
  void AddSwept();
  void SortTouches();
  void DiffWithLastStep();
  Event EntryEvent(const Touch& t);  // an entering pair's colliders, point, normal, velocities
  // Whether the pair of the key is still the two colliders' objects.
  static bool StillThere(uint64_t key, const Ref<Collider>& a, const Ref<Collider>& b);
  void Dispatch();
  uint32_t GroupOf(const PhysObject& o) const;

  Engine& engine_;
  std::unique_ptr<Impl> impl_;
  LayerTable layers_;
  // The lists that grow as bodies join and pairs touch draw on the block pool, which a level
  // fills when it is placed.
  PoolVector<PhysObject*> objects_;  // join order; holes (null) compacted at each step
  bool holes_ = false;
  std::vector<Ref<Component>> pending_;
  PoolVector<Joint*> joints_;
  PoolVector<Touch> touches_;
  PoolVector<Held> prev_, next_;
  PoolVector<Pair> swept_;  // pieces passed by moved colliders since the last step
  PoolVector<Event> events_, enters_;
  size_t reserve_bytes_ = 0;  // asked for since the last reserve
  uint32_t next_id_ = 1;
  uint32_t next_group_ = 1;
  uint64_t steps_ = 0;
  bool dispatching_ = false;
  bool timing_on_ = false;
  Timing timing_;
};

}  // namespace engine
