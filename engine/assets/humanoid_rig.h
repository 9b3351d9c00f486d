#pragma once
// The one humanoid rig shared by the procedural body mesh (skinning), the animation clips and
// the ragdoll. Bones are child scene objects of the character's root; their bind pose has
// identity local rotations and the local positions below (units: metres, +X right, +Y up,
// +Z forward; the character faces +Z, feet at y = 0, about 1.8 tall, arms hanging down).
#include <array>
#include <glm/glm.hpp>
#include <string_view>

namespace engine::rig {

enum Bone : int {
  Hips,
  Spine,
  Chest,
  Head,
  UpperArmL,
  LowerArmL,
  UpperArmR,
  LowerArmR,
  UpperLegL,
  LowerLegL,
  UpperLegR,
  LowerLegR,
  kBoneCount
};

struct BoneDef {
  std::string_view name;  // the bone object's name
  int parent;             // index, -1 = the character root
  glm::vec3 local;        // bind-pose local position relative to the parent bone
};

inline constexpr std::array<BoneDef, kBoneCount> kBones{{
    {"Hips", -1, {0.0f, 0.95f, 0.0f}},
    {"Spine", Hips, {0.0f, 0.12f, 0.0f}},
    {"Chest", Spine, {0.0f, 0.22f, 0.0f}},
    {"Head", Chest, {0.0f, 0.28f, 0.0f}},
    {"UpperArm.L", Chest, {-0.2f, 0.18f, 0.0f}},
    {"LowerArm.L", UpperArmL, {0.0f, -0.28f, 0.0f}},
    {"UpperArm.R", Chest, {0.2f, 0.18f, 0.0f}},
    {"LowerArm.R", UpperArmR, {0.0f, -0.28f, 0.0f}},
    {"UpperLeg.L", Hips, {-0.1f, -0.05f, 0.0f}},
    {"LowerLeg.L", UpperLegL, {0.0f, -0.43f, 0.0f}},
    {"UpperLeg.R", Hips, {0.1f, -0.05f, 0.0f}},
    {"LowerLeg.R", UpperLegR, {0.0f, -0.43f, 0.0f}},
}};

// Segment lengths to the end of the limb (for meshes and ragdoll capsules).
inline constexpr float kHeadHeight = 0.26f;
inline constexpr float kLowerArmLength = 0.26f;
inline constexpr float kLowerLegLength = 0.45f;

}  // namespace engine::rig
