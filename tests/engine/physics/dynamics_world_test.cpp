// The engine's dynamics world leaves sleepers out of two of Bullet's passes; these runs drive it
// and Bullet's own world through the same operations and require the same numbers, bit for bit,
// at every step: a row of boxes falls asleep, a ball woken by game code knocks it awake, a
// sleeper is given a velocity without waking, and (in one case) a fast body uses continuous
// collision.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/physics/physics_internal.h"

using engine::DynamicsWorld;

namespace {

struct Case {
  const char* name;
  bool ccd;  // one fast body with continuous collision falls onto the floor
};

// One Bullet world of the given kind with the test's bodies; every operation is the same for
// both kinds.
template <typename World>
struct Rig {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  World world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape floor_shape{btVector3(20, 0.5f, 20)};
  btBoxShape box_shape{btVector3(0.5f, 0.5f, 0.5f)};
  btSphereShape ball_shape{0.5f};
  std::vector<std::unique_ptr<btRigidBody>> bodies;  // floor, 5 boxes, ball, lone box, [fast]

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

  explicit Rig(bool ccd) {
    world.setGravity(btVector3(0, -9.8f, 0));
    world.setForceUpdateAllAabbs(false);  // as the engine runs it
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
  Rig<btDiscreteDynamicsWorld> bare(GetParam().ccd);
  Rig<DynamicsWorld> ours(GetParam().ccd);
  bool slept = false, woke = false;
  for (int step = 0; step < 400; ++step) {
    bare.Act(step);
    ours.Act(step);
    bare.world.stepSimulation(0.02f, 0, 0.02f);
    ours.world.stepSimulation(0.02f, 0, 0.02f);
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
  EXPECT_TRUE(slept);    // the boxes and the ball were asleep before the knock
  EXPECT_TRUE(woke);     // and the knock moved the row
  if (GetParam().ccd) {  // the fast ball stopped on the floor instead of passing through it
    EXPECT_GT(bare.bodies[8]->getWorldTransform().getOrigin().y(), 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, DynamicsWorldTest,
                         testing::Values(Case{"sleepers", false}, Case{"with_ccd", true}),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace
