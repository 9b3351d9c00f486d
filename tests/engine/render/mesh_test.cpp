// Procedural meshes and the humanoid rig, without GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

#include "engine/assets/humanoid_rig.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/humanoid.h"
#include "engine/render/procedural.h"
#include "engine/render/render_system.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace engine::render;

namespace {

// Every mesh: indices in range, submeshes covering the index list, and every triangle facing
// out: counter-clockwise on screen seen from outside, which in this left-handed space means its
// cross product points against its vertex normals.
TEST(ProceduralMeshes, AreWellFormedAndFaceOutwards) {
  for (const char* name :
       {"Box", "Sphere", "Capsule", "Cylinder", "Plane", "Humanoid", "Track", "Track(40,8)",
        "GateFrame", "GateFrame(8)", "Blade", "Spike", "Column", "Lamp", "FinishArch", "Carrier"}) {
    MeshPtr m = GetMesh(name);
    ASSERT_TRUE(m) << name;
    ASSERT_FALSE(m->indices.empty()) << name;
    ASSERT_EQ(m->indices.size() % 3, 0u) << name;
    uint32_t covered = 0;
    for (size_t s = 0; s < m->SubmeshCount(); ++s) {
      EXPECT_EQ(m->GetSubmesh(s).first, covered) << name;
      covered += m->GetSubmesh(s).count;
    }
    EXPECT_EQ(covered, m->indices.size()) << name;
    int wrong = 0;
    for (size_t i = 0; i < m->indices.size(); i += 3) {
      for (int k = 0; k < 3; ++k) ASSERT_LT(m->indices[i + k], m->vertices.size()) << name;
      const Vertex &a = m->vertices[m->indices[i]], &b = m->vertices[m->indices[i + 1]],
                   &c = m->vertices[m->indices[i + 2]];
      const glm::vec3 cr = glm::cross(b.position - a.position, c.position - a.position);
      if (glm::dot(cr, a.normal + b.normal + c.normal) > 0.0f) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << name;
  }
  EXPECT_EQ(GetMesh("Track"), GetMesh("Track")) << "shared";
  EXPECT_EQ(GetMesh("Track")->SubmeshCount(), 2u);
  EXPECT_EQ(GetMesh("GateFrame")->SubmeshCount(), 2u);
}

// What every mesh was built as, summed up: the counts, and sums over the vertices of each
// attribute and of the positions weighted by their place in the lists (so that a vertex moved,
// a corner of another colour or a triangle turned the other way shows). A faster builder must
// give the same meshes.
struct MeshSums {
  const char* name;
  size_t vertices, indices;
  double position, normal, uv, colour, skin, order;
};

MeshSums SumsOf(const char* name, const Mesh& m) {
  MeshSums s{name, m.vertices.size(), m.indices.size(), 0, 0, 0, 0, 0, 0};
  for (size_t k = 0; k < m.vertices.size(); ++k) {
    const Vertex& v = m.vertices[k];
    s.position += v.position.x + 2.0 * v.position.y + 3.0 * v.position.z;
    s.normal += v.normal.x + 2.0 * v.normal.y + 3.0 * v.normal.z;
    s.uv += v.uv.x + 2.0 * v.uv.y;
    s.colour += v.colour.r + 2.0 * v.colour.g + 3.0 * v.colour.b + 4.0 * v.colour.a;
    s.skin += v.bones.x + 2.0 * v.bones.y + 3.0 * v.weights.x + 4.0 * v.weights.y;
    s.order += static_cast<double>(k % 97) * (v.position.x - v.position.y + v.position.z);
  }
  for (size_t k = 0; k < m.indices.size(); ++k)
    s.order += static_cast<double>(k % 89 + 1) * m.indices[k] * 1e-3;
  return s;
}

TEST(ProceduralMeshes, KeepTheirShape) {
  // As built before the builder wrote faceted corners in place.
  const std::vector<MeshSums> expected = {
      {"Box", 36, 36, 0, 0, 54, 91800, 27540, 63.539999999999999},
      {"Sphere", 185, 864, 3.1568820952883141, 6.3137651442509446, 0, 471750, 141525,
       2888.2419808920627},
      {"Capsule", 148, 672, -9.0410134856510691, -18.082029310745039, 0, 377400, 113220,
       1479.8588446347119},
      {"Cylinder", 76, 216, -3.0000019073486328, -6.0000027378452785, 3, 193800, 58140,
       125.56015541005144},
      {"Plane", 4, 6, 0, 8, 6, 10200, 3060, 20.036000000000001},
      {"Humanoid", 950, 3444, 1885.3056497654775, 80.89951326534765, 108, 2349492, 770921,
       24505.844423031129},
      {"Track", 4524, 4524, 679017.60001659393, 1800, 6786, 10160634, 3460860, 11290474.703107672},
      {"Track(40,8)", 1824, 1824, 109598.40003490448, 720, 2736, 4095084, 1395360,
       1826178.1070323775},
      {"Track(296,6)", 13344, 13344, 5926000.3200502396, 5328, 20016, 29974764, 10208160,
       98501151.82595101},
      {"Track(7.5,5)", 384, 384, 4542.6599979400635, 144, 576, 860124, 293760, 86353.934445408697},
      {"GateFrame", 224, 228, 688.33201233157888, 0, 336, 557664, 171360, -13818.532235940495},
      {"GateFrame(8)", 224, 228, 688.33201233157888, 0, 336, 557664, 171360, -13315.532272778028},
      {"Blade", 504, 504, 907.19997416475201, 2.7492642402648926e-06, 108, 1075032, 385560,
       -13238.337086733312},
      {"Spike", 360, 360, 127.79999899864197, -254.25117305687914, 54, 862488, 275400,
       -899.05674500376085},
      {"Column", 252, 252, 1120.6499929388926, -26.335537433624268, 198, 606816, 192780,
       -25648.77892638581},
      {"Lamp", 384, 384, 2001.5299406828722, 20.94337294606369, 186, 634272, 293760,
       -37717.296074243503},
      {"FinishArch", 1080, 1080, 7217.279582798481, 288, 1620, 2040624, 826200,
       -141636.08663935642},
      {"Carrier", 1248, 1248, 946.55989392395554, 0.00010116398334503174, 96, 2674656, 954720,
       16475.952561128117},
  };
  for (const MeshSums& e : expected) {
    MeshPtr m = GetMesh(e.name);
    ASSERT_TRUE(m) << e.name;
    const MeshSums s = SumsOf(e.name, *m);
    EXPECT_EQ(s.vertices, e.vertices) << e.name;
    EXPECT_EQ(s.indices, e.indices) << e.name;
    for (auto [got, want, what] : {std::tuple{s.position, e.position, "positions"},
                                   {s.normal, e.normal, "normals"},
                                   {s.uv, e.uv, "uvs"},
                                   {s.colour, e.colour, "colours"},
                                   {s.skin, e.skin, "bones and weights"},
                                   {s.order, e.order, "order"}})
      EXPECT_NEAR(got, want, 1e-3 + 1e-9 * std::abs(want)) << e.name << ": " << what;
  }
}

TEST(ProceduralMeshes, UnknownNamesAndBadArgumentsGiveNothing) {
  for (const char* name :
       {"Teapot", "", "Track(", "Track(-1)", "Track(abc)", "Box(2)", "Track(1,0)"})
    EXPECT_EQ(GetMesh(name), nullptr) << name;
}

TEST(ProceduralMeshes, TrackSpansItsLengthAndWidthWithTheTopAtZero) {
  MeshPtr m = GetMesh("Track(40,8)");
  EXPECT_NEAR(m->bounds_min.z, 0.0f, 1e-4f);
  EXPECT_NEAR(m->bounds_max.z, 40.0f, 1e-4f);
  EXPECT_GT(m->bounds_max.x, 4.0f);  // the borders stand outside the surface
  // The walking surface is the highest point of submesh 0.
  float top = -1e9f;
  const Submesh s = m->GetSubmesh(0);
  for (uint32_t i = s.first; i < s.first + s.count; ++i)
    top = std::max(top, m->vertices[m->indices[i]].position.y);
  EXPECT_NEAR(top, 0.0f, 1e-5f);
}

TEST(Humanoid, MeshIsWeightedToTheRigAndStandsOnTheGround) {
  MeshPtr m = GetMesh("Humanoid");
  ASSERT_TRUE(m->skinned);
  std::array<int, rig::kBoneCount> used{};
  for (const Vertex& v : m->vertices) {
    EXPECT_EQ(v.weights.x + v.weights.y + v.weights.z + v.weights.w, 255);
    for (int k = 0; k < 4; ++k) {
      ASSERT_LT(v.bones[k], rig::kBoneCount);
      if (v.weights[k]) ++used[v.bones[k]];
    }
  }
  for (int b = 0; b < rig::kBoneCount; ++b) EXPECT_GT(used[b], 0) << rig::kBones[b].name;
  EXPECT_NEAR(m->bounds_min.y, 0.0f, 0.01f);
  EXPECT_NEAR(m->bounds_max.y, 1.8f, 0.1f);
  EXPECT_LT(m->TriangleCount(), 3000u) << "crowds of hundreds must stay cheap";
}

class HumanoidTest : public testing_support::EngineTest {};

TEST_F(HumanoidTest, BuildsTheBonesOfTheRigInTheirBindPose) {
  SceneObject& root = Make("Runner");
  root.SetPosition({2, 0, 5});
  Humanoid h = BuildHumanoid(root, MakeMaterial("Lit"));
  ASSERT_TRUE(h.renderer);
  EXPECT_EQ(root.GetComponent<SkinnedMeshRenderer>(), h.renderer);
  for (int b = 0; b < rig::kBoneCount; ++b) {
    const rig::BoneDef& def = rig::kBones[b];
    ASSERT_TRUE(h.bones[b]);
    EXPECT_EQ(h.bones[b]->Name(), def.name);
    EXPECT_EQ(h.bones[b]->Parent(), def.parent < 0 ? &root : h.bones[def.parent]);
    EXPECT_EQ(h.bones[b]->LocalPosition(), def.local);
  }
  EXPECT_EQ(root.Find("Hips/Spine/Chest/Head"), h.bones[rig::Head]);
  // In the bind pose the palette moves the mesh with the root only.
  std::vector<glm::mat4> palette;
  h.renderer->BuildPalette(palette);
  ASSERT_EQ(palette.size(), static_cast<size_t>(rig::kBoneCount));
  for (const glm::mat4& m : palette) {
    const glm::vec3 p = glm::vec3(m * glm::vec4(0.1f, 1.0f, 0.2f, 1.0f));
    EXPECT_NEAR(glm::distance(p, glm::vec3(2.1f, 1.0f, 5.2f)), 0.0f, 1e-4f);
  }
}

TEST_F(HumanoidTest, PaletteFollowsMovedBonesAndReusesExistingOnes) {
  SceneObject& root = Make("Npc");
  Humanoid h = BuildHumanoid(root, nullptr);
  // Raise the left arm straight out sideways about the shoulder.
  h.bones[rig::UpperArmL]->SetLocalEulerAngles({0, 0, -90});
  std::vector<glm::mat4> palette;
  h.renderer->BuildPalette(palette);
  const glm::vec3 elbow = HumanoidBindPosition(rig::LowerArmL);
  const glm::vec3 moved = glm::vec3(palette[rig::LowerArmL] * glm::vec4(elbow, 1.0f));
  EXPECT_NEAR(glm::distance(moved, h.bones[rig::LowerArmL]->Position()), 0.0f, 1e-4f);
  EXPECT_GT(glm::distance(moved, elbow), 0.3f);

  // Building again (a template that already has the bones) keeps the same objects.
  const size_t children = root.ChildCount();
  Humanoid again = BuildHumanoid(root, MakeMaterial("Lit"));
  EXPECT_EQ(again.bones, h.bones);
  EXPECT_EQ(again.renderer, h.renderer);
  EXPECT_EQ(root.ChildCount(), children);

  // A destroyed bone falls back to the root's pose rather than dangling.
  scene().Destroy(*h.bones[rig::LowerLegR]);
  h.renderer->BuildPalette(palette);
  EXPECT_EQ(palette[rig::LowerLegR], root.LocalToWorld());
}

// The palette composes the bones' world matrices itself, in one pass over their local poses:
// it must match the scene's own world matrices exactly, whatever the bone list looks like, and
// leave the bones' world poses right for whoever reads them next (a ragdoll following them).
TEST_F(HumanoidTest, PaletteMatchesTheScenesWorldMatricesForAnyBoneList) {
  struct Case {
    const char* name;
    std::function<void(Humanoid&, SceneObject& root)> change;
  } cases[] = {
      {"posed, the root moved, turned and scaled",
       [](Humanoid& h, SceneObject& root) {
         root.SetPose({3, 0.5f, -2}, engine::EulerToQuat({0, 40, 0}));
         root.SetLocalScale({1.2f, 1.2f, 1.2f});
         h.bones[rig::Spine]->SetLocalEulerAngles({15, 10, 0});
         h.bones[rig::UpperArmL]->SetLocalEulerAngles({0, 0, -70});
         h.bones[rig::LowerArmL]->SetLocalEulerAngles({-30, 0, 0});
         h.bones[rig::Head]->SetLocalScale({1.5f, 1.5f, 1.5f});
       }},
      {"children listed before their parents",
       [](Humanoid& h, SceneObject&) {
         std::reverse(h.renderer->bones.begin(), h.renderer->bones.end());
         std::reverse(h.renderer->inverse_bind.begin(), h.renderer->inverse_bind.end());
       }},
      {"a bone moved under another parent after a palette was built",
       [](Humanoid& h, SceneObject&) {
         h.bones[rig::Head]->SetParent(h.bones[rig::UpperArmR], false);
       }},
      {"a bone replaced in the list by an object outside the character",
       [](Humanoid& h, SceneObject&) {
         SceneObject& prop = h.renderer->GetScene().CreateObject("Prop");
         prop.SetPosition({0, 4, 1});
         h.renderer->bones[rig::Chest] = engine::Ref<SceneObject>(&prop);
       }},
      {"fewer inverse bind matrices than bones",
       [](Humanoid& h, SceneObject&) { h.renderer->inverse_bind.resize(rig::Chest); }},
  };
  for (const Case& c : cases) {
    SceneObject& root = Make("Npc");
    Humanoid h = BuildHumanoid(root, nullptr);
    std::vector<glm::mat4> palette;
    h.bones[rig::UpperLegL]->SetLocalEulerAngles({-35, 0, 0});
    h.renderer->BuildPalette(palette);
    c.change(h, root);
    h.renderer->BuildPalette(palette);
    const SkinnedMeshRenderer& r = *h.renderer;
    ASSERT_EQ(palette.size(), r.bones.size()) << c.name;
    for (size_t i = 0; i < r.bones.size(); ++i) {
      const glm::mat4 want = i < r.inverse_bind.size()
                                 ? r.bones[i]->LocalToWorld() * r.inverse_bind[i]
                                 : root.LocalToWorld();
      EXPECT_EQ(palette[i], want) << c.name << ": entry " << i << " (" << r.bones[i]->Name() << ")";
    }
    scene().Destroy(root);
  }
}

// Members neither in view nor casting a shadow into it cost no palette.
TEST_F(HumanoidTest, MembersOutOfViewBuildNoPalette) {
  SceneObject& cam = Make("Main Camera");
  cam.AddComponent<Camera>();
  cam.SetPosition({0, 6, -8});
  cam.FaceTowards({0, 0, 6});
  const glm::vec3 spots[] = {{0, 0, 4}, {1, 0, 6}, {0, 0, -400}, {300, 0, 6}};
  for (const glm::vec3& p : spots) {
    SceneObject& npc = Make("Npc");
    npc.SetPosition(p);
    BuildHumanoid(npc, nullptr);
  }
  RenderSystem& rs = RenderSystem::Of(eng);
  EXPECT_EQ(rs.Prepare(), 2);
  EXPECT_EQ(rs.Prepared().palettes, 2);
}

// A renderer is in the render system's list once while it is on, however often it and its
// object are switched on and off, and not at all while off or once destroyed.
TEST_F(HumanoidTest, RenderersAreListedOnceWhileOn) {
  RenderLists& lists = RenderSystem::Of(eng).Lists();
  SceneObject& prop = Make("Prop");
  SceneObject& body = Make("Body");
  auto& mesh = prop.AddComponent<MeshRenderer>();
  auto& skinned = body.AddComponent<SkinnedMeshRenderer>();
  auto listed = [&] {
    return std::pair{std::count(lists.meshes.begin(), lists.meshes.end(), &mesh),
                     std::count(lists.skinned.begin(), lists.skinned.end(), &skinned)};
  };
  const struct {
    const char* step;
    std::function<void(SceneObject&, Component&)> apply;
    long count;
  } steps[] = {
      {"added", [](SceneObject&, Component&) {}, 1},
      {"object off", [](SceneObject& o, Component&) { o.SetActive(false); }, 0},
      {"disabled while off", [](SceneObject&, Component& c) { c.SetEnabled(false); }, 0},
      {"object on, still disabled", [](SceneObject& o, Component&) { o.SetActive(true); }, 0},
      {"enabled", [](SceneObject&, Component& c) { c.SetEnabled(true); }, 1},
      {"enabled again", [](SceneObject&, Component& c) { c.SetEnabled(true); }, 1},
      {"off and on", [](SceneObject& o, Component&) { o.SetActive(false), o.SetActive(true); }, 1},
      {"disabled", [](SceneObject&, Component& c) { c.SetEnabled(false); }, 0},
      {"enabled", [](SceneObject&, Component& c) { c.SetEnabled(true); }, 1},
  };
  for (const auto& s : steps) {
    s.apply(prop, mesh);
    s.apply(body, skinned);
    EXPECT_EQ(listed(), std::pair(s.count, s.count)) << s.step;
  }
  scene().Destroy(prop);
  scene().Destroy(body);
  Frames(1);
  EXPECT_TRUE(lists.meshes.empty() && lists.skinned.empty()) << "destroyed";
}

}  // namespace
