// The engine's dynamics world leaves sleepers out of two of Bullet's passes; these runs drive it
// and Bullet's own world through the same operations and require the same numbers, bit for bit,
// at every step: a row of boxes falls asleep, a ball woken by game code knocks it awake, a
// sleeper is given a velocity without waking, (in one case) a fast body uses continuous
// collision, and (in another) chains of bodies linked by joints tumble onto the floor and onto
// each other beside a scatter of loose boxes, each its own island, as a heap of ragdolls among a
// crowd, and (in a third) a packed crowd of capsules joins at once and is run through. The
// engine's broadphase searches its tree with its own loop: the pairs it files must be Bullet's,
// in Bullet's order, at every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/physics/physics_internal.h"

using engine::Broadphase;
using engine::DynamicsWorld;

namespace {

struct Case {
  const char* name;
  bool ccd;             // one fast body with continuous collision falls onto the floor
  bool chains = false;  // chains of jointed boxes and loose boxes
  bool crowd = false;   // a crowd of capsules, their boxes overlapping, runs into each other
};

// One Bullet world of the given kind with the test's bodies; every operation is the same for
// both kinds.
template <typename World, typename Broad>
struct Rig {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  Broad broadphase;
  btSequentialImpulseConstraintSolver solver;
  World world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape floor_shape{btVector3(20, 0.5f, 20)};
  btBoxShape box_shape{btVector3(0.5f, 0.5f, 0.5f)};
  btSphereShape ball_shape{0.5f};
  btCapsuleShape capsule_shape{0.3f, 1.2f};
  std::vector<std::unique_ptr<btRigidBody>> bodies;        // floor, 5 boxes, ball, lone box, [fast]
  std::vector<std::unique_ptr<btTypedConstraint>> joints;  // gone before the bodies

  btRigidBody& Add(btCollisionShape& shape, float mass, const btVector3& at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape.calculateLocalInertia(mass, inertia);
    bodies.push_back(std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, &shape, inertia)));
    btRigidBody& b = *bodies.back();
    b.setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    b.setInterpolationWorldTransform(b.getWorldTransform());
    world.addRigidBody(&b);
    return b;
  }

  explicit Rig(const Case& c) {
    const bool ccd = c.ccd, chains = c.chains;
    world.setGravity(btVector3(0, -9.8f, 0));
    world.setForceUpdateAllAabbs(false);     // as the engine runs it
    broadphase.setVelocityPrediction(0.5f);  // same
    Add(floor_shape, 0, btVector3(0, -0.5f, 0));
    for (int i = 0; i < 5; ++i)
      Add(box_shape, 1, btVector3(static_cast<float>(i) * 1.01f, 0.5f, 0));
    Add(ball_shape, 1, btVector3(-4, 0.5f, 0));
    Add(box_shape, 1, btVector3(-10, 0.5f, 6)).setDamping(0.3f, 0.3f);  // never hit
    if (ccd) {
      btRigidBody& fast = Add(ball_shape, 1, btVector3(8, 30, 0));
      fast.setCcdMotionThreshold(0.05f);
      fast.setCcdSweptSphereRadius(0.2f);
      fast.setLinearVelocity(btVector3(0, -80, 0));
    }
    if (chains) {
      for (int c = 0; c < 6; ++c) {
        btRigidBody* prev = nullptr;
        for (int k = 0; k < 4; ++k) {
          const btVector3 at(-7.5f + 2.5f * static_cast<float>(c),
                             3.0f + 1.1f * static_cast<float>(k),
                             -8.0f + 0.3f * static_cast<float>(k));
          btRigidBody& b = Add(box_shape, 1, at);
          b.setAngularVelocity(btVector3(0.5f * static_cast<float>(c), 1, 0));
          if (prev) {
            const btTransform fa(btQuaternion::getIdentity(), btVector3(0, 0.55f, 0));
            const btTransform fb(btQuaternion::getIdentity(), btVector3(0, -0.55f, 0));
            if ((c + k) % 2)
              joints.push_back(std::make_unique<btConeTwistConstraint>(*prev, b, fa, fb));
            else
              joints.push_back(std::make_unique<btHingeConstraint>(*prev, b, fa, fb));
            world.addConstraint(joints.back().get(), true);
          }
          prev = &b;
        }
      }
      for (int i = 0; i < 20; ++i)  // loose boxes, islands of their own
        Add(box_shape, 1, btVector3(-9.5f + static_cast<float>(i), 0.5f, 8.0f));
      // One chain falls across another.
      bodies[bodies.size() - 21]->setLinearVelocity(btVector3(-6, 0, 0));
    }
    if (c.crowd) {  // 8 x 6 at a 0.7 pitch, in two layers, the upper one falling onto the lower
      for (int i = 0; i < 96; ++i) {
        const btVector3 at(-2.5f + 0.7f * static_cast<float>(i % 8), 0.95f + 2.0f * (i / 48),
                           10.0f + 0.7f * static_cast<float>((i / 8) % 6));
        btRigidBody& b = Add(capsule_shape, 0.2f, at);
        if (i % 7 == 0) b.setLinearVelocity(btVector3(1.5f, 0, 2.5f));
      }
    }
  }

  // What game code does at a given step, before stepping.
  void Act(int step) {
    btRigidBody& ball = *bodies[6];
    if (step == 150) {
      ball.activate(true);
      ball.applyCentralImpulse(btVector3(12, 0, 0));
    }
    if (step == 200) bodies[7]->setLinearVelocity(btVector3(0, 0, -1));  // asleep, not woken
  }
};

