#pragma once
// Humanoid characters: the bone objects of engine/assets/humanoid_rig.h under a character root,
// the shared low-poly body mesh weighted to them, and the skinned renderer that draws it.
// Animation moves the bone objects; a ragdoll sets their world poses; the renderer reads their
// LocalToWorld() at render time.
#include <array>

#include "engine/assets/humanoid_rig.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"

namespace engine {
class SceneObject;
}

namespace engine::render {

struct Humanoid {
  SkinnedMeshRenderer* renderer = nullptr;  // on the root
  std::array<SceneObject*, rig::kBoneCount> bones{};
};

// Makes (or reuses, when the root already has them, e.g. from a template) the bone objects in
// their bind pose, and adds a SkinnedMeshRenderer with the humanoid mesh and `material` to
// `root` (reusing one already there).
Humanoid BuildHumanoid(SceneObject& root, MaterialPtr material);

// The inverse bind matrices of the rig, in the character root's space.
const std::array<glm::mat4, rig::kBoneCount>& HumanoidInverseBind();
// Bind-pose position of each bone in the root's space.
glm::vec3 HumanoidBindPosition(int bone);

// A template component that builds the humanoid on its object when created:
//   {"type": "HumanoidBody", "fields": {"Material": "Red"}}
class HumanoidBody : public Component {
 public:
  std::string Material = "White";
  // The body's silhouette through whatever hides it, at this opacity (0: none); the runner has
  // one, so it stays readable inside a crowd.
  float SeeThrough = 0.0f;

 protected:
  void Created() override;
};

}  // namespace engine::render
