#pragma once
// Scene objects: a node of the scene tree with a name, tag, layer, activation, a local pose and
// the components attached to it. World poses are derived lazily and cached.
#include <algorithm>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/platform/block_pool.h"

namespace engine {

class Scene;

class SceneObject : public LiveObject {
 public:
  ~SceneObject() override;
  TS_FIXED_POOL_NEW(SceneObject)

  // Identity.
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int Layer() const { return layer_; }
  void SetLayer(int layer);  // 0..31; out of range is refused with an error
  Scene& GetScene() const { return *scene_; }

  // Activation.
  bool ActiveSelf() const { return active_self_; }
  bool ActiveInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool on);

  // Hierarchy.
  SceneObject* Parent() const { return parent_; }
  const PoolVector<SceneObject*>& Children() const { return children_; }
  size_t ChildCount() const { return children_.size(); }
  SceneObject* Child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  // Re-parents; with keep_world_pose the world position, rotation and (approximately) scale stay.
  // A null parent makes this a root. Parenting under a descendant is refused with an error.
  void SetParent(SceneObject* parent, bool keep_world_pose = true);
  size_t SiblingIndex() const;
  void SetSiblingIndex(size_t index);
  // "a/b/c" below this object; empty path is this object; ".." steps up. Null when not found.
  SceneObject* Find(std::string_view path) const;
  // The path from the root ("Yard/Herd/Sheep_1").
  std::string Path() const;
  bool IsDescendantOf(const SceneObject* ancestor) const;

  // Local pose.
  const glm::vec3& LocalPosition() const { return local_position_; }
  void SetLocalPosition(const glm::vec3& p);
  const glm::quat& LocalRotation() const { return local_rotation_; }
  void SetLocalRotation(const glm::quat& q);
  glm::vec3 LocalEulerAngles() const;
  void SetLocalEulerAngles(const glm::vec3& degrees);
  const glm::vec3& LocalScale() const { return local_scale_; }
  void SetLocalScale(const glm::vec3& s);
  void SetLocalPose(const glm::vec3& p, const glm::quat& q);
  // The local pose as a matrix (translation x rotation x scale); the world matrix is the
  // parent's world matrix times this one.
  glm::mat4 LocalMatrix() const {
    const glm::mat3 r = glm::mat3_cast(local_rotation_);  // columns scaled, translation last
    return {glm::vec4(r[0] * local_scale_.x, 0.0f), glm::vec4(r[1] * local_scale_.y, 0.0f),
            glm::vec4(r[2] * local_scale_.z, 0.0f), glm::vec4(local_position_, 1.0f)};
  }

  // World pose.
  glm::vec3 Position() const;
  void SetPosition(const glm::vec3& p);
  glm::quat Rotation() const;
  void SetRotation(const glm::quat& q);
  glm::vec3 EulerAngles() const;
  void SetEulerAngles(const glm::vec3& degrees);
  glm::vec3 LossyScale() const;
  void SetPose(const glm::vec3& p, const glm::quat& q);
  const glm::mat4& LocalToWorld() const;
  glm::mat4 WorldToLocal() const { return glm::inverse(LocalToWorld()); }

  glm::vec3 Forward() const;
  glm::vec3 Right() const;
  glm::vec3 Up() const;
  // Turns so the forward axis points at the target, world up kept up.
  void FaceTowards(const glm::vec3& target, const glm::vec3& up = glm::vec3(0, 1, 0));
  // Rotates by Euler degrees about the object's own axes.
  void Turn(const glm::vec3& degrees);
  void Translate(const glm::vec3& world_offset) { SetPosition(Position() + world_offset); }

  glm::vec3 TransformPoint(const glm::vec3& p) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
  glm::vec3 TransformDirection(const glm::vec3& d) const;
  glm::vec3 InverseTransformDirection(const glm::vec3& d) const;

  // Bumped every time the world pose of this object changes (own or an ancestor's).
  uint64_t PoseVersion() const { return pose_version_; }

  // Components.
  template <typename T, typename... Args>
  T& AddComponent(Args&&... args);
  // Adds a component made elsewhere (the registry's factories use this).
  Component& AddComponentRaw(std::unique_ptr<Component> c, const struct ComponentType* type);
  template <typename T>
  T* GetComponent() const;
  template <typename T>
  T* GetComponentInChildren(bool include_inactive = false) const;
  // Appends to `out` (any allocator: the block pool's lists too).
  template <typename T, typename A>
  void GetComponentsInChildren(std::vector<T*, A>& out, bool include_inactive = false) const;
  template <typename T>
  T* GetComponentInParent() const;
  const PoolVector<std::unique_ptr<Component>>& Components() const { return components_; }
  // Room for this many components and children, for a builder that knows what it will add
  // (a template node, a ragdoll's bones): the lists then grow once.
  void Reserve(size_t components, size_t children) {
    components_.reserve(components);
    children_.reserve(children);
  }
  // Destroys one component now (Disabled, Destroyed, refs go dead).
  void DestroyComponent(Component& c);
  // The one safe walk over this object's components: calls fn(Component&) on each live one in
  // the order they were added, those added meanwhile too. A handler that destroys one of them
  // (itself or a sibling) makes the walk skip none of the others, and one destroyed before its
  // turn is not visited. Use it wherever a call into game code happens inside the walk.
  template <typename F>
  void ForEachComponent(F&& fn);

