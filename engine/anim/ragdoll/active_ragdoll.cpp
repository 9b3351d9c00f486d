#include "engine/anim/ragdoll/active_ragdoll.h"

#include <algorithm>
#include <array>
#include <deque>
#include <nlohmann/json.hpp>

#include "engine/anim/skeleton.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/fixed_pool.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/joint.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/log.h"

namespace engine {

TS_REGISTER_COMPONENT(ActiveRagdoll) {
  type.Field("Character", &ActiveRagdoll::Character)
      .Field("TotalMass", &ActiveRagdoll::TotalMass)
      .Field("CoreTag", &ActiveRagdoll::CoreTag)
      .Field("BodyLayer", &ActiveRagdoll::BodyLayer)
      .Field("RestSpeed", &ActiveRagdoll::RestSpeed)
      .Field("RestTime", &ActiveRagdoll::RestTime)
      .Field(
          "State", "int",
          [](ActiveRagdoll& r, const nlohmann::json& j, FieldContext& ctx) {
            if (!j.is_number_integer() || j.get<int>() < 0 || j.get<int>() > 2)
              return ctx.Problem("expected 0 (alive), 1 (dead) or 2 (frozen)");
            r.SetState(j.get<int>());
          },
          [](const ActiveRagdoll& r) -> nlohmann::json { return static_cast<int>(r.State()); });
}

namespace {

enum class Shape { Box, Capsule };
enum class JointKind { None, Hinge, Cone };
using enum Shape;
using enum JointKind;

// One body per rig bone, in the bone's own frame (limbs hang along -Y from their joint).
struct BodyDef {
  Shape shape;
  glm::vec3 center;
  glm::vec3 size;  // box: full size; capsule: (radius, height with caps, unused)
  float mass;      // share of the total mass
  JointKind joint;
  glm::vec3 axis;  // hinge axis or cone-twist twist axis, bone-local
  float a, b, c;   // hinge: lower, upper limit; cone: swing 1, swing 2, twist (degrees)
};

// Hinge angles are positive for a turn about +X that swings the limb backward (a knee bends
// that way, an elbow the other way). Torso boxes are narrow enough that hanging arms never
// touch them at rest.
// clang-format off
const BodyDef kLayout[rig::kBoneCount] = {
    // shape  centre           size                  mass   joint  axis           a    b   c
    {Box,     {0, 0.02f, 0},   {0.26f, 0.2f, 0.2f},  0.14f, None,  {},            0,   0,  0}, // Hips
    {Box,     {0, 0.11f, 0},   {0.24f, 0.2f, 0.16f}, 0.10f, Cone,  {0, 1, 0},    20,  20, 15}, // Spine
    {Box,     {0, 0.14f, 0},   {0.3f, 0.26f, 0.2f},  0.16f, Cone,  {0, 1, 0},    20,  20, 15}, // Chest
    {Capsule, {0, 0.13f, 0},   {0.11f, 0.26f, 0},    0.07f, Cone,  {0, 1, 0},    35,  35, 35}, // Head
    {Capsule, {0, -0.14f, 0},  {0.055f, 0.3f, 0},    0.04f, Cone,  {0, -1, 0},   80,  80, 40}, // UpperArm.L
    {Capsule, {0, -0.13f, 0},  {0.05f, 0.28f, 0},    0.03f, Hinge, {1, 0, 0},  -140,   0,  0}, // LowerArm.L
    {Capsule, {0, -0.14f, 0},  {0.055f, 0.3f, 0},    0.04f, Cone,  {0, -1, 0},   80,  80, 40}, // UpperArm.R
    {Capsule, {0, -0.13f, 0},  {0.05f, 0.28f, 0},    0.03f, Hinge, {1, 0, 0},  -140,   0,  0}, // LowerArm.R
    {Capsule, {0, -0.215f, 0}, {0.075f, 0.45f, 0},   0.11f, Cone,  {0, -1, 0},   50,  50, 20}, // UpperLeg.L
    {Capsule, {0, -0.225f, 0}, {0.065f, 0.45f, 0},   0.08f, Hinge, {1, 0, 0},     0, 140,  0}, // LowerLeg.L
    {Capsule, {0, -0.215f, 0}, {0.075f, 0.45f, 0},   0.11f, Cone,  {0, -1, 0},   50,  50, 20}, // UpperLeg.R
    {Capsule, {0, -0.225f, 0}, {0.065f, 0.45f, 0},   0.08f, Hinge, {1, 0, 0},     0, 140,  0}, // LowerLeg.R
};
// clang-format on

// One list for every ragdoll's lookup of its bones, sized for the rig once (a ragdoll reserving
// its room makes sure of it): binding takes nothing from the heap, whenever it happens.
std::vector<SceneObject*>& BoneLookup() {
  static std::vector<SceneObject*> found = [] {
    std::vector<SceneObject*> f;
    f.reserve(anim::Skeleton::Humanoid().Size());
    return f;
  }();
  return found;
}

bool IsCore(int bone) {
  return bone == rig::Hips || bone == rig::Spine || bone == rig::Chest;
}

// The "Hips" bone below `from`, not inside `skip`.
SceneObject* FindHipsOutside(const SceneObject& from, const SceneObject& skip) {
  std::deque<const SceneObject*> open(from.Children().begin(), from.Children().end());
  while (!open.empty()) {
    const SceneObject* o = open.front();
    open.pop_front();
    if (o == &skip) continue;
    if (o->Name() == "Hips") return const_cast<SceneObject*>(o);
    open.insert(open.end(), o->Children().begin(), o->Children().end());
  }
  return nullptr;
}

}  // namespace

SceneObject* ActiveRagdoll::CharacterRoot() {
  if (Character) return Character.Get();
  for (SceneObject* a = Owner().Parent(); a; a = a->Parent())
    if (SceneObject* hips = FindHipsOutside(*a, Owner())) {
      Character = Ref<SceneObject>(hips->Parent());
      return Character.Get();
    }
  return nullptr;
}

namespace {

// What one ragdoll builds: an object, a body and a collider per bone, a joint but at the hips.
struct Makes {
  size_t boxes = 0, capsules = 0, hinges = 0, cones = 0;
  size_t Joints() const { return hinges + cones; }
  size_t Components() const { return 2 * rig::kBoneCount + Joints(); }
};
const Makes kMakes = [] {
  Makes m;
  for (const BodyDef& d : kLayout) {
    (d.shape == Shape::Box ? m.boxes : m.capsules) += 1;
    if (d.joint == JointKind::Hinge) ++m.hinges;
    if (d.joint == JointKind::Cone) ++m.cones;
  }
  return m;
}();

}  // namespace

// The room kept for the ragdolls not built yet: each one placed is counted, and when the
// placement ends the pools and the scene's lists are made big enough for all of them to be built
// in play, one reserve a pool for the whole level.
class RagdollRoom : public System {
 public:
  explicit RagdollRoom(Engine& engine) : engine_(&engine) {}
  static RagdollRoom& Of(Engine& engine) { return engine.GetSystem<RagdollRoom>(); }
  void Hold() { ++waiting_; }
  void Let() { --waiting_; }

