// Set pieces: columns and lamps topple across the track when the runner passes, and stay in the
// world; the consumable prop bursts.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "actors/column.h"
#include "actors/prop_base.h"
#include "engine/render/particles.h"
#include "engine/tween/ease.h"
#include "tests/actors/crowd_fixture.h"

namespace {

using engine::SceneObject;

class SetPieceTest : public crowd_testing::CrowdStage {
 protected:
  static float SignedRoll(const SceneObject& o) {
    const float z = o.LocalEulerAngles().z;
    return z > 180.0f ? z - 360.0f : z;
  }
};

TEST_F(SetPieceTest, PiecesToppleAcrossTheTrackInTwoSecondsAndStayOnTheGround) {
  struct Case {
    const char* prefab;
    float x, yaw;
    bool is_left;
    float roll;  // expected end roll
  } cases[] = {
      {"Column", -4.3f, 0, false, 90},  // the default column falls 90 degrees
      {"Column", 4.3f, 0, true, -90},   // the right-hand one the other way
      {"Lamp", -3.8f, 0, false, 75},    // the default lamp 75
      {"Lamp", 3.8f, 180, true, -75},
  };
  Floor({6, 0.6f, 120});        // the track
  Floor({160, 1, 120}, -0.6f);  // the ground beside it
  Frames(1);
  float z = 10;
  for (const Case& c : cases) {
    SceneObject& piece = Place(c.prefab, {c.x, -0.6f, z});
    piece.SetLocalEulerAngles({0, c.yaw, 0});
    if (auto* col = piece.GetComponent<Column>()) {
      EXPECT_EQ(col->TargetRotate, 90);
      col->IsLeft = c.is_left;
    } else {
      auto* lamp = piece.GetComponent<Lamp>();
      ASSERT_TRUE(lamp);
      EXPECT_EQ(lamp->TargetRotate, 75);
      EXPECT_TRUE(lamp->TriggerCollider && lamp->TriggerCollider->IsTrigger());
      lamp->IsLeft = c.is_left;
    }
    auto* body = piece.GetComponent<engine::RigidBody>();
    Frames(30);
    EXPECT_TRUE(body->IsKinematic()) << c.prefab << " falls only when the runner comes";

    Runner().SetPosition({0, 0, z});  // into the trigger over the track
    int frames = 0;
    while (body->IsKinematic() && frames < 5) {
      Frames(1);
      ++frames;
    }
    ASSERT_FALSE(body->IsKinematic()) << c.prefab;
    Runner().SetPosition({0, 0, -50});  // it runs on (a new entry would start the fall anew)
    Frames(59);                         // 1 s of the tween: in-circ has come 13.4 % of the way
    const float half = engine::EaseValue(engine::Ease::InCirc, 1.0f, 2.0f);
    EXPECT_NEAR(SignedRoll(piece), c.roll * half, 1.0f) << c.prefab << " " << c.x;
    Frames(60);  // the tween's end
    EXPECT_NEAR(SignedRoll(piece), c.roll, 0.01f) << c.prefab << " " << c.x;
    EXPECT_NEAR(piece.LocalEulerAngles().y, 180.0f, 0.01f);
    // It lies across the track.
    const float inward = c.x < 0 ? 1.0f : -1.0f;
    EXPECT_NEAR(piece.Up().x * inward, std::sin(glm::radians(std::abs(c.roll))), 0.01f);
    Frames(180);  // then physics has it
    EXPECT_GT(piece.Position().y, -1.2f) << c.prefab << " fell out of the world";
    z += 20;
  }
}

TEST_F(SetPieceTest, OnlyTheRunnerTopplesThem) {
  Floor({160, 1, 80}, -0.6f);
  SceneObject& column = Place("Column", {-4.3f, -0.6f, 10});
  SceneObject& lamp = Place("Lamp", {-3.8f, -0.6f, 20});
  SceneObject& stranger = Make("Stranger");
  auto& body = stranger.AddComponent<engine::RigidBody>();
  body.SetKinematic(true);
  stranger.AddComponent<engine::BoxCollider>().SetTrigger(true);
  for (float z : {10.0f, 20.0f}) {
    stranger.SetPosition({0, 1, z});
    Frames(10);
  }
  EXPECT_TRUE(column.GetComponent<engine::RigidBody>()->IsKinematic());
  EXPECT_TRUE(lamp.GetComponent<engine::RigidBody>()->IsKinematic());
}

// The burst stands beside the prop: switching the prop off would stop a burst below it.
TEST_F(SetPieceTest, AConsumedPropBurstsAndGoes) {
  const std::string file = testing_support::TempPath("prop_tt_fixture.json");
  std::ofstream(file) << R"({"name": "Pickup", "children": [
    {"name": "Prop", "components": {"Prop_TT": {"EF": "../Burst"}}},
    {"name": "Burst", "components": {"ParticleSystem": {"Puff": true}},
     "children": [{"name": "Inner", "components": {"ParticleSystem": {}}}]}]})";
  auto& lib = engine::TemplateLibrary::Of(eng);
  const engine::Template* t = lib.LoadFile(file);
  ASSERT_TRUE(t);
  SceneObject* pickup = lib.Instantiate(*t);
  ASSERT_TRUE(pickup);
  SceneObject& prop = *pickup->Find("Prop");
  auto* burst = pickup->Find("Burst")->GetComponent<engine::render::ParticleSystem>();
  auto* inner = pickup->Find("Burst/Inner")->GetComponent<engine::render::ParticleSystem>();
  Frames(1);
  EXPECT_FALSE(burst->IsEmitting());
  PropBase& eaten = *prop.GetComponent<PropBase>();
  eaten.BeEat();
  EXPECT_TRUE(burst->IsEmitting());
  EXPECT_TRUE(inner->IsEmitting());
  EXPECT_FALSE(prop.ActiveSelf());
  std::remove(file.c_str());
}

}  // namespace
