/*
 * Builds small object trees, clones them with CloneObject and compares the copy with the original.
 * The component types register their members as named fields, and those registrations decide how a
 * value reaches the copy. Each test sets values away from their defaults before cloning, so a
 * field that was skipped shows up as its default. The tests cover hand-written fields, references
 * inside and outside the cloned tree, the moment Created runs, and a reference whose target has
 * been destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/clone.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

enum class Mood { Calm, Angry };

struct Target : Component {
  int Hits = 0;
};

// Every kind of field, each set away from its default in the tests.
struct Gadget : Component {
  float Speed = 1.0f;
  double Weight = 2.0;
  int Count = 3;
  bool Armed = false;
  std::string Label = "plain";
  Mood Temper = Mood::Calm;
  glm::vec3 Offset{0.0f};
  glm::quat Turn{1, 0, 0, 0};
  std::vector<float> Steps;
  Ref<SceneObject> Buddy;  // an object
  Ref<Target> Aim;         // a component
  std::vector<Ref<SceneObject>> Team;
  // Not registered as a field, so the copy's value comes from its own Created. The start value -1
  // tells a Created that never ran from one that ran too early and saw the default speed, 1.
  int created_speed_seen = -1;  // Created sees the copied values
  void Created() override { created_speed_seen = static_cast<int>(Speed); }
};

TS_REGISTER_TEST_COMPONENT(Target) {
  type.Field("Hits", &Target::Hits);
}
// A new member of Gadget needs a line here too, and a non-default value and a check in the tree
// test, or its cloning goes untested.
TS_REGISTER_TEST_COMPONENT(Gadget) {
  type.Field("Speed", &Gadget::Speed)
      .Field("Weight", &Gadget::Weight)
      .Field("Count", &Gadget::Count)
      .Field("Armed", &Gadget::Armed)
      .Field("Label", &Gadget::Label)
      .Field("Temper", &Gadget::Temper)
      .Field("Offset", &Gadget::Offset)
      .Field("Turn", &Gadget::Turn)
      .Field("Steps", &Gadget::Steps)
      .Field("Buddy", &Gadget::Buddy)
      .Field("Aim", &Gadget::Aim)
      .Field("Team", &Gadget::Team);
}

// Hand-written fields: one read back as JSON, one copied directly (a shared resource), one
// write-only.
struct Lamp : Component {
  float brightness = 1.0f;
  std::shared_ptr<int> bulb;  // a resource JSON cannot carry
  int wired = 0;
};
TS_REGISTER_TEST_COMPONENT(Lamp) {
  using J = nlohmann::json;
  // Three routes: Brightness has a setter and a getter, so its value can pass through JSON. Bulb's
  // setter ignores its JSON, so the copier chained after it does the work. Wired has neither
  // getter nor copier, so there is nothing to read its value from.
  type.Field(
          "Brightness", "float",
          [](Lamp& l, const J& j, FieldContext&) { l.brightness = j.get<float>(); },
          [](const Lamp& l) -> J { return l.brightness; })
      .Field("Bulb", "string", [](Lamp&, const J&, FieldContext&) {})
      .CopiedBy([](const Lamp& from, Lamp& to) { to.bulb = from.bulb; })
      .Field("Wired", "int", [](Lamp& l, const J& j, FieldContext&) { l.wired = j.get<int>(); });
}

class CloneTest : public testing_support::EngineTest {};

TEST_F(CloneTest, HandWrittenFieldsCopyThroughTheirGetterOrCopierOrKeepTheirDefault) {
  SceneObject& o = Make("Lamp");
  Lamp& l = o.AddComponent<Lamp>();
  l.brightness = 0.25f;
  l.bulb = std::make_shared<int>(60);
  l.wired = 5;
  Lamp* c = CloneObject(o).GetComponent<Lamp>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->brightness, 0.25f);
  // Compares the pointers, not the numbers: a new int holding 60 would fail.
  EXPECT_EQ(c->bulb, l.bulb);  // the same resource
  EXPECT_EQ(c->wired, 0);      // write-only: the default
}

TEST_F(CloneTest, CopiesTheTreeAndEveryFieldAndRemapsReferencesInsideIt) {
  SceneObject& outside = Make("Outside");
  SceneObject& root = Make("Robot");
  root.SetTag("Enemy");
  root.SetLayer(7);
  root.SetLocalPosition({1, 2, 3});
  SceneObject& arm = Make("Arm", &root);
  arm.SetLocalScale({2, 2, 2});
  SceneObject& hand = Make("Hand", &arm);
  hand.SetActive(false);
  Target& target = hand.AddComponent<Target>();
  target.Hits = 9;
  Gadget& g = root.AddComponent<Gadget>();
  g.Speed = 7.5f;
  g.Weight = 0.25;
  g.Count = -4;
  g.Armed = true;
  g.Label = "loaded";
  g.Temper = Mood::Angry;
  g.Offset = {0.5f, -1, 2};
  g.Turn = glm::normalize(glm::quat(0.9f, 0.1f, 0.3f, -0.2f));
  g.Steps = {1, 2.5f};
  g.Buddy = Ref<SceneObject>(&arm);
  g.Aim = Ref<Target>(&target);
  // One entry inside the cloned tree, one outside it and one null, checked by index below, so the
  // copy must keep both order and length.
  g.Team = {Ref<SceneObject>(&hand), Ref<SceneObject>(&outside), nullptr};
  g.SetEnabled(false);
  Frames(1);

  // With no parent given, the copy goes under the same parent as the original.
  SceneObject& copy = CloneObject(root);
  Frames(1);
  EXPECT_EQ(copy.Parent(), root.Parent());
  EXPECT_EQ(copy.Tag(), "Enemy");
  EXPECT_EQ(copy.Layer(), 7);
  EXPECT_EQ(copy.LocalPosition(), glm::vec3(1, 2, 3));
  SceneObject* carm = copy.Find("Arm");
  ASSERT_NE(carm, nullptr);
  ASSERT_NE(carm, &arm);
  EXPECT_EQ(carm->LocalScale(), glm::vec3(2, 2, 2));
  // The hand was switched off above, so this also relies on Find returning inactive children.
  SceneObject* chand = carm->Find("Hand");
  ASSERT_NE(chand, nullptr);
  EXPECT_FALSE(chand->ActiveSelf());
  ASSERT_NE(chand->GetComponent<Target>(), nullptr);
  EXPECT_EQ(chand->GetComponent<Target>()->Hits, 9);

  Gadget* c = copy.GetComponent<Gadget>();
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->IsEnabled());
  EXPECT_EQ(c->Speed, 7.5f);
  EXPECT_EQ(c->Weight, 0.25);
  EXPECT_EQ(c->Count, -4);
  EXPECT_TRUE(c->Armed);
  EXPECT_EQ(c->Label, "loaded");
  EXPECT_EQ(c->Temper, Mood::Angry);
  EXPECT_EQ(c->Offset, g.Offset);
  EXPECT_EQ(c->Turn, g.Turn);  // exact: read back as the quaternion itself
  EXPECT_EQ(c->Steps, g.Steps);
  // Inside the tree: the copy's own objects. Outside: the same target. Null stays null.
  EXPECT_EQ(c->Buddy.Get(), carm);
  EXPECT_EQ(c->Aim.Get(), chand->GetComponent<Target>());
  ASSERT_EQ(c->Team.size(), 3u);
  EXPECT_EQ(c->Team[0].Get(), chand);
  EXPECT_EQ(c->Team[1].Get(), &outside);
  EXPECT_FALSE(c->Team[2]);
  // The original is untouched.
  EXPECT_EQ(g.Buddy.Get(), &arm);
  EXPECT_EQ(g.Aim.Get(), &target);
}

// Speed is 5 when the clone is taken, so the copy's Created must record 5; filling in the fields
// after Created would leave 1.
TEST_F(CloneTest, TheCopyWakesWithItsValuesInPlaceUnderTheGivenParent) {
  SceneObject& root = Make("Robot");
  root.AddComponent<Gadget>().Speed = 5;
  SceneObject& shelf = Make("Shelf");
  SceneObject& copy = CloneObject(root, &shelf);
  Frames(1);
  EXPECT_EQ(copy.Parent(), &shelf);
  EXPECT_EQ(copy.GetComponent<Gadget>()->created_speed_seen, 5);
}

TEST_F(CloneTest, AReferenceToAnObjectDestroyedMeanwhileIsNull) {
  SceneObject& root = Make("Robot");
  SceneObject& gone = Make("Gone");
  root.AddComponent<Gadget>().Buddy = Ref<SceneObject>(&gone);
  scene().Destroy(gone);
  // Runs a frame so that the destruction is done before the clone is taken. A live object outside
  // the tree would have stayed referenced, as Outside does in the tree test.
  Frames(1);
  SceneObject& copy = CloneObject(root);
  EXPECT_FALSE(copy.GetComponent<Gadget>()->Buddy);
}

}  // namespace