  void AfterPlacement() override {
    if (waiting_ == 0) return;
    const size_t n = waiting_;
    // Two sizes may share a pool: what each pool must hold is added up first.
    std::array<std::pair<PoolHandle, size_t>, 8> needs{};
    size_t pools = 0;
    auto need = [&](PoolHandle pool, size_t blocks) {
      if (!pool.id || blocks == 0) return;
      for (size_t i = 0; i < pools; ++i)
        if (needs[i].first.id == pool.id) {
          needs[i].second += blocks;
          return;
        }
      needs[pools++] = {pool, blocks};
    };
    need(FixedPool<sizeof(SceneObject)>::Handle(), n * rig::kBoneCount);
    need(FixedPool<sizeof(Lifeline)>::Handle(), n * (rig::kBoneCount + kMakes.Components()));
    need(SizedPool::Handle(sizeof(RigidBody)), n * rig::kBoneCount);
    need(SizedPool::Handle(sizeof(BoxCollider)), n * kMakes.boxes);
    need(SizedPool::Handle(sizeof(CapsuleCollider)), n * kMakes.capsules);
    need(SizedPool::Handle(sizeof(HingeJoint)), n * kMakes.hinges);
    need(SizedPool::Handle(sizeof(ConeTwistJoint)), n * kMakes.cones);
    for (size_t i = 0; i < pools; ++i) needs[i].first.reserve(needs[i].second);
    engine_->GetScene().Reserve(n * rig::kBoneCount, n * kMakes.Components());
  }

 private:
  Engine* engine_;
  size_t waiting_ = 0;
};

void ActiveRagdoll::Created() {
  // Built in one batch with the state applied: the bodies, colliders and joints wake once all
  // are made, each object's in turn, as they do when a ragdoll built earlier is switched on.
  Scene& scene = Owner().GetScene();
  scene.BeginBatch();
  Build();
  ApplyState();
  scene.EndBatch();
}

ActiveRagdoll::~ActiveRagdoll() {
  LetRoom();  // the systems outlive the scene's objects
}

void ActiveRagdoll::Reserve() {
  if (built_ || room_) return;
  room_ = &RagdollRoom::Of(Owner().GetScene().GetEngine());
  room_->Hold();
  // Its list of bodies and its object's list of children.
  bodies_.reserve(rig::kBoneCount);
  BoneLookup();
  Owner().Reserve(Owner().Components().size(), Owner().ChildCount() + rig::kBoneCount);
  PhysicsWorld::Of(Owner().GetScene().GetEngine()).Reserve(rig::kBoneCount, kMakes.Joints());
}

void ActiveRagdoll::LetRoom() {
  if (room_) room_->Let();
  room_ = nullptr;
}

void ActiveRagdoll::Prepare() {
  if (built_) return;
  Build();
  BindBones();
  size_t bodies = 0;
  for (const auto& b : bodies_) bodies += b ? 1 : 0;
  PhysicsWorld::Of(Owner().GetScene().GetEngine()).Reserve(bodies, kMakes.Joints());
}

void ActiveRagdoll::Build() {
  if (built_) return;
  built_ = true;
  LetRoom();
  bodies_.assign(rig::kBoneCount, Ref<RigidBody>());
  Scene& scene = Owner().GetScene();
  // One batch: nothing made wakes before the whole ragdoll stands (see Created).
  scene.BeginBatch();
  const int layer = BodyLayer >= 0 ? BodyLayer : Owner().Layer();
  std::array<SceneObject*, rig::kBoneCount> objs{};
  Owner().Reserve(Owner().Components().size(), Owner().ChildCount() + rig::kBoneCount);
  for (int i = 0; i < rig::kBoneCount; ++i) {
    const BodyDef& d = kLayout[i];
    SceneObject& o =
        scene.CreateObject(std::string(rig::kBones[static_cast<size_t>(i)].name), &Owner());
    o.Reserve(d.joint == JointKind::None ? 2 : 3, 0);  // the body, its collider, its joint
    objs[static_cast<size_t>(i)] = &o;
    o.SetLayer(layer);
    if (!CoreTag.empty() && IsCore(i)) o.SetTag(CoreTag);
    auto& body = o.AddComponent<RigidBody>();
    body.SetMass(TotalMass * d.mass);
    body.SetKinematic(true);
    body.SetDamping(0.05f, 0.85f);
    // Limbs lying against their joint limits keep turning by a radian or two a second in place:
    // above Bullet's default threshold, they would keep a fallen ragdoll awake for ever.
    body.SetSleepThresholds(1.0f, 2.5f);
    if (d.shape == Shape::Box) {
      auto& box = o.AddComponent<BoxCollider>();
      box.SetSize(d.size);
      box.SetCenter(d.center);
    } else {
      auto& cap = o.AddComponent<CapsuleCollider>();
      cap.SetRadius(d.size.x);
      cap.SetHeight(d.size.y);
      cap.SetDirection(1);
      cap.SetCenter(d.center);
    }
    bodies_[static_cast<size_t>(i)] = Ref<RigidBody>(&body);
  }
  for (int i = 0; i < rig::kBoneCount; ++i) {
    const BodyDef& d = kLayout[i];
    const int parent = rig::kBones[static_cast<size_t>(i)].parent;
    if (d.joint == JointKind::None || parent < 0) continue;
    SceneObject& o = *objs[static_cast<size_t>(i)];
    Joint* j = nullptr;
    if (d.joint == JointKind::Hinge) {
      auto& h = o.AddComponent<HingeJoint>();
      h.UseLimits = true;
      h.LowerLimit = d.a;
      h.UpperLimit = d.b;
      j = &h;
    } else {
      auto& c = o.AddComponent<ConeTwistJoint>();
      c.SwingSpan1 = d.a;
      c.SwingSpan2 = d.b;
      c.TwistSpan = d.c;
      j = &c;
    }
    j->Anchor = glm::vec3(0.0f);
    j->Axis = d.axis;
    j->ConnectedBody = bodies_[static_cast<size_t>(parent)];
    j->Refresh();
  }
  GroupBodies();
  LayOutBindPose();
  scene.EndBatch();
}

// One ragdoll's limbs never collide with each other (a hand may pass through a thigh as it
// falls): their pairs are never made, which is most of the pairs of a heap of ragdolls. They
// still meet other ragdolls, the track, the props and the standing crowd.
void ActiveRagdoll::GroupBodies() {
  const uint32_t group = PhysicsWorld::Of(Owner().GetScene().GetEngine()).NewIgnoreGroup();
  for (const auto& b : bodies_)
    if (b) b->SetIgnoreGroup(group);
}

bool ActiveRagdoll::BindBones() {
  SceneObject* root = CharacterRoot();
  if (!root) return false;
  bool ok = true;
  for (auto& b : bones_) ok = ok && static_cast<bool>(b);
  if (ok) return true;
  std::vector<SceneObject*>& found = BoneLookup();
  anim::FindBones(anim::Skeleton::Humanoid(), *root, found);
  bones_.fill(Ref<SceneObject>());
  for (size_t i = 0; i < found.size() && i < bones_.size(); ++i) {
    if (!found[i]) return false;
    bones_[i] = Ref<SceneObject>(found[i]);
  }
  if (found.size() < bones_.size()) return false;
  last_pos_.fill(glm::vec3(0.0f));
  velocity_.fill(glm::vec3(0.0f));
  return true;
}

// Joints take the bodies' pose when they join as their rest pose, so the bodies join in the
// rig's bind pose (at the character's hips) and only then take the animated pose.
void ActiveRagdoll::LayOutBindPose() {
  SceneObject* root = CharacterRoot();
  const SceneObject& base = root ? *root : Owner();
  // The bind pose only offsets the bones, so every body takes the base's rotation.
  const glm::quat rotation = base.Rotation();
  // The bodies hang under this object: its inverse pose, taken once, places every one of them
  // (what SetPose would work out again for each).
  const glm::mat4 to_local = glm::inverse(Owner().LocalToWorld());
  const glm::quat local_rotation = glm::inverse(Owner().Rotation()) * rotation;
  std::array<glm::mat4, rig::kBoneCount> world;
  for (size_t i = 0; i < rig::kBoneCount; ++i) {
    const rig::BoneDef& b = rig::kBones[i];
    const glm::mat4& parent =
        b.parent < 0 ? base.LocalToWorld() : world[static_cast<size_t>(b.parent)];
    world[i] = glm::translate(parent, b.local);
    RigidBody* body = bodies_[i].Get();
    if (!body) continue;
    SceneObject& o = body->Owner();
    if (o.Parent() == &Owner())
      o.SetLocalPose(glm::vec3(to_local * glm::vec4(glm::vec3(world[i][3]), 1.0f)), local_rotation);
    else
      o.SetPose(glm::vec3(world[i][3]), rotation);
  }
  snap_pending_ = true;
  has_history_ = false;
  rest_ = 0.0f;
  slept_ = false;
}

void ActiveRagdoll::Enabled() {
  system_ = &Owner().GetScene().GetEngine().GetSystem<AnimationSystem>();
  system_->Add(*this);
  if (built_) LayOutBindPose();
}

void ActiveRagdoll::Disabled() {
  if (system_) system_->Remove(*this);
}

void ActiveRagdoll::SetState(RagdollState s) {
  const RagdollState before = state_;
  state_ = s;
  if (!built_) return;  // Created applies it
  if (before != s) ApplyState();
  // Just switched on and dead at once (a character killed outright): the bodies join the world and
  // take the animated pose now rather than after the next physics step, so a push given right after
  // this call acts on the posed bodies and is not overwritten by the snap.
  if (state_ == RagdollState::Dead && snap_pending_ && IsActiveAndEnabled() && BindBones()) {
    PhysicsWorld::Of(Owner().GetScene().GetEngine()).Flush();  // the waiting bodies join now
    if (AllInWorld()) SnapToBones();
  }
}

void ActiveRagdoll::ApplyState() {
  const bool dynamic = state_ == RagdollState::Dead;
  for (size_t i = 0; i < bodies_.size(); ++i)
    if (RigidBody* b = bodies_[i].Get()) {
      b->SetGyroscopic(false);
      // Knees and elbows keep to their limits under a hard knock with 8 passes a step; the
      // shoulders, hips, spine and neck, in wide cones, hold together with 5.
      if (Joint* j = b->Owner().GetComponent<Joint>())
        j->SetSolverIterations(kLayout[i].joint == JointKind::Hinge ? 8 : 5);
      b->SetKinematic(!dynamic);
      // Going limp keeps the motion the animated body had; before the bodies have taken the
      // animated pose the snap hands it over instead.
      if (dynamic && !snap_pending_ && has_history_) b->SetVelocity(velocity_[i]);
    }
}

bool ActiveRagdoll::AllInWorld() const {
  for (const auto& b : bodies_)
    if (!b || !b->InWorld()) return false;
  for (const auto& b : bodies_)
    for (const auto& c : b->Owner().Components())
      if (auto* j = dynamic_cast<Joint*>(c.get()); j && j->IsEnabled() && !j->InWorld())
        return false;
  return true;
}

RigidBody* ActiveRagdoll::Body(rig::Bone bone) {
  Build();
  if (bone < 0 || bone >= rig::kBoneCount) return nullptr;
  return bodies_[static_cast<size_t>(bone)].Get();
}

RigidBody* ActiveRagdoll::Body(std::string_view bone_name) {
  for (int i = 0; i < rig::kBoneCount; ++i)
    if (rig::kBones[static_cast<size_t>(i)].name == bone_name)
      return Body(static_cast<rig::Bone>(i));
  return nullptr;
}

std::vector<RigidBody*> ActiveRagdoll::CoreBodies() {
  return {Body(rig::Hips), Body(rig::Spine), Body(rig::Chest)};
}

const std::vector<Ref<RigidBody>>& ActiveRagdoll::Bodies() {
  Build();
  return bodies_;
}

bool ActiveRagdoll::Asleep() {
  if (state_ != RagdollState::Dead || !built_) return false;
  for (const auto& b : bodies_)
    if (b && !b->IsSleeping()) return false;
  return true;
}

void ActiveRagdoll::Sleep() {
  if (state_ != RagdollState::Dead || snap_pending_) return;
  for (const auto& b : bodies_)
    if (b) b->Sleep();
  slept_ = true;
}

void ActiveRagdoll::WakeUp() {
  rest_ = 0.0f;
  slept_ = false;
  if (state_ != RagdollState::Dead) return;
  for (const auto& b : bodies_)
    if (b) b->WakeUp();
}

float ActiveRagdoll::CoreSpeed() {
  Build();
  float fastest = 0.0f;
  for (int i : {rig::Hips, rig::Spine, rig::Chest})
    if (const RigidBody* b = bodies_[static_cast<size_t>(i)].Get())
      fastest = std::max(fastest, glm::length(b->Velocity()));
  return fastest;
}

glm::vec4 ActiveRagdoll::BoundingSphere() {
  Build();
  const RigidBody* hips = bodies_[rig::Hips].Get();
  const glm::vec3 c = hips ? hips->Owner().Position() : Owner().Position();
  float r = 0.0f;
  for (const auto& b : bodies_)
    if (b) r = std::max(r, glm::distance(c, b->Owner().Position()));
  return {c, r + 0.5f};  // the bodies sit at their joints: add the reach of a leg
}

void ActiveRagdoll::SnapToBones() {
  // Dead at once (the character died while the ragdoll was off): take over the motion of the
  // character's own body when there is one.
  glm::vec3 inherited(0.0f);
  if (!has_history_ && Character)
    if (RigidBody* own = Character->GetComponentInParent<RigidBody>()) inherited = own->Velocity();
  for (size_t i = 0; i < bodies_.size(); ++i) {
    RigidBody* b = bodies_[i].Get();
    SceneObject* bone = bones_[i].Get();
    if (!b || !bone) continue;
    b->Owner().SetPose(bone->Position(), bone->Rotation());
    last_pos_[i] = bone->Position();
    if (state_ == RagdollState::Dead) b->SetVelocity(has_history_ ? velocity_[i] : inherited);
  }
  snap_pending_ = false;
}

void ActiveRagdoll::FollowBones(float dt) {
  for (size_t i = 0; i < bodies_.size(); ++i) {
    RigidBody* b = bodies_[i].Get();
    SceneObject* bone = bones_[i].Get();
    if (!b || !bone) continue;
    const glm::vec3 p = bone->Position();
    if (dt > 0.0f) velocity_[i] = (p - last_pos_[i]) / dt;
    last_pos_[i] = p;
    b->Owner().SetPose(p, bone->Rotation());
  }
  if (dt > 0.0f) has_history_ = true;
}

void ActiveRagdoll::PoseBones() {
  // Rotations only below the hips: the skeleton keeps its proportions whatever joint slack
  // the solver leaves. A bone hanging straight from its parent's bone turns by the turn between
  // the two bodies, which spares working out the parent bone's new place in the world.
  for (size_t i = 0; i < bodies_.size(); ++i) {
    RigidBody* b = bodies_[i].Get();
    SceneObject* bone = bones_[i].Get();
    if (!b || !bone) continue;
    const SceneObject& o = b->Owner();
    const int p = rig::kBones[i].parent;
    const RigidBody* up = p >= 0 ? bodies_[static_cast<size_t>(p)].Get() : nullptr;
    if (i == rig::Hips)
      bone->SetPose(o.Position(), o.Rotation());
    else if (up && bone->Parent() && bone->Parent() == bones_[static_cast<size_t>(p)].Get())
      bone->SetLocalRotation(glm::inverse(up->Owner().Rotation()) * o.Rotation());
    else
      bone->SetRotation(o.Rotation());
  }
}

void ActiveRagdoll::AfterAnimate(float dt) {
  if (!built_) return;
  if (!BindBones()) {
    if (!warned_) {
      warned_ = true;
      Log::Warning("ActiveRagdoll on \"" + Owner().Path() +
                   "\": no character with the rig's bones found; the bodies stay as they are");
    }
    return;
  }
  if (snap_pending_) {
    if (!AllInWorld()) return;  // joins at the next physics step, in the bind pose
    SnapToBones();
    return;
  }
  switch (state_) {
    case RagdollState::Alive:
      FollowBones(dt);
      break;
    case RagdollState::Dead:
      PoseBones();
      if (slept_ && !Asleep()) {  // woken (pushed, landed on): at rest only once still again
        slept_ = false;
        rest_ = 0.0f;
      } else if (RestSpeed > 0.0f && dt > 0.0f && !slept_) {
        rest_ = CoreSpeed() < RestSpeed ? rest_ + dt : 0.0f;
        if (rest_ >= RestTime) Sleep();
      }
      break;
    case RagdollState::Frozen:
      PoseBones();
      break;
  }
}

}  // namespace engine
