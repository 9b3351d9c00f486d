/*
 * Exercises a pool of scene objects: how copies of a template are stocked, handed out, taken back
 * and refused. A pool keeps units in stock in IdlePool and units handed out in InvalidPool; Pop
 * moves a unit from the first to the second, and Recovery moves it back. The tests follow this
 * through the sizes of the two and the pointers that Pop returns. A recording unit shows when
 * hooks run, a unit with fields shows what a copy carries over, and a bullet is run through
 * physics steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "kit/gopool.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// The hook names go into a static list because the pool makes the copies itself, so the test has
// no pointer to them while they are stocked. Each override still calls the base hook, which keeps
// the normal behaviour of a unit.
struct Shell : GOPoolUnit {
  static inline std::vector<std::string> calls;
  void OnInit() override {
    calls.push_back("init");
    GOPoolUnit::OnInit();
  }
  void OnPop() override {
    calls.push_back("pop");
    GOPoolUnit::OnPop();
  }
  void OnRecovery() override {
    calls.push_back("recovery");
    GOPoolUnit::OnRecovery();
  }
};
TS_REGISTER_TEST_COMPONENT(Shell) {}

// A unit with settings and a reference into its own tree: copies are full copies.
struct Dart : GOPoolUnit {
  float Speed = 1.0f;
  engine::Ref<engine::SceneObject> Tip;
};
TS_REGISTER_TEST_COMPONENT(Dart) {
  type.Field("Speed", &Dart::Speed).Field("Tip", &Dart::Tip);
}

class GOPoolTest : public testing_support::EngineTest {
 protected:
  // The list is static and outlives a test, so it must be emptied before each one.
  GOPoolTest() { Shell::calls.clear(); }
  SceneObject& Template(bool with_unit = true) {
    SceneObject& t = Make("Shell");
    t.SetTag("Ammo");
    t.SetLayer(4);
    Make("Tip", &t).SetLocalPosition({0, 0, 0.5f});
    if (with_unit) t.AddComponent<Shell>();
    return t;
  }
  LogCapture logs;
};

TEST_F(GOPoolTest, HandsOutItsStockThenReportsAnEmptyQueueUntilItGrows) {
  SceneObject& parent = Make("Pool");
  GOPool<Shell> pool(&Template(), 3, &parent);
  ASSERT_EQ(parent.ChildCount(), 3u);
  for (SceneObject* copy : parent.Children()) {
    EXPECT_FALSE(copy->ActiveSelf());
    EXPECT_EQ(copy->Tag(), "Ammo");
    EXPECT_EQ(copy->Layer(), 4);
    ASSERT_NE(copy->Find("Tip"), nullptr);
    EXPECT_EQ(copy->Find("Tip")->LocalPosition().z, 0.5f);
  }
  // One init for each copy and nothing else: stocking runs neither the pop nor the recovery hook,
  // and the template's own unit is not initialised.
  EXPECT_EQ(Shell::calls, (std::vector<std::string>{"init", "init", "init"}));
  for (int i = 0; i < 3; ++i) {
    Shell* s = pool.Pop();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->Owner().ActiveSelf());
  }
  EXPECT_EQ(pool.Pop(), nullptr);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "Idle queue empty!"));
  for (int n : {0, -1}) {
    pool.IncreaseCapacity(n);
    EXPECT_EQ(parent.ChildCount(), 3u);
  }
  pool.IncreaseCapacity(2);
  EXPECT_NE(pool.Pop(), nullptr);
  EXPECT_NE(pool.Pop(), nullptr);
  // The 3 first units and the 2 added ones are all out, as none was taken back.
  EXPECT_EQ(pool.InvalidPool.size(), 5u);
  EXPECT_TRUE(pool.IdlePool.empty());
}

TEST_F(GOPoolTest, TakenBackUnitsComeOutAgainInTheOrderTheyWentIdle) {
  GOPool<Shell> pool(&Template(), 2, nullptr);
  Shell* a = pool.Pop();
  Shell* b = pool.Pop();
  // The units go back in the opposite order to their popping, so a first-in, first-out queue gives
  // b and then a, while a stack would give a first.
  pool.Recovery(b);
  pool.Recovery(a);
  EXPECT_FALSE(a->Owner().ActiveSelf());
  EXPECT_EQ(pool.Pop(), b);
  EXPECT_EQ(pool.Pop(), a);
}

TEST_F(GOPoolTest, RecoveringAUnitThatIsNotOutIsRefused) {
  GOPool<Shell> pool(&Template(), 2, nullptr);
  GOPool<Shell> other(&Template(), 1, nullptr);
  Shell* a = pool.Pop();
  pool.Recovery(a);
  logs.Clear();
  Shell* stranger = other.Pop();
  // The cast gives the null the same type as the other entries, which the braced list needs to
  // deduce its element type.
  for (Shell* s : {a, stranger, static_cast<Shell*>(nullptr)}) {
    pool.Recovery(s);  // taken back twice, from another pool, none at all
    EXPECT_EQ(logs.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(
        logs.Contains("The SceneObject you are recoverying is not contained in InvalidPool"));
    logs.Clear();
  }
  // The idle ones are a, once, and the unit that was never popped; a second entry for a would let
  // two callers hold the same unit.
  EXPECT_EQ(pool.IdlePool.size(), 2u);
  EXPECT_TRUE(pool.InvalidPool.empty());
  EXPECT_THROW(pool.RecoveryAll(), std::logic_error);
}

TEST_F(GOPoolTest, TemplateWithoutAUnitIsRefusedOrGivenOne) {
  SceneObject& bare = Template(false);
  GOPool<Shell> refused(&bare, 3, nullptr);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "The Original GO must inherit from [GOPoolUnit]"));
  EXPECT_TRUE(refused.IdlePool.empty());
  refused.IncreaseCapacity(2);
  EXPECT_TRUE(refused.IdlePool.empty());
  EXPECT_EQ(refused.Pop(), nullptr);

  // The flag makes the pool add the missing unit to the template itself, so this must come after
  // the refused pool, which needs the template bare.
  GOPool<Shell> given(&bare, 2, nullptr, true);
  EXPECT_NE(bare.GetComponent<Shell>(), nullptr);
  EXPECT_EQ(given.IdlePool.size(), 2u);
  EXPECT_NE(given.Pop(), nullptr);
}

TEST_F(GOPoolTest, AUnitDestroyedElsewhereIsSkipped) {
  GOPool<Shell> pool(&Template(), 2, nullptr);
  // The front unit is the one due out next, so Pop has to pass over it; of the stock of 2 only one
  // is left to hand out.
  scene().Destroy(pool.IdlePool.front()->Owner());
  Shell* s = pool.Pop();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->Alive());
  EXPECT_EQ(pool.Pop(), nullptr);
}

TEST_F(GOPoolTest, CopiesCarryFieldValuesAndPointIntoThemselves) {
  SceneObject& t = Make("Dart");
  SceneObject& tip = Make("Tip", &t);
  Dart& d = t.AddComponent<Dart>();
  d.Speed = 12;
  // This points at the template's own child; each copy must end up pointing at its own, not at
  // this one.
  d.Tip = Ref<SceneObject>(&tip);
  GOPool<Dart> pool(&t, 2, nullptr);
  Dart* a = pool.Pop();
  Dart* b = pool.Pop();
  ASSERT_TRUE(a && b);
  for (Dart* x : {a, b}) {
    EXPECT_NE(x, &d);
    EXPECT_EQ(x->Speed, 12.0f);
    EXPECT_EQ(x->Tip.Get(), x->Owner().Find("Tip"));
  }
}

TEST_F(GOPoolTest, BulletIsPushedForwardOnPopAndStoppedOnRecovery) {
  SceneObject& t = Make("Bullet");
  auto& body = t.AddComponent<RigidBody>();
  body.SetMass(2);
  body.SetUseGravity(false);
  t.AddComponent<SphereCollider>().SetRadius(0.1f);
  t.AddComponent<Bullet_GOPOOL>();
  t.SetActive(false);
  GOPool<Bullet_GOPOOL> pool(&t, 1, nullptr);
  auto& world = PhysicsWorld::Of(eng);
  Bullet_GOPOOL* b = pool.Pop();
  ASSERT_NE(b, nullptr);
  auto* copy_body = b->Owner().GetComponent<RigidBody>();
  EXPECT_EQ(copy_body->Mass(), 2.0f);  // the copy keeps the template's settings
  world.FixedStep(0.02f);
  // The push acts for one step only: a force of 10 that stayed on would give 0.2 after the second
  // step.
  EXPECT_NEAR(copy_body->Velocity().z, 0.1f, 1e-5f);  // 10 * 0.02 / 2
  world.FixedStep(0.02f);
  EXPECT_NEAR(copy_body->Velocity().z, 0.1f, 1e-5f);
  pool.Recovery(b);
  EXPECT_EQ(copy_body->Velocity(), glm::vec3(0.0f));
  EXPECT_EQ(pool.Pop(), b);
  world.FixedStep(0.02f);
  EXPECT_NEAR(copy_body->Velocity().z, 0.1f, 1e-5f);  // from rest again
}

}  // namespace
