// The physics world over Bullet. Sections (search for "// --- name ---"):
//   layers      LayerTable: which layers meet, read from physics_layers.json
//   the world   broadphase filter, pose helpers, the dynamics world (passes that skip
//               sleepers), Impl (the Bullet objects), gravity, filters
//   membership  Queue / Flush / Join* / Remove* / Rebuild: bodies, colliders and joints
//               joining and leaving, body shapes built from their colliders
//   stepping    SyncToBullet (moved objects into Bullet), WriteBack (poses out)
//   sweeps      Wake (a moved static sees sleepers), Sweep (what a moved collider passed)
//   contacts    FindPairs (touching pairs, diffed with the last step), Dispatch (the calls)
//   the step    FixedStep: the order of one physics step
//   queries     OverlapSphere
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/guarded.h"
#include "engine/core/json_read.h"
#include "engine/core/scene.h"
#include "engine/physics/capsule_box.h"
#include "engine/physics/physics_internal.h"
#include "engine/platform/files.h"
#include "engine/platform/log.h"

namespace engine {

namespace {
// Bullet's memory (bodies, shapes, joints, its broadphase's nodes, its tables) comes from the
// engine's block pool, set before Bullet makes anything: what comes and goes during play is
// handed back and forth there instead of the heap.
void* BulletAllocate(size_t size, int alignment) {
  return BlockPool::Shared().Allocate(size, static_cast<size_t>(alignment));
}
void BulletFree(void* p) {
  BlockPool::Shared().Free(p);
}
[[maybe_unused]] const bool g_bullet_pool = [] {
  btAlignedAllocSetCustomAligned(&BulletAllocate, &BulletFree);
  return true;
}();

// What one body and one joint take from the pool when they join: Bullet's body (1 KiB block),
// its shape, its broadphase entry and nodes, the engine's record; a joint (1 KiB) and the
// solver's rows for it; with room for the contacts and tables that grow with them.
constexpr size_t kBodyBytes = 2048;
constexpr size_t kJointBytes = 1536;
}  // namespace

// --- layers ---

LayerTable::LayerTable() {
  masks_.fill(0xffffffffu);
  names_[0] = "Default";
}

bool LayerTable::Collide(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return (masks_[static_cast<size_t>(a)] & LayerBit(b)) != 0;
}

void LayerTable::Set(int a, int b, bool collide) {
  if (a < 0 || a > 31 || b < 0 || b > 31) return;
  auto& ma = masks_[static_cast<size_t>(a)];
  auto& mb = masks_[static_cast<size_t>(b)];
  if (collide) {
    ma |= LayerBit(b);
    mb |= LayerBit(a);
  } else {
    ma &= ~LayerBit(b);
    mb &= ~LayerBit(a);
  }
}

int LayerTable::Find(const std::string& name) const {
  for (int i = 0; i < 32; ++i)
    if (!name.empty() && names_[static_cast<size_t>(i)] == name) return i;
  return -1;
}

LayerTable LayerTable::Load(const std::string& path) {
  const std::string file = "physics layers \"" + path + "\"";
  auto fail = [&](const std::string& where, const std::string& what) {
    ThrowJsonError(file, where, what);
  };
  const auto text = Files::ReadText(path);
  if (!text) throw std::runtime_error("physics layers \"" + path + "\": cannot be read");
  nlohmann::json j;
  try {
    j = ParseJson(*text);
  } catch (const JsonParseError& e) {
    throw std::runtime_error("physics layers \"" + path + "\": " + e.what());
  }
  if (!j.is_object()) fail("$", "expected an object");
  LayerTable t;
  if (j.contains("names")) {
    const auto& names = j["names"];
    if (!names.is_object()) fail("$.names", "expected an object of layer number to name");
    for (auto it = names.begin(); it != names.end(); ++it) {
      const std::string& key = it.key();
      const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return std::isalnum(c) != 0;
      });
      const std::string where = plain ? "$.names." + key : "$.names[\"" + key + "\"]";
      int layer = -1;
      try {
        size_t used = 0;
        layer = std::stoi(it.key(), &used);
        if (used != it.key().size()) layer = -1;
      } catch (const std::exception&) {
        layer = -1;
      }
      if (layer < 0 || layer > 31) fail(where, "layer \"" + it.key() + "\" is not 0..31");
      if (!it.value().is_string()) fail(where, "the name of a layer must be a string");
      t.names_[static_cast<size_t>(layer)] = it.value().get<std::string>();
    }
  }
  auto layer_of = [&](const nlohmann::json& v, const std::string& where) {
    int layer = -1;
    if (v.is_number_integer())
      layer = v.get<int>();
    else if (v.is_string())
      layer = t.Find(v.get<std::string>());
    if (layer < 0 || layer > 31) fail(where, "unknown layer " + JsonExcerpt(v));
    return layer;
  };
  if (j.contains("ignore")) {
    const auto& ignore = j["ignore"];
    if (!ignore.is_array()) fail("$.ignore", "expected an array of [layer, layer] pairs");
    for (size_t i = 0; i < ignore.size(); ++i) {
      const std::string where = "$.ignore[" + std::to_string(i) + "]";
      const auto& p = ignore[i];
      if (!p.is_array() || p.size() != 2) fail(where, "expected [layer, layer]");
      t.Set(layer_of(p[0], where + "[0]"), layer_of(p[1], where + "[1]"), false);
    }
  }
  return t;
}

// --- the world ---

namespace {

// Broadphase filter: layers both ways, and never two colliders of one object.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    auto* a = static_cast<PhysObject*>(
        static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
    auto* b = static_cast<PhysObject*>(
        static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
    if (a && b && a->fixed && b->fixed) return false;                   // two statics never meet
    if (a && b && a->group != 0 && a->group == b->group) return false;  // one ragdoll's limbs
    return !(a && b && a->object == b->object);
  }
};

// What a sweep met: an object, the part of it, where and the normal there.
struct SweepHit {
  const btCollisionObject* co;
  int part;  // the child of a compound it hit, -1 when it is one shape
  btVector3 point, normal;
  float fraction;  // of the move, where it met the object
};

btTransform PoseOf(const SceneObject& o) {
  return btTransform(ToBt(o.Rotation()), ToBt(o.Position()));
}

// Where a body's Bullet body is: the object's pose moved by the body's offset.
btTransform BodyPose(const PhysObject& o) {
  btTransform t = PoseOf(*o.object);
  if (!o.offset.isZero()) t.setOrigin(t.getOrigin() + t.getBasis() * o.offset);
  return t;
}

// The world pose of a collider's own shape: the object's pose moved by the scaled centre.
btTransform ColliderPose(const Collider& c) {
  const SceneObject& o = c.Owner();
  btTransform t = PoseOf(o);
  if (c.Center() != glm::vec3(0.0f))
    t.setOrigin(t.getOrigin() + t.getBasis() * ToBt(c.Center() * glm::abs(o.LossyScale())));
  return t;
}

// A shape standing in for the one child of a compound at `offset` (a body whose rotation is
// frozen sits at the offset itself, see PhysObject::offset). Bullet keeps a manifold's points
// while they stay within a distance it takes from the shapes' reach around their centres, which
// for the compound was measured from the object's origin: the stand-in keeps that reach, so its
// contacts last exactly as the compound's did. Capsules only (a crowd member's), else null.
template <class Shape>
struct OffsetShape final : Shape {
  OffsetShape(const Shape& s, btScalar disc) : Shape(s), disc_(disc) {}
  btScalar getAngularMotionDisc() const override { return disc_; }
  btScalar disc_;
};

std::unique_ptr<btCollisionShape> AtOffset(std::unique_ptr<btCollisionShape> s,
                                           const btVector3& offset) {
  btCompoundShape as_child(false, 1);
  as_child.addChildShape(btTransform(btQuaternion::getIdentity(), offset), s.get());
  const btScalar disc = as_child.getAngularMotionDisc();
  switch (s->getShapeType()) {
    case CAPSULE_SHAPE_PROXYTYPE:  // the X and Z capsules differ only in their axis, a field
      return std::make_unique<OffsetShape<btCapsuleShape>>(static_cast<btCapsuleShape&>(*s), disc);
    default:
      return nullptr;
  }
}

// Shapes a body that turns can carry at an offset without a compound: the Bullet body sits at
// the shape's centre (its centre of mass there too) and turns about it.
bool Primitive(const btCollisionShape& s) {
  const int kind = s.getShapeType();
  return kind == BOX_SHAPE_PROXYTYPE || kind == SPHERE_SHAPE_PROXYTYPE ||
         kind == CAPSULE_SHAPE_PROXYTYPE;
}

bool IsMesh(const Collider& c) {
  return c.IsMesh();
}

}  // namespace

// Bullet's pools of contact manifolds and collision algorithms are made (and written over) whole
// when the world is made, on the first frame. The default 4096 of each touch 4.4 MB; the game's
// levels peak at about 260 manifolds and a pile of 1000 bodies at about 1550, so 2048 of each
// hold both (more come from the heap) and start the first frame 2 MB lighter.
namespace {
btDefaultCollisionConstructionInfo PoolSizes() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 2048;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 2048;
  return info;
}
}  // namespace

// --- shared shapes ---

std::shared_ptr<btCollisionShape> ShapeCache::Own(std::unique_ptr<btCollisionShape> made) {
  return std::shared_ptr<btCollisionShape>(made.release(), std::default_delete<btCollisionShape>(),
                                           PoolAllocator<btCollisionShape>());
}

std::shared_ptr<btCollisionShape> ShapeCache::Share(std::unique_ptr<btCollisionShape> made) {
  const int kind = made->getShapeType();
  if (kind != BOX_SHAPE_PROXYTYPE && kind != SPHERE_SHAPE_PROXYTYPE &&
      kind != CAPSULE_SHAPE_PROXYTYPE)
    return Own(std::move(made));
  const auto& convex = static_cast<const btConvexInternalShape&>(*made);
  btVector3 dims = convex.getImplicitShapeDimensions();
  if (kind == SPHERE_SHAPE_PROXYTYPE) dims.setValue(dims.x(), 0, 0);  // Bullet sets only x
  const btVector3 scaling = convex.getLocalScaling();
  const int axis =
      kind == CAPSULE_SHAPE_PROXYTYPE ? static_cast<const btCapsuleShape&>(*made).getUpAxis() : 0;
  const Key key{static_cast<float>(kind),
                static_cast<float>(axis),
                dims.x(),
                dims.y(),
                dims.z(),
                convex.getMargin(),
                scaling.x(),
                scaling.y(),
                scaling.z(),
                made->getAngularMotionDisc()};  // a stand-in for a compound's child has its own
  auto& slot = shapes_[key];
  if (auto shared = slot.lock()) return shared;
  std::shared_ptr<btCollisionShape> shared = Own(std::move(made));
  slot = shared;
  if (shapes_.size() >= sweep_at_) {
    std::erase_if(shapes_, [](const auto& e) { return e.second.expired(); });
    sweep_at_ = 2 * shapes_.size() + 64;
  }
  return shared;
}

std::shared_ptr<btCollisionShape> ShapeCache::Find(const Recipe& recipe) {
  if (recipe == last_)
    if (auto shape = last_shape_.lock()) return shape;
  const auto it = recipes_.find(recipe);
  if (it == recipes_.end()) return nullptr;
  auto shape = it->second.lock();
  if (shape) {
    last_ = recipe;
    last_shape_ = shape;
  }
  return shape;
}

void ShapeCache::Remember(const Recipe& recipe, const std::shared_ptr<btCollisionShape>& shape) {
  recipes_[recipe] = shape;
  last_ = recipe;
  last_shape_ = shape;
  if (recipes_.size() >= recipes_sweep_at_) {
    std::erase_if(recipes_, [](const auto& e) { return e.second.expired(); });
    recipes_sweep_at_ = 2 * recipes_.size() + 64;
  }
}

// --- the broadphase ---

Broadphase::Broadphase() {
  stack_.resize(128);  // deeper than a tree of many thousand entries; doubled when not
}

btBroadphaseProxy* Broadphase::createProxy(const btVector3& aabb_min, const btVector3& aabb_max,
                                           int shape_type, void* user, int group, int mask,
                                           btDispatcher* dispatcher) {
  // Bullet's entry, put in the tree; its search (the moving entries, then the resting) is ours.
  m_deferedcollide = true;
  btBroadphaseProxy* made =
      btDbvtBroadphase::createProxy(aabb_min, aabb_max, shape_type, user, group, mask, dispatcher);
  m_deferedcollide = false;
  auto& proxy = *static_cast<btDbvtProxy*>(made);
  Search(m_sets[0].m_root, proxy);
  Search(m_sets[1].m_root, proxy);
  return made;
}

void Broadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabb_min,
                         const btVector3& aabb_max, btDispatcher* dispatcher) {
  // Bullet's update; where it searches after moving the entry (it marks the cache for a clean
  // up then), the search is ours: the resting entries, then the moving.
  const bool cleanup = m_needcleanup;
  m_needcleanup = false;
  m_deferedcollide = true;
  btDbvtBroadphase::setAabb(proxy, aabb_min, aabb_max, dispatcher);
  m_deferedcollide = false;
  if (!m_needcleanup) {
    m_needcleanup = cleanup;
    return;
  }
  auto& p = *static_cast<btDbvtProxy*>(proxy);
  Search(m_sets[1].m_root, p);
  Search(m_sets[0].m_root, p);
}

void Broadphase::Search(const btDbvtNode* root, btDbvtProxy& proxy) {
  const btDbvtNode* leaf = proxy.leaf;
  const btDbvtVolume volume = leaf->volume;
  if (!root || !Intersect(root->volume, volume)) return;
  // Only nodes that overlap go on the stack; the second child above the first, so that it is
  // searched first, as Bullet does.
  size_t top = 0;
  stack_[top++] = root;
  do {
    const btDbvtNode* n = stack_[--top];
    if (n->isinternal()) {
      if (top + 2 > stack_.size()) stack_.resize(2 * stack_.size());
      if (Intersect(n->childs[0]->volume, volume)) stack_[top++] = n->childs[0];
      if (Intersect(n->childs[1]->volume, volume)) stack_[top++] = n->childs[1];
    } else if (n != leaf) {
      m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(n->data), &proxy);
      ++m_newpairs;
    }
  } while (top != 0);
}

// --- the dynamics world ---

void DynamicsWorld::predictUnconstraintMotion(btScalar step) {
  // With every bound refreshed each step, a sleeper's predicted pose would be read: Bullet's own.
  if (getForceUpdateAllAabbs()) {
    btDiscreteDynamicsWorld::predictUnconstraintMotion(step);
    return;
  }
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* b = m_nonStaticRigidBodies[i];
    if (b->isStaticOrKinematicObject()) continue;
    if (!b->isActive() && b->getLinearVelocity().isZero() && b->getAngularVelocity().isZero())
      continue;
    b->applyDamping(step);
    b->predictIntegratedTransform(step, b->getInterpolationWorldTransform());
  }
}

void DynamicsWorld::createPredictiveContacts(btScalar step) {
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
    if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0.0f) {
      btDiscreteDynamicsWorld::createPredictiveContacts(step);
      return;
    }
  releasePredictiveContacts();
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
    m_nonStaticRigidBodies[i]->setHitFraction(1.0f);
}

