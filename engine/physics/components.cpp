// Rigid bodies, colliders and joints: their settings, their template fields and how they join
// and leave the world.
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/log.h"

namespace engine {

namespace {

// Finds the world without needing one to exist. The leaving paths below use this and test for
// null, so taking a component out while the engine has no physics world does nothing.
PhysicsWorld* WorldOf(const Component& c) {
  return c.GetScene().GetEngine().FindSystem<PhysicsWorld>();
}
// Gives a reference, so the Enabled paths can queue without a null test.
PhysicsWorld& MakeWorldOf(const Component& c) {
  return PhysicsWorld::Of(c.GetScene().GetEngine());
}

// Passes a field's problems on and remembers that there was one.
struct Checked : FieldContext {
  FieldContext& inner;
  bool failed = false;
  explicit Checked(FieldContext& i) : inner(i) {}
  SceneObject* Resolve(const std::string& path) override { return inner.Resolve(path); }
  void Defer(Callback<void()> fn) override { inner.Defer(std::move(fn)); }
  FieldContext& Keep() override { return inner.Keep(); }
  // Both halves matter: the flag lets the caller drop the half-read value, and the forwarded text
  // still reaches whoever reports template problems.
  void Problem(const std::string& what) override {
    failed = true;
    inner.Problem(what);
  }
};

// Template fields that go through a setter, so a change reaches the world, and a getter, so
// clones copy them. The field's codec reads into a temporary; the setter runs only when it read
// cleanly.
template <typename V, typename C, typename F, typename G>
void Prop(TypeBuilder<C>& type, std::string name, F set, G get) {
  type.Field(
      std::move(name), FieldCodec<V>::kKind,
      [set](C& c, const nlohmann::json& j, FieldContext& ctx) {
        Checked checked(ctx);
        // Reading starts from a blank value, not the component's present one, and a failed read
        // leaves the component as it was.
        V v{};
        FieldCodec<V>::Set(v, j, c.Owner(), checked);
        if (!checked.failed) set(c, v);
      },
      [get](const C& c) {
        struct NoRefs : FieldReadContext {  // these fields hold no references
          std::string Name(const SceneObject&) override { return {}; }
        } none;
        return FieldCodec<V>::Get(static_cast<V>(get(c)), none);
      });
}

// These setters belong to Collider itself, so one template serves the registration of each
// collider type below.
template <typename C>
void ColliderFields(TypeBuilder<C>& type) {
  Prop<bool>(
      type, "IsTrigger", [](C& c, bool v) { c.SetTrigger(v); },
      [](const C& c) { return c.IsTrigger(); });
  Prop<glm::vec3>(
      type, "Center", [](C& c, const glm::vec3& v) { c.SetCenter(v); },
      [](const C& c) { return c.Center(); });
  Prop<float>(
      type, "Friction", [](C& c, float v) { c.SetFriction(v); },
      [](const C& c) { return c.Friction(); });
  Prop<float>(
      type, "Bounciness", [](C& c, float v) { c.SetBounciness(v); },
      [](const C& c) { return c.Bounciness(); });
}

// Signs are dropped so that a mirrored object (scale -2) still gives a positive radius.
float MaxAbs(float a, float b) {
  return std::max(std::abs(a), std::abs(b));
}

// Clears its own bit first and then puts it back if wanted, so the other flags, such as the
// world-gravity one set in ApplySettings, survive.
void ApplyGyroscopic(btRigidBody& rb, bool on) {
  const int flags = rb.getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
  rb.setFlags(on ? flags | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY : flags);
}
}  // namespace

// --- contact ---

SceneObject& Contact::Object() const {
  return other->Owner();
}
const std::string& Contact::Tag() const {
  return other->Owner().Tag();
}
// Null when the other collider is static, so callers must test it before pushing back.
RigidBody* Contact::Body() const {
  return other->AttachedBody();
}

// --- rigid body ---

void RigidBody::Enabled() {
  // Enabling just queues the body. It joins at a flush, or earlier when World() is called on it.
  MakeWorldOf(*this).Queue(*this);
}

void RigidBody::Disabled() {
  if (PhysicsWorld* w = WorldOf(*this)) w->Remove(*this);
}

void RigidBody::Destroyed() {
  if (PhysicsWorld* w = WorldOf(*this)) w->Remove(*this);
}

// Not a plain getter: a body still pending makes the whole queue flush here. Callers below rely on
// a non-null result meaning that obj_ is set and can be used at once.
PhysicsWorld* RigidBody::World() const {
  if (obj_) return obj_->world;
  if (!pending_) return nullptr;
  PhysicsWorld* w = WorldOf(*this);
  if (w) w->Flush();  // a body asked for right after it was enabled joins now
  // Tested again because the flush may have ended without giving this body an object.
  return obj_ ? w : nullptr;
}

// Unlike World(), this never flushes, so a body that is still pending gives null.
btRigidBody* RigidBody::Native() const {
  return obj_ ? obj_->Rb() : nullptr;
}

// Mass, kind, gravity and damping onto the Bullet body; runs while it is out of the world.
void RigidBody::ApplySettings() {
  // Needs obj_ with its shape already made, since the inertia is computed from that shape.
  btRigidBody* rb = obj_->Rb();
  btVector3 inertia(0, 0, 0);
  if (!kinematic_) obj_->shape->calculateLocalInertia(mass_, inertia);
  rb->setMassProps(kinematic_ ? 0.0f : mass_, inertia);  // mass 0 marks it static...
  // All three bits are cleared before being decided again; otherwise a body switched from
  // kinematic to dynamic, or given its first collider, would keep its old kind.
  int flags = rb->getCollisionFlags() &
              ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (kinematic_) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;  // ...which it is not
  // A body without colliders has nothing to touch with, so whatever shape stands in for them must
  // not push others.
  if (obj_->colliders.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  rb->setCollisionFlags(flags);
  // Without this flag Bullet writes the world's gravity into a dynamic body when it is added, and
  // UseGravity = false would be lost.
  rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);  // gravity is ours to set
  // The world-space inertia is derived from the local one and the rotation, so it has to be worked
  // out again after setMassProps.
  rb->updateInertiaTensor();
  obj_->dynamic = !kinematic_;
  if (kinematic_) {
    rb->forceActivationState(ACTIVE_TAG);  // sleeps after standing still; moved, it wakes
    rb->setLinearVelocity(btVector3(0, 0, 0));
    rb->setAngularVelocity(btVector3(0, 0, 0));
    rb->setGravity(btVector3(0, 0, 0));
  } else {
    rb->forceActivationState(ACTIVE_TAG);
    // Restarts the count of still time, so the body gets a full waiting period before it may fall
    // asleep again.
    rb->setDeactivationTime(0);
    rb->setGravity(use_gravity_ ? obj_->world->Native().getGravity() : btVector3(0, 0, 0));
  }
  rb->setDamping(linear_damping_, angular_damping_);
  rb->setSleepingThresholds(sleep_linear_, sleep_angular_);
  ApplyGyroscopic(*rb, gyroscopic_);
  rb->setAngularFactor(freeze_rotation_ ? 0.0f : 1.0f);
  // A Bullet body has one friction and one restitution for its whole shape, so the first collider
  // speaks for all. SetFriction and SetBounciness follow the same rule. The slot itself can be
  // null, hence the second test.
  if (!obj_->colliders.empty() && obj_->colliders[0]) {
    rb->setFriction(obj_->colliders[0]->Friction());
    rb->setRestitution(obj_->colliders[0]->Bounciness());
  }
  obj_->awake = true;
}

void RigidBody::SetMass(float mass) {
  // Written as "not above zero" so that NaN is refused too; isfinite catches infinity. The old
  // mass stays in force.
  if (!(mass > 0.0f) || !std::isfinite(mass)) {
    Log::Error("RigidBody \"" + Owner().Path() + "\": mass must be above zero, got " +
               std::to_string(mass));
    return;
  }
  mass_ = mass;
  // Mass also changes the inertia, and ApplySettings must run with the body out of the world, so
  // this goes through a rebuild.
  if (obj_) obj_->world->Rebuild(*this);
}

void RigidBody::SetKinematic(bool on) {
  if (on == kinematic_) return;
  kinematic_ = on;
  // Cleared in both directions: Velocity() reads these fields while the body is kinematic and must
  // not report a speed from before the switch.
  velocity_ = glm::vec3(0.0f);
  angular_velocity_ = glm::vec3(0.0f);
  if (!obj_) return;
  // Bullet works out a kinematic body's velocity from the difference between its interpolation and
  // world transforms. Making the two equal keeps an old difference from turning into a sudden
  // speed.
  btRigidBody* rb = obj_->Rb();
  // The body stays where it is.
  rb->setInterpolationWorldTransform(rb->getWorldTransform());
  rb->setLinearVelocity(btVector3(0, 0, 0));
  rb->setAngularVelocity(btVector3(0, 0, 0));
  obj_->world->Rebuild(*this);
}

void RigidBody::SetUseGravity(bool on) {
  use_gravity_ = on;
  // For a kinematic body the flag is just stored; ApplySettings reads it when the body is set up
  // as dynamic.
  if (obj_ && !kinematic_)
    obj_->Rb()->setGravity(on ? obj_->world->Native().getGravity() : btVector3(0, 0, 0));
}

void RigidBody::SetFreezeRotation(bool on) {
  // This compares with the old value, so it must come before the assignment below. A centred
  // collider, or a body of several, skips the reshape.
  if (obj_ && on != freeze_rotation_ && obj_->colliders.size() == 1 && obj_->colliders[0] &&
      obj_->colliders[0]->Center() != glm::vec3(0.0f))
    obj_->world->Reshape(*this);  // an offset collider: its shape may differ (see offset)
  freeze_rotation_ = on;
  if (obj_) {
    obj_->Rb()->setAngularFactor(on ? 0.0f : 1.0f);
    // A zero angular factor stops new spin from being added but leaves the spin already there, so
    // that is removed by hand.
    if (on) obj_->Rb()->setAngularVelocity(btVector3(0, 0, 0));
  }
}

void RigidBody::SetDamping(float linear, float angular) {
  // Bullet takes damping as the share of velocity lost in a second: 0.1 leaves about 90% after one
  // second and 1 stops the body. Values outside 0 to 1 have no meaning there.
  linear_damping_ = std::clamp(linear, 0.0f, 1.0f);
  angular_damping_ = std::clamp(angular, 0.0f, 1.0f);
  if (obj_) obj_->Rb()->setDamping(linear_damping_, angular_damping_);
}

void RigidBody::SetSleepThresholds(float linear, float angular) {
  // Bullet counts a body as still while both speeds are below their thresholds. No speed is below
  // 0, so a zero threshold keeps the body from falling asleep by itself.
  sleep_linear_ = std::max(linear, 0.0f);
  sleep_angular_ = std::max(angular, 0.0f);
  if (obj_) obj_->Rb()->setSleepingThresholds(sleep_linear_, sleep_angular_);
}

void RigidBody::SetGyroscopic(bool on) {
  gyroscopic_ = on;
  if (obj_) ApplyGyroscopic(*obj_->Rb(), on);
}

void RigidBody::SetIgnoreGroup(uint32_t group) {
  // Leaving early on an equal group spares the rebuild, which takes the body out and adds it
  // again.
  if (group == ignore_group_) return;
  ignore_group_ = group;
  if (obj_) obj_->world->Rebuild(*this);  // a filter holds from the body's next add
}

// A joined dynamic body answers from the simulation. A kinematic one, or one not joined, answers
// with the stored value, which is the last one set or zero after SetKinematic changed the kind.
glm::vec3 RigidBody::Velocity() const {
  return obj_ && !kinematic_ ? ToGlm(obj_->Rb()->getLinearVelocity()) : velocity_;
}

// The value is stored first, so it is kept even when the body is kinematic or cannot join.
void RigidBody::SetVelocity(const glm::vec3& v) {
  velocity_ = v;
  if (World() && !kinematic_) {
    obj_->Rb()->setLinearVelocity(ToBt(v));
    // A zero velocity does not wake a sleeper, so stopping a body that already rests costs no
    // simulation.
    if (v != glm::vec3(0.0f)) obj_->Rb()->activate(true);
  }
}

glm::vec3 RigidBody::AngularVelocity() const {
  return obj_ && !kinematic_ ? ToGlm(obj_->Rb()->getAngularVelocity()) : angular_velocity_;
}

void RigidBody::SetAngularVelocity(const glm::vec3& w) {
  angular_velocity_ = w;
  if (World() && !kinematic_) {
    obj_->Rb()->setAngularVelocity(ToBt(w));
    if (w != glm::vec3(0.0f)) obj_->Rb()->activate(true);
  }
}

// A push on a kinematic body, or on one that is neither joined nor pending, is dropped and not
// saved for later.
void RigidBody::AddForce(const glm::vec3& f, ForceMode mode) {
  if (!World() || kinematic_) return;
  btRigidBody* rb = obj_->Rb();
  // Bullet does not move a sleeping body, so it must be woken or the push would have no effect.
  rb->activate(true);
  const btVector3 v = ToBt(f);
  switch (mode) {
    case ForceMode::Force:
      rb->applyCentralForce(v);
      break;
    // Bullet divides by the mass again, so it cancels out: an acceleration of 3 on mass 4 becomes
    // a force of 12 and gives 3 back.
    case ForceMode::Acceleration:
      rb->applyCentralForce(v * mass_);
      break;
    // Impulses change the velocity at once, while the forces above add up and act over the next
    // step.
    case ForceMode::Impulse:
      rb->applyCentralImpulse(v);
      break;
    // The same cancelling for a jump in speed: a change of 2 on mass 4 is an impulse of 8, which
    // adds exactly 2.
    case ForceMode::VelocityChange:
      rb->applyCentralImpulse(v * mass_);
      break;
  }
}

void RigidBody::AddForceAtPosition(const glm::vec3& f, const glm::vec3& world_point,
                                   ForceMode mode) {
  if (!World() || kinematic_) return;
  btRigidBody* rb = obj_->Rb();
  rb->activate(true);
  // Bullet wants the arm from the centre of mass in world axes, not the world point. The longer
  // the arm across the push, the more the body turns.
  const btVector3 rel = ToBt(world_point) - rb->getCenterOfMassPosition();
  const bool by_mass = mode == ForceMode::VelocityChange || mode == ForceMode::Acceleration;
  const btVector3 v = ToBt(f) * (by_mass ? mass_ : 1.0f);
  if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange)
    rb->applyImpulse(v, rel);
  else
    rb->applyForce(v, rel);
}

