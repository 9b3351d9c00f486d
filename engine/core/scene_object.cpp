/*
 * Keeps each object's place in the scene tree, its on/off state and its pose, and hands components
 * to the scene. Local position, rotation and scale are the stored truth; setters mark the cached
 * world matrix dirty down the subtree, and getters rebuild it on demand through the parent.
 * Switching an object on or off, or moving it under another parent, first settles the flags of the
 * whole subtree and then lets the scene wake or put to sleep the components in it. Euler angles
 * are in degrees and are turned to and from quaternions by the free functions, which share one
 * axis order.
 */
#include "engine/core/scene_object.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/platform/log.h"

namespace engine {

// --- Euler convention ---

float WrapDegrees(float d) {
  // fmod keeps the sign of its input, so -30 stays -30 here and becomes 330 below.
  float r = std::fmod(d, 360.0f);
  if (r < 0.0f) r += 360.0f;
  // A tiny negative such as -1e-9 plus 360 rounds to exactly 360 in a float; this brings it to 0
  // and keeps the result in [0, 360).
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

glm::quat EulerToQuat(const glm::vec3& e) {
  const glm::quat qx = glm::angleAxis(glm::radians(e.x), glm::vec3(1, 0, 0));
  const glm::quat qy = glm::angleAxis(glm::radians(e.y), glm::vec3(0, 1, 0));
  const glm::quat qz = glm::angleAxis(glm::radians(e.z), glm::vec3(0, 0, 1));
  return qy * qx * qz;  // roll first, then pitch, then yaw
}

// The inverse of EulerToQuat as a rotation, not digit for digit: asin gives a pitch within
// -90..90, so (100, 0, 0) comes back as (80, 180, 180), which is the same rotation.
glm::vec3 QuatToEuler(const glm::quat& q) {
  // m[col][row]; the matrix is Ry * Rx * Rz.
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // Rounding can push the sine a hair past 1, for which asin gives NaN.
  const float s = std::clamp(-m[2][1], -1.0f, 1.0f);
  float x, y, z;
  // Pitch is at about +90 or -90, where yaw and roll turn about the same axis and only their
  // combination is known. Roll is set to 0 and yaw takes it all: (90, 30, 10) comes back as (90,
  // 20, 0).
  if (std::abs(s) > 0.99999f) {
    x = std::asin(s);
    z = 0.0f;
    y = std::atan2(-m[0][2], m[0][0]);
  } else {
    x = std::asin(s);
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  }
  return {WrapDegrees(glm::degrees(x)), WrapDegrees(glm::degrees(y)), WrapDegrees(glm::degrees(z))};
}

// Builds a rotation that takes +Z to `forward` and keeps +Y as near `up` as it can. A forward of
// almost no length gives the identity.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
  const float len = glm::length(forward);
  if (len < 1e-6f) return glm::quat(1, 0, 0, 0);
  const glm::vec3 f = forward / len;
  glm::vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) r = glm::cross(glm::vec3(0, 0, 1), f);  // looking straight up/down
  // Reached when both `up` and world Z lie along the forward axis.
  if (glm::length(r) < 1e-6f) r = glm::vec3(1, 0, 0);
  r = glm::normalize(r);
  const glm::vec3 u = glm::cross(f, r);
  // The columns are the images of X, Y and Z, so their order must be right, up, forward. `u` needs
  // no normalizing, as `f` and `r` are perpendicular unit vectors.
  return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

// --- SceneObject ---

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

void SceneObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Log::Error("layer " + std::to_string(layer) + " of \"" + name_ + "\" is outside 0..31");
    return;
  }
  layer_ = layer;
}

// Under an inactive parent only the object's own flag changes and no component hears of it; the
// flag counts once the parent becomes active.
void SceneObject::SetActive(bool on) {
  if (active_self_ == on || destroying_) return;
  active_self_ = on;
  const bool parent_active = parent_ ? parent_->active_in_hierarchy_ : true;
  const bool now = on && parent_active;
  if (now == active_in_hierarchy_) return;
  // All flags in the subtree are settled before the first handler runs, so a handler never sees a
  // half-switched tree.
  UpdateActiveInHierarchy(parent_active);
  if (now)
    RunActivation();
  else
    RunDeactivation();
}

void SceneObject::UpdateActiveInHierarchy(bool parent_active) {
  active_in_hierarchy_ = active_self_ && parent_active;
  for (SceneObject* c : children_) c->UpdateActiveInHierarchy(active_in_hierarchy_);
}

namespace {
// Parents come before their children. For waking, a child switched off by its own flag cuts its
// branch; for sleeping, everything below an inactive object is inactive too, so the whole subtree
// is taken, and Sleep calls no Disabled on components that were already off.
void CollectSubtree(SceneObject* o, bool active, std::vector<Ref<SceneObject>>& out) {
  if (o->ActiveInHierarchy() != active) return;
  out.emplace_back(o);
  for (SceneObject* c : o->Children()) CollectSubtree(c, active, out);
}

// The subtrees being woken or put to sleep, on one stack that keeps its room: a handler that
// switches other objects on or off (nested calls) reads and gives back a stretch of its own.
std::vector<Ref<SceneObject>>& SubtreeStack() {
  static std::vector<Ref<SceneObject>> stack = [] {
    std::vector<Ref<SceneObject>> s;
    s.reserve(1024);
    return s;
  }();
  return stack;
}
}  // namespace

void SceneObject::RunActivation() {
  auto& stack = SubtreeStack();
  const size_t base = stack.size();
  CollectSubtree(this, true, stack);
  for (size_t i = base; i < stack.size(); ++i) {
    // Read by index each time, since a nested call can grow the stack and move its storage. The
    // object may have been destroyed or switched off again by an earlier handler.
    SceneObject* o = stack[i].Get();
    if (!o || !o->active_in_hierarchy_) continue;
    o->ForEachComponent([this](Component& c) { scene_->Wake(c); });
  }
  stack.resize(base);
}

void SceneObject::RunDeactivation() {
  auto& stack = SubtreeStack();
  const size_t base = stack.size();
  CollectSubtree(this, false, stack);
  for (size_t i = base; i < stack.size(); ++i) {
    SceneObject* o = stack[i].Get();
    // A handler earlier in this walk may have switched the object back on; its components then
    // stay awake.
    if (!o || o->active_in_hierarchy_) continue;
    o->ForEachComponent([this](Component& c) { scene_->Sleep(c); });
  }
  stack.resize(base);
}

// An object is not its own descendant, so SetParent tests that case apart.
bool SceneObject::IsDescendantOf(const SceneObject* ancestor) const {
  for (const SceneObject* p = parent_; p; p = p->parent_)
    if (p == ancestor) return true;
  return false;
}

void SceneObject::SetParent(SceneObject* parent, bool keep_world_pose) {
  if (parent == parent_ || destroying_) return;
  if (parent && (parent->destroying_ || !parent->Alive())) {
    Log::Error("cannot parent \"" + name_ + "\" under \"" + parent->name_ +
               "\": it has been destroyed");
    return;
  }
  // A cycle would make the walks along parents and children endless.
  if (parent == this || (parent && parent->IsDescendantOf(this))) {
    Log::Error("cannot parent \"" + name_ + "\" under itself or its own descendant");
    return;
  }
  if (parent && &parent->GetScene() != scene_) {
    Log::Error("cannot parent \"" + name_ + "\" under an object of another scene");
    return;
  }
  // The world pose must be read before the link changes, because UpdateWorld goes through
  // `parent_`.
  const glm::vec3 wp = Position();
  const glm::quat wr = Rotation();
  const glm::vec3 ws = LossyScale();
  scene_->Unlink(*this);
  parent_ = parent;
  if (parent)
    parent->children_.push_back(this);
  else
    scene_->roots_.push_back(this);
  // Otherwise the local values stay as they are and the object moves to the same offset under its
  // new parent.
  if (keep_world_pose) {
    if (parent) {
      local_position_ = parent->InverseTransformPoint(wp);
      local_rotation_ = glm::normalize(glm::inverse(parent->Rotation()) * wr);
      const glm::vec3 ps = parent->LossyScale();
      // Per axis, a world scale of 6 under a parent scale of 2 gives a local 3; an axis the parent
      // flattens to 0 gets 0 instead of a division by zero.
      local_scale_ = glm::vec3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0,
                               ps.z != 0 ? ws.z / ps.z : 0);
    } else {
      local_position_ = wp;
      local_rotation_ = wr;
      local_scale_ = ws;
    }
  }
  MarkPoseDirty();
  const bool was = active_in_hierarchy_;
  // Comes last, so that handlers find the object linked and posed in its new place.
  UpdateActiveInHierarchy(parent ? parent->active_in_hierarchy_ : true);
  if (was != active_in_hierarchy_) {
    if (active_in_hierarchy_)
      RunActivation();
    else
      RunDeactivation();
  }
}

size_t SceneObject::SiblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : scene_->roots_;
  return static_cast<size_t>(std::find(list.begin(), list.end(), this) - list.begin());
}

void SceneObject::SetSiblingIndex(size_t index) {
  auto& list = parent_ ? parent_->children_ : scene_->roots_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // The index counts in the list without the object, which is its final position: moving A to 2 in
  // A B C D gives B C A D, and a too large index puts it last.
  index = std::min(index, list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), this);
}

// Empty parts and "." are skipped, so "a//b" equals "a/b" and an empty path gives the object
// itself; ".." above a root gives null. The first child with a matching name is followed without
// backtracking, even if a later namesake holds the rest of the path.
SceneObject* SceneObject::Find(std::string_view path) const {
  const SceneObject* cur = this;
  while (!path.empty() && cur) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      cur = cur->parent_;
      continue;
    }
    const SceneObject* next = nullptr;
    for (SceneObject* c : cur->children_)
      if (c->name_ == part) {
        next = c;
        break;
      }
    cur = next;
  }
  return const_cast<SceneObject*>(cur);
}

// Siblings may share a name, so a path need not be unique.
std::string SceneObject::Path() const {
  return parent_ ? parent_->Path() + "/" + name_ : name_;
}

// --- pose ---

void SceneObject::MarkPoseDirty() {
  // Counted before the early return, so repeated changes to this object each count, while
  // descendants that are still dirty are not visited again and keep their number.
  ++pose_version_;
  if (world_dirty_) return;  // descendants are dirty already
  world_dirty_ = true;
  for (SceneObject* c : children_) c->MarkPoseDirty();
}

// Cleans the ancestors first and stops at the first clean one. A clean object thus has only clean
// ancestors, which is what lets MarkPoseDirty stop at a dirty one.
void SceneObject::UpdateWorld() const {
  if (!world_dirty_) return;
  const glm::mat4 local = LocalMatrix();
  if (parent_) {
    parent_->UpdateWorld();
    world_ = parent_->world_ * local;
    // Kept apart from the matrix, whose columns also carry scale.
    world_rotation_ = parent_->world_rotation_ * local_rotation_;
  } else {
    world_ = local;
    world_rotation_ = local_rotation_;
  }
  world_dirty_ = false;
}

void SceneObject::SetLocalPosition(const glm::vec3& p) {
  local_position_ = p;
  MarkPoseDirty();
}
void SceneObject::SetLocalRotation(const glm::quat& q) {
  local_rotation_ = glm::normalize(q);
  MarkPoseDirty();
}
glm::vec3 SceneObject::LocalEulerAngles() const {
  return QuatToEuler(local_rotation_);
}
void SceneObject::SetLocalEulerAngles(const glm::vec3& d) {
  SetLocalRotation(EulerToQuat(d));
}
void SceneObject::SetLocalScale(const glm::vec3& s) {
  local_scale_ = s;
  MarkPoseDirty();
}
void SceneObject::SetLocalPose(const glm::vec3& p, const glm::quat& q) {
  local_position_ = p;
  local_rotation_ = glm::normalize(q);
  MarkPoseDirty();
}

// The reference is to the cache, so its contents change when the pose is next rebuilt.
const glm::mat4& SceneObject::LocalToWorld() const {
  UpdateWorld();
  return world_;
}
glm::vec3 SceneObject::Position() const {
  UpdateWorld();
  return glm::vec3(world_[3]);
}
void SceneObject::SetPosition(const glm::vec3& p) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}
glm::quat SceneObject::Rotation() const {
  UpdateWorld();
  return world_rotation_;
}
void SceneObject::SetRotation(const glm::quat& q) {
  SetLocalRotation(parent_ ? glm::inverse(parent_->Rotation()) * q : q);
}
glm::vec3 SceneObject::EulerAngles() const {
  return QuatToEuler(Rotation());
}
void SceneObject::SetEulerAngles(const glm::vec3& d) {
  SetRotation(EulerToQuat(d));
}
// Column lengths carry no sign: a scale of -2 reads as 2.
glm::vec3 SceneObject::LossyScale() const {
  UpdateWorld();
  return {glm::length(glm::vec3(world_[0])), glm::length(glm::vec3(world_[1])),
          glm::length(glm::vec3(world_[2]))};
}
// Same result as SetPosition and SetRotation together, with the subtree marked once.
void SceneObject::SetPose(const glm::vec3& p, const glm::quat& q) {
  if (parent_) {
    local_position_ = parent_->InverseTransformPoint(p);
    local_rotation_ = glm::normalize(glm::inverse(parent_->Rotation()) * q);
  } else {
    local_position_ = p;
    local_rotation_ = glm::normalize(q);
  }
  MarkPoseDirty();
}

glm::vec3 SceneObject::Forward() const {
  return Rotation() * glm::vec3(0, 0, 1);
}
glm::vec3 SceneObject::Right() const {
  return Rotation() * glm::vec3(1, 0, 0);
}
glm::vec3 SceneObject::Up() const {
  return Rotation() * glm::vec3(0, 1, 0);
}

void SceneObject::FaceTowards(const glm::vec3& target, const glm::vec3& up) {
  const glm::vec3 d = target - Position();
  if (glm::length(d) < 1e-6f) return;
  SetRotation(LookRotation(d, up));
}

void SceneObject::Turn(const glm::vec3& degrees) {
  // Multiplied on the right, so the turn is about the object's own axes, not its parent's.
  SetLocalRotation(local_rotation_ * EulerToQuat(degrees));
}

glm::vec3 SceneObject::TransformPoint(const glm::vec3& p) const {
  return glm::vec3(LocalToWorld() * glm::vec4(p, 1.0f));
}
glm::vec3 SceneObject::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(glm::inverse(LocalToWorld()) * glm::vec4(p, 1.0f));
}
// Applies rotation only, so the length is kept and scale plays no part, unlike TransformPoint.
glm::vec3 SceneObject::TransformDirection(const glm::vec3& d) const {
  return Rotation() * d;
}
glm::vec3 SceneObject::InverseTransformDirection(const glm::vec3& d) const {
  return glm::inverse(Rotation()) * d;
}

// --- components ---

Component& SceneObject::AddComponentRaw(std::unique_ptr<Component> c, const ComponentType* type) {
  Component& ref = *c;
  ref.owner_ = this;
  ref.type_ = type;
  // Only an exact match of the dynamic type takes the index; a component of a class derived from
  // the registered one does not.
  if (type && type->type && *type->type == typeid(ref)) ref.kind_ = type->index;
  if (destroying_ || !Alive()) {
    // Waking it would put it in the frame lists while its object is freed under them. It gets
    // no lifecycle call, its refs test false, and it is freed with the frame's garbage.
    Log::Error("a component cannot be added to \"" + name_ + "\": the object has been destroyed");
    ref.MarkDead();
    scene_->dead_components_.push_back(std::move(c));
    return ref;
  }
  // Stored before Register, which may run Created at once: a component that destroys itself there
  // must be found in this list. Its memory then waits in the scene's dead list, so `ref` is still
  // good to return.
  components_.push_back(std::move(c));
  scene_->Register(ref);
  return ref;
}

void SceneObject::DestroyComponent(Component& c) {
  scene_->Destroy(c);
}

namespace detail {
const ComponentType* FindTypeFor(const std::type_info& ti) {
  return ComponentRegistry::Get().Find(ti);
}
}  // namespace detail

}  // namespace engine