 private:
  friend class Scene;
  friend class Component;
  SceneObject(Scene& scene, std::string name);

  void MarkPoseDirty();
  void UpdateWorld() const;
  void UpdateActiveInHierarchy(bool parent_active);
  void RunActivation();
  void RunDeactivation();

  Scene* scene_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  uint64_t batch_ = 0;  // the scene batch it was made in (0: none)
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool destroying_ = false;
  SceneObject* parent_ = nullptr;
  // From the block pool: an object taken under another in play (the rescued girl onto her
  // carrier) takes nothing from the heap.
  PoolVector<SceneObject*> children_;
  PoolVector<std::unique_ptr<Component>> components_;  // the block pool's, like the children

  glm::vec3 local_position_{0.0f};
  glm::quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 local_scale_{1.0f};
  mutable glm::mat4 world_{1.0f};
  mutable glm::quat world_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable bool world_dirty_ = true;
  uint64_t pose_version_ = 0;
};

// Euler helpers of the space convention: degrees, (pitch x, yaw y, roll z), applied roll, then
// pitch, then yaw; angles read back lie in [0, 360).
glm::quat EulerToQuat(const glm::vec3& degrees);
glm::vec3 QuatToEuler(const glm::quat& q);
// The rotation whose forward axis is `forward`, keeping `up` up.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = glm::vec3(0, 1, 0));
float WrapDegrees(float degrees);  // into [0, 360)

// --- templates ---

namespace detail {
const struct ComponentType* FindTypeFor(const std::type_info& ti);
// The registered type of T, looked up once per type (types are never unregistered; an
// unregistered type is looked up again, so one registered later is still found).
template <typename T>
const struct ComponentType* TypeFor() {
  static const struct ComponentType* type = nullptr;
  if (!type) type = FindTypeFor(typeid(T));
  return type;
}
}  // namespace detail

template <typename T, typename... Args>
T& SceneObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>);
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = c.get();
  AddComponentRaw(std::move(c), detail::TypeFor<T>());
  return *raw;
}

template <typename F>
void SceneObject::ForEachComponent(F&& fn) {
  uint64_t last = 0;  // creation order of the component visited last
  for (size_t i = 0;;) {
    // Destroying a component closes the gap it leaves: find the first one after `last` again.
    i = std::min(i, components_.size());
    while (i > 0 && components_[i - 1]->order_ > last) --i;
    while (i < components_.size() && components_[i]->order_ <= last) ++i;
    if (i == components_.size()) return;
    Component& c = *components_[i];
    last = c.order_;
    if (c.Alive()) fn(c);
  }
}

namespace detail {
// c as a T, or null: dynamic_cast's answer, remembered per registered type, so that the searches
// below (a crowd's members among a level's thousands of components) cost a look-up each.
template <typename T>
T* As(Component* c) {
  if constexpr (std::is_base_of_v<Component, T>) {
    // Per kind: 0 not yet asked, 1 no, 2 yes; a fixed table, so that no search allocates.
    static unsigned char known[512];
    const uint32_t kind = c->Kind();
    if (kind < sizeof known) {
      unsigned char& k = known[kind];
      if (k == 0) k = dynamic_cast<T*>(c) ? 2 : 1;
      return k == 2 ? static_cast<T*>(c) : nullptr;
    }
  }
  return dynamic_cast<T*>(c);
}
}  // namespace detail

template <typename T>
T* SceneObject::GetComponent() const {
  for (auto& c : components_)
    if (c->Alive())
      if (auto* t = detail::As<T>(c.get())) return t;
  return nullptr;
}

template <typename T>
T* SceneObject::GetComponentInChildren(bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (SceneObject* ch : children_)
    if (T* t = ch->GetComponentInChildren<T>(include_inactive)) return t;
  return nullptr;
}

template <typename T, typename A>
void SceneObject::GetComponentsInChildren(std::vector<T*, A>& out, bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy_) return;
  for (auto& c : components_)
    if (c->Alive())
      if (auto* t = detail::As<T>(c.get())) out.push_back(t);
  for (SceneObject* ch : children_) ch->GetComponentsInChildren<T>(out, include_inactive);
}

template <typename T>
T* SceneObject::GetComponentInParent() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (T* t = o->GetComponent<T>()) return t;
  return nullptr;
}

}  // namespace engine
