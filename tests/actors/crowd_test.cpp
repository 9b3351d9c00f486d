// Crowd members: the knock, the collapse, the recolouring wave, the back wall.
#include <gtest/gtest.h>

#include "actors/actor_npc.h"
#include "actors/back_wall.h"
#include "actors/npc_group_trigger.h"
#include "engine/anim/animator.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/physics/contact.h"
#include "engine/physics/physics_world.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "levelflow/layers.h"
#include "tests/actors/crowd_fixture.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::SceneObject;

class CrowdTest : public crowd_testing::CrowdStage {
 protected:
  // The horizontal force the member's body took in the last physics step.
  static glm::vec2 LastForce(Actor_Npc_Ragdoll& m, const glm::vec3& v_before) {
    const glm::vec3 dv = m.Body()->Velocity() - v_before;
    const glm::vec3 f = dv * m.Body()->Mass() / 0.02f;
    return {f.x, f.z};
  }
  static bool PaintedIn(Actor_Npc_Ragdoll& m, NpcType t) {
    const auto& mats = m.Renderer()->Materials();
    return mats.size() == 1 && mats[0] == engine::render::LoadMaterial(NpcTypeName(t));
  }
};

// The hit strength is min(50 + 5 x speed, 300) times the offset from the hitter (not normalised),
// applied as a continuous force for one physics step.
TEST_F(CrowdTest, FallDownPushesAwayFromTheHitterWithTheCappedStrength) {
  struct Case {
    float speed;
    glm::vec3 hitter_offset;  // hitter position minus member position
    glm::vec2 force;          // expected (x, z)
  } cases[] = {
      {0.0f, {0, 0, -0.75f}, {0, 0.75f * 50}},               // a still finger: 50
      {10.0f, {0, 0, -0.75f}, {0, 0.75f * 100}},             // 50 + 5 x 10
      {50.0f, {0, 0, -0.75f}, {0, 0.75f * 300}},             // capped from 50 on
      {400.0f, {0, 0, -0.75f}, {0, 0.75f * 300}},            // and stays there
      {50.0f, {0.6f, 0, -0.8f}, {-0.6f * 300, 0.8f * 300}},  // sideways too
      {50.0f, {0, 0, -1.5f}, {0, 1.5f * 300}},               // twice as far, twice as hard
  };
  for (const Case& c : cases) {
    Actor_Npc_Ragdoll& m = Member({0, 5, 10});  // in the air: nothing touches it
    SceneObject& hitter = Make("Hitter");
    hitter.SetPosition(m.Owner().Position() + c.hitter_offset);
    Frames(1, 0.02);
    const glm::vec3 before = m.Body()->Velocity();
    m.FallDown(hitter, c.speed);
    Frames(1, 0.02);
    const glm::vec2 f = LastForce(m, before);
    EXPECT_NEAR(f.x, c.force.x, 0.5f) << c.speed;
    EXPECT_NEAR(f.y, c.force.y, 0.5f) << c.speed;
    scene().Destroy(m.Owner().Parent() ? *m.Owner().Parent() : m.Owner());
    scene().Destroy(hitter);
  }
}

TEST_F(CrowdTest, OnlyAnAwakeMemberTurnsPlaysTheHitAndFails) {
  Floor();
  Actor_Npc_Ragdoll& m = Member({0, 0, 5});
  SceneObject& hitter = Make("Hitter");
  hitter.SetPosition({0.5f, 0, 4});
  Frames(2, 0.02);
  auto* anim = m.Owner().GetComponent<engine::Animator>();
  const glm::quat facing = m.Owner().Rotation();

  // Idle: pushed, nothing else.
  glm::vec3 v = m.Body()->Velocity();
  m.FallDown(hitter, 50);
  Frames(1, 0.02);
  EXPECT_GT(glm::length(m.Body()->Velocity() - v), 1.0f);
  EXPECT_EQ(m.Status, NPCStatus::Idle);
  EXPECT_EQ(anim->CurrentState(), "Idle");
  EXPECT_FALSE(anim->IsTriggerSet("HitFly"));
  EXPECT_GT(std::abs(glm::dot(m.Owner().Rotation(), facing)), 0.99999f);

  // Awake: faces the hitter, plays the hit, fails.
  m.Body()->SetVelocity({});
  m.Status = NPCStatus::Normal;
  m.FallDown(hitter, 50);
  EXPECT_EQ(m.Status, NPCStatus::Failing);
  glm::vec3 to_hitter = hitter.Position() - m.Owner().Position();
  to_hitter.y = 0;
  EXPECT_GT(glm::dot(m.Owner().Forward(), glm::normalize(to_hitter)), 0.999f);
  Frames(1, 0.02);
  EXPECT_EQ(anim->CurrentState(), "HitFly");

  // Failing: pushed again, still failing.
  v = m.Body()->Velocity();
  m.FallDown(hitter, 50);
  Frames(1, 0.02);
  EXPECT_GT(glm::length(m.Body()->Velocity() - v), 1.0f);
  EXPECT_EQ(m.Status, NPCStatus::Failing);
}

// The hit animation's event at 1.15 s collapses the member into its ragdoll.
TEST_F(CrowdTest, TheHitAnimationEndsInTheRagdoll) {
  Floor();
  Actor_Npc_Ragdoll& m = Member({0, 0, 5});
  SceneObject& hitter = Make("Hitter");
  hitter.SetPosition({0, 0, 4.3f});
  Frames(1);
  SceneObject& pm = m._NPC_PM->Owner();
  EXPECT_FALSE(pm.ActiveSelf());
  m.Status = NPCStatus::Normal;
  LogCapture log;
  m.FallDown(hitter, 0);
  Seconds(1.1);
  EXPECT_EQ(m.Status, NPCStatus::Failing);
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
  Seconds(0.1);
  EXPECT_EQ(m.Status, NPCStatus::Died);
  EXPECT_TRUE(pm.ActiveSelf());
  EXPECT_TRUE(m.Body()->IsKinematic());
  EXPECT_FALSE(m.Owner().GetComponent<engine::Collider>()->IsEnabled());
  EXPECT_EQ(m._NPC_PM->State(), engine::RagdollState::Dead);
  ASSERT_EQ(log.Count(LogLevel::Error), 1u);  // the collapse's diagnostic
  EXPECT_TRUE(log.Contains(LogLevel::Error, "1"));
  // The limp ragdoll lies on the floor, off the crowd layer, the wave cannot find it.
  Seconds(1.5);
  for (const auto& b : m._NPC_PM->Bodies())
    if (b) {
      EXPECT_NE(b->Owner().Layer(), game::kCrowdLayer) << b->Owner().Name();
      EXPECT_GT(b->Owner().Position().y, -0.1f) << b->Owner().Name();
    }
  EXPECT_TRUE(engine::PhysicsWorld::Of(eng)
                  .OverlapSphere(m.Owner().Position(), 3.0f, engine::LayerBit(game::kCrowdLayer))
                  .empty());
}

// A collapsed member touched by another member's body collapses again 0.15 s later; in any
// other status such a touch does nothing.
TEST_F(CrowdTest, ACollapsedMemberTouchedByACrowdBodyCollapsesAgain) {
  Actor_Npc_Ragdoll& m = Member({0, 0, 5});
  Actor_Npc_Ragdoll& other = Member({3, 0, 5});
  Frames(1);
  engine::Contact touch;
  touch.other = other.Owner().GetComponent<engine::Collider>();
  LogCapture log;
  for (NPCStatus s : {NPCStatus::Idle, NPCStatus::Normal, NPCStatus::Failing, NPCStatus::Fly}) {
    m.Status = s;
    m.Collided(touch);
  }
  Seconds(0.5);
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
  m.AE_Died();
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
  m.Collided(touch);
  Seconds(0.1);
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
  Seconds(0.1);
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
  EXPECT_EQ(m.Status, NPCStatus::Died);
}

// The shipped member is light enough that a knock visibly sends it flying: a stand-in runner
// at the run's speed (2 x BaseSpeed = 10 m/s, 60 frames a second) knocks whatever it enters,
// as the runner's trigger does.
class KnockTest : public CrowdTest {
 protected:
  struct Result {
    float top_speed;  // the member's fastest (the least over the lanes)
    float ahead;      // how far in front of its runner it collapsed (the least)
  };
  // Three lanes 20 m apart, the member a little farther each time, so that the runner's
  // trigger first reaches it at different points of the physics step.
  Result Knock(float hit_speed, float offset) {
    struct Knocker : engine::Component {
      float hit_speed = 0;
      void Frame() override { Owner().Translate({0, 0, 10.0f / 60.0f}); }
      void TriggerEntered(engine::Collider& c) override {
        if (auto* m = c.Owner().GetComponent<Actor_Npc_Ragdoll>()) m->FallDown(Owner(), hit_speed);
      }
    };
    Floor({100, 1, 80});
    std::vector<Actor_Npc_Ragdoll*> members;
    std::vector<SceneObject*> runners;
    for (int lane = 0; lane < 3; ++lane) {
      const float x = 20.0f * static_cast<float>(lane - 1);
      members.push_back(&Member({x + offset, 0, 5 + 0.1f * static_cast<float>(lane)}));
      members.back()->Status = NPCStatus::Normal;
      SceneObject& r = Make("Runner");
      r.SetTag("Player");
      auto& body = r.AddComponent<engine::RigidBody>();
      body.SetKinematic(true);
      body.SetUseGravity(false);
      auto& solid = r.AddComponent<engine::CapsuleCollider>();
      solid.SetRadius(0.32f);
      solid.SetHeight(1.8f);
      solid.SetCenter({0, 0.9f, 0});
      auto& box = r.AddComponent<engine::BoxCollider>();
      box.SetTrigger(true);
      box.SetSize({0.9f, 1.8f, 0.9f});
      box.SetCenter({0, 0.9f, 0});
      r.SetPosition({x, 0, 0});
      runners.push_back(&r);
    }
    Frames(1);
    for (SceneObject* r : runners) r->AddComponent<Knocker>().hit_speed = hit_speed;
    std::vector<float> top(3, 0.0f), ahead(3, 0.0f);
    for (int i = 0; i < 300; ++i) {
      Frames(1);
      for (size_t k = 0; k < 3; ++k)
        if (members[k]->Status != NPCStatus::Died) {
          top[k] = std::max(top[k], glm::length(members[k]->Body()->Velocity()));
          ahead[k] = members[k]->Owner().Position().z - runners[k]->Position().z;
        }
    }
    for (auto* m : members) EXPECT_EQ(m->Status, NPCStatus::Died);
    return {*std::min_element(top.begin(), top.end()),
            *std::min_element(ahead.begin(), ahead.end())};
  }
};

TEST_F(KnockTest, AHardKnockSendsTheMemberFlyingAheadOfTheRunner) {
  const Result r = Knock(50, 0.15f);
  EXPECT_GT(r.top_speed, 18.0f);  // measured 20.3 m/s
  EXPECT_GT(r.ahead, 5.0f);       // measured 7.7 m
}

TEST_F(KnockTest, AGlancingKnockSendsItAside) {
  const Result r = Knock(50, 0.5f);
  EXPECT_GT(r.top_speed, 18.0f);  // measured 23.2 m/s
  EXPECT_GT(r.ahead, 3.0f);       // measured 5.9 m
}

TEST_F(KnockTest, AWeakKnockStillCarriesItOffAtTheRunnersSpeed) {
  const Result r = Knock(0, 0.15f);
  EXPECT_GT(r.top_speed, 12.0f);  // measured 15.3 m/s
}

class WaveTest : public CrowdTest {
 protected:
  // A group at z = 10 with one wave centre and members at 0, 0.9 and 3 m from it.
  void SetUp() override {
    Floor();
    group = &Make("Crowd_0");
    group->SetPosition({0, 0, 10});
    auto& box = group->AddComponent<engine::BoxCollider>();
    box.SetTrigger(true);
    box.SetSize({6, 3, 8});
    box.SetCenter({0, 1.5f, -2});
    centre = &Make("VariationsPos_0", group);
    centre->SetLocalPosition({0, 1, 0});
    near_ = &Member({0, 0, 0}, NpcType::Red, group);
    mid_ = &Member({0.9f, 0, 0}, NpcType::Red, group);
    far_ = &Member({3, 0, 0}, NpcType::Red, group);
    wave = &group->AddComponent<NPCGroupTrigger>();
    wave->VariationsPos = {engine::Ref<SceneObject>(centre)};
  }
  // The stand-in runner steps into the group's volume.
  void Enter() {
    Runner().SetPosition({0, 0, 5});
    Frames(1);
  }
  static bool PuffShown(Actor_Npc_Ragdoll& m) { return m.Owner().Find("EF")->ActiveSelf(); }

  SceneObject* group = nullptr;
  SceneObject* centre = nullptr;
  NPCGroupTrigger* wave = nullptr;
  Actor_Npc_Ragdoll *near_ = nullptr, *mid_ = nullptr, *far_ = nullptr;
};

TEST_F(WaveTest, WithNoPassesTheGroupWakesButNobodyIsRecoloured) {
  Colours(NpcType::Red, NpcType::Blue);
  wave->DeffuseCount = 0;
  Frames(2);
  EXPECT_EQ(near_->Status, NPCStatus::Idle);
  Enter();
  for (auto* m : {near_, mid_, far_}) {
    EXPECT_EQ(m->Status, NPCStatus::Normal);
    EXPECT_EQ(m->Type, NpcType::Red);
    EXPECT_TRUE(PaintedIn(*m, NpcType::Red));
    EXPECT_FALSE(PuffShown(*m));
  }
}

TEST_F(WaveTest, SpreadsFromItsCentreInTheLevelsOtherColourWhileTheRunnerKeepsItsOwn) {
  Colours(NpcType::Red, NpcType::Blue);
  Frames(2);
  Enter();  // the first pass runs in the frame of the entry
  EXPECT_EQ(near_->Type, NpcType::Blue);
  EXPECT_TRUE(PaintedIn(*near_, NpcType::Blue));
  EXPECT_TRUE(PuffShown(*near_));
  EXPECT_EQ(mid_->Type, NpcType::Red);  // 0.9 m away: reached as the sphere grows
  Seconds(1.2);  // 70 passes: the radius ends near 0.77, reaching capsules 1.07 m away
  EXPECT_EQ(mid_->Type, NpcType::Blue);
  EXPECT_TRUE(PaintedIn(*mid_, NpcType::Blue));
  EXPECT_EQ(far_->Type, NpcType::Red);
  EXPECT_FALSE(PuffShown(*far_));
}

TEST_F(WaveTest, OnceAGateChangedTheRunnerTheWaveGivesTheRunnersStartColour) {
  Actor& runner = Colours(NpcType::Red, NpcType::Blue);
  Frames(2);
  runner.Type = NpcType::Yellow;  // through a gate
  near_->VariateTo(NpcType::Yellow);
  Enter();
  EXPECT_EQ(near_->Type, NpcType::Red);
  EXPECT_TRUE(PaintedIn(*near_, NpcType::Red));
}

TEST_F(WaveTest, PassesOverStrangersOnTheCrowdLayerAndCollapsedMembers) {
  Colours(NpcType::Red, NpcType::Blue);
  SceneObject& stranger = Make("Stranger");
  stranger.SetLayer(game::kCrowdLayer);
  stranger.SetPosition(centre->Position());
  stranger.AddComponent<engine::SphereCollider>().SetRadius(0.2f);
  Frames(2);
  near_->AE_Died();  // its collider goes out of the world
  Enter();
  Seconds(1.2);
  EXPECT_EQ(near_->Type, NpcType::Red);
  EXPECT_EQ(mid_->Type, NpcType::Blue);
}

TEST_F(WaveTest, EndsWhenTheGroupsComponentIsDisabledAndCanBeStartedByHand) {
  Colours(NpcType::Red, NpcType::Blue);
  Frames(2);
  Enter();
  wave->SetEnabled(false);
  Seconds(1.2);
  EXPECT_EQ(near_->Type, NpcType::Blue);
  EXPECT_EQ(mid_->Type, NpcType::Red);  // the wave stopped before it grew that far
  wave->SetEnabled(true);
  wave->DeffuseCount = 70;
  wave->BeginVariation();
  Seconds(1.2);
  EXPECT_EQ(mid_->Type, NpcType::Blue);
}

// The back wall switches off the whole member, from its body or from its ragdoll's core, and
// only during the run. A tagged collider without the member's structure above it is left alone.
TEST_F(CrowdTest, TheBackWallRemovesMembersOnlyDuringTheRun) {
  SceneObject& wall = Make("BackWall");
  auto& back = wall.AddComponent<BackWall>();
  Actor_Npc_Ragdoll& m = Member({0, 0, 5});
  Frames(1);
  SceneObject& root = *m.Owner().Parent();
  auto& body = *m.Owner().GetComponent<engine::Collider>();
  m._NPC_PM->Owner().SetActive(true);
  engine::RigidBody* core = m._NPC_PM->Core();
  ASSERT_TRUE(core);
  ASSERT_EQ(core->Owner().Tag(), "NPC_PM_CORE");
  auto& core_collider = *core->Owner().GetComponent<engine::Collider>();

  for (GameState s :
       {GameState::BeforeStart, GameState::Win, GameState::Fail, GameState::SavingGirl}) {
    GameManager::GameState = s;
    back.TriggerEntered(body);
    back.TriggerEntered(core_collider);
    EXPECT_TRUE(root.ActiveSelf()) << GameStateName(s);
  }
  GameManager::GameState = GameState::Normal;
  back.TriggerEntered(body);
  EXPECT_FALSE(root.ActiveSelf());
  EXPECT_TRUE(m.Owner().ActiveSelf());
  root.SetActive(true);
  m._NPC_PM->Owner().SetActive(true);
  back.TriggerEntered(core_collider);
  EXPECT_FALSE(root.ActiveSelf());
  EXPECT_TRUE(m._NPC_PM->Owner().ActiveSelf());

  // Tagged colliders at the top of the scene, or one level below it.
  SceneObject& lone_core = Make("LooseCore");
  lone_core.SetTag("NPC_PM_CORE");
  auto& c1 = lone_core.AddComponent<engine::SphereCollider>();
  SceneObject& holder = Make("Holder");
  SceneObject& low_core = Make("LowCore", &holder);
  low_core.SetTag("NPC_PM_CORE");
  auto& c2 = low_core.AddComponent<engine::SphereCollider>();
  SceneObject& lone_body = Make("LooseBody");
  lone_body.SetTag("NPC_PM");
  auto& c3 = lone_body.AddComponent<engine::SphereCollider>();
  back.TriggerEntered(c1);
  back.TriggerEntered(c2);
  back.TriggerEntered(c3);
  EXPECT_TRUE(lone_core.ActiveSelf());
  EXPECT_TRUE(holder.ActiveSelf());
  EXPECT_TRUE(low_core.ActiveSelf());
  EXPECT_TRUE(lone_body.ActiveSelf());
}

// The simple member walks backward while awake and only an awake one reacts to a hit.
TEST_F(CrowdTest, TheSimpleMemberWalksWhileAwakeAndKeepsItsColourInTheWave) {
  Colours(NpcType::Red, NpcType::Blue);
  SceneObject& o = Make("Walker");
  auto& body = o.AddComponent<engine::RigidBody>();
  body.SetUseGravity(false);
  o.AddComponent<engine::SphereCollider>();
  auto& npc = o.AddComponent<Actor_Npc>();
  npc.Type = NpcType::Red;
  o.SetPosition({0, 0, 5});
  SceneObject& hitter = Make("Hitter");
  hitter.SetPosition({0, 0, 4});
  Frames(60);
  EXPECT_FLOAT_EQ(o.Position().z, 5.0f);
  npc.FallDown(hitter, 0, false);
  EXPECT_EQ(npc.Status, NPCStatus::Idle);
  npc.Status = NPCStatus::Normal;
  GameManager::GameState = GameState::BeforeStart;
  Frames(60);
  EXPECT_FLOAT_EQ(o.Position().z, 5.0f);
  GameManager::GameState = GameState::Normal;
  Frames(60);
  EXPECT_NEAR(o.Position().z, 5.0f - 0.2f, 0.01f);

  npc.FallDown(hitter, 1000, false);
  EXPECT_EQ(npc.Status, NPCStatus::Failing);
  const glm::vec3 e = o.EulerAngles();
  EXPECT_NEAR(e.x, 0.0f, 1e-3f);
  EXPECT_NEAR(e.z, 0.0f, 1e-3f);
  EXPECT_LE(e.y, 180.01f);
  const float z = o.Position().z;
  const float expected_dv = (z - 4.0f) * 3 * 300 * 0.02f / body.Mass();  // min(200 + 100, 700)
  Frames(1, 0.02);
  EXPECT_NEAR(body.Velocity().z, expected_dv, 0.05f);
  npc.AE_Died();
  EXPECT_EQ(npc.Status, NPCStatus::Died);

  npc.Variation();
  EXPECT_EQ(npc.Type, NpcType::Red);  // only the look follows the wave
}

}  // namespace