void RigidBody::AddTorque(const glm::vec3& t, ForceMode mode) {
  if (!World() || kinematic_) return;
  btRigidBody* rb = obj_->Rb();
  rb->activate(true);
  if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange)
    rb->applyTorqueImpulse(ToBt(t));
  else
    rb->applyTorque(ToBt(t));
}

// False for a body that has not joined, so false does not prove that it is being simulated.
bool RigidBody::IsSleeping() const {
  return obj_ && !obj_->Rb()->isActive();
}

void RigidBody::WakeUp() {
  if (World()) obj_->Rb()->activate(true);
}

// Motion and gathered forces are cleared before the state changes; otherwise the body would carry
// on with them when next woken. The state is forced, but a later touch or push can still wake the
// body.
void RigidBody::Sleep() {
  if (!World() || kinematic_) return;
  btRigidBody* rb = obj_->Rb();
  rb->setLinearVelocity(btVector3(0, 0, 0));
  rb->setAngularVelocity(btVector3(0, 0, 0));
  rb->clearForces();
  // Leaves no gap between the interpolated pose and the real one, so the body does not appear to
  // drift while asleep.
  rb->setInterpolationWorldTransform(rb->getWorldTransform());
  rb->forceActivationState(ISLAND_SLEEPING);
}

struct RigidBodyFields {
  static void Register(TypeBuilder<RigidBody>& type) {
    using B = RigidBody;
    Prop<float>(
        type, "Mass", [](B& b, float v) { b.SetMass(v); }, [](const B& b) { return b.Mass(); });
    Prop<bool>(
        type, "IsKinematic", [](B& b, bool v) { b.SetKinematic(v); },
        [](const B& b) { return b.IsKinematic(); });
    Prop<bool>(
        type, "UseGravity", [](B& b, bool v) { b.SetUseGravity(v); },
        [](const B& b) { return b.UseGravity(); });
    Prop<bool>(
        type, "FreezeRotation", [](B& b, bool v) { b.SetFreezeRotation(v); },
        [](const B& b) { return b.FreezeRotation(); });
    // SetDamping takes both values at once, so each of the two fields passes the other's current
    // value through. A template may then give either one, or both in any order.
    Prop<float>(
        type, "LinearDamping", [](B& b, float v) { b.SetDamping(v, b.AngularDamping()); },
        [](const B& b) { return b.LinearDamping(); });
    Prop<float>(
        type, "AngularDamping", [](B& b, float v) { b.SetDamping(b.LinearDamping(), v); },
        [](const B& b) { return b.AngularDamping(); });
    Prop<bool>(
        type, "Gyroscopic", [](B& b, bool v) { b.SetGyroscopic(v); },
        [](const B& b) { return b.Gyroscopic(); });
  }
};

