/*
 * Ties a list of bones to scene objects by name. The constructor admits only lists with parents
 * first, and FindBones and BuildBones rely on that order to settle a parent before its children in
 * one pass. BuildBones starts from what FindBones returns and creates the objects that are null.
 */
#include "engine/anim/skeleton.h"

#include <deque>
#include <stdexcept>

#include "engine/assets/humanoid_rig.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"

namespace engine::anim {

Skeleton::Skeleton(std::vector<SkeletonBone> bones) : bones_(std::move(bones)) {
  // A parent equal to the bone's own index is refused too; a negative one passes and means the
  // character root.
  for (size_t i = 0; i < bones_.size(); ++i)
    if (bones_[i].parent >= static_cast<int>(i))
      throw std::invalid_argument("skeleton bone \"" + bones_[i].name +
                                  "\" comes before its parent");
}

const Skeleton& Skeleton::Humanoid() {
  static const Skeleton humanoid = [] {
    std::vector<SkeletonBone> bones;
    for (const rig::BoneDef& b : rig::kBones)
      bones.push_back({std::string(b.name), b.parent, b.local, glm::quat(1, 0, 0, 0)});
    return Skeleton(std::move(bones));
  }();
  return humanoid;
}

int Skeleton::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < bones_.size(); ++i)
    if (bones_[i].name == name) return static_cast<int>(i);
  return -1;
}

SceneObject* FindDescendant(const SceneObject& root, std::string_view name) {
  std::deque<const SceneObject*> open(root.Children().begin(), root.Children().end());
  // The root itself is not tested. Children join the back of the queue, so a shallower match wins
  // over a deeper one.
  while (!open.empty()) {
    const SceneObject* o = open.front();
    open.pop_front();
    if (o->Name() == name) return const_cast<SceneObject*>(o);
    open.insert(open.end(), o->Children().begin(), o->Children().end());
  }
  return nullptr;
}

std::vector<SceneObject*> FindBones(const Skeleton& skeleton, const SceneObject& root) {
  std::vector<SceneObject*> out;
  FindBones(skeleton, root, out);
  return out;
}

void FindBones(const Skeleton& skeleton, const SceneObject& root, std::vector<SceneObject*>& out) {
  out.assign(skeleton.Size(), nullptr);
  for (size_t i = 0; i < skeleton.Size(); ++i) {
    const SkeletonBone& b = skeleton.Bone(i);
    // The parent's slot is already filled, or null when that bone is missing; then only the search
    // below the root is left.
    const SceneObject* parent = b.parent < 0 ? &root : out[static_cast<size_t>(b.parent)];
    // Look under the expected parent first; fall back to anywhere below the root.
    SceneObject* found = nullptr;
    if (parent)
      for (SceneObject* c : parent->Children())
        if (c->Name() == b.name) found = c;
    out[i] = found ? found : FindDescendant(root, b.name);
  }
}

std::vector<SceneObject*> BuildBones(const Skeleton& skeleton, SceneObject& root) {
  std::vector<SceneObject*> out = FindBones(skeleton, root);
  for (size_t i = 0; i < skeleton.Size(); ++i) {
    const SkeletonBone& b = skeleton.Bone(i);
    SceneObject* parent = b.parent < 0 ? &root : out[static_cast<size_t>(b.parent)];
    // Parents come first, so a missing parent has been created by now. A bone found elsewhere
    // below the root keeps the parent it has.
    if (!out[i]) out[i] = &root.GetScene().CreateObject(b.name, parent);
    out[i]->SetLocalPose(b.bind_position, b.bind_rotation);
  }
  return out;
}

std::vector<SceneObject*> BuildRigBones(SceneObject& root) {
  return BuildBones(Skeleton::Humanoid(), root);
}

}  // namespace engine::anim