class DynamicsWorldTest : public testing::TestWithParam<Case> {};

TEST_P(DynamicsWorldTest, SameSimulationAsBulletsOwnWorld) {
  Rig<btDiscreteDynamicsWorld, btDbvtBroadphase> bare(GetParam());
  Rig<DynamicsWorld, Broadphase> ours(GetParam());
  // The pairs of the cache, each as the two bodies' indices, in the cache's order.
  auto pairs = [](auto& rig) {
    std::vector<std::pair<int, int>> out;
    const btBroadphasePairArray& all =
        rig.broadphase.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < all.size(); ++i)
      out.emplace_back(
          static_cast<btCollisionObject*>(all[i].m_pProxy0->m_clientObject)->getWorldArrayIndex(),
          static_cast<btCollisionObject*>(all[i].m_pProxy1->m_clientObject)->getWorldArrayIndex());
    return out;
  };
  ASSERT_EQ(pairs(bare), pairs(ours)) << "as the bodies joined";
  size_t most_pairs = 0;
  bool slept = false, woke = false;
  for (int step = 0; step < 400; ++step) {
    bare.Act(step);
    ours.Act(step);
    bare.world.stepSimulation(0.02f, 0, 0.02f);
    ours.world.stepSimulation(0.02f, 0, 0.02f);
    const auto filed = pairs(bare);
    ASSERT_EQ(filed, pairs(ours)) << "at step " << step;
    most_pairs = std::max(most_pairs, filed.size());
    for (size_t i = 0; i < bare.bodies.size(); ++i) {
      const btRigidBody& a = *bare.bodies[i];
      const btRigidBody& b = *ours.bodies[i];
      ASSERT_EQ(0, std::memcmp(&a.getWorldTransform(), &b.getWorldTransform(), sizeof(btTransform)))
          << "body " << i << " at step " << step;
      ASSERT_EQ(a.getLinearVelocity(), b.getLinearVelocity())
          << "body " << i << " at step " << step;
      ASSERT_EQ(a.getAngularVelocity(), b.getAngularVelocity())
          << "body " << i << " at step " << step;
      ASSERT_EQ(a.getActivationState(), b.getActivationState())
          << "body " << i << " at step " << step;
    }
    if (step == 149)
      slept =
          !bare.bodies[1]->isActive() && !bare.bodies[6]->isActive() && !bare.bodies[7]->isActive();
    if (step > 150 && bare.bodies[1]->getWorldTransform().getOrigin().x() > 0.1f) woke = true;
  }
  EXPECT_TRUE(slept);  // the boxes and the ball were asleep before the knock
  EXPECT_TRUE(woke);   // and the knock moved the row
  if (GetParam().crowd) {
    EXPECT_GT(most_pairs, 150u);  // the crowd's boxes overlapped
  }
  if (GetParam().ccd) {  // the fast ball stopped on the floor instead of passing through it
    EXPECT_GT(bare.bodies[8]->getWorldTransform().getOrigin().y(), 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, DynamicsWorldTest,
                         testing::Values(Case{"sleepers", false}, Case{"with_ccd", true},
                                         Case{"jointed_chains", false, true},
                                         Case{"crowd", false, false, true}),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace
