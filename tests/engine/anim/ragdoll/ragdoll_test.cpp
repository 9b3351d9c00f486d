// The active ragdoll: alive bodies follow the animation, dead ones fall, tumble and pose the
// bones, off and on take the bodies out of the world and back.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <tuple>

#include "engine/anim/animator.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/anim/skeleton.h"
#include "engine/core/fields.h"
#include "engine/physics/physics_world.h"
#include "tests/support/test_support.h"

using engine::ActiveRagdoll;
using engine::RagdollState;
using engine::RigidBody;
using engine::SceneObject;
namespace rig = engine::rig;

namespace {

// What a crowd member does at the end of its hit animation: the ragdoll takes over.
struct Collapse : engine::Component {
  ActiveRagdoll* ragdoll = nullptr;
  int calls = 0;
  void AE_Died() {
    ++calls;
    ragdoll->Owner().SetActive(true);
    ragdoll->SetState(1);
  }
};

}  // namespace

TS_REGISTER_TEST_COMPONENT(Collapse) {
  type.Method("AE_Died", &Collapse::AE_Died);
}

namespace {

// A crowd member as the levels build it: Root / Body (animator, bones) and Root / PM (ragdoll),
// standing on a floor whose top is at y = 0.
class RagdollTest : public testing_support::EngineTest {
 protected:
  RagdollTest() {
    auto& floor = Make("Floor");
    floor.SetPosition({0, -0.5f, 0});
    floor.AddComponent<engine::BoxCollider>().SetSize({40, 1, 40});
    root = &Make("NPC");
    body = &Make("Body", root);
    engine::anim::BuildRigBones(*body);
    animator = &body->AddComponent<engine::Animator>();
    animator->ControllerName = "crowd";
    pm = &Make("PM", root);
    ragdoll = &pm->AddComponent<ActiveRagdoll>();
  }
  SceneObject* Bone(const char* name) { return engine::anim::FindDescendant(*body, name); }
  SceneObject& BodyObject(rig::Bone b) { return ragdoll->Body(b)->Owner(); }
  // Runs until the bodies have joined the world and taken the pose.
  void Settle() {
    for (int i = 0; i < 10 && !ragdoll->Settled(); ++i) Frames(1);
    ASSERT_TRUE(ragdoll->Settled());
  }
  float LowestBodyY() {
    float y = 1e9f;
    for (auto& b : ragdoll->Bodies()) y = std::min(y, b->Owner().Position().y);
    return y;
  }

  SceneObject* root;
  SceneObject* body;
  SceneObject* pm;
  engine::Animator* animator;
  ActiveRagdoll* ragdoll;
};

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tol) {
  EXPECT_NEAR(glm::length(a - b), 0.0f, tol)
      << a.x << "," << a.y << "," << a.z << " vs " << b.x << "," << b.y << "," << b.z;
}

}  // namespace

TEST_F(RagdollTest, AliveBodiesFollowTheAnimatedPoseKinematically) {
  Settle();
  Frames(20);
  for (int b : {rig::Hips, rig::Chest, rig::Head, rig::LowerArmR, rig::LowerLegL}) {
    const SceneObject& o = BodyObject(static_cast<rig::Bone>(b));
    const SceneObject* bone = Bone(std::string(rig::kBones[static_cast<size_t>(b)].name).c_str());
    ExpectNear(o.Position(), bone->Position(), 1e-4f);
    EXPECT_GT(std::abs(glm::dot(o.Rotation(), bone->Rotation())), 0.9999f);
    EXPECT_TRUE(ragdoll->Body(static_cast<rig::Bone>(b))->IsKinematic());
  }
  // The bodies are child objects named after their bones, the core ones reachable for tags.
  EXPECT_EQ(pm->Find("Chest"), &BodyObject(rig::Chest));
  EXPECT_EQ(ragdoll->CoreBodies().size(), 3u);
}

TEST_F(RagdollTest, DeadRagdollFallsAndComesToRestOnTheFloor) {
  Settle();
  ragdoll->SetState(RagdollState::Dead);
  float hips_start = BodyObject(rig::Hips).Position().y;
  Frames(60 * 4);
  const SceneObject& hips = BodyObject(rig::Hips);
  EXPECT_LT(hips.Position().y, hips_start - 0.4f);  // collapsed
  EXPECT_GT(LowestBodyY(), -0.05f);                 // on the floor, not through it
  float fastest = 0.0f;
  for (auto& b : ragdoll->Bodies()) fastest = std::max(fastest, glm::length(b->Velocity()));
  EXPECT_LT(fastest, 0.15f);  // at rest within four seconds
  // The skinned body follows: bones take the bodies' poses.
  ExpectNear(Bone("Hips")->Position(), hips.Position(), 1e-4f);
  EXPECT_GT(std::abs(glm::dot(Bone("Chest")->Rotation(), BodyObject(rig::Chest).Rotation())),
            0.9999f);
  // The joints hold the body together.
  for (int b = 1; b < rig::kBoneCount; ++b) {
    const int parent = rig::kBones[static_cast<size_t>(b)].parent;
    const glm::vec3 anchor = BodyObject(static_cast<rig::Bone>(b)).Position();
    const glm::vec3 expected = BodyObject(static_cast<rig::Bone>(parent))
                                   .TransformPoint(rig::kBones[static_cast<size_t>(b)].local);
    ExpectNear(anchor, expected, 0.05f);
  }
  // Knees only bend backward, elbows only forward (pitch of the lower limb in the upper one's
  // frame), wherever the fall left them; the solver lets a limit give a little.
  auto bend = [&](rig::Bone upper, rig::Bone lower) {
    const glm::quat rel = glm::inverse(BodyObject(upper).Rotation()) * BodyObject(lower).Rotation();
    return glm::degrees(2.0f *
                        std::asin(glm::clamp(rel.x * (rel.w < 0 ? -1.0f : 1.0f), -1.0f, 1.0f)));
  };
  for (auto [upper, lower, lo, hi] : {std::tuple{rig::UpperLegL, rig::LowerLegL, -10.0f, 155.0f},
                                      std::tuple{rig::UpperLegR, rig::LowerLegR, -10.0f, 155.0f},
                                      std::tuple{rig::UpperArmL, rig::LowerArmL, -155.0f, 10.0f},
                                      std::tuple{rig::UpperArmR, rig::LowerArmR, -155.0f, 10.0f}}) {
    const float a = bend(upper, lower);
    EXPECT_GE(a, lo) << rig::kBones[static_cast<size_t>(lower)].name;
    EXPECT_LE(a, hi) << rig::kBones[static_cast<size_t>(lower)].name;
  }
}

// A collapsed ragdoll falls asleep once its core has been still for RestTime, however its limbs
// twitch; a push wakes it, it moves, and it sleeps again when still. Put to sleep in mid-air it
// hangs where it is until woken.
TEST_F(RagdollTest, RagdollAtRestSleepsAndAPushWakesIt) {
  Settle();
  ragdoll->SetState(RagdollState::Dead);
  EXPECT_FALSE(ragdoll->Asleep());
  Frames(60 * 4);
  ASSERT_TRUE(ragdoll->Asleep());
  const glm::vec3 at = BodyObject(rig::Chest).Position();
  ragdoll->Chest()->AddForce({0, 0, 40}, engine::ForceMode::VelocityChange);
  Frames(2);
  EXPECT_FALSE(ragdoll->Asleep());
  Frames(60 * 4);
  EXPECT_TRUE(ragdoll->Asleep());
  EXPECT_GT(BodyObject(rig::Chest).Position().z, at.z + 0.5f);

  ragdoll->WakeUp();
  ragdoll->Chest()->AddForce({0, 6, 0}, engine::ForceMode::VelocityChange);
  Frames(10);
  ragdoll->Sleep();
  const float up = BodyObject(rig::Chest).Position().y;
  Frames(30);
  EXPECT_TRUE(ragdoll->Asleep());
  EXPECT_EQ(BodyObject(rig::Chest).Position().y, up);
  ragdoll->WakeUp();
  Frames(30);
  EXPECT_LT(BodyObject(rig::Chest).Position().y, up - 0.1f);  // falls on from where it hung
}

TEST_F(RagdollTest, PushedChestCarriesTheWholeBody) {
  Settle();
  ragdoll->SetState(RagdollState::Dead);
  Frames(1);
  ragdoll->Chest()->AddForce({0, 0, 6000});  // one physics step's worth
  Frames(60);
  for (int b : {rig::Hips, rig::Head, rig::LowerLegL, rig::LowerArmR})
    EXPECT_GT(BodyObject(static_cast<rig::Bone>(b)).Position().z, 0.5f)
        << rig::kBones[static_cast<size_t>(b)].name;
}

TEST_F(RagdollTest, GoingLimpKeepsTheVelocityTheAnimatedBodyHad) {
  Settle();
  for (int i = 0; i < 20; ++i) {
    root->Translate({0, 0, 3.0f / 60.0f});  // the member is carried forward at 3 m/s
    Frames(1);
  }
  ragdoll->SetState(RagdollState::Dead);
  Frames(1);
  EXPECT_NEAR(ragdoll->Core()->Velocity().z, 3.0f, 0.5f);
}

TEST_F(RagdollTest, SwitchingOffAndOnRemovesAndRestoresTheBodies) {
  Settle();
  auto& world = engine::PhysicsWorld::Of(eng);
  const size_t with = world.ObjectCount();
  pm->SetActive(false);
  Frames(1);
  EXPECT_EQ(world.ObjectCount(), with - rig::kBoneCount);
  for (auto& b : ragdoll->Bodies()) EXPECT_FALSE(b->InWorld());
  // Back on, somewhere else, and dead at once (as a crowd member collapses): the bodies rejoin
  // and take the character's pose there before they fall.
  root->SetPosition({5, 0, 5});
  pm->SetActive(true);
  ragdoll->SetState(RagdollState::Dead);
  Settle();
  EXPECT_EQ(world.ObjectCount(), with);
  ExpectNear(BodyObject(rig::Head).Position(), Bone("Head")->Position(), 0.05f);
  EXPECT_NEAR(BodyObject(rig::Hips).Position().x, 5.0f, 0.2f);
  EXPECT_FALSE(ragdoll->Core()->IsKinematic());
  Frames(120);
  EXPECT_LT(BodyObject(rig::Hips).Position().y, 0.6f);
}

TEST_F(RagdollTest, FrozenHoldsBodiesAndBones) {
  Settle();
  ragdoll->SetState(RagdollState::Dead);
  Frames(15);
  ragdoll->SetState(RagdollState::Frozen);
  const glm::vec3 held = BodyObject(rig::Head).Position();
  Frames(60);
  ExpectNear(BodyObject(rig::Head).Position(), held, 1e-4f);
  EXPECT_TRUE(ragdoll->Chest()->IsKinematic());
  EXPECT_GT(std::abs(glm::dot(Bone("Head")->Rotation(), BodyObject(rig::Head).Rotation())),
            0.9999f);
}

TEST_F(RagdollTest, RagdollWithoutACharacterWarnsOnceAndLeavesItsBodiesAlone) {
  engine::LogCapture log;
  auto& lone = Make("Lone");
  lone.SetPosition({-6, 0, 0});
  auto& r = lone.AddComponent<ActiveRagdoll>();
  Frames(30);
  size_t warnings = 0;
  for (const auto& l : log.Lines())
    if (l.text.find("no character") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1u);
  // Laid out in the bind pose where the ragdoll stands, and still there.
  EXPECT_NEAR(r.Core()->Owner().Position().x, -6.0f, 1e-4f);
  EXPECT_NEAR(r.Core()->Owner().Position().y, rig::kBones[rig::Hips].local.y, 1e-4f);
}

TEST_F(RagdollTest, HitFlyEndsInACollapseThroughTheDeathEvent) {
  auto& collapse = body->AddComponent<Collapse>();
  collapse.ragdoll = ragdoll;
  Frames(2);
  pm->SetActive(false);  // off while the member stands
  Frames(2);
  animator->SetTrigger("HitFly");
  Frames(60);
  EXPECT_EQ(collapse.calls, 0);
  EXPECT_FALSE(pm->ActiveSelf());
  Frames(15);  // the event sits near the end of the 1.3 s clip
  EXPECT_EQ(collapse.calls, 1);
  EXPECT_EQ(ragdoll->State(), RagdollState::Dead);
  Frames(180);
  EXPECT_EQ(collapse.calls, 1);  // once: the clip holds its last pose
  EXPECT_LT(BodyObject(rig::Hips).Position().y, 0.5f);
  ExpectNear(Bone("Hips")->Position(), BodyObject(rig::Hips).Position(), 1e-4f);
}

// The example of docs/anim.md: switched on, set dead and pushed in one go (as the runner dies),
// the push counts: the chest flies forward instead of moving a few centimetres.
TEST_F(RagdollTest, PushRightAfterSwitchingOnAndDyingCounts) {
  pm->SetActive(false);
  Frames(2);
  pm->SetActive(true);
  ragdoll->SetState(RagdollState::Dead);
  const float z0 = BodyObject(rig::Chest).Position().z;
  ragdoll->Chest()->AddForce({0, 0, 6000});
  Frames(30);
  EXPECT_GT(BodyObject(rig::Chest).Position().z - z0, 0.5f);
  EXPECT_GT(BodyObject(rig::Hips).Position().z, 0.3f);
}

// One ragdoll's limbs never make a pair with each other (Bullet never tests a hand against a
// thigh), but two ragdolls meet: a second one dropped onto the first, lying on the floor, lands
// on it and stays above it, and no limb of either sinks into the floor as deep as a thigh's
// radius, even pressed by the body on top (a few centimetres is the solver's give under 60 kg).
TEST_F(RagdollTest, LimbsOfOneRagdollNeverPairButTwoRagdollsMeet) {
  Settle();
  ragdoll->SetState(RagdollState::Dead);
  Frames(60 * 3);
  const glm::vec3 lying = BodyObject(rig::Chest).Position();
  SceneObject& root2 = Make("NPC2");
  root2.SetPosition({lying.x, 0.5f, lying.z});
  SceneObject& body2 = Make("Body", &root2);
  engine::anim::BuildRigBones(body2);
  body2.AddComponent<engine::Animator>().ControllerName = "crowd";
  auto& other = Make("PM", &root2).AddComponent<ActiveRagdoll>();
  for (int i = 0; i < 10 && !other.Settled(); ++i) Frames(1);
  ASSERT_TRUE(other.Settled());
  other.SetState(RagdollState::Dead);
  auto which = [&](const void* co) {
    for (auto* r : {ragdoll, &other})
      for (const auto& b : r->Bodies())
        if (b->Native() == co) return r == ragdoll ? 1 : 2;
    return 0;
  };
  auto& native = engine::PhysicsWorld::Of(eng).Native();
  bool met = false;
  for (int f = 0; f < 60 * 3; ++f) {
    Frames(1);
    const auto& pairs = native.getPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
      const int a = which(pairs[i].m_pProxy0->m_clientObject);
      EXPECT_FALSE(a != 0 && a == which(pairs[i].m_pProxy1->m_clientObject)) << "frame " << f;
    }
    auto* dispatcher = native.getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
      const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
      const int a = which(m->getBody0()), b = which(m->getBody1());
      if (a && b && a != b && m->getNumContacts() > 0) met = true;
    }
  }
  EXPECT_TRUE(met);
  EXPECT_GT(other.Core()->Owner().Position().y, ragdoll->Core()->Owner().Position().y);
  for (auto* r : {ragdoll, &other})
    for (const auto& b : r->Bodies()) {
      btVector3 lo, hi;
      b->Native()->getAabb(lo, hi);
      EXPECT_GT(lo.y(), -0.075f) << b->Owner().Path();
    }
}