namespace {
// The island of a joint: that of its first body, or of the second when the first has none (a
// static or kinematic body), as Bullet orders them.
int IslandOf(const btTypedConstraint* c) {
  const int a = c->getRigidBodyA().getIslandTag();
  return a >= 0 ? a : c->getRigidBodyB().getIslandTag();
}
struct ByIsland {
  bool operator()(const btTypedConstraint* lhs, const btTypedConstraint* rhs) const {
    return IslandOf(lhs) < IslandOf(rhs);
  }
};
}  // namespace

void DynamicsWorld::solveConstraints(btContactSolverInfo& info) {
  // Bullet's own pass, but for the search of each island's joints.
  m_sortedConstraints.resize(m_constraints.size());
  for (int i = 0; i < m_constraints.size(); ++i) m_sortedConstraints[i] = m_constraints[i];
  m_sortedConstraints.quickSort(ByIsland());
  islands_.info = &info;
  islands_.solver = m_constraintSolver;
  islands_.dispatcher = getDispatcher();
  islands_.draw = getDebugDrawer();
  islands_.sorted = m_sortedConstraints.size() ? &m_sortedConstraints[0] : nullptr;
  islands_.count = m_sortedConstraints.size();
  islands_.bodies.resize(0);
  islands_.manifolds.resize(0);
  islands_.constraints.resize(0);
  m_constraintSolver->prepareSolve(getNumCollisionObjects(), getDispatcher()->getNumManifolds());
  m_islandManager->buildAndProcessIslands(getDispatcher(), this, &islands_);
  islands_.Solve();
  m_constraintSolver->allSolved(info, m_debugDrawer);
}

void DynamicsWorld::Islands::processIsland(btCollisionObject** island_bodies, int num_bodies,
                                           btPersistentManifold** island_manifolds,
                                           int num_manifolds, int island) {
  if (island < 0) {  // islands not split: everything at once
    solver->solveGroup(island_bodies, num_bodies, island_manifolds, num_manifolds, sorted, count,
                       *info, draw, dispatcher);
    return;
  }
  btTypedConstraint** const end = sorted + count;
  btTypedConstraint** first = std::lower_bound(
      sorted, end, island, [](const btTypedConstraint* c, int id) { return IslandOf(c) < id; });
  btTypedConstraint** last = first;
  while (last != end && IslandOf(*last) == island) ++last;
  const int num = static_cast<int>(last - first);
  btTypedConstraint** start = num ? first : nullptr;
  if (info->m_minimumSolverBatchSize <= 1) {
    solver->solveGroup(island_bodies, num_bodies, island_manifolds, num_manifolds, start, num,
                       *info, draw, dispatcher);
    return;
  }
  for (int i = 0; i < num_bodies; ++i) bodies.push_back(island_bodies[i]);
  for (int i = 0; i < num_manifolds; ++i) manifolds.push_back(island_manifolds[i]);
  for (int i = 0; i < num; ++i) constraints.push_back(start[i]);
  if (constraints.size() + manifolds.size() > info->m_minimumSolverBatchSize) Solve();
}

void DynamicsWorld::Islands::Solve() {
  solver->solveGroup(bodies.size() ? &bodies[0] : nullptr, bodies.size(),
                     manifolds.size() ? &manifolds[0] : nullptr, manifolds.size(),
                     constraints.size() ? &constraints[0] : nullptr, constraints.size(), *info,
                     draw, dispatcher);
  bodies.resize(0);
  manifolds.resize(0);
  constraints.resize(0);
}

struct PhysicsWorld::Impl {
  btDefaultCollisionConfiguration config{PoolSizes()};
  btCollisionDispatcher dispatcher{&config};
  Broadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  ShapeCache shapes;
  PairFilter filter;
  std::vector<Ref<RigidBody>> pending_bodies;
  std::vector<Ref<Collider>> pending_colliders;
  std::vector<Ref<Joint>> pending_joints;
  std::vector<Ref<RigidBody>> dirty_bodies;
  std::vector<PhysObject*> removed;  // deleted after the step's scan
  std::vector<PhysObject*> woken;    // fixed colliders awake for the coming step
  PoolVector<SweepHit> hits;         // scratch of one sweep
  // Scratch lists of the membership calls, kept with their room so that bodies joining and
  // leaving during play take nothing from the heap.
  std::vector<Ref<RigidBody>> flush_bodies, flush_dirty;
  std::vector<Ref<Collider>> flush_colliders;
  std::vector<Ref<Joint>> flush_joints;
  std::vector<Collider*> triggers, homeless;
  std::vector<Joint*> hit_joints;
  Impl() {
    for (auto* v : {&pending_bodies, &dirty_bodies, &flush_bodies, &flush_dirty}) v->reserve(64);
    for (auto* v : {&pending_colliders, &flush_colliders}) v->reserve(64);
    for (auto* v : {&pending_joints, &flush_joints}) v->reserve(64);
    for (auto* v : {&triggers, &homeless}) v->reserve(16);
    hit_joints.reserve(16);
    removed.reserve(64);
    woken.reserve(64);
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getPairCache()->setOverlapFilterCallback(&filter);
    UseCapsuleBoxAlgorithm(dispatcher);  // a crowd on a floor: capsules on a box
    // Only awake objects get new bounds each step; moved statics are updated one by one.
    world.setForceUpdateAllAabbs(false);
    // A moving body's box in the broadphase reaches ahead along its motion by a quarter of its
    // size (beyond the usual 5 cm): a flying limb is filed anew every few steps, not every step.
    broadphase.setVelocityPrediction(0.5f);
  }
};

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
  const std::string path = engine.AssetsDir() + "/physics_layers.json";
  if (std::filesystem::exists(path)) {
    try {
      layers_ = LayerTable::Load(path);
    } catch (const std::exception& e) {
      Log::Error(std::string(e.what()) + "; every layer meets every layer");
    }
  }
}

PhysicsWorld::~PhysicsWorld() {
  // The scene went first, so every component has left; this only guards against leftovers.
  for (PhysObject* o : objects_) {
    if (!o) continue;
    if (o->in_bullet) impl_->world.removeCollisionObject(o->co.get());
    delete o;
  }
  for (PhysObject* o : impl_->removed) delete o;
}

btDiscreteDynamicsWorld& PhysicsWorld::Native() {
  return impl_->world;
}

size_t PhysicsWorld::ObjectCount() const {
  return static_cast<size_t>(impl_->world.getNumCollisionObjects());
}

glm::vec3 PhysicsWorld::Gravity() const {
  return ToGlm(impl_->world.getGravity());
}

void PhysicsWorld::SetGravity(const glm::vec3& g) {
  impl_->world.setGravity(ToBt(g));
  for (PhysObject* o : objects_)
    if (o && o->kind == PhysObject::kBody && o->body->UseGravity() && !o->body->IsKinematic())
      o->Rb()->setGravity(ToBt(g));
}

void PhysicsWorld::SetLayers(const LayerTable& table) {
  layers_ = table;
  for (PhysObject* o : objects_)
    if (o) Refilter(*o);
}

void PhysicsWorld::SetLayersCollide(int a, int b, bool collide) {
  LayerTable t = layers_;
  t.Set(a, b, collide);
  SetLayers(t);
}

uint32_t PhysicsWorld::GroupOf(const PhysObject& o) const {
  if (o.kind == PhysObject::kBody && o.colliders.empty()) return 0;  // a body without shape
  return LayerBit(o.layer);
}

void PhysicsWorld::Refilter(PhysObject& o) {
  o.layer = o.object->Layer();
  o.group = o.kind == PhysObject::kBody ? o.body->ignore_group_ : 0u;
  const uint32_t group = GroupOf(o);
  const uint32_t mask = group ? layers_.Mask(o.layer) : 0u;
  auto& w = impl_->world;
  if (o.in_bullet) {
    if (o.kind == PhysObject::kBody)
      w.removeRigidBody(o.Rb());
    else
      w.removeCollisionObject(o.co.get());
  }
  if (o.kind == PhysObject::kBody) {
    o.body->ApplySettings();  // mass and kind are set while out of the world
    w.addRigidBody(o.Rb(), static_cast<int>(group), static_cast<int>(mask));
  } else {
    w.addCollisionObject(o.co.get(), static_cast<int>(group), static_cast<int>(mask));
  }
  o.in_bullet = true;
  if (o.kind != PhysObject::kBody) Wake(o);  // it meets what it overlaps under its new filter
}

// --- membership ---

void PhysicsWorld::Queue(RigidBody& b) {
  b.pending_ = true;
  impl_->pending_bodies.emplace_back(&b);
}

void PhysicsWorld::Queue(Collider& c) {
  c.pending_ = true;
  impl_->pending_colliders.emplace_back(&c);
}

void PhysicsWorld::Queue(Joint& j) {
  j.pending_ = true;
  impl_->pending_joints.emplace_back(&j);
}

void PhysicsWorld::Flush() {
  Flush(false);
}

void PhysicsWorld::Reserve(size_t bodies, size_t joints) {
  reserve_bytes_ += bodies * kBodyBytes + joints * kJointBytes;
}

void PhysicsWorld::TakeReserve() {
  // One reserve for all that a placement asked for, made before anything of it joins.
  if (reserve_bytes_ == 0) return;
  BlockPool::Shared().Reserve(reserve_bytes_);
  reserve_bytes_ = 0;
}

void PhysicsWorld::AfterPlacement() {
  TakeReserve();
  Flush();
}

void PhysicsWorld::Flush(bool before_step) {
  // Bodies first, so that colliders and joints find them; each list in the order of enabling.
  // Each waiting list is swapped with its scratch list (both keep their room): what is queued
  // meanwhile waits for the next flush.
  auto& im = *impl_;
  if (!im.pending_bodies.empty()) {
    auto& list = im.flush_bodies;
    list.swap(im.pending_bodies);
    for (auto& r : list)
      if (RigidBody* b = r.Get(); b && b->pending_) JoinBody(*b);
    list.clear();
  }
  if (!im.dirty_bodies.empty()) {
    auto& list = im.flush_dirty;
    list.swap(im.dirty_bodies);
    for (auto& r : list)
      if (RigidBody* b = r.Get(); b && b->obj_ && b->obj_->dirty) BuildBodyShape(*b->obj_);
    list.clear();
  }
  if (!im.pending_colliders.empty()) {
    auto& list = im.flush_colliders;
    list.swap(im.pending_colliders);
    for (auto& r : list)
      if (Collider* c = r.Get(); c && c->pending_) JoinCollider(*c);
    list.clear();
  }
  if (!im.pending_joints.empty()) {
    auto& list = im.flush_joints;
    list.swap(im.pending_joints);
    for (auto& r : list)
      if (Joint* j = r.Get(); j && j->pending_) JoinJoint(*j);
    list.clear();
  }
  SyncToBullet(before_step);
}

void PhysicsWorld::JoinBody(RigidBody& b) {
  b.pending_ = false;
  if (b.obj_ || !b.IsActiveAndEnabled()) return;
  auto* o = new PhysObject;
  o->id = next_id_++;
  o->kind = PhysObject::kBody;
  o->world = this;
  o->object = &b.Owner();
  o->body = &b;
  b.obj_ = o;
  // The solid colliders of the object become this body's shape; its triggers rejoin riding on it.
  std::vector<Collider*>& triggers = impl_->triggers;
  triggers.clear();
  for (auto& comp : b.Owner().Components()) {
    auto* c = detail::As<Collider>(comp.get());
    if (!c || !c->Alive() || !c->IsActiveAndEnabled()) continue;
    if (c->obj_ && c->obj_ != o) {
      PhysObject* old = c->obj_;
      if (old->kind == PhysObject::kBody) continue;  // belongs to another body: leave it
      LeaveObject(old);
    }
    if (c->trigger_ || IsMesh(*c)) {
      triggers.push_back(c);
    } else {
      c->pending_ = false;
      c->obj_ = o;
      c->child_ = static_cast<int>(o->colliders.size());
      o->colliders.push_back(c);
    }
  }
  // No motion state: poses go in and out through the body's own transform (a kinematic body's
  // velocity comes from its last and new transforms just the same).
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, nullptr);
  auto body = std::make_unique<btRigidBody>(info);
  body->setUserPointer(o);
  // The pose before the shape: the broadphase places the body where it is when it is added. (At
  // the origin, every body added in one frame would overlap every other until the next step.)
  body->setWorldTransform(PoseOf(b.Owner()));
  body->setInterpolationWorldTransform(body->getWorldTransform());
  o->co = std::move(body);
  o->pose_version = b.Owner().PoseVersion();
  BuildBodyShape(*o);  // shape, mass, flags, added to the world
  if (!b.kinematic_) {
    o->Rb()->setLinearVelocity(ToBt(b.velocity_));
    o->Rb()->setAngularVelocity(ToBt(b.angular_velocity_));
  }
  o->slot = objects_.size();
  objects_.push_back(o);
  for (Collider* c : triggers) {
    c->pending_ = false;
    JoinCollider(*c);
  }
  triggers.clear();
}

void PhysicsWorld::BuildBodyShape(PhysObject& o) {
  o.dirty = false;
  // Drop colliders that left since the last build, keep the rest in component order.
  std::erase(o.colliders, nullptr);
  const glm::vec3 scale = glm::abs(o.object->LossyScale());
  o.children.clear();
  o.compound = false;
  const btVector3 old_offset = o.offset;
  o.offset.setZero();
  if (o.colliders.empty()) {
    // A mass carrier only; it touches nothing.
    o.shape = impl_->shapes.Share(std::make_unique<btSphereShape>(0.05f));
  } else if (o.colliders.size() == 1 && o.colliders[0]->Center() == glm::vec3(0.0f)) {
    o.shape = SharedShape(*o.colliders[0], scale, nullptr);
    o.colliders[0]->child_ = -1;
  } else if (auto at = o.colliders.size() == 1 ? ShapeAtOffset(o) : nullptr) {
    o.shape = std::move(at);
    o.colliders[0]->child_ = -1;
    o.offset = ToBt(o.colliders[0]->Center() * scale);
  } else {
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(o.colliders.size()));
    for (size_t i = 0; i < o.colliders.size(); ++i) {
      Collider* c = o.colliders[i];
      c->child_ = static_cast<int>(i);
      o.children.push_back(SharedShape(*c, scale, nullptr));
      btTransform local(btQuaternion::getIdentity(), ToBt(c->Center() * scale));
      compound->addChildShape(local, o.children.back().get());
    }
    o.shape = ShapeCache::Own(std::move(compound));
    o.compound = true;
  }
  btRigidBody* rb = o.Rb();
  if (o.in_bullet) {
    impl_->world.removeRigidBody(rb);
    o.in_bullet = false;
  }
  rb->setCollisionShape(o.shape.get());
  if (o.offset != old_offset) {  // the Bullet body moves within the object, which stays
    btTransform t = rb->getWorldTransform();
    t.setOrigin(t.getOrigin() + t.getBasis() * (o.offset - old_offset));
    rb->setWorldTransform(t);
    rb->setInterpolationWorldTransform(t);
  }
  Refilter(o);  // adds it with its layer's filter and applies the body's settings
}

std::shared_ptr<btCollisionShape> PhysicsWorld::SharedShape(const Collider& c,
                                                            const glm::vec3& scale,
                                                            const glm::vec3* offset) {
  Collider::Recipe r;
  if (!c.ShapeRecipe(r)) {
    std::unique_ptr<btCollisionShape> made = c.MakeShape(scale);
    if (offset) made = AtOffset(std::move(made), ToBt(*offset));
    return made ? impl_->shapes.Share(std::move(made)) : nullptr;
  }
  if (offset && r.kind < Collider::Recipe::kCapsule)
    return nullptr;  // only a capsule has a stand-in
  const glm::vec3 at = offset ? *offset : glm::vec3(0.0f);
  const ShapeCache::Recipe key{
      r.kind, r.a, r.b, r.c, scale.x, scale.y, scale.z, at.x, at.y, at.z, offset ? 1.0f : 0.0f};
  if (auto found = impl_->shapes.Find(key)) return found;
  std::unique_ptr<btCollisionShape> made = c.MakeShape(scale);
  if (offset) made = AtOffset(std::move(made), ToBt(*offset));
  if (!made) return nullptr;
  std::shared_ptr<btCollisionShape> shared = impl_->shapes.Share(std::move(made));
  impl_->shapes.Remember(key, shared);
  return shared;
}

std::shared_ptr<btCollisionShape> PhysicsWorld::ShapeAtOffset(const PhysObject& o) {
  const Collider& c = *o.colliders[0];
  const glm::vec3 scale = glm::abs(o.object->LossyScale());
  // Frozen upright, a crowd member's capsule keeps the compound's contact reach (AtOffset).
  if (o.body->FreezeRotation()) {
    const glm::vec3 offset = c.Center() * scale;
    return SharedShape(c, scale, &offset);
  }
  // Free to turn (a ragdoll's limb, a toppling lamp): the bare shape, turning about its own
  // centre with its own inertia, as a limb whose weight sits at its middle does.
  Collider::Recipe r;
  if (c.ShapeRecipe(r)) return SharedShape(c, scale, nullptr);  // boxes, spheres, capsules
  std::unique_ptr<btCollisionShape> made = c.MakeShape(scale);
  return Primitive(*made) ? impl_->shapes.Share(std::move(made)) : nullptr;
}

void PhysicsWorld::Reshape(RigidBody& b) {
  PhysObject* o = b.obj_;
  if (!o || o->dirty) return;
  o->dirty = true;
  impl_->dirty_bodies.emplace_back(&b);
}

void PhysicsWorld::JoinCollider(Collider& c) {
  c.pending_ = false;
  if (c.obj_ || !c.IsActiveAndEnabled()) return;
  RigidBody* b = c.Owner().GetComponent<RigidBody>();
  if (b && !b->obj_) b = nullptr;
  if (b && !c.trigger_ && !IsMesh(c)) {
    PhysObject& o = *b->obj_;
    c.obj_ = &o;
    o.colliders.push_back(&c);
    // Child order follows the order of the components on the object.
    auto order = [&](Collider* x) {
      const auto& comps = c.Owner().Components();
      for (size_t i = 0; i < comps.size(); ++i)
        if (comps[i].get() == x) return i;
      return comps.size();
    };
    std::stable_sort(o.colliders.begin(), o.colliders.end(),
                     [&](Collider* x, Collider* y) { return order(x) < order(y); });
    BuildBodyShape(o);
    return;
  }
  auto* o = new PhysObject;
  o->id = next_id_++;
  o->kind = c.trigger_ ? PhysObject::kTrigger : PhysObject::kStatic;
  o->world = this;
  o->object = &c.Owner();
  o->colliders.push_back(&c);
  o->shape = SharedShape(c, glm::abs(c.Owner().LossyScale()), nullptr);
  o->co = std::make_unique<btCollisionObject>();
  btCollisionObject* co = o->co.get();
  co->setCollisionShape(o->shape.get());
  co->setUserPointer(o);
  co->setWorldTransform(ColliderPose(c));
  co->setFriction(c.friction_);
  co->setRestitution(c.bounciness_);
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (c.trigger_) {
    flags = btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // A trigger riding on a body also sees static colliders (the pair filter lets them meet).
    flags |= b ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  }
  co->setCollisionFlags(flags);
  // Shapes without a body sleep, so two of them are never tested against each other, nor one
  // against a sleeping body; one that moves (a trigger riding on a moving body) is awake for the
  // step after each move, and meets what it passes then.
  co->forceActivationState(ISLAND_SLEEPING);
  o->fixed = !(c.trigger_ && b);
  o->pose_version = c.Owner().PoseVersion();
  c.obj_ = o;
  c.child_ = -1;
  Refilter(*o);
  impl_->world.updateSingleAabb(co);
  o->slot = objects_.size();
  objects_.push_back(o);
  Wake(*o);  // it sees what it lands on, asleep or not
}

void PhysicsWorld::JoinJoint(Joint& j) {
  j.pending_ = false;
  if (j.constraint_ || !j.IsActiveAndEnabled()) return;
  RigidBody* a = j.Owner().GetComponent<RigidBody>();
  RigidBody* b = j.ConnectedBody.Get();
  if (!a || !b || a == b || !a->obj_ || !b->obj_) {
    // Waits for both bodies; tried again at the next flush.
    j.pending_ = true;
    impl_->pending_joints.emplace_back(&j);
    return;
  }
  j.constraint_ = j.Make(*a->obj_->Rb(), *b->obj_->Rb());
  if (!j.constraint_) return;
  j.ApplySolverIterations();
  impl_->world.addConstraint(j.constraint_.get(), true);  // linked bodies do not collide
  joints_.push_back(&j);
}

void PhysicsWorld::Remove(Joint& j) {
  j.pending_ = false;
  if (!j.constraint_) return;
  impl_->world.removeConstraint(j.constraint_.get());
  j.constraint_.reset();
  std::erase(joints_, &j);
}

void PhysicsWorld::DetachJoints(RigidBody& b) {
  btRigidBody* rb = b.obj_->Rb();
  std::vector<Joint*>& hit = impl_->hit_joints;
  hit.clear();
  for (Joint* j : joints_)
    if (&j->constraint_->getRigidBodyA() == rb || &j->constraint_->getRigidBodyB() == rb)
      hit.push_back(j);
  for (Joint* j : hit) {
    Remove(*j);
    if (j->Alive() && j->IsActiveAndEnabled()) Queue(*j);
  }
  hit.clear();
}

void PhysicsWorld::LeaveObject(PhysObject* o) {
  if (o->in_bullet) {
    if (o->kind == PhysObject::kBody)
      impl_->world.removeRigidBody(o->Rb());
    else
      impl_->world.removeCollisionObject(o->co.get());
    o->in_bullet = false;
  }
  for (Collider* c : o->colliders)
    if (c) {
      c->obj_ = nullptr;
      c->child_ = -1;
    }
  if (o->body) o->body->obj_ = nullptr;
  if (o->slot < objects_.size() && objects_[o->slot] == o) {
    objects_[o->slot] = nullptr;
    holes_ = true;
  }
  o->colliders.clear();
  o->body = nullptr;
  o->object = nullptr;
  impl_->removed.push_back(o);  // freed after the step, so a scan in progress stays valid
}

void PhysicsWorld::Remove(RigidBody& b) {
  b.pending_ = false;
  PhysObject* o = b.obj_;
  if (!o) return;
  b.velocity_ = ToGlm(o->Rb()->getLinearVelocity());
  b.angular_velocity_ = ToGlm(o->Rb()->getAngularVelocity());
  DetachJoints(b);
  std::vector<Collider*>& homeless = impl_->homeless;
  homeless.clear();
  for (Collider* c : o->colliders)
    if (c) homeless.push_back(c);
  SceneObject* owner = o->object;
  LeaveObject(o);
  // Its colliders stay in the world as static ones, its triggers stop riding on a body; both
  // rejoin at the next flush (unless they are leaving too, as when the object is deactivated).
  for (Collider* c : homeless)
    if (c->IsActiveAndEnabled()) Queue(*c);
  for (auto& comp : owner->Components()) {
    auto* c = dynamic_cast<Collider*>(comp.get());
    if (c && c->obj_ && c->obj_->kind == PhysObject::kTrigger) {
      LeaveObject(c->obj_);
      if (c->IsActiveAndEnabled()) Queue(*c);
    }
  }
}

void PhysicsWorld::Remove(Collider& c) {
  c.pending_ = false;
  PhysObject* o = c.obj_;
  if (!o) return;
  if (o->kind == PhysObject::kBody) {
    for (Collider*& x : o->colliders)
      if (x == &c) x = nullptr;  // contacts with it are ignored until the rebuild
    c.obj_ = nullptr;
    c.child_ = -1;
    if (!o->dirty) {
      o->dirty = true;
      impl_->dirty_bodies.emplace_back(o->body);
    }
    return;
  }
  LeaveObject(o);
}

void PhysicsWorld::Rebuild(RigidBody& b) {
  if (PhysObject* o = b.obj_) {
    if (o->in_bullet) {
      impl_->world.removeRigidBody(o->Rb());
      o->in_bullet = false;
    }
    Refilter(*o);
  }
}

void PhysicsWorld::Rebuild(Collider& c) {
  if (!c.obj_) return;
  Remove(c);
  if (c.IsActiveAndEnabled()) Queue(c);
}

// --- stepping ---

void PhysicsWorld::SyncToBullet(bool before_step) {
  if (holes_) {
    std::erase(objects_, nullptr);
    for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->slot = i;
    holes_ = false;
  }
  // One pass: each object's sync touches only that object, so its velocities before the step
  // are taken as soon as it is synced.
  for (PhysObject* o : objects_) {
    Sync(*o);
    if (before_step && o->kind == PhysObject::kBody) {
      o->pre_velocity = o->Rb()->getLinearVelocity();
      o->pre_spin = o->Rb()->getAngularVelocity();
    }
  }
}

void PhysicsWorld::Sync(PhysObject& o) {
  SceneObject& so = *o.object;
  if (so.Layer() != o.layer) Refilter(o);
  if (so.PoseVersion() == o.pose_version) return;
  o.pose_version = so.PoseVersion();
  auto& w = impl_->world;
  if (o.kind == PhysObject::kBody) {
    btRigidBody* rb = o.Rb();
    const btTransform t = BodyPose(o);
    if (!o.dynamic) {
      Sweep(o, rb->getWorldTransform(), t);
      // A kinematic body sleeps once it has stood still for a while (it is then not tested
      // against sleeping bodies and bodiless colliders); moved, it is awake and pushes again.
      rb->activate(true);
    }
    rb->setWorldTransform(t);
    if (o.dynamic) {  // game code moved a dynamic body: teleport it
      rb->setInterpolationWorldTransform(t);
      rb->activate(true);
      o.awake = true;
    }
    w.updateSingleAabb(rb);
  } else {
    const btTransform t = ColliderPose(*o.colliders[0]);
    Sweep(o, o.co->getWorldTransform(), t);
    o.co->setWorldTransform(t);
    w.updateSingleAabb(o.co.get());
    Wake(o);
  }
}

void PhysicsWorld::WriteBack() {
  // Bodies that hang under one parent (a ragdoll's limbs) share its inverse pose: taken once for
  // the run of them, it gives each exactly what SetPose / SetPosition would work out again. An
  // object written that has children moves what hangs below it, so the cache goes then.
  const SceneObject* parent = nullptr;
  glm::mat4 to_local(1.0f);
  glm::quat to_local_rotation(1.0f, 0.0f, 0.0f, 0.0f);
  for (PhysObject* o : objects_) {
    if (!o || !o->dynamic) continue;
    const btRigidBody* rb = o->Rb();
    const bool active = rb->isActive();
    if (!active && !o->awake) continue;
    o->awake = active;
    const btTransform& t = rb->getWorldTransform();
    const btVector3 at =
        o->offset.isZero() ? t.getOrigin() : t.getOrigin() - t.getBasis() * o->offset;
    SceneObject& object = *o->object;
    const SceneObject* up = object.Parent();
    if (up && up != parent) {
      parent = up;
      to_local = glm::inverse(up->LocalToWorld());
      to_local_rotation = glm::inverse(up->Rotation());
    }
    const glm::vec3 position = up ? glm::vec3(to_local * glm::vec4(ToGlm(at), 1.0f)) : ToGlm(at);
    // A body whose rotation is frozen and that does not spin keeps its object's rotation.
    if (o->body->FreezeRotation() && rb->getAngularVelocity().isZero())
      object.SetLocalPosition(position);
    else
      object.SetLocalPose(position,
                          up ? to_local_rotation * ToGlm(t.getRotation()) : ToGlm(t.getRotation()));
    o->pose_version = object.PoseVersion();
    if (!object.Children().empty()) parent = nullptr;
  }
}

// --- sweeps ---

void PhysicsWorld::Wake(PhysObject& o) {
  // A sleeping static is never tested against a sleeping body: awake for one step, it is.
  if (o.kind == PhysObject::kBody || o.woken) return;
  o.woken = true;
  o.co->forceActivationState(ACTIVE_TAG);
  impl_->woken.push_back(&o);
}

namespace {

// A move longer than this in one step is a teleport: nothing between is swept.
constexpr float kTeleport = 10.0f;
// A piece met counts when the rest of the move goes at least this deep into it: grazing along
// a surface is not passing through it.
constexpr float kSweepDepth = 0.01f;

// The radius of the ball inside a shape around its centre: a move no longer than this leaves
// no gap between the shape's two poses for a piece to hide in.
float InnerRadius(const btCollisionShape& s) {
  switch (s.getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
      return static_cast<const btSphereShape&>(s).getRadius();
    case CAPSULE_SHAPE_PROXYTYPE:
      return static_cast<const btCapsuleShape&>(s).getRadius();
    case BOX_SHAPE_PROXYTYPE: {
      const btVector3 h = static_cast<const btBoxShape&>(s).getHalfExtentsWithMargin();
      return std::min({h.x(), h.y(), h.z()});
    }
    default:
      return 0.0f;
  }
}

// Every object a convex shape meets on its way, not only the first, filtered as the broadphase
// filters pairs.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
  const PhysObject* mover = nullptr;
  PoolVector<SweepHit>* hits = nullptr;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!ConvexResultCallback::needsCollision(proxy)) return false;  // layers, both ways
    auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    auto* o = static_cast<const PhysObject*>(co->getUserPointer());
    if (!o || o == mover || !o->object || o->object == mover->object) return false;
    if (o->fixed && mover->fixed) return false;
    if (o->group != 0 && o->group == mover->group) return false;
    return mover->co->checkCollideWith(co);  // bodies linked by a joint never meet
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool world_normal) override {
    btVector3 n = r.m_hitNormalLocal;
    if (!world_normal) n = r.m_hitCollisionObject->getWorldTransform().getBasis() * n;
    const int part = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    hits->push_back({r.m_hitCollisionObject, part, r.m_hitPointLocal, n, r.m_hitFraction});
    return 1.0f;  // the closest fraction stays 1: later hits are reported too
  }
};

}  // namespace

void PhysicsWorld::Sweep(PhysObject& o, const btTransform& from, const btTransform& to) {
  if (!o.in_bullet || o.colliders.empty()) return;
  const btVector3 move = to.getOrigin() - from.getOrigin();
  const float dist = move.length();
  if (dist > kTeleport) return;
  const btCollisionShape& shape = *o.shape;
  const int parts = o.compound ? static_cast<const btCompoundShape&>(shape).getNumChildShapes() : 1;
  for (int part = 0; part < parts; ++part) {
    const btCollisionShape* s =
        o.compound ? static_cast<const btCompoundShape&>(shape).getChildShape(part) : &shape;
    if (!s->isConvex() || dist <= std::max(InnerRadius(*s), 1e-4f)) continue;
    Collider* self = o.ColliderAt(o.compound ? part : -1);
    if (!self) continue;
    btTransform a = from, b = to;
    if (o.compound) {
      const btTransform& local = static_cast<const btCompoundShape&>(shape).getChildTransform(part);
      a = from * local;
      b = to * local;
    }
    auto& hits = impl_->hits;
    hits.clear();
    SweepCallback cb;
    cb.mover = &o;
    cb.hits = &hits;
    cb.m_collisionFilterGroup = o.co->getBroadphaseHandle()->m_collisionFilterGroup;
    cb.m_collisionFilterMask = o.co->getBroadphaseHandle()->m_collisionFilterMask;
    impl_->world.convexSweepTest(static_cast<const btConvexShape*>(s), a, b, cb);
    for (const auto& h : hits) {
      auto* other = static_cast<PhysObject*>(h.co->getUserPointer());
      Collider* oc = other->ColliderAt(other->compound ? h.part : -1);
      if (!oc) continue;
      // The normal from the piece into the mover: against the move.
      btVector3 into_mover = h.normal;
      if (into_mover.dot(move) > 0.0f) into_mover = -into_mover;
      if ((1.0f - h.fraction) * -into_mover.dot(move) < kSweepDepth) continue;
      Pair pr{};  // zeroed: seq is set when the pair is counted (g++ 12 -O3 warns of the copy)
      pr.point = ToGlm(h.point);
      pr.trigger = o.kind == PhysObject::kTrigger || other->kind == PhysObject::kTrigger;
      pr.relvel = glm::vec3(0.0f);  // filled in when the pair is counted
      if (o.id < other->id) {
        pr.key = (uint64_t{o.id} << 32) | other->id;
        pr.a = Ref<Collider>(self);
        pr.b = Ref<Collider>(oc);
        pr.normal_on_b = -ToGlm(into_mover);
      } else {
        pr.key = (uint64_t{other->id} << 32) | o.id;
        pr.a = Ref<Collider>(oc);
        pr.b = Ref<Collider>(self);
        pr.normal_on_b = ToGlm(into_mover);
      }
      swept_.push_back(std::move(pr));
    }
  }
}

// --- contacts ---

namespace {
// A body's velocity at a world point as it was before the step (the impact, not the bounce).
glm::vec3 VelocityAt(const PhysObject& o, const btVector3& p) {
  if (o.kind != PhysObject::kBody) return glm::vec3(0.0f);
  const btRigidBody* rb = o.Rb();
  if (o.body->IsKinematic())
    return ToGlm(rb->getVelocityInLocalPoint(p - rb->getCenterOfMassPosition()));
  return ToGlm(o.pre_velocity + o.pre_spin.cross(p - rb->getCenterOfMassPosition()));
}
}  // namespace

namespace {
// Whether any component of the object may handle Collided (the base version, once called,
// says its component does not).
bool HearsCollisions(const SceneObject& o) {
  for (const auto& c : o.Components())
    if (c->HandlesCollisions()) return true;
  return false;
}
}  // namespace

// The step's contact pass, in four parts: the manifolds' touching pairs (ScanManifolds), the
// pieces moved colliders passed (AddSwept), one record per pair in key order (SortTouches),
// and the diff against the last step (DiffWithLastStep), which makes the events: exits first,
// then entries, each in key order.
void PhysicsWorld::FindPairs() {
  touches_.clear();
  ScanManifolds();
  AddSwept();
  SortTouches();
  DiffWithLastStep();
}

bool PhysicsWorld::StillThere(uint64_t key, const Ref<Collider>& a, const Ref<Collider>& b) {
  const uint32_t lo = static_cast<uint32_t>(key >> 32);
  const uint32_t hi = static_cast<uint32_t>(key & 0xffffffffu);
  return a && b && a->obj_ && b->obj_ && a->obj_->id == lo && b->obj_->id == hi;
}

void PhysicsWorld::ScanManifolds() {
  // The scan keeps a small record per touching pair (its key, where it was found); the
  // contact's details are worked out only for the pairs that enter in this step.
  // Whether the object may hear Collided; a silent one stays silent until a component is added.
  // The mark is also kept in the Bullet object's second user index, which the scan reads
  // anyway, so a pair of two silent objects is passed over without reaching either object.
  const uint64_t made = engine_.GetScene().ComponentsMade();
  const int mark = static_cast<int>(made & 0x7fffffffu);  // never Bullet's default, -1
  auto hears = [made, mark](PhysObject& o) {
    if (o.silent_at == made) return false;
    if (HearsCollisions(*o.object)) return true;
    o.silent_at = made;
    o.co->setUserIndex2(mark);
    return false;
  };
  auto& d = impl_->dispatcher;
  const int n = d.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    const btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    if (m->getBody0()->getUserIndex2() == mark && m->getBody1()->getUserIndex2() == mark)
      continue;  // two silent objects (never a trigger: triggers are not marked)
    const int points = m->getNumContacts();
    if (points == 0) continue;
    auto* o0 = static_cast<PhysObject*>(m->getBody0()->getUserPointer());
    auto* o1 = static_cast<PhysObject*>(m->getBody1()->getUserPointer());
    if (!o0 || !o1 || !o0->object || !o1->object) continue;
    const bool trigger = o0->kind == PhysObject::kTrigger || o1->kind == PhysObject::kTrigger;
    // A solid pair that no component of either side would hear is not followed (a crowd
    // standing on a floor): it enters when a handler appears.
    if (!trigger && !hears(*o0) && !hears(*o1)) continue;
    // Triggers count only real overlap; solid pairs count while Bullet keeps a contact.
    int best = -1;
    float depth = 0.0f;
    for (int p = 0; p < points; ++p) {
      const float dist = m->getContactPoint(p).getDistance();
      if (trigger && dist >= 0.0f) continue;
      if (best < 0 || dist < depth) {
        best = p;
        depth = dist;
      }
    }
    if (best < 0) continue;
    const btManifoldPoint& pt = m->getContactPoint(best);
    if (!o0->ColliderAt(pt.m_index0) || !o1->ColliderAt(pt.m_index1)) continue;
    const uint64_t key =
        o0->id < o1->id ? (uint64_t{o0->id} << 32) | o1->id : (uint64_t{o1->id} << 32) | o0->id;
    touches_.push_back(
        {key, static_cast<uint32_t>(touches_.size()) | kFoundInScan, i, best, trigger});
  }
}

void PhysicsWorld::AddSwept() {
  // Pieces a moved collider passed since the last step count as touching in this step, unless
  // they touched already: entered now, left at the next step.
  for (size_t k = 0; k < swept_.size(); ++k) {
    Pair& p = swept_[k];
    if (!StillThere(p.key, p.a, p.b)) continue;
    auto it = std::lower_bound(prev_.begin(), prev_.end(), p.key,
                               [](const Held& x, uint64_t key) { return x.key < key; });
    if (it != prev_.end() && it->key == p.key) continue;
    const btVector3 at = ToBt(p.point);
    p.relvel = VelocityAt(*p.b->obj_, at) - VelocityAt(*p.a->obj_, at);
    // without kFoundInScan: below every record of the scan
    touches_.push_back(
        {p.key, static_cast<uint32_t>(touches_.size()), -1 - static_cast<int>(k), 0, p.trigger});
  }
}

void PhysicsWorld::SortTouches() {
  // Key order; of several records of one pair a sweep's wins (where the mover first met the
  // piece, the normal against the move), then the first touch found.
  std::sort(touches_.begin(), touches_.end(), [](const Touch& x, const Touch& y) {
    return x.key != y.key ? x.key < y.key : x.seq < y.seq;
  });
  touches_.erase(std::unique(touches_.begin(), touches_.end(),
                             [](const Touch& x, const Touch& y) { return x.key == y.key; }),
                 touches_.end());
}

PhysicsWorld::Event PhysicsWorld::EntryEvent(const Touch& t) {
  const EventKind kind = t.trigger ? EventKind::kTriggerEnter : EventKind::kCollision;
  if (t.source < 0) {
    const Pair& p = swept_[static_cast<size_t>(-1 - t.source)];
    return Event{kind, p.a, p.b, p.point, p.normal_on_b, p.relvel};
  }
  const btPersistentManifold* m = impl_->dispatcher.getManifoldByIndexInternal(t.source);
  auto* o0 = static_cast<PhysObject*>(m->getBody0()->getUserPointer());
  auto* o1 = static_cast<PhysObject*>(m->getBody1()->getUserPointer());
  const btManifoldPoint& pt = m->getContactPoint(t.best);
  Collider* c0 = o0->ColliderAt(pt.m_index0);
  Collider* c1 = o1->ColliderAt(pt.m_index1);
  const btVector3 mid = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
  // Bullet's normal points from body 1 into body 0.
  const glm::vec3 into0 = ToGlm(pt.m_normalWorldOnB);
  const glm::vec3 rel0 = VelocityAt(*o0, mid) - VelocityAt(*o1, mid);
  if (o0->id < o1->id)  // a is the lower id; the normal from a into b, b's velocity minus a's
    return Event{kind, Ref<Collider>(c0), Ref<Collider>(c1), ToGlm(mid), -into0, -rel0};
  return Event{kind, Ref<Collider>(c1), Ref<Collider>(c0), ToGlm(mid), into0, rel0};
}

void PhysicsWorld::DiffWithLastStep() {
  // Exits first, then entries, each in key order. Only trigger pairs keep their colliders from
  // step to step (for their exits).
  events_.clear();
  enters_.clear();
  next_.clear();
  size_t i = 0, j = 0;
  while (i < prev_.size() || j < touches_.size()) {
    if (j == touches_.size() || (i < prev_.size() && prev_[i].key < touches_[j].key)) {
      const Held& p = prev_[i++];
      if (p.trigger && StillThere(p.key, p.a, p.b))
        events_.push_back({EventKind::kTriggerExit, p.a, p.b, {}, {}, {}});
    } else if (i == prev_.size() || touches_[j].key < prev_[i].key) {
      const Touch& t = touches_[j++];
      enters_.push_back(EntryEvent(t));
      const Event& e = enters_.back();
      next_.push_back(t.trigger ? Held{t.key, true, e.a, e.b} : Held{t.key, false, {}, {}});
    } else {
      next_.push_back(std::move(prev_[i++]));
      ++j;
    }
  }
  for (auto& e : enters_) events_.push_back(std::move(e));
  enters_.clear();
  swept_.clear();
  std::swap(prev_, next_);
}

void PhysicsWorld::Dispatch() {
  if (events_.empty()) return;
  auto live = [](const Ref<Collider>& c) { return c && c->IsActiveAndEnabled(); };
  // Calls every enabled component of self's object; stops when either side goes away.
  auto call = [&](const Event& e, const Ref<Collider>& self, const Ref<Collider>& other,
                  const glm::vec3& normal_into_self, const glm::vec3& relvel_self) {
    Ref<SceneObject> obj(&self->Owner());
    Contact contact;
    contact.other = other.Get();
    contact.self = self.Get();
    contact.point = e.point;
    contact.normal = normal_into_self;
    contact.relative_velocity = relvel_self;
    // The engine's one safe walk: a handler destroying itself or a sibling skips nobody.
    SceneObject& so = *obj;
    so.ForEachComponent([&](Component& c) {
      if (!obj || !live(self) || !live(other)) return;  // either side went: the rest hear nothing
      if (!c.IsActiveAndEnabled()) return;
      Guarded([&] {
        switch (e.kind) {
          case EventKind::kTriggerExit:
            c.TriggerExited(*other);
            break;
          case EventKind::kTriggerEnter:
            c.TriggerEntered(*other);
            break;
          case EventKind::kCollision:
            c.Collided(contact);
            break;
        }
      });
    });
  };
  dispatching_ = true;
  // Handlers may destroy, disable or spawn (and so query or flush): walk a list of our own.
  PoolVector<Event> events;
  events.swap(events_);
  for (const Event& e : events) {
    if (!live(e.a) || !live(e.b)) continue;
    call(e, e.a, e.b, -e.normal_on_b, -e.relvel);
    if (!live(e.a) || !live(e.b)) continue;
    call(e, e.b, e.a, e.normal_on_b, e.relvel);
  }
  events.clear();
  events.swap(events_);  // keep the capacity
  dispatching_ = false;
}

// --- the step ---

void PhysicsWorld::FixedStep(float step) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point t0 = timing_on_ ? Clock::now() : Clock::time_point{};
  TakeReserve();
  Flush(true);
  const Clock::time_point t1 = timing_on_ ? Clock::now() : Clock::time_point{};
  impl_->world.stepSimulation(step, 0, step);  // exactly one step: forces last one step
  for (PhysObject* o : impl_->woken) {
    o->woken = false;
    o->co->forceActivationState(ISLAND_SLEEPING);
  }
  impl_->woken.clear();
  if (timing_on_)
    timing_.bullet_seconds += std::chrono::duration<double>(Clock::now() - t1).count();
  ++steps_;
  WriteBack();
  FindPairs();
  for (PhysObject* o : impl_->removed) delete o;
  impl_->removed.clear();
  Dispatch();
  if (timing_on_) {
    timing_.step_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    ++timing_.steps;
  }
}

void PhysicsWorld::Summarise(nlohmann::json& summary) const {
  summary["physics"] = {{"objects", ObjectCount()}, {"steps", steps_}};
}

// --- queries ---

void PhysicsWorld::OverlapSphere(const glm::vec3& center, float radius, uint32_t layer_mask,
                                 std::vector<Collider*>& out, bool include_triggers) {
  out.clear();
  if (radius <= 0.0f) return;
  Flush();
  btSphereShape sphere(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  struct Hit {
    uint32_t id;
    int child;
    Collider* c;
  };
  struct Callback : btCollisionWorld::ContactResultCallback {
    uint32_t mask = 0;
    const btCollisionObject* probe = nullptr;
    PoolVector<Hit>& hits;
    explicit Callback(PoolVector<Hit>& h) : hits(h) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return (static_cast<uint32_t>(proxy->m_collisionFilterGroup) & mask) != 0;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
      if (cp.getDistance() > 0.0f) return 0;
      const bool first_is_probe = w0->getCollisionObject() == probe;
      const btCollisionObject* other =
          first_is_probe ? w1->getCollisionObject() : w0->getCollisionObject();
      auto* o = static_cast<PhysObject*>(other->getUserPointer());
      if (!o) return 0;
      const int child = first_is_probe ? i1 : i0;
      if (Collider* c = o->ColliderAt(child)) hits.push_back({o->id, o->compound ? child : 0, c});
      return 0;
    }
  };
  // The hits of the last query are kept, so a query of the same size allocates nothing (the
  // physics runs on the game's thread only).
  static PoolVector<Hit> scratch;
  scratch.clear();
  Callback cb(scratch);
  cb.mask = layer_mask;
  cb.probe = &probe;
  impl_->world.contactTest(&probe, cb);
  std::sort(cb.hits.begin(), cb.hits.end(), [](const Hit& a, const Hit& b) {
    return a.id != b.id ? a.id < b.id : a.child < b.child;
  });
  for (const Hit& h : cb.hits) {
    if (!include_triggers && h.c->IsTrigger()) continue;
    if (!out.empty() && out.back() == h.c) continue;
    out.push_back(h.c);
  }
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const glm::vec3& center, float radius,
                                                   uint32_t layer_mask, bool include_triggers) {
  std::vector<Collider*> out;
  OverlapSphere(center, radius, layer_mask, out, include_triggers);
  return out;
}

}  // namespace engine
