#pragma once
// Inside the physics module only: one Bullet collision object and what it stands for.
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/block_pool.h"

namespace engine {

class PhysicsWorld;

// Bullet's dynamics world with two of its passes over every body made to skip the bodies that
// cannot change; the simulation is the same, step for step (only work nothing reads is left
// out):
// - Bullet damps and integrates every body ahead of the contact pass, the sleeping ones too.
//   A sleeper at rest keeps its pose, and its predicted pose is read by nothing before it wakes
//   (a sleeper's bounds are not refreshed, unless every bound is, and then Bullet's pass runs;
//   the step that wakes it integrates it afresh), so it is left as it is. A sleeper that was
//   given a velocity without waking is damped and predicted as Bullet would.
// - Predictive contacts serve bodies with continuous collision; Bullet integrates every awake
//   body to look for them and drops the poses when none uses it. With none, only the hit
//   fractions are reset, as its pass does.
// - The solver is handed each island's joints. Bullet finds them by walking every joint of the
//   world for every island (islands times joints a step: a crowd, each member an island, beside
//   a heap of ragdolls); here a binary search in the same sorted list finds the same run, and
//   the solver gets the same groups in the same order.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

 protected:
  void predictUnconstraintMotion(btScalar step) override;
  void createPredictiveContacts(btScalar step) override;
  void solveConstraints(btContactSolverInfo& info) override;

 private:
  struct Islands final : btSimulationIslandManager::IslandCallback {
    btContactSolverInfo* info = nullptr;
    btConstraintSolver* solver = nullptr;
    btDispatcher* dispatcher = nullptr;
    btIDebugDraw* draw = nullptr;
    btTypedConstraint** sorted = nullptr;  // by island
    int count = 0;
    btAlignedObjectArray<btCollisionObject*> bodies;  // the batch waiting for the solver
    btAlignedObjectArray<btPersistentManifold*> manifolds;
    btAlignedObjectArray<btTypedConstraint*> constraints;
    void processIsland(btCollisionObject** island_bodies, int num_bodies,
                       btPersistentManifold** island_manifolds, int num_manifolds,
                       int island) override;
    void Solve();  // the waiting batch
  };
  Islands islands_;
};

// Bullet's broadphase, its searches of the tree for the entries a box overlaps (a body joining;
// a body whose box left the fat box kept for it) walked by the module's own loop over a stack
// kept from search to search, instead of Bullet's (a list of pairs of nodes, made anew for each
// body that joins). The tree, its updates and the pair cache are Bullet's, and the search visits
// the nodes in the order Bullet's does, so the pairs are found, and filed, in the same order.
class Broadphase final : public btDbvtBroadphase {
 public:
  Broadphase();
  btBroadphaseProxy* createProxy(const btVector3& aabb_min, const btVector3& aabb_max,
                                 int shape_type, void* user, int group, int mask,
                                 btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabb_min, const btVector3& aabb_max,
               btDispatcher* dispatcher) override;

 private:
  // Files a pair of the proxy with every other entry of the tree its leaf overlaps.
  void Search(const btDbvtNode* root, btDbvtProxy& proxy);
  std::vector<const btDbvtNode*> stack_;
};

struct PhysObject {
  enum Kind { kBody, kStatic, kTrigger };
  uint32_t id = 0;
  Kind kind = kStatic;
  PhysicsWorld* world = nullptr;
  SceneObject* object = nullptr;
  RigidBody* body = nullptr;  // kBody
  // kBody: the solid colliders, by child index; else one.
  std::vector<Collider*, PoolAllocator<Collider*>> colliders;
  std::unique_ptr<btCollisionObject> co;  // a btRigidBody for kBody
  // Shapes are shared between objects whose colliders make the same one (see ShapeCache).
  std::shared_ptr<btCollisionShape> shape;
  // Of a compound shape.
  std::vector<std::shared_ptr<btCollisionShape>, PoolAllocator<std::shared_ptr<btCollisionShape>>>
      children;
  uint64_t pose_version = ~uint64_t{0};
  btVector3 pre_velocity{0, 0, 0};  // kBody: velocities before the step
  btVector3 pre_spin{0, 0, 0};
  int layer = -1;
  uint32_t group = 0;  // kBody: its body's ignore group (0: none)
  size_t slot = 0;     // index in the world's object list
  bool compound = false;
  // kBody: where the Bullet body sits in the object's frame. A body of one collider with an
  // offset sits at the collider's (scaled) centre, so that it needs no compound shape (Bullet's
  // compound path costs a crowd on a floor about a tenth of its step, a pile of ragdolls half of
  // theirs). Poses go in and out moved by the offset turned with the object. A body that can
  // turn has its centre of mass there too and turns about it (a limb's weight at its middle);
  // only a frozen body's box or sphere, and bodies of several colliders, are compounds.
  btVector3 offset{0, 0, 0};
  bool awake = true;  // was awake after the last step (its last move still gets written)
  bool in_bullet = false;
  bool dynamic = false;  // a body that is not kinematic (kept with the body's settings)
  bool dirty = false;    // kBody: shape to rebuild at the next flush
  // A collider without a body (static or trigger): it sleeps, and two of them never meet.
  bool fixed = false;
  // A collider without a body, fixed or a trigger riding on one: it sleeps while it does not
  // move, and is awake for the step after it joined or moved.
  bool woken = false;
  // The scene's ComponentsMade() when no component of the object handled Collided (0: not
  // known). A component's handler only ever goes away, so this holds until one is added. The
  // contact scan keeps the same mark in the Bullet object's user index 2 (the module's own).
  uint64_t silent_at = 0;

  // Bodies come and go during play (a ragdoll joins on its first fall): from the block pool.
  TS_POOLED_NEW

  btRigidBody* Rb() const { return static_cast<btRigidBody*>(co.get()); }
  bool Kinematic() const { return kind != kBody || body->IsKinematic(); }
  // The collider a contact point's child index names.
  Collider* ColliderAt(int index) const {
    if (colliders.empty()) return nullptr;
    if (!compound || index < 0 || static_cast<size_t>(index) >= colliders.size())
      return colliders[0];
    return colliders[static_cast<size_t>(index)];
  }
};

// One Bullet shape for every collider that makes the same box, sphere or capsule (a crowd of
// members shares one capsule, as they share one mesh): less memory, and the contact tests read
// one shape that stays in the cache. Other shapes are not shared. Bullet shapes of these kinds
// are not changed once made, so sharing them changes no result.
class ShapeCache {
 public:
  // A shape owned alone, its count kept in the block pool.
  static std::shared_ptr<btCollisionShape> Own(std::unique_ptr<btCollisionShape> made);
  std::shared_ptr<btCollisionShape> Share(std::unique_ptr<btCollisionShape> made);
  size_t Size() const { return shapes_.size(); }  // kept entries, some maybe expired

  // What a collider's recipe made at a scale (a crowd's thousand members make one capsule):
  // the collider's recipe, the scale, the offset a frozen body's stand-in keeps (else zero)
  // and whether it is one. The shape it made last is the one Share returned, and Share keeps
  // returning it while anything holds it, so a live one found here is what making the shape
  // again and sharing it would give.
  using Recipe = std::array<float, 11>;
  std::shared_ptr<btCollisionShape> Find(const Recipe& recipe);
  void Remember(const Recipe& recipe, const std::shared_ptr<btCollisionShape>& shape);

 private:
  using Key = std::array<float, 10>;  // kind, axis, dimensions, margin, scaling, reach
  template <class K>
  using Map = std::map<K, std::weak_ptr<btCollisionShape>, std::less<K>,
                       PoolAllocator<std::pair<const K, std::weak_ptr<btCollisionShape>>>>;
  Map<Key> shapes_;
  size_t sweep_at_ = 64;  // drop expired entries when the map reaches this size
  Map<Recipe> recipes_;
  size_t recipes_sweep_at_ = 64;
  // The last recipe found or made (a crowd's members join one after another).
  Recipe last_{};
  std::weak_ptr<btCollisionShape> last_shape_;
};

inline btVector3 ToBt(const glm::vec3& v) {
  return btVector3(v.x, v.y, v.z);
}
inline glm::vec3 ToGlm(const btVector3& v) {
  return glm::vec3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBt(const glm::quat& q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}
inline glm::quat ToGlm(const btQuaternion& q) {
  return glm::quat(q.w(), q.x(), q.y(), q.z());
}

}  // namespace engine