TS_REGISTER_COMPONENT(RigidBody) {
  RigidBodyFields::Register(type);
}

// --- colliders ---

void Collider::Enabled() {
  MakeWorldOf(*this).Queue(*this);
}

void Collider::Disabled() {
  if (PhysicsWorld* w = WorldOf(*this)) w->Remove(*this);
}

void Collider::Destroyed() {
  if (PhysicsWorld* w = WorldOf(*this)) w->Remove(*this);
}

// A collider joined to a body answers from the world object. One that is static or not joined yet
// falls back to the RigidBody on its own object, and a disabled body there counts as none.
RigidBody* Collider::AttachedBody() const {
  if (obj_ && obj_->kind == PhysObject::kBody) return obj_->body;
  RigidBody* b = Owner().GetComponent<RigidBody>();
  return b && b->IsActiveAndEnabled() ? b : nullptr;
}

// Nothing to do before joining, because the fields are read when the shape is made.
void Collider::ShapeChanged() {
  if (obj_) obj_->world->Rebuild(*this);
}

void Collider::SetTrigger(bool on) {
  if (trigger_ == on) return;
  trigger_ = on;
  ShapeChanged();
}

void Collider::SetCenter(const glm::vec3& c) {
  if (center_ == c) return;
  center_ = c;
  ShapeChanged();
}

void Collider::SetFriction(float f) {
  // With 0 as the first argument, std::max also turns NaN into 0, since the comparison with NaN
  // fails.
  friction_ = std::max(0.0f, f);
  // In a body, a collider other than the first stores its value without touching the shared one. A
  // collider outside a body writes to its object directly.
  if (obj_ && (obj_->kind != PhysObject::kBody || obj_->ColliderAt(0) == this))
    obj_->co->setFriction(friction_);
}

void Collider::SetBounciness(float b) {
  // Above 1 a bounce would return more speed than came in, and objects would gain energy.
  bounciness_ = std::clamp(b, 0.0f, 1.0f);
  if (obj_ && (obj_->kind != PhysObject::kBody || obj_->ColliderAt(0) == this))
    obj_->co->setRestitution(bounciness_);
}

void BoxCollider::SetSize(const glm::vec3& s) {
  // A size of (-2, 0, 3) becomes (2, 0.0001, 3), so the box never turns inside out or completely
  // flat.
  size_ = glm::max(glm::abs(s), glm::vec3(1e-4f));
  ShapeChanged();
}

// Bullet wants half extents, hence the 0.5: a size of 2 at scale 3 is 6 wide and passes 3.
std::unique_ptr<btCollisionShape> BoxCollider::MakeShape(const glm::vec3& scale) const {
  return std::make_unique<btBoxShape>(ToBt(size_ * scale * 0.5f));
}

