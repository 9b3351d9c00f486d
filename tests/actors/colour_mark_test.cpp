// Colour marks: the shape follows the colour of a crowd member (the wave's recolouring), of the
// runner (a gate) and of a gate (its name); the setting hides them all; a crowd's marks share
// their mesh and material, so the renderer draws each shape's marks together.
#include <unistd.h>

#include <filesystem>

#include "actors/colour_mark.h"
#include "crowd_fixture.h"
#include "engine/core/clone.h"
#include "engine/platform/files.h"
#include "engine/render/mesh_renderer.h"
#include "levelflow/game_settings.h"

namespace {

using engine::SceneObject;
using engine::render::MarkMesh;
using engine::render::MarkShape;
using engine::render::MeshRenderer;

// The settings are static and outlive a test, so they are reset on both sides: a test that hides
// the marks, or stops early at a failed ASSERT, cannot leave its setting to the next one.
class ColourMarkTest : public crowd_testing::CrowdStage {
 protected:
  ColourMarkTest() { GameSettings::Reset(); }
  ~ColourMarkTest() override { GameSettings::Reset(); }

  // The shape a mark object shows; None when it is hidden or has no mesh.
  static MarkShape Drawn(const engine::Ref<SceneObject>& mark) {
    if (!mark || !mark->ActiveInHierarchy()) return MarkShape::None;
    const auto* r = mark->GetComponent<MeshRenderer>();
    // The shape is recognised by comparing mesh pointers, which works only while MarkMesh hands
    // out the same mesh for a shape on every call. A mesh that matches none of the four reads as
    // None, just like a hidden mark.
    for (MarkShape s :
         {MarkShape::Triangle, MarkShape::Circle, MarkShape::Square, MarkShape::Cross})
      if (r && r->GetMesh() == MarkMesh(s)) return s;
    return MarkShape::None;
  }
  // Looks at the first mark only. The runner carries two, so its test passes each mark to the
  // other overload.
  static MarkShape Drawn(const ColourMark& m) { return Drawn(m.Marks()[0]); }
};

TEST_F(ColourMarkTest, EachColourHasItsOwnShape) {
  EXPECT_EQ(MarkShapeOf(NpcType::Red), MarkShape::Triangle);
  EXPECT_EQ(MarkShapeOf(NpcType::Blue), MarkShape::Circle);
  EXPECT_EQ(MarkShapeOf(NpcType::Yellow), MarkShape::Square);
  EXPECT_EQ(MarkShapeOf(NpcType::White), MarkShape::Cross);
  EXPECT_EQ(MarkShapeOf(NpcType::None), MarkShape::None);
  for (MarkShape s :
       {MarkShape::Triangle, MarkShape::Circle, MarkShape::Square, MarkShape::Cross}) {
    auto mesh = MarkMesh(s);
    ASSERT_TRUE(mesh);
    // Compares the pointers, not the contents: Drawn and the sharing test below both depend on
    // this identity.
    EXPECT_EQ(MarkMesh(s), mesh) << "built once";
    // Flat, facing forward, within the unit square.
    EXPECT_GE(mesh->bounds_min.x, -0.5001f);
    EXPECT_LE(mesh->bounds_max.x, 0.5001f);
    EXPECT_GE(mesh->bounds_min.y, -0.5001f);
    EXPECT_LE(mesh->bounds_max.y, 0.5001f);
    // Both z bounds must be exactly zero, which is what makes the mesh flat; x and y get a
    // tolerance of 0.0001 around the half-unit edge.
    EXPECT_EQ(mesh->bounds_min.z, 0.0f);
    EXPECT_EQ(mesh->bounds_max.z, 0.0f);
    for (const auto& v : mesh->vertices) EXPECT_GT(v.normal.z, 0.999f);
  }
  // None has no mesh at all, so callers must be ready for a null result.
  EXPECT_FALSE(MarkMesh(MarkShape::None));
}

TEST_F(ColourMarkTest, AMembersMarkSitsOnItsChestAndFollowsTheWavesRecolouring) {
  Actor_Npc_Ragdoll& m = Member({1, 0, 10}, NpcType::Red);
  auto* mark = m.Owner().GetComponent<ColourMark>();
  ASSERT_TRUE(mark) << "the prefab carries one";
  // Marks are read only after a frame has run, here and after each colour change below.
  Frames(1);
  ASSERT_TRUE(mark->Marks()[0]);
  SceneObject& o = *mark->Marks()[0];
  EXPECT_EQ(o.Parent()->Name(), "Chest");
  EXPECT_EQ(Drawn(*mark), MarkShape::Triangle);
  // On the chest's front, which faces the runner (the member is turned about).
  const glm::vec3 p = o.Position();
  EXPECT_NEAR(p.x, 1.0f, 0.03f);  // its waiting pose sways a little
  EXPECT_NEAR(p.y, 1.32f, 0.05f);
  // The member stands at z = 10 and the runner comes from lower z, so the mark is expected 0.16 in
  // front of it, near 9.84.
  EXPECT_NEAR(p.z, 10.0f - 0.16f, 0.02f);
  EXPECT_GT(glm::dot(o.Forward(), glm::vec3(0, 0, -1)), 0.99f) << "it faces the runner";

  // Each step differs from the one before, starting from Red, so a mark that failed to update is
  // caught. None comes before the last step to cover a mark that is hidden and then has to come
  // back.
  const std::pair<NpcType, MarkShape> steps[] = {{NpcType::Blue, MarkShape::Circle},
                                                 {NpcType::White, MarkShape::Cross},
                                                 {NpcType::Yellow, MarkShape::Square},
                                                 {NpcType::None, MarkShape::None},
                                                 {NpcType::Red, MarkShape::Triangle}};
  for (auto [colour, shape] : steps) {
    m.VariateTo(colour);
    Frames(1);
    EXPECT_EQ(Drawn(*mark), shape) << NpcTypeName(colour);
    EXPECT_EQ(mark->Shown(), shape != MarkShape::None);
  }
}

TEST_F(ColourMarkTest, TheRunnersMarksOnChestAndBackFollowItsColour) {
  SceneObject& runner = Place("Runner", {0, 0, 0});
  auto* actor = runner.GetComponent<Actor>();
  auto* mark = runner.GetComponent<ColourMark>();
  ASSERT_TRUE(actor && mark);
  Frames(1);
  // Pins the prefab's starting colour, so that the switch to Blue below is a real change.
  ASSERT_EQ(actor->Type, NpcType::Red);
  for (int side = 0; side < 2; ++side) {
    ASSERT_TRUE(mark->Marks()[side]) << side;
    EXPECT_EQ(Drawn(mark->Marks()[side]), MarkShape::Triangle) << side;
    EXPECT_EQ(mark->Marks()[side]->Parent()->Name(), "Chest");
  }
  // The back's mark faces the camera behind the runner.
  EXPECT_GT(mark->Marks()[0]->Position().z, 0.1f);
  // Index 0 is the chest's front (+z) and index 1 the back (-z). The runner stands at z = 0, so
  // the sign of z alone tells them apart.
  EXPECT_LT(mark->Marks()[1]->Position().z, -0.1f);
  EXPECT_GT(glm::dot(mark->Marks()[1]->Forward(), glm::vec3(0, 0, -1)), 0.99f);
  // What a gate does: a new colour and a repaint.
  actor->Type = NpcType::Blue;
  actor->ChangeToColor();
  Frames(1);
  EXPECT_EQ(Drawn(mark->Marks()[0]), MarkShape::Circle);
  EXPECT_EQ(Drawn(mark->Marks()[1]), MarkShape::Circle);
}

TEST_F(ColourMarkTest, AGateShowsTheColourOfItsName) {
  // The prefix "ColGate_" is eight characters long and the rest names the colour. "Pink" is no
  // NpcType name, so that gate is expected to show no mark.
  const std::pair<const char*, MarkShape> gates[] = {{"ColGate_Blue", MarkShape::Circle},
                                                     {"ColGate_Yellow", MarkShape::Square},
                                                     {"ColGate_White", MarkShape::Cross},
                                                     {"ColGate_Red", MarkShape::Triangle},
                                                     {"ColGate_Pink", MarkShape::None}};
  std::vector<ColourMark*> marks;
  for (auto [name, shape] : gates) {
    SceneObject& g = Place("ColourGate", {0, 0, 20});
    // Renamed before the first frame runs, so the name is already in place when the marks are
    // first updated.
    g.SetName(name);
    marks.push_back(g.GetComponent<ColourMark>());
    ASSERT_TRUE(marks.back());
  }
  Frames(1);
  for (size_t i = 0; i < marks.size(); ++i) {
    EXPECT_EQ(Drawn(*marks[i]), gates[i].second) << gates[i].first;
    // The Pink gate shows nothing, so there is no mark position to check.
    if (gates[i].second == MarkShape::None) continue;
    // In the middle of the glass, on the side the runner comes from.
    const glm::vec3 p = marks[i]->Marks()[0]->Position();
    EXPECT_GT(p.y, 1.2f);
    EXPECT_LT(p.y, 1.8f);
    EXPECT_LT(p.z, 20.0f);
  }
}

TEST_F(ColourMarkTest, TheSettingHidesAndShowsEveryMark) {
  Actor_Npc_Ragdoll& m = Member({0, 0, 10}, NpcType::Blue);
  SceneObject& gate = Place("ColourGate", {0, 0, 20});
  Frames(1);
  auto* a = m.Owner().GetComponent<ColourMark>();
  auto* b = gate.GetComponent<ColourMark>();
  EXPECT_TRUE(a->Shown() && b->Shown());
  GameSettings::SetColourMarks(false);
  Frames(1);
  EXPECT_FALSE(a->Shown() || b->Shown());
  // Hiding switches the mark object off and keeps it: the reference taken from Marks() must still
  // be valid here.
  EXPECT_FALSE(a->Marks()[0]->ActiveSelf());
  m.VariateTo(NpcType::Red);  // a recolouring while hidden is shown when they come back
  Frames(1);
  GameSettings::SetColourMarks(true);
  Frames(1);
  EXPECT_EQ(Drawn(*a), MarkShape::Triangle);
  // This gate was never renamed or recoloured, so the triangle comes from the prefab as placed,
  // which is therefore a red gate.
  EXPECT_EQ(Drawn(*b), MarkShape::Triangle);
}

TEST_F(ColourMarkTest, ACrowdsMarksShareOneMeshAndMaterialPerShape) {
  std::vector<Actor_Npc_Ragdoll*> crowd;
  // Ten rows of twelve, 0.8 apart: x runs from -4.4 to 11 * 0.8 - 4.4 = 4.4, and z from 10 to 9 *
  // 0.8 + 10 = 17.2, with i / 12 as an integer division. Even members are Blue and odd ones Red,
  // sixty of each.
  for (int i = 0; i < 120; ++i)
    crowd.push_back(&Member({(i % 12) * 0.8f - 4.4f, 0, 10.0f + (i / 12) * 0.8f},
                            i % 2 ? NpcType::Red : NpcType::Blue));
  Frames(1);
  const MeshRenderer* first[2] = {nullptr, nullptr};
  for (int i = 0; i < 120; ++i) {
    const auto* r =
        crowd[i]->Owner().GetComponent<ColourMark>()->Marks()[0]->GetComponent<MeshRenderer>();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->cast_shadows);
    // A reference to the pointer, so the assignment below stores into the array: the first member
    // of each colour becomes the one the rest of that colour are compared with. Slot 0 is Blue,
    // slot 1 Red.
    const MeshRenderer*& f = first[i % 2];
    if (!f) f = r;
    EXPECT_EQ(r->GetMesh(), f->GetMesh());
    EXPECT_EQ(r->GetMaterial(), f->GetMaterial());
  }
  EXPECT_EQ(first[0]->GetMesh(), MarkMesh(MarkShape::Circle));
  EXPECT_EQ(first[1]->GetMesh(), MarkMesh(MarkShape::Triangle));
  // The material is shared across shapes as well, so only the mesh differs between a circle and a
  // triangle.
  EXPECT_EQ(first[0]->GetMaterial(), first[1]->GetMaterial());
  EXPECT_TRUE(first[0]->GetMaterial());
}

TEST_F(ColourMarkTest, ACopyOfAMarkedMemberTakesOverItsMarkAndFollowsItsOwnColour) {
  Actor_Npc_Ragdoll& m = Member({0, 0, 10}, NpcType::Red);
  Frames(1);
  // The parent is cloned because the components sit on its child "Body"; cloning the owner alone
  // would leave out the rest of the member.
  SceneObject& copy = engine::CloneObject(*m.Owner().Parent());  // as the object pool does
  auto* cm = copy.Find("Body")->GetComponent<Actor_Npc_Ragdoll>();
  auto* mark = copy.Find("Body")->GetComponent<ColourMark>();
  ASSERT_TRUE(cm && mark);
  cm->VariateTo(NpcType::White);
  Frames(1);
  EXPECT_EQ(Drawn(*mark), MarkShape::Cross);
  // The original must keep its triangle: if the copy still pointed at the original's mark,
  // recolouring the copy would change this one.
  EXPECT_EQ(Drawn(*m.Owner().GetComponent<ColourMark>()), MarkShape::Triangle);
  SceneObject* chest = mark->Marks()[0]->Parent();
  // The mark must hang on the copy's own chest, not on the chest of the member it was cloned from.
  EXPECT_TRUE(chest->IsDescendantOf(&copy));
  int marks = 0;
  // The comparison adds 0 or 1 per child. Two would mean that the component made a new mark beside
  // the one that came with the clone.
  for (SceneObject* c : chest->Children()) marks += c->Name() == "ColourMark";
  EXPECT_EQ(marks, 1) << "the copied mark is taken over, not doubled";
}

}  // namespace
