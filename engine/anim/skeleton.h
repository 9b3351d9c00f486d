#pragma once
// Skeletons: a bone hierarchy with its bind pose. Bones live in the scene as child objects of the
// character's root, named after the bones; animators and ragdolls find them by name.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class SceneObject;
}

namespace engine::anim {

struct SkeletonBone {
  std::string name;
  int parent = -1;  // index into the skeleton, -1 = the character root
  glm::vec3 bind_position{0.0f};
  glm::quat bind_rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

class Skeleton {
 public:
  Skeleton() = default;
  explicit Skeleton(std::vector<SkeletonBone> bones);

  // The shared humanoid rig (engine/assets/humanoid_rig.h).
  static const Skeleton& Humanoid();

  const std::vector<SkeletonBone>& Bones() const { return bones_; }
  size_t Size() const { return bones_.size(); }
  const SkeletonBone& Bone(size_t i) const { return bones_[i]; }
  int IndexOf(std::string_view name) const;  // -1 when absent

 private:
  std::vector<SkeletonBone> bones_;  // parents come before their children
};

// Creates the skeleton's bone objects under `root` in the bind pose; returns them in skeleton
// order. Bones that already exist (by name, below root) are reused and reset to the bind pose.
std::vector<SceneObject*> BuildBones(const Skeleton& skeleton, SceneObject& root);
// The humanoid rig's bones under `root`.
std::vector<SceneObject*> BuildRigBones(SceneObject& root);

// The bone objects below `root`, in skeleton order; null where a bone is missing.
std::vector<SceneObject*> FindBones(const Skeleton& skeleton, const SceneObject& root);
// The same into `out` (its room reused).
void FindBones(const Skeleton& skeleton, const SceneObject& root, std::vector<SceneObject*>& out);
// The first object named `name` among root's descendants (breadth first), or null.
SceneObject* FindDescendant(const SceneObject& root, std::string_view name);

}  // namespace engine::anim
