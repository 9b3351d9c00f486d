// The crowd's ragdoll budget: collapsed members out of the camera's view sleep where they are
// and fall on when seen again; beyond the cap, the oldest stop once they lie still.
#include <gtest/gtest.h>

#include <vector>

#include "actors/ragdoll_budget.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/render/camera.h"
#include "tests/actors/crowd_fixture.h"

namespace {

using engine::SceneObject;

class RagdollBudgetTest : public crowd_testing::CrowdStage {
 protected:
  RagdollBudgetTest() {
    Floor({200, 1, 80});
    eng.GetInput().SetScreenSize(750, 1334);
    camera = &Make("Main Camera");
    camera->SetTag("MainCamera");
    camera->SetPosition({0, 2, -10});  // looking down +Z: 3.2 m either side at z = 0
    camera->AddComponent<engine::render::Camera>();
    budget = &camera->AddComponent<RagdollBudget>();
  }
  // Members at `xs` along z = 0 (standing, or `height` up in the air), collapsed one frame apart
  // in that order.
  std::vector<engine::ActiveRagdoll*> Collapse(const std::vector<float>& xs, float height = 0) {
    std::vector<Actor_Npc_Ragdoll*> members;
    for (float x : xs) members.push_back(&Member({x, height, 0}));
    Frames(1);
    std::vector<engine::ActiveRagdoll*> out;
    for (Actor_Npc_Ragdoll* m : members) {
      m->AE_Died();
      out.push_back(m->_NPC_PM.Get());
      Frames(1);
    }
    return out;
  }
  static void Throw(engine::ActiveRagdoll& r, const glm::vec3& v) {
    for (const auto& b : r.Bodies()) b->SetVelocity(v);
  }
  static float HipsY(engine::ActiveRagdoll& r) { return r.Core()->Owner().Position().y; }

  SceneObject* camera;
  RagdollBudget* budget;
};

// Two games at once (a test, a benchmark): each scene's collapsed members go to its own budget.
TEST_F(RagdollBudgetTest, EachSceneKeepsItsOwnBudget) {
  Collapse({0});
  {
    struct Other : RagdollBudgetTest {
      using RagdollBudgetTest::budget;
      using RagdollBudgetTest::Collapse;
      void TestBody() override {}
    } other;
    other.Collapse({0, 1});
    EXPECT_EQ(other.budget->Tracked(), 2);
  }
  EXPECT_EQ(budget->Tracked(), 1);
  Collapse({2});
  EXPECT_EQ(budget->Tracked(), 2);
}

TEST_F(RagdollBudgetTest, OutOfViewARagdollSleepsInMidAirAndFallsOnOnceSeen) {
  const auto r = Collapse({0, 30});
  ASSERT_EQ(budget->Tracked(), 2);
  engine::ActiveRagdoll& seen = *r[0];
  engine::ActiveRagdoll& unseen = *r[1];
  Throw(seen, {0, 5, 0});
  Throw(unseen, {0, 5, 0});
  Frames(10);
  EXPECT_FALSE(seen.Asleep());
  ASSERT_TRUE(unseen.Asleep());
  const float hung = HipsY(unseen);
  EXPECT_GT(hung, 1.0f);  // stopped on its way up
  Frames(60);
  EXPECT_EQ(HipsY(unseen), hung);
  EXPECT_EQ(budget->Simulating(), 1);

  camera->SetPosition({30, 2, -10});  // the camera comes to it: it falls on from where it hung
  Frames(30);
  EXPECT_FALSE(unseen.Asleep());
  EXPECT_LT(HipsY(unseen), hung - 0.5f);
  Frames(240);  // and lies still at last, with the first one out of view now
  EXPECT_TRUE(unseen.Asleep());
  EXPECT_LT(HipsY(unseen), 0.4f);
}

// A ragdoll out of view whose shadow falls into the picture is left to fall: its shadow would
// hang there otherwise. The sun (the default light here) shines toward +X, -Y and +Z.
TEST_F(RagdollBudgetTest, ARagdollWhoseShadowIsSeenKeepsFalling) {
  engine::ActiveRagdoll& high = *Collapse({-7}, 8)[0];
  Frames(1);
  const float from = HipsY(high);
  ASSERT_GT(from, 8.0f);
  Frames(20);
  EXPECT_FALSE(high.Asleep());
  EXPECT_LT(HipsY(high), from - 0.3f);
}

// With a cap of two, four members collapsing in view all fall freely; the two oldest stop as
// soon as they lie still, before the rest time that stops the latest two. None stops in mid-air.
TEST_F(RagdollBudgetTest, BeyondTheCapTheOldestStopOnceTheyLieStill) {
  budget->MaxAwake = 2;
  const auto r = Collapse({-2.4f, -0.8f, 0.8f, 2.4f});
  int frames_older_stopped_first = 0;
  for (int f = 0; f < 240; ++f) {
    Frames(1);
    for (engine::ActiveRagdoll* x : r)
      if (x->Asleep()) {
        EXPECT_LT(HipsY(*x), 0.4f) << "stopped in mid-air, frame " << f;
      }
    if (r[0]->Asleep() && r[1]->Asleep() && !r[2]->Asleep() && !r[3]->Asleep())
      ++frames_older_stopped_first;
    if (f < 10) {
      EXPECT_EQ(budget->Simulating(), 4) << "frame " << f;
    }
  }
  EXPECT_GT(frames_older_stopped_first, 20);  // a third of a second or more
  EXPECT_EQ(budget->Simulating(), 0);

  // A member switched off (the back wall) is forgotten.
  r[0]->Owner().Parent()->SetActive(false);
  Frames(1);
  EXPECT_EQ(budget->Tracked(), 3);
}

}  // namespace