// A crowd member's ragdoll waits for its fall: only reserved when placed, it has no bodies until
// it is switched on, and then stands as one built with the level does (the same objects and
// components) and joins the world in the same order, body by body and joint by joint in rig
// order, one after the other. Both then fall to the floor.
TEST_F(RagdollTest, AReservedRagdollIsBuiltAtItsFallAsOneBuiltWithTheLevel) {
  auto member = [&](float x, bool reserve) {
    SceneObject& r = Make(reserve ? "Reserved" : "Prepared");
    r.SetPosition({x, 0, 0});
    SceneObject& b = Make("Body", &r);
    engine::anim::BuildRigBones(b);
    b.AddComponent<engine::Animator>().ControllerName = "crowd";
    SceneObject& p = Make("PM", &r);
    p.SetActive(false);
    auto& rd = p.AddComponent<ActiveRagdoll>();
    if (reserve)
      rd.Reserve();
    else
      rd.Prepare();
    return &rd;
  };
  ActiveRagdoll* prepared = member(-4.0f, false);
  ActiveRagdoll* reserved = member(4.0f, true);
  Frames(2);
  EXPECT_EQ(prepared->Owner().ChildCount(), static_cast<size_t>(rig::kBoneCount));
  EXPECT_EQ(reserved->Owner().ChildCount(), 0u);
  for (ActiveRagdoll* r : {prepared, reserved}) {
    r->Owner().SetActive(true);
    r->SetState(RagdollState::Dead);
  }
  Frames(1);
  auto& world = engine::PhysicsWorld::Of(eng).Native();
  auto body_at = [&](const RigidBody* b) {
    const auto& objects = world.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i)
      if (objects[i] == b->Native()) return i;
    return -1;
  };
  auto joint_at = [&](const engine::Joint* j) {
    for (int i = 0; i < world.getNumConstraints(); ++i)
      if (world.getConstraint(i) == j->Native()) return i;
    return -1;
  };
  const SceneObject& a = prepared->Owner();
  const SceneObject& b = reserved->Owner();
  ASSERT_EQ(b.ChildCount(), a.ChildCount());
  int body_a = -1, body_b = -1, joint_a = -1, joint_b = -1;
  for (size_t i = 0; i < a.ChildCount(); ++i) {
    const SceneObject& ca = *a.Child(i);
    const SceneObject& cb = *b.Child(i);
    EXPECT_EQ(cb.Name(), ca.Name());
    ASSERT_EQ(cb.Components().size(), ca.Components().size()) << ca.Name();
    for (size_t k = 0; k < ca.Components().size(); ++k)
      EXPECT_EQ(typeid(*cb.Components()[k]), typeid(*ca.Components()[k])) << ca.Name() << k;
    // Each body right after the one before it, in both ragdolls; the joints likewise.
    const int at_a = body_at(ca.GetComponent<RigidBody>()),
              at_b = body_at(cb.GetComponent<RigidBody>());
    ASSERT_GE(at_a, 0);
    ASSERT_GE(at_b, 0);
    if (i > 0) {
      EXPECT_EQ(at_a, body_a + 1) << ca.Name();
      EXPECT_EQ(at_b, body_b + 1) << cb.Name();
    }
    body_a = at_a, body_b = at_b;
    if (const auto* ja = ca.GetComponent<engine::Joint>()) {
      const int jat_a = joint_at(ja), jat_b = joint_at(cb.GetComponent<engine::Joint>());
      ASSERT_GE(jat_a, 0);
      ASSERT_GE(jat_b, 0);
      if (joint_a >= 0) {
        EXPECT_EQ(jat_a, joint_a + 1) << ca.Name();
        EXPECT_EQ(jat_b, joint_b + 1) << cb.Name();
      }
      joint_a = jat_a, joint_b = jat_b;
    }
  }
  Frames(120);
  for (ActiveRagdoll* r : {prepared, reserved}) {
    EXPECT_FALSE(r->Core()->IsKinematic());
    EXPECT_LT(r->Core()->Owner().Position().y, 0.6f);
  }
}
