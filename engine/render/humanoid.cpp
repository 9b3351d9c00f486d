/*
 * Gives a character its skeleton and its body. The body mesh is put together from simple solids in
 * the root's space, weighted to the rig's bones as it goes, while the bone objects are found or
 * created under the character's root. Joint positions for the weights and the inverse bind
 * matrices come from the same sums of rig offsets, so the mesh and the bones agree in the bind
 * pose. The renderer on the root then receives the mesh, the bones and the matrices together; the
 * template component runs all this when it is created.
 */
#include "engine/render/humanoid.h"

#include <glm/gtc/matrix_transform.hpp>
#include <string>

#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/render/procedural.h"

namespace engine::render {

// Adds up local offsets from the bone to the top of its chain, where the parent is negative. Plain
// addition is enough because the bind pose has no rotation or scale.
glm::vec3 HumanoidBindPosition(int bone) {
  glm::vec3 p(0.0f);
  for (int b = bone; b >= 0; b = rig::kBones[b].parent) p += rig::kBones[b].local;
  return p;
}

const std::array<glm::mat4, rig::kBoneCount>& HumanoidInverseBind() {
  static const auto inv = [] {
    std::array<glm::mat4, rig::kBoneCount> m{};
    // With a bind pose of translations alone, the inverse is the negated translation and no matrix
    // needs inverting.
    for (int b = 0; b < rig::kBoneCount; ++b)
      m[b] = glm::translate(glm::mat4(1.0f), -HumanoidBindPosition(b));
    return m;
  }();
  return inv;
}

namespace procedural {

MeshPtr Humanoid() {
  using namespace rig;
  MeshBuilder b;
  const glm::vec3 down(0, -1, 0), up(0, 1, 0);
  const glm::vec3 skin(1.0f), shoe(0.32f, 0.32f, 0.36f);
  b.SetColour(skin);

  // Hips and torso, a little flatter front to back.
  b.SetTransform(glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, 0.78f)));
  b.SetBone(Hips);
  b.Ellipsoid({0, 0.93f, 0}, {0.17f, 0.12f, 0.14f}, 10, 6);
  // The flattening above changes z only and this blend measures along y, so the joint can be given
  // unflattened.
  b.SetBoneBlend(Spine, Hips, HumanoidBindPosition(Spine), up, 0.08f);
  b.Capsule({0, 1.01f, 0}, {0, 1.15f, 0}, 0.15f, 0.16f, 10, 2);
  b.SetBoneBlend(Chest, Spine, HumanoidBindPosition(Chest), up, 0.08f);
  b.Capsule({0, 1.27f, 0}, {0, 1.40f, 0}, 0.165f, 0.175f, 10, 3);
  b.SetTransform(glm::mat4(1.0f));

  // Neck and head.
  b.SetBoneBlend(Head, Chest, HumanoidBindPosition(Head), up, 0.05f);
  b.Cylinder({0, 1.53f, 0}, {0, 1.62f, 0}, 0.055f, 8, false);
  b.SetBone(Head);
  b.Ellipsoid({0, 1.715f, 0.005f}, {0.13f, 0.145f, 0.135f}, 12, 8);

  // Arms hang at the sides, a hand's breadth out from the bones so they clear the body.
  for (int side = 0; side < 2; ++side) {
    const int upper = side ? UpperArmR : UpperArmL, lower = side ? LowerArmR : LowerArmL;
    const float x = side ? 0.235f : -0.235f;
    // The axis points down because the arm hangs from its joint. Corners above the shoulder keep
    // an even split between arm and chest; from 0.07 below it the arm has full weight.
    b.SetBoneBlend(upper, Chest, HumanoidBindPosition(upper), down, 0.07f);
    b.Capsule({x, 1.45f, 0}, {x, 1.21f, 0}, 0.06f, 0.05f, 8, 2);
    b.SetBoneBlend(lower, upper, HumanoidBindPosition(lower), down, 0.05f);
    b.Capsule({x, 1.19f, 0}, {x, 0.99f, 0}, 0.048f, 0.042f, 8, 2);
    b.SetBone(lower);
    b.Sphere({x, 0.95f, 0.0f}, 0.052f, 8, 5);
  }

  // Legs and shoes.
  for (int side = 0; side < 2; ++side) {
    const int upper = side ? UpperLegR : UpperLegL, lower = side ? LowerLegR : LowerLegL;
    const float x = side ? 0.1f : -0.1f;
    b.SetBoneBlend(upper, Hips, HumanoidBindPosition(upper), down, 0.08f);
    b.Capsule({x, 0.88f, 0}, {x, 0.50f, 0}, 0.085f, 0.068f, 8, 2);
    b.SetBoneBlend(lower, upper, HumanoidBindPosition(lower), down, 0.06f);
    b.Capsule({x, 0.46f, 0}, {x, 0.12f, 0}, 0.066f, 0.052f, 8, 2);
    b.SetBone(lower);
    b.SetColour(shoe);
    // Half of the 0.09 height below a centre at 0.045 puts the sole at y = 0. In z the shoe runs
    // from -0.08 to 0.15, so the toe points to +Z.
    b.TaperedBox({x, 0.045f, 0.035f}, {0.105f, 0.09f, 0.23f}, {0.85f, 0.8f});
    // Back to skin, or the second leg would be built in the shoe's colour.
    b.SetColour(skin);
  }
  return b.Finish("Humanoid", true);
}

}  // namespace procedural

namespace {
// Direct children of each bone, counted from the parent indices at compile time; a bone with a
// negative parent adds to no count.
constexpr std::array<size_t, rig::kBoneCount> kChildBones = [] {
  std::array<size_t, rig::kBoneCount> n{};
  for (const rig::BoneDef& def : rig::kBones)
    if (def.parent >= 0) ++n[static_cast<size_t>(def.parent)];
  return n;
}();
}  // namespace

Humanoid BuildHumanoid(SceneObject& root, MaterialPtr material) {
  Humanoid h;
  Scene& scene = root.GetScene();
  // A bone made here has no children yet but the bones made after it, so only below the root
  // and below bones that were there already can one be found.
  std::array<bool, rig::kBoneCount> made{};
  for (int i = 0; i < rig::kBoneCount; ++i) {
    const rig::BoneDef& def = rig::kBones[i];
    // Reads a bone stored by an earlier pass, so the rig's table must list a parent before its
    // children.
    SceneObject& parent = def.parent < 0 ? root : *h.bones[def.parent];
    SceneObject* bone = nullptr;
    if (def.parent < 0 || !made[def.parent])
      for (SceneObject* c : parent.Children())
        if (c->Name() == def.name) bone = c;
    if (!bone) {
      bone = &scene.CreateObject(std::string(def.name), &parent);
      // Only a new bone is put in the bind pose; one found under the root keeps the position it
      // has.
      bone->SetLocalPosition(def.local);
      // Its child bones' list grows once, with room for one more (the chest's colour mark).
      if (kChildBones[i]) bone->Reserve(0, kChildBones[i] + 1);
      made[i] = true;
    }
    h.bones[i] = bone;
  }
  SkinnedMeshRenderer* smr = root.GetComponent<SkinnedMeshRenderer>();
  if (!smr) smr = &root.AddComponent<SkinnedMeshRenderer>();
  static const MeshPtr mesh = GetMesh("Humanoid");  // built once, shared by every character
  smr->SetMesh(mesh);
  smr->SetMaterial(std::move(material));
  // Bones and inverse bind matrices are matched by index, in the order of the rig's table. The
  // mesh's bone numbers use that order too, so all three must change together.
  smr->bones.assign(h.bones.begin(), h.bones.end());
  const auto& inv = HumanoidInverseBind();
  smr->inverse_bind.assign(inv.begin(), inv.end());
  h.renderer = smr;
  return h;
}

void HumanoidBody::Created() {
  // A material that cannot be loaded arrives here as null and is passed on as such.
  const Humanoid h = BuildHumanoid(Owner(), LoadMaterial(Material));
  if (h.renderer && SeeThrough > 0.0f) h.renderer->SetSeeThrough(SeeThrough);
}

TS_REGISTER_COMPONENT(HumanoidBody) {
  type.Field("Material", &HumanoidBody::Material).Field("SeeThrough", &HumanoidBody::SeeThrough);
}

}  // namespace engine::render