bool BoxCollider::ShapeRecipe(Recipe& out) const {
  out = {Recipe::kBox, size_.x, size_.y, size_.z};
  return true;
}

void SphereCollider::SetRadius(float r) {
  radius_ = std::max(1e-4f, std::abs(r));
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> SphereCollider::MakeShape(const glm::vec3& scale) const {
  // A sphere cannot be stretched, so the largest axis decides: radius 0.5 at scale (1, 3, 2) gives
  // 1.5, which covers the object on its widest axis.
  return std::make_unique<btSphereShape>(radius_ * std::max(scale.x, std::max(scale.y, scale.z)));
}

bool SphereCollider::ShapeRecipe(Recipe& out) const {
  // The unused places are set to zero so that equal spheres give equal recipes.
  out = {Recipe::kSphere, radius_, 0.0f, 0.0f};
  return true;
}

void CapsuleCollider::SetRadius(float r) {
  radius_ = std::max(1e-4f, std::abs(r));
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float h) {
  height_ = std::max(0.0f, h);
  ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
  // The axis is used as an index into the scale in MakeShape, so a bad one is refused here and the
  // old direction stays.
  if (axis < 0 || axis > 2) {
    Log::Error("CapsuleCollider \"" + Owner().Path() + "\": direction must be 0, 1 or 2");
    return;
  }
  direction_ = axis;
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> CapsuleCollider::MakeShape(const glm::vec3& scale) const {
  float along = scale[direction_];
  float across = direction_ == 0   ? MaxAbs(scale.y, scale.z)
                 : direction_ == 1 ? MaxAbs(scale.x, scale.z)
                                   : MaxAbs(scale.x, scale.y);
  // The caps stay round, so the wider of the two cross axes sets the radius: along y at scale (1,
  // 2, 3) it is multiplied by 3.
  const float r = radius_ * across;
  // Bullet takes the length between the cap centres, not the full height. Height 2 with radius 0.5
  // leaves 1. Height 1 with radius 1 would leave -1, so it is held at 0 and the capsule becomes a
  // sphere of radius 1.
  const float straight = std::max(0.0f, height_ * along - 2.0f * r);
  switch (direction_) {
    case 0:
      return std::make_unique<btCapsuleShapeX>(r, straight);
    case 2:
      return std::make_unique<btCapsuleShapeZ>(r, straight);
    default:
      return std::make_unique<btCapsuleShape>(r, straight);
  }
}

bool CapsuleCollider::ShapeRecipe(Recipe& out) const {
  // The axis goes into the kind, so a capsule along y (4) and one along z (5) with equal
  // dimensions are not taken for the same shape.
  out = {Recipe::kCapsule + static_cast<float>(direction_), radius_, height_, 0.0f};
  return true;
}

namespace {
// A triangle mesh shape that owns its triangles.
struct MeshData {
  std::unique_ptr<btTriangleMesh> mesh = std::make_unique<btTriangleMesh>();
};
// Bullet's mesh shape keeps a pointer to the triangles without owning them. MeshData is the first
// base so that it is built before the shape reads it and destroyed after the shape is gone; a
// plain member would come too late and go too early.
class OwnedMeshShape : private MeshData, public btBvhTriangleMeshShape {
 public:
  explicit OwnedMeshShape(std::unique_ptr<btTriangleMesh> m)
      : MeshData{std::move(m)}, btBvhTriangleMeshShape(MeshData::mesh.get(), true) {}
};
}  // namespace

void MeshCollider::SetMesh(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices) {
  // All indices are checked before anything is stored, so a bad one leaves the previous mesh
  // whole.
  for (uint32_t i : indices)
    if (i >= vertices.size()) {
      Log::Error("MeshCollider \"" + Owner().Path() + "\": index " + std::to_string(i) +
                 " is past the " + std::to_string(vertices.size()) + " vertices");
      return;
    }
  vertices_ = std::move(vertices);
  indices_ = std::move(indices);
  // Drops an unfinished triangle at the end: 8 indices become 6. MakeShape reads them in threes
  // and would otherwise run past the array.
  indices_.resize(indices_.size() / 3 * 3);
  ShapeChanged();
}

std::unique_ptr<btCollisionShape> MeshCollider::MakeShape(const glm::vec3& scale) const {
  // An empty shape gives the caller a valid object without building a triangle tree over nothing.
  if (indices_.empty()) return std::make_unique<btEmptyShape>();
  auto mesh = std::make_unique<btTriangleMesh>();
  // The scale is baked into the triangles, so another scale needs another shape.
  for (size_t i = 0; i < indices_.size(); i += 3)
    mesh->addTriangle(ToBt(vertices_[indices_[i]] * scale),
                      ToBt(vertices_[indices_[i + 1]] * scale),
                      ToBt(vertices_[indices_[i + 2]] * scale));
  return std::make_unique<OwnedMeshShape>(std::move(mesh));
}

TS_REGISTER_COMPONENT(BoxCollider) {
  using C = BoxCollider;
  ColliderFields(type);
  Prop<glm::vec3>(
      type, "Size", [](C& c, const glm::vec3& v) { c.SetSize(v); },
      [](const C& c) { return c.Size(); });
}

TS_REGISTER_COMPONENT(SphereCollider) {
  using C = SphereCollider;
  ColliderFields(type);
  Prop<float>(
      type, "Radius", [](C& c, float v) { c.SetRadius(v); }, [](const C& c) { return c.Radius(); });
}

TS_REGISTER_COMPONENT(CapsuleCollider) {
  using C = CapsuleCollider;
  ColliderFields(type);
  Prop<float>(
      type, "Radius", [](C& c, float v) { c.SetRadius(v); }, [](const C& c) { return c.Radius(); });
  Prop<float>(
      type, "Height", [](C& c, float v) { c.SetHeight(v); }, [](const C& c) { return c.Height(); });
  Prop<int>(
      type, "Direction", [](C& c, int v) { c.SetDirection(v); },
      [](const C& c) { return c.Direction(); });
}

// The triangles: {"vertices": [[x, y, z], ...], "indices": [0, 1, 2, ...]} in a template; a
// clone shares the original's arrays directly.
TS_REGISTER_COMPONENT(MeshCollider) {
  using C = MeshCollider;
  ColliderFields(type);
  type.Field(
          "Mesh", "mesh",
          [](C& c, const nlohmann::json& j, FieldContext& ctx) {
            if (!j.is_object() || !j.contains("vertices") || !j["vertices"].is_array() ||
                !j.contains("indices") || !j["indices"].is_array())
              return ctx.Problem("expected {\"vertices\": [[x, y, z], ...], \"indices\": [...]}");
            Checked checked(ctx);
            std::vector<glm::vec3> vertices;
            FieldCodec<std::vector<glm::vec3>>::Set(vertices, j["vertices"], c.Owner(), checked);
            if (checked.failed) return;
            std::vector<uint32_t> indices;
            for (const auto& i : j["indices"]) {
              // The unsigned test refuses negatives and fractions. The size test comes before the
              // narrowing to 32 bits, where a larger number would wrap round to a wrong but
              // valid-looking index.
              if (!i.is_number_unsigned() || i.get<uint64_t>() > UINT32_MAX)
                return ctx.Problem("an index must be a whole number of at least 0");
              indices.push_back(i.get<uint32_t>());
            }
            // Whether each index fits the vertices is checked in SetMesh, which code callers go
            // through as well.
            c.SetMesh(std::move(vertices), std::move(indices));
          })
      .CopiedBy([](const C& from, C& to) { to.SetMesh(from.Vertices(), from.Indices()); });
}

// --- joints ---

Joint::Joint() = default;
Joint::~Joint() = default;

void Joint::Enabled() {
  MakeWorldOf(*this).Queue(*this);
}

void Joint::Disabled() {
  if (PhysicsWorld* w = WorldOf(*this)) w->Remove(*this);
}

void Joint::Destroyed() {
  if (PhysicsWorld* w = WorldOf(*this)) w->Remove(*this);
}

void Joint::SetSolverIterations(int n) {
  // Zero stands for no override, and negative counts become zero. A live constraint takes the new
  // count without being remade.
  solver_iterations_ = std::max(n, 0);
  ApplySolverIterations();
}

void Joint::ApplySolverIterations() {
  // Bullet's -1: the world's count.
  if (constraint_)
    constraint_->setOverrideNumSolverIterations(solver_iterations_ > 0 ? solver_iterations_ : -1);
}

// The constraint is built from the joint's fields once, so later edits to the anchor, axis or
// limits need this call. Frames reads the bodies' poses when the joint is made again, so the pose
// at that moment becomes the new rest pose.
void Joint::Refresh() {
  if (!constraint_) return;  // not joined yet: it is made from the fields when it joins
  PhysicsWorld* w = WorldOf(*this);
  if (!w) return;
  w->Remove(*this);
  if (IsActiveAndEnabled()) w->Queue(*this);
}

namespace {
// A frame at the anchor whose axis `along` (0 x, 2 z) points along `axis`, in a's local space,
// and the same frame in b's local space at the bodies' current poses.
void Frames(const Joint& j, const btRigidBody& a, const btRigidBody& b, int along, btTransform& fa,
            btTransform& fb) {
  const SceneObject& o = j.Owner();
  // Normalizing a zero vector would divide by zero, so an axis too short to have a direction falls
  // back to x.
  glm::vec3 axis = glm::length(j.Axis) > 1e-6f ? glm::normalize(j.Axis) : glm::vec3(1, 0, 0);
  const glm::vec3 base = along == 0 ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, 1);
  const glm::quat q(base, axis);  // the shortest turn from base to axis
  // The anchor in the Bullet body's frame, which may sit off the object's origin.
  const auto* pa = static_cast<const PhysObject*>(a.getUserPointer());
  const btVector3 offset = pa ? pa->offset : btVector3(0, 0, 0);
  // The anchor is scaled like the object and then moved into the body's frame: 0.5 at scale 2 is
  // 1.0, less the offset.
  fa = btTransform(ToBt(q), ToBt(j.Anchor * glm::abs(o.LossyScale())) - offset);
  // Takes a's frame out to the world and back into b's space. Both frames then coincide in the
  // world, so the joint starts without a pull, however the bodies stand.
  fb = b.getWorldTransform().inverse() * a.getWorldTransform() * fa;
}
constexpr float kRad = 3.14159265358979f / 180.0f;
}  // namespace

// Bullet's hinge turns about the z axis of its frames, hence 2. Without limits it spins freely.
std::unique_ptr<btTypedConstraint> HingeJoint::Make(btRigidBody& a, btRigidBody& b) const {
  btTransform fa, fb;
  Frames(*this, a, b, 2, fa, fb);
  auto h = std::make_unique<btHingeConstraint>(a, b, fa, fb);
  if (UseLimits) h->setLimit(LowerLimit * kRad, UpperLimit * kRad);
  return h;
}

// The twist axis of Bullet's cone-twist is the x of its frames, hence 0. Each span is measured
// from the rest pose to either side, so 30 allows 30 degrees both ways.
std::unique_ptr<btTypedConstraint> ConeTwistJoint::Make(btRigidBody& a, btRigidBody& b) const {
  btTransform fa, fb;
  Frames(*this, a, b, 0, fa, fb);
  auto c = std::make_unique<btConeTwistConstraint>(a, b, fa, fb);
  c->setLimit(SwingSpan1 * kRad, SwingSpan2 * kRad, TwistSpan * kRad);
  return c;
}

namespace {
template <typename J>
void JointFields(TypeBuilder<J>& type) {
  // The casts make these pointers to members of J, not of the base Joint where they are declared,
  // so they match the builder's type. These fields are written directly, without a setter, so on a
  // live joint they take effect after Refresh.
  type.Field("ConnectedBody", static_cast<Ref<RigidBody> J::*>(&Joint::ConnectedBody));
  type.Field("Anchor", static_cast<glm::vec3 J::*>(&Joint::Anchor));
  type.Field("Axis", static_cast<glm::vec3 J::*>(&Joint::Axis));
  Prop<int>(
      type, "SolverIterations", [](J& j, int n) { j.SetSolverIterations(n); },
      [](const J& j) { return j.SolverIterations(); });
}
}  // namespace

TS_REGISTER_COMPONENT(HingeJoint) {
  JointFields(type);
  // The limits are in degrees; Make turns them into radians.
  type.Field("UseLimits", &HingeJoint::UseLimits)
      .Field("LowerLimit", &HingeJoint::LowerLimit)
      .Field("UpperLimit", &HingeJoint::UpperLimit);
}

TS_REGISTER_COMPONENT(ConeTwistJoint) {
  JointFields(type);
  type.Field("SwingSpan1", &ConeTwistJoint::SwingSpan1)
      .Field("SwingSpan2", &ConeTwistJoint::SwingSpan2)
      .Field("TwistSpan", &ConeTwistJoint::TwistSpan);
}

}  // namespace engine
