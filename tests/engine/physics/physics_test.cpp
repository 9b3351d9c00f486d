// The physics world's tests, by topic (search for a test's name):
//   bodies and forces   ForceModesChangeVelocityByTheirLaw, GravityAndPoseWriteBack,
//                       KinematicToggleStopsFollowsPushesAndFallsAgain, ComponentsOrderDoesNot...,
//                       BodyWithOnlyATrigger..., StepsRunFromTheFrameLoop, PhysicsDeterminism,
//                       IdenticalCollidersShareAShape... (and dynamics_world_test.cpp)
//   contacts            CollisionEnteredOncePerNewContact..., TriggerEnterAndExitOncePerPair,
//                       DisabledColliderRaisesNothing..., HandlerDestroyingObjectsMidDispatch...,
//                       ContactReachesEverySiblingOfAComponentDestroyedByItsHandler
//   moves and sweeps    FastRunnerEntersEveryThinPiece..., TeleportSweepsNothingBetween,
//                       MovedBodilessTriggerSeesSleepingBodies, FastBoxGrazingTheFloor...
//   sleeping            PutToSleepHoldsUntilWokenAndThresholdsDecideWhenBodiesSleep
//   layers and queries  LayerTableFiltersContactsAndQueries, OverlapSphereFinds..., LayerTableTest
//   levels and joints   DeactivatingALevelRemovesAllItsBodies..., JointsHoldBodiesTogether...
//   fields and clones   BadTemplateFieldsAreReported..., AClonedObjectCarriesEvery...,
//                       MeshColliderReadsItsTrianglesFromItsTemplateField
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <nlohmann/json.hpp>

#include "engine/core/clone.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

// A layer of the tests' own, besides the default 0 and the 3 some cases use.
constexpr int kOtherLayer = 15;

// Writes every contact call it receives as "enter:Other", "exit:Other", "hit:Other".
struct Recorder : Component {
  std::vector<std::string>* log = nullptr;
  std::vector<Contact> contacts;
  void TriggerEntered(Collider& c) override { Note("enter:", c); }
  void TriggerExited(Collider& c) override { Note("exit:", c); }
  void Collided(const Contact& c) override {
    contacts.push_back(c);
    Note("hit:", *c.other);
  }
  void Note(const char* what, Collider& c) {
    if (log) log->push_back(Owner().Name() + " " + what + c.Owner().Name());
  }
};

class PhysicsTest : public testing_support::EngineTest {
 protected:
  PhysicsWorld& world() { return PhysicsWorld::Of(eng); }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) world().FixedStep(0.02f);
  }
  SceneObject& Floor() {
    SceneObject& f = Make("Floor");
    f.SetPosition({0, -0.5f, 0});
    f.AddComponent<BoxCollider>().SetSize({40, 1, 40});
    Watch(f);
    return f;
  }
  SceneObject& Ball(const std::string& name, glm::vec3 at, float radius = 0.5f,
                    bool gravity = true) {
    SceneObject& o = Make(name);
    o.SetPosition(at);
    auto& b = o.AddComponent<RigidBody>();
    b.SetUseGravity(gravity);
    o.AddComponent<SphereCollider>().SetRadius(radius);
    Watch(o);
    return o;
  }
  // A kinematic capsule with a trigger, as the runner carries one.
  SceneObject& Runner(glm::vec3 at) {
    SceneObject& o = Make("Runner");
    o.SetPosition(at);
    o.AddComponent<RigidBody>().SetKinematic(true);
    auto& t = o.AddComponent<CapsuleCollider>();
    t.SetTrigger(true);
    Watch(o);
    return o;
  }
  Recorder& Watch(SceneObject& o) {
    auto& r = o.AddComponent<Recorder>();
    r.log = &log;
    return r;
  }
  std::vector<std::string> Of(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& l : log)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  std::vector<std::string> log;
};

using Strings = std::vector<std::string>;

TEST_F(PhysicsTest, ForceModesChangeVelocityByTheirLaw) {
  struct Case {
    ForceMode mode;
    float dv;
  } cases[] = {{ForceMode::Force, 0.1f},  // 10 * 0.02 / 2
               {ForceMode::Impulse, 5.0f},
               {ForceMode::VelocityChange, 10.0f},
               {ForceMode::Acceleration, 0.2f}};
  for (auto [mode, dv] : cases) {
    SceneObject& o = Ball("B", {0, 5, 0}, 0.5f, false);
    auto& b = *o.GetComponent<RigidBody>();
    b.SetMass(2);
    b.AddForce({0, 0, 10}, mode);
    Step();
    EXPECT_NEAR(b.Velocity().z, dv, 1e-5f) << static_cast<int>(mode);
    Step();  // a force lasts one step only
    EXPECT_NEAR(b.Velocity().z, dv, 1e-5f) << static_cast<int>(mode);
    scene().Destroy(o);
  }
}

TEST_F(PhysicsTest, GravityAndPoseWriteBack) {
  SceneObject& o = Ball("B", {0, 10, 0});
  Step(50);  // one second of free fall
  EXPECT_NEAR(o.GetComponent<RigidBody>()->Velocity().y, -9.81f, 1e-3f);
  EXPECT_NEAR(o.Position().y, 10.0f - 0.5f * 9.81f, 0.15f);
  // Moving a dynamic body's object by hand teleports it and keeps its velocity.
  o.SetPosition({3, 20, 0});
  Step();
  EXPECT_NEAR(o.Position().x, 3.0f, 1e-5f);
  EXPECT_NEAR(o.Position().y, 20.0f - 10.0f * 0.02f, 0.01f);
}

TEST_F(PhysicsTest, CollisionEnteredOncePerNewContactWithPointNormalAndTag) {
  SceneObject& floor = Floor();
  floor.SetTag("Ground");
  SceneObject& ball = Ball("Ball", {0, 2, 0});
  ball.SetTag("Prop");
  Step(150);  // falls, bounces a little, comes to rest
  EXPECT_EQ(Of("Ball"), Strings{"Ball hit:Floor"});
  EXPECT_EQ(Of("Floor"), Strings{"Floor hit:Ball"});
  const Contact& c = ball.GetComponent<Recorder>()->contacts.at(0);
  EXPECT_EQ(c.Tag(), "Ground");
  EXPECT_EQ(&c.Object(), &floor);
  EXPECT_EQ(c.Body(), nullptr);
  EXPECT_NEAR(c.point.y, 0.0f, 0.05f);
  EXPECT_NEAR(c.normal.y, 1.0f, 1e-3f);  // from the floor into the ball
  EXPECT_LT(c.relative_velocity.y, -1.0f);
  const Contact& f = floor.GetComponent<Recorder>()->contacts.at(0);
  EXPECT_EQ(f.Tag(), "Prop");
  EXPECT_NEAR(f.normal.y, -1.0f, 1e-3f);
  EXPECT_NEAR(ball.Position().y, 0.5f, 0.02f);
}

// A trigger passing through a target raises one entry and one exit on each side, whatever
// kinds the two are.
TEST_F(PhysicsTest, PairsNobodyHearsAreNotFollowedUntilAHandlerAppears) {
  SceneObject& floor = Make("Floor");
  floor.SetPosition({0, -0.5f, 0});
  floor.AddComponent<BoxCollider>().SetSize({40, 1, 40});
  SceneObject& ball = Make("Ball");
  ball.SetPosition({0, 0.5f, 0});  // resting on the floor
  ball.AddComponent<RigidBody>();
  ball.AddComponent<SphereCollider>();
  Step(5);
  EXPECT_EQ(world().PairCount(), 0u);  // the touch is not kept: nothing would hear its end
  // A listener arriving while the two touch hears the contact as new, once.
  Watch(ball);
  Step(20);
  EXPECT_EQ(Of("Ball"), Strings{"Ball hit:Floor"});
  EXPECT_EQ(world().PairCount(), 1u);
}

TEST_F(PhysicsTest, TriggerEnterAndExitOncePerPair) {
  struct Case {
    const char* name;
    bool trigger_kinematic;  // else static, and the target moves
    int target;              // 0 static box, 1 kinematic body, 2 dynamic body
  } cases[] = {{"kinematic trigger, static target", true, 0},
               {"kinematic trigger, kinematic target", true, 1},
               {"kinematic trigger, dynamic target", true, 2},
               {"static trigger, kinematic target", false, 1},
               {"static trigger, dynamic target", false, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    log.clear();
    SceneObject& trig = Make("Trigger");
    if (k.trigger_kinematic) trig.AddComponent<RigidBody>().SetKinematic(true);
    trig.AddComponent<SphereCollider>().SetTrigger(true);
    Watch(trig);
    SceneObject& target = Make("Target");
    if (k.target > 0) {
      auto& b = target.AddComponent<RigidBody>();
      b.SetKinematic(k.target == 1);
      b.SetUseGravity(false);
    }
    target.AddComponent<BoxCollider>();
    Watch(target);
    SceneObject& mover = k.trigger_kinematic ? trig : target;
    SceneObject& still = k.trigger_kinematic ? target : trig;
    still.SetPosition({0, 1, 0});
    for (int i = 0; i <= 100; ++i) {  // 8 units per second, from z = -4 to z = 4
      if (k.trigger_kinematic || k.target == 1) mover.SetPosition({0, 1, -4.0f + 0.16f * i});
      if (i == 0 && k.target == 2 && !k.trigger_kinematic) {
        mover.SetPosition({0, 1, -4});
        target.GetComponent<RigidBody>()->SetVelocity({0, 0, 8});
      }
      Step();
    }
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(Of("Trigger"), (Strings{"Trigger enter:Target", "Trigger exit:Target"}));
    EXPECT_EQ(Of("Target"), (Strings{"Target enter:Trigger", "Target exit:Trigger"}));
    scene().Destroy(trig);
    scene().Destroy(target);
  }
}

TEST_F(PhysicsTest, DisabledColliderRaisesNothingAndIsNotFound) {
  SceneObject& wall = Make("Wall");
  auto& box = wall.AddComponent<BoxCollider>();
  Watch(wall);
  SceneObject& runner = Runner({0, 0, -3});
  box.SetEnabled(false);
  for (int i = 0; i < 40; ++i) {
    runner.Translate({0, 0, 0.16f});
    Step();
  }
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(world().OverlapSphere({0, 0, 0}, 1.0f).empty());
  // Disabled while inside: it leaves silently; enabled again, it enters again.
  runner.SetPosition({0, 0, 0});
  box.SetEnabled(true);
  Step();
  box.SetEnabled(false);
  Step();
  box.SetEnabled(true);
  Step();
  EXPECT_EQ(Of("Wall"), (Strings{"Wall enter:Runner", "Wall enter:Runner"}));
}

TEST_F(PhysicsTest, LayerTableFiltersContactsAndQueries) {
  world().SetLayersCollide(3, kOtherLayer, false);
  struct Case {
    int runner_layer, target_layer;
    bool meets;
  } cases[] = {{0, 0, true},
               {3, kOtherLayer, false},
               {kOtherLayer, 3, false},
               {3, 3, true},
               {kOtherLayer, kOtherLayer, true}};
  for (auto [rl, tl, meets] : cases) {
    log.clear();
    SceneObject& target = Make("Target");
    target.SetLayer(tl);
    target.AddComponent<CapsuleCollider>();
    Watch(target);
    SceneObject& runner = Runner({0, 0, 0});
    runner.SetLayer(rl);
    Step();
    EXPECT_EQ(log.size(), meets ? 2u : 0u) << rl << " vs " << tl;
    scene().Destroy(runner);
    scene().Destroy(target);
  }
  // A layer change after joining takes effect at the next step.
  log.clear();
  SceneObject& a = Make("A");
  a.AddComponent<SphereCollider>();
  Watch(a);
  SceneObject& r = Runner({0, 0, 0});
  r.SetLayer(3);
  a.SetLayer(kOtherLayer);
  Step();
  EXPECT_TRUE(log.empty());
  a.SetLayer(0);
  Step();
  EXPECT_EQ(log.size(), 2u);
}

// A kinematic body that stands still falls asleep with the trigger it carries, and is then not
// tested against what sleeps around it (a crowd standing in a set piece's trigger); moved, both
// wake, meet what they reach, and keep a touch they rest in.
TEST_F(PhysicsTest, StillKinematicBodiesAndTheirTriggersSleepAndWakeWhenMoved) {
  SceneObject& post = Make("Post");
  post.SetPosition({3, 0, 0});
  post.AddComponent<SphereCollider>().SetRadius(0.5f);
  Watch(post);
  SceneObject& sleeper = Ball("Sleeper", {-3, 0, 0}, 0.5f, false);
  SceneObject& runner = Runner({0, 0, 0});
  RigidBody& body = *runner.GetComponent<RigidBody>();
  Step(150);  // three seconds still
  EXPECT_TRUE(body.IsSleeping());
  EXPECT_TRUE(sleeper.GetComponent<RigidBody>()->IsSleeping());
  EXPECT_TRUE(log.empty());
  runner.SetPosition({2.8f, 0, 0});  // into the post
  Step();
  EXPECT_FALSE(body.IsSleeping());
  EXPECT_EQ(Of("Runner"), std::vector<std::string>{"Runner enter:Post"});
  log.clear();
  Step(150);  // asleep inside it: the touch holds
  EXPECT_TRUE(body.IsSleeping());
  EXPECT_TRUE(log.empty());
  runner.SetPosition({-2.8f, 0, 0});  // out of the post, into the sleeping ball
  Step();
  EXPECT_EQ(Of("Runner"), (std::vector<std::string>{"Runner exit:Post", "Runner enter:Sleeper"}));
}

TEST_F(PhysicsTest, OverlapSphereFindsEnabledCollidersOnMaskedLayersOnce) {
  auto make = [&](const std::string& name, glm::vec3 at, int layer) -> Collider& {
    SceneObject& o = Make(name);
    o.SetPosition(at);
    o.SetLayer(layer);
    return o.AddComponent<SphereCollider>();
  };
  Collider& near15 = make("Near15", {0.5f, 0, 0}, kOtherLayer);
  make("Near0", {-0.5f, 0, 0}, 0);
  make("Far15", {5, 0, 0}, kOtherLayer);
  Collider& off = make("Off15", {0, 0.5f, 0}, kOtherLayer);
  off.Owner().SetActive(false);
  // A body made of two spheres counts once.
  SceneObject& two = Make("Two");
  two.SetLayer(kOtherLayer);
  two.SetPosition({0, 0, 0.5f});
  two.AddComponent<RigidBody>().SetUseGravity(false);
  auto& s1 = two.AddComponent<SphereCollider>();
  auto& s2 = two.AddComponent<SphereCollider>();
  s2.SetCenter({0, 0, 0.2f});

  auto names = [&](uint32_t mask) {
    Strings out;
    for (Collider* c : world().OverlapSphere({0, 0, 0}, 0.6f, mask))
      out.push_back(c->Owner().Name());
    return out;
  };
  // Each collider once, however many points touch; bodies joined first come first.
  EXPECT_EQ(names(LayerBit(kOtherLayer)), (Strings{"Two", "Two", "Near15"}));
  EXPECT_EQ(names(0xffffffffu), (Strings{"Two", "Two", "Near15", "Near0"}));
  EXPECT_EQ(names(LayerBit(4)), Strings{});
  auto hits = world().OverlapSphere({0, 0, 0}, 0.6f, LayerBit(kOtherLayer));
  EXPECT_EQ(hits.at(0), &s1);
  EXPECT_EQ(hits.at(1), &s2);
  off.Owner().SetActive(true);
  near15.SetEnabled(false);
  EXPECT_EQ(names(LayerBit(kOtherLayer)), (Strings{"Two", "Two", "Off15"}));
  s2.SetEnabled(false);
  EXPECT_EQ(names(LayerBit(kOtherLayer)), (Strings{"Two", "Off15"}));
}

TEST_F(PhysicsTest, KinematicToggleStopsFollowsPushesAndFallsAgain) {
  Floor();
  SceneObject& box = Make("Box");
  box.SetPosition({0, 3, 0});
  auto& body = box.AddComponent<RigidBody>();
  box.AddComponent<BoxCollider>();
  Step(20);
  const float y = box.Position().y;
  EXPECT_LT(y, 2.9f);
  body.SetKinematic(true);
  Step(20);
  EXPECT_FLOAT_EQ(box.Position().y, y);
  EXPECT_EQ(body.Velocity(), glm::vec3(0.0f));
  // Moved by game code, it carries on through the world and pushes a dynamic ball.
  SceneObject& ball = Ball("Ball", {0, 0.5f, 3});
  box.SetPosition({0, 0.5f, 0});
  Step(5);
  for (int i = 0; i < 40; ++i) {
    box.Translate({0, 0, 0.16f});
    Step();
  }
  EXPECT_FLOAT_EQ(box.Position().z, 6.4f);
  EXPECT_GT(ball.Position().z, 6.5f);
  // Dynamic again: it starts at rest where it stands and falls.
  box.SetPosition({0, 3, 0});
  body.SetKinematic(false);
  EXPECT_EQ(body.Velocity(), glm::vec3(0.0f));
  Step(10);
  EXPECT_LT(box.Position().y, 2.9f);
  EXPECT_NEAR(box.Position().z, 0.0f, 1e-4f);
}

// Handlers that destroy or disable objects while the step's contacts are being dispatched.
struct Destroyer : Component {
  bool destroy_self = false;
  void TriggerEntered(Collider& other) override {
    GetScene().Destroy(destroy_self ? Owner() : other.Owner());
  }
};

TEST_F(PhysicsTest, HandlerDestroyingObjectsMidDispatchIsSafe) {
  for (bool self : {false, true}) {
    log.clear();
    SceneObject& a = Make("A");
    a.AddComponent<SphereCollider>();
    Watch(a);
    SceneObject& b = Make("B");
    b.SetPosition({0.3f, 0, 0});
    b.AddComponent<SphereCollider>();
    Watch(b);
    SceneObject& runner = Runner({0, 0, 0});
    auto& d = runner.AddComponent<Destroyer>();
    d.destroy_self = self;
    runner.AddComponent<Recorder>().log = &log;  // after the destroyer: never called
    Ref<SceneObject> ra(&a), rb(&b), rr(&runner);
    Step();
    if (self) {
      // The runner goes at its first entry: nothing more is said to or about it.
      EXPECT_FALSE(rr);
      EXPECT_EQ(log, (Strings{"Runner enter:A"}));
    } else {
      // Each target is gone before its own components (or the runner's later ones) hear of
      // the runner.
      EXPECT_FALSE(ra);
      EXPECT_FALSE(rb);
      EXPECT_EQ(log, (Strings{"Runner enter:A", "Runner enter:B"}));
    }
    Step(3);
    EXPECT_EQ(log.size(), self ? 1u : 2u);
    for (auto* r : {&ra, &rb, &rr})
      if (*r) scene().Destroy(**r);
    Step();
  }
}

TEST_F(PhysicsTest, DeactivatingALevelRemovesAllItsBodiesAndBringsThemBack) {
  SceneObject& level = Make("Level");
  for (int i = 0; i < 10; ++i) {
    SceneObject& npc = Make("Npc" + std::to_string(i), &level);
    npc.SetPosition({static_cast<float>(i), 1, 0});
    npc.AddComponent<RigidBody>();
    npc.AddComponent<CapsuleCollider>();
  }
  Make("Floor", &level).AddComponent<BoxCollider>().SetSize({20, 0.2f, 2});
  Step();
  EXPECT_EQ(world().ObjectCount(), 11u);
  level.SetActive(false);
  Step();
  EXPECT_EQ(world().ObjectCount(), 0u);
  level.SetActive(true);
  Step();
  EXPECT_EQ(world().ObjectCount(), 11u);
  scene().Destroy(level);
  EXPECT_EQ(world().ObjectCount(), 0u);
  Step();
}

TEST_F(PhysicsTest, ComponentsOrderDoesNotMatterForABody) {
  // Collider first, then the body: the collider becomes part of the body.
  SceneObject& o = Make("O");
  o.SetPosition({0, 5, 0});
  o.AddComponent<SphereCollider>();
  auto& b = o.AddComponent<RigidBody>();
  Step(10);
  EXPECT_LT(o.Position().y, 5.0f);
  EXPECT_EQ(world().ObjectCount(), 1u);
  // Removing the body leaves the collider behind as a static one.
  o.DestroyComponent(b);
  Step();
  EXPECT_EQ(world().ObjectCount(), 1u);
  const float y = o.Position().y;
  Step(10);
  EXPECT_EQ(o.Position().y, y);
}

// The same scene and inputs give the same poses, bit for bit.
std::vector<glm::vec3> RunCrowd() {
  Engine e;
  auto& w = PhysicsWorld::Of(e);
  Scene& s = e.GetScene();
  s.CreateObject("Floor").AddComponent<BoxCollider>().SetSize({20, 0.1f, 40});
  std::vector<SceneObject*> crowd;
  for (int i = 0; i < 24; ++i) {
    SceneObject& o = s.CreateObject("Npc");
    o.SetLayer(kOtherLayer);
    o.SetPosition({(i % 6) * 0.8f - 2.0f, 1.05f, 2.0f + (i / 6) * 0.8f});
    o.AddComponent<RigidBody>();
    o.AddComponent<CapsuleCollider>().SetRadius(0.3f);
    crowd.push_back(&o);
  }
  SceneObject& runner = s.CreateObject("Runner");
  runner.AddComponent<RigidBody>().SetKinematic(true);
  runner.AddComponent<CapsuleCollider>();
  for (int i = 0; i < 150; ++i) {
    runner.SetPosition({0.1f * std::sin(i * 0.1f), 1.05f, -2.0f + 0.16f * i});
    w.FixedStep(0.02f);
  }
  std::vector<glm::vec3> out;
  for (auto* o : crowd) out.push_back(o->Position());
  return out;
}

TEST(PhysicsDeterminism, TwoIdenticalRunsGiveIdenticalPoses) {
  Log::SetConsole(false);
  auto a = RunCrowd();
  auto b = RunCrowd();
  Log::SetConsole(true);
  ASSERT_EQ(a.size(), b.size());
  bool moved = false;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i], b[i]) << i;
    moved = moved || a[i].z > 2.0f + (i / 6) * 0.8f + 0.5f;
  }
  EXPECT_TRUE(moved);  // the runner did knock the crowd about
}

TEST_F(PhysicsTest, JointsHoldBodiesTogetherAndLinkedBodiesDoNotCollide) {
  SceneObject& top = Make("Top");
  top.SetPosition({0, 5, 0});
  top.AddComponent<RigidBody>().SetKinematic(true);
  top.AddComponent<BoxCollider>().SetSize({0.5f, 0.5f, 0.5f});
  Watch(top);
  SceneObject& arm = Make("Arm");
  arm.SetPosition({0, 4.4f, 0});
  arm.AddComponent<RigidBody>();
  arm.AddComponent<CapsuleCollider>().SetHeight(1.0f);  // overlaps the top box
  Watch(arm);
  auto& hinge = arm.AddComponent<HingeJoint>();
  hinge.ConnectedBody = top.GetComponent<RigidBody>();
  hinge.Anchor = {0, 0.5f, 0};
  hinge.LowerLimit = -30;
  hinge.UpperLimit = 30;
  Step(100);
  EXPECT_TRUE(hinge.InWorld());
  EXPECT_NEAR(arm.Position().y, 4.4f, 0.05f);
  EXPECT_TRUE(log.empty());  // no contact between the two linked bodies
  // Swung hard, the hinge stops at its limit.
  arm.GetComponent<RigidBody>()->SetAngularVelocity({0, 0, 20});
  Step(50);
  float angle = glm::degrees(std::acos(glm::clamp(-arm.Up().y * -1.0f, -1.0f, 1.0f)));
  EXPECT_LT(angle, 40.0f);
  // A cone-twist joint hangs a ball under the arm.
  SceneObject& hand = Ball("Hand", {0, 3.4f, 0}, 0.2f);
  auto& cone = hand.AddComponent<ConeTwistJoint>();
  cone.ConnectedBody = arm.GetComponent<RigidBody>();
  cone.Anchor = {0, 0.5f, 0};
  cone.Axis = {0, 1, 0};
  Step(100);
  EXPECT_TRUE(cone.InWorld());
  EXPECT_NEAR(glm::distance(hand.Position(), arm.Position()), 1.0f, 0.05f);
  // Destroying a body takes its joints out of the world.
  scene().Destroy(arm);
  Step();
  EXPECT_FALSE(cone.InWorld());
}

// A joint's solver passes and a body's gyroscopic spin reach Bullet whether they are set before
// or after joining the world, and come back with the joint or body when it rejoins.
TEST_F(PhysicsTest, SolverPassesAndGyroscopicSpinSurviveLeavingAndRejoining) {
  SceneObject& top = Make("Top");
  top.SetPosition({0, 5, 0});
  auto& anchor = top.AddComponent<RigidBody>();
  anchor.SetKinematic(true);
  top.AddComponent<BoxCollider>();
  SceneObject& arm = Ball("Arm", {0, 4, 0}, 0.2f);
  auto& body = *arm.GetComponent<RigidBody>();
  body.SetGyroscopic(false);
  auto& cone = arm.AddComponent<ConeTwistJoint>();
  cone.ConnectedBody = Ref<RigidBody>(&anchor);
  cone.Anchor = {0, 1, 0};
  cone.SetSolverIterations(5);
  Step();
  auto gyroscopic = [&] {
    return (body.Native()->getFlags() & BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY) != 0;
  };
  ASSERT_TRUE(cone.InWorld() && body.InWorld());
  EXPECT_EQ(cone.Native()->getOverrideNumSolverIterations(), 5);
  EXPECT_FALSE(gyroscopic());
  arm.SetActive(false);
  arm.SetActive(true);
  Step();
  ASSERT_TRUE(cone.InWorld() && body.InWorld());
  EXPECT_EQ(cone.Native()->getOverrideNumSolverIterations(), 5);
  EXPECT_FALSE(gyroscopic());
  // Changed in the world, and back to the world's count (Bullet's -1).
  cone.SetSolverIterations(0);
  body.SetGyroscopic(true);
  EXPECT_EQ(cone.Native()->getOverrideNumSolverIterations(), -1);
  EXPECT_TRUE(gyroscopic());
}

TEST_F(PhysicsTest, StepsRunFromTheFrameLoop) {
  SceneObject& o = Ball("B", {0, 10, 0});
  Frames(60, 1.0 / 60.0);  // one second: 50 fixed steps
  EXPECT_NEAR(static_cast<double>(world().Steps()), 50.0, 1.0);
  EXPECT_LT(o.Position().y, 6.0f);
}

TEST(LayerTableTest, LoadsNamesAndIgnoredPairsAndNamesTheFileOnErrors) {
  const std::string path = testing_support::TempPath("layers_test.json");
  auto load = [&](const std::string& text) {
    std::ofstream(path) << text;
    return LayerTable::Load(path);
  };
  LayerTable t =
      load(R"({"names": {"3": "Props", "15": "Crowd"}, "ignore": [["Props", 15], [2, 2]]})");
  EXPECT_EQ(t.Name(3), "Props");
  EXPECT_FALSE(t.Collide(3, 15));
  EXPECT_FALSE(t.Collide(15, 3));
  EXPECT_FALSE(t.Collide(2, 2));
  EXPECT_TRUE(t.Collide(15, 15));
  EXPECT_TRUE(t.Collide(3, 2));
  // Names come from the file: a table of its own names layer 0 only.
  EXPECT_EQ(LayerTable().Name(0), "Default");
  EXPECT_EQ(LayerTable().Name(15), "");
  EXPECT_EQ(LayerTable().Find("Crowd"), -1);
  struct Bad {
    const char* text;
    const char* says;
  } bad[] = {{"{", "not valid JSON at line 1, column 2"},
             {"[]", "$: expected an object"},
             {R"({"names": {"40": "X"}})", "$.names.40: layer \"40\" is not 0..31"},
             {R"({"names": {"1 ": "X"}})", "$.names[\"1 \"]: layer"},
             {R"({"names": {"15": 1e999}})", "$.names.15: the number 1e999 is too large"},
             {R"({"ignore": [[0, 1], [1]]})", "$.ignore[1]: expected [layer, layer]"},
             {R"({"ignore": [[0, 1e999]]})", "$.ignore[0][1]: the number 1e999 is too large"},
             {R"({"ignore": [["Nobody", 1]]})", "$.ignore[0][0]: unknown layer \"Nobody\""}};
  for (auto [text, says] : bad) {
    try {
      load(text);
      ADD_FAILURE() << text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  }
  std::remove(path.c_str());
}

}  // namespace

namespace {

// A body whose only collider is a trigger (a bullet) still moves, and its trigger rides on it.
TEST_F(PhysicsTest, BodyWithOnlyATriggerMovesAndItsTriggerRidesAlong) {
  SceneObject& wall = Make("Wall");
  wall.SetPosition({0, 0, 3});
  wall.AddComponent<BoxCollider>().SetSize({4, 4, 0.2f});
  Watch(wall);
  SceneObject& shot = Make("Shot");
  auto& body = shot.AddComponent<RigidBody>();
  body.SetUseGravity(false);
  shot.AddComponent<SphereCollider>().SetTrigger(true);
  Watch(shot);
  body.SetVelocity({0, 0, 10});
  Step(50);
  EXPECT_NEAR(shot.Position().z, 10.0f, 1e-3f);  // flew straight through the wall
  EXPECT_EQ(Of("Shot"), (Strings{"Shot enter:Wall", "Shot exit:Wall"}));
  EXPECT_EQ(Of("Wall"), (Strings{"Wall enter:Shot", "Wall exit:Shot"}));
}

// Identical colliders share one Bullet shape; any difference (size, axis, scale) makes its own,
// and a collider that changes leaves the others' shape as it was.
TEST_F(PhysicsTest, IdenticalCollidersShareAShapeAndAChangeTouchesOnlyItsOwn) {
  auto capsule = [&](const std::string& name, float radius, int axis, float scale) {
    SceneObject& o = Make(name);
    o.SetLocalScale(glm::vec3(scale));
    auto& c = o.AddComponent<CapsuleCollider>();
    c.SetRadius(radius);
    c.SetHeight(1.8f);
    c.SetDirection(axis);
    auto& b = o.AddComponent<RigidBody>();
    b.SetUseGravity(false);
    return &b;
  };
  RigidBody* a = capsule("A", 0.3f, 1, 1);
  RigidBody* b = capsule("B", 0.3f, 1, 1);
  RigidBody* others[] = {capsule("Wider", 0.4f, 1, 1), capsule("Lying", 0.3f, 0, 1),
                         capsule("Scaled", 0.3f, 1, 2)};
  RigidBody* s1 = Ball("S1", {5, 0, 0}, 0.5f, false).GetComponent<RigidBody>();
  RigidBody* s2 = Ball("S2", {8, 0, 0}, 0.5f, false).GetComponent<RigidBody>();
  world().Flush();
  auto shape = [](RigidBody* r) { return r->Native()->getCollisionShape(); };
  EXPECT_EQ(shape(a), shape(b));
  EXPECT_EQ(shape(s1), shape(s2));
  for (RigidBody* o : others) EXPECT_NE(shape(a), shape(o)) << o->Owner().Name();
  b->Owner().GetComponent<CapsuleCollider>()->SetRadius(0.5f);
  world().Flush();
  EXPECT_NE(shape(a), shape(b));
  EXPECT_FLOAT_EQ(static_cast<btCapsuleShape*>(shape(a))->getRadius(), 0.3f);
  EXPECT_FLOAT_EQ(static_cast<btCapsuleShape*>(shape(b))->getRadius(), 0.5f);
  Step(5);  // both still simulate
  EXPECT_TRUE(a->InWorld() && b->InWorld());
}

// Frozen members with the same offset capsule share one stand-in (not the bare capsule, nor the
// stand-in of another offset); once every holder is gone, a new member gets a live shape of its
// own, made again.
TEST_F(PhysicsTest, FrozenOffsetCapsulesShareAStandInAndOneThatWentIsMadeAgain) {
  auto member = [&](const std::string& name, float centre, bool frozen) {
    SceneObject& o = Make(name);
    auto& b = o.AddComponent<RigidBody>();
    b.SetUseGravity(false);
    b.SetFreezeRotation(frozen);
    auto& c = o.AddComponent<CapsuleCollider>();
    c.SetRadius(0.3f);
    c.SetHeight(1.8f);
    c.SetCenter({0, centre, 0});
    return &b;
  };
  RigidBody* a = member("A", 0.92f, true);
  RigidBody* b = member("B", 0.92f, true);
  RigidBody* higher = member("Higher", 1.2f, true);
  RigidBody* free = member("Free", 0.92f, false);
  RigidBody* centred = member("Centred", 0.0f, true);
  world().Flush();
  auto shape = [](RigidBody* r) { return r->Native()->getCollisionShape(); };
  EXPECT_EQ(shape(a), shape(b));
  EXPECT_NE(shape(a), shape(higher));
  EXPECT_NE(shape(a), shape(free));
  EXPECT_EQ(shape(free), shape(centred));  // a free limb's bare capsule, as a centred one
  EXPECT_NE(shape(a)->getAngularMotionDisc(), shape(free)->getAngularMotionDisc());
  const btScalar disc = shape(a)->getAngularMotionDisc();
  for (RigidBody* r : {a, b}) scene().Destroy(r->Owner());
  Step();
  RigidBody* again = member("Again", 0.92f, true);
  world().Flush();
  ASSERT_TRUE(again->InWorld());
  EXPECT_EQ(shape(again)->getShapeType(), CAPSULE_SHAPE_PROXYTYPE);
  EXPECT_FLOAT_EQ(shape(again)->getAngularMotionDisc(), disc);
  Step(5);
  EXPECT_TRUE(again->InWorld());
}

}  // namespace

namespace {

// Template fields go through the setters; a bad value is reported and changes nothing, not even
// the part of a vector that read before the fault.
TEST_F(PhysicsTest, BadTemplateFieldsAreReportedAndLeaveTheSettingAlone) {
  struct Context : FieldContext {
    std::vector<std::string> problems;
    SceneObject* Resolve(const std::string&) override { return nullptr; }
    void Defer(engine::Callback<void()>) override {}
    void Problem(const std::string& what) override { problems.push_back(what); }
  } ctx;
  SceneObject& o = Make("Crate");
  auto& box = o.AddComponent<BoxCollider>();
  auto& body = o.AddComponent<RigidBody>();
  const ComponentType* box_type = ComponentRegistry::Get().Find("BoxCollider");
  const ComponentType* body_type = ComponentRegistry::Get().Find("RigidBody");
  ASSERT_TRUE(box_type && body_type);
  auto set = [&](const ComponentType* t, Component& c, const char* field, const char* json) {
    t->FindField(field)->set(c, nlohmann::json::parse(json), ctx);
  };

  set(box_type, box, "Size", "[2, 3, 4]");
  set(body_type, body, "Mass", "5");
  EXPECT_TRUE(ctx.problems.empty());
  EXPECT_EQ(box.Size(), glm::vec3(2, 3, 4));
  EXPECT_EQ(body.Mass(), 5.0f);

  set(box_type, box, "Size", "[7, \"x\", 9]");
  set(box_type, box, "Size", "[7, 8]");
  set(box_type, box, "IsTrigger", "1");
  set(body_type, body, "Mass", "\"heavy\"");
  set(body_type, body, "IsKinematic", "0");
  EXPECT_EQ(ctx.problems.size(), 5u);
  EXPECT_EQ(box.Size(), glm::vec3(2, 3, 4));
  EXPECT_FALSE(box.IsTrigger());
  EXPECT_EQ(body.Mass(), 5.0f);
  EXPECT_FALSE(body.IsKinematic());
}

}  // namespace

// A fast runner passes a thin piece across its path between two steps. Whatever the phase of
// its steps against the piece, it must enter once (and, for a trigger pair, leave once after).
TEST_F(PhysicsTest, FastRunnerEntersEveryThinPieceOnceWhateverThePhase) {
  struct Case {
    const char* name;
    bool piece_trigger;       // a thin trigger (else a thin solid) across the path
    bool runner_trigger;      // the runner's capsule is a trigger riding on its body (else solid)
    bool off_centre = false;  // the capsule sits off the body's origin (a compound shape)
  } cases[] = {{"solid runner, thin trigger", true, false},
               {"solid runner, thin solid", false, false},
               {"trigger runner, thin solid", false, true},
               {"trigger runner, thin trigger", true, true},
               {"off-centre solid runner, thin solid", false, false, true}};
  constexpr int kPhases = 48;
  for (const Case& k : cases)
    for (float speed : {20.0f, 40.0f, 60.0f}) {
      SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(speed));
      const float d = speed * 0.02f;
      int missed = 0, doubled = 0;
      for (int phase = 0; phase < kPhases; ++phase) {
        log.clear();
        SceneObject& piece = Make("Piece");
        piece.SetPosition({0, 1, 0});
        auto& box = piece.AddComponent<BoxCollider>();
        box.SetSize({3, 2, 0.1f});
        box.SetTrigger(k.piece_trigger);
        Watch(piece);
        SceneObject& runner = Make("Runner");
        runner.AddComponent<RigidBody>().SetKinematic(true);
        auto& cap = runner.AddComponent<CapsuleCollider>();
        cap.SetRadius(0.3f);
        cap.SetHeight(1.8f);
        cap.SetTrigger(k.runner_trigger);
        if (k.off_centre) cap.SetCenter({0, 0.1f, 0});
        Watch(runner);
        const float z0 = -3.0f + d * static_cast<float>(phase) / kPhases;
        for (int i = 0; z0 + d * static_cast<float>(i) < 3.0f; ++i) {
          runner.SetPosition({0, 0.9f, z0 + d * static_cast<float>(i)});
          Step();
        }
        const Strings got = Of("Piece");
        const bool trig = k.piece_trigger || k.runner_trigger;
        const Strings want =
            trig ? Strings{"Piece enter:Runner", "Piece exit:Runner"} : Strings{"Piece hit:Runner"};
        if (got.empty()) ++missed;
        if (got.size() > want.size()) ++doubled;
        if (!got.empty()) {
          EXPECT_EQ(got, want) << "phase " << phase;
        }
        // The runner hears the same story.
        const Strings runner_want =
            trig ? Strings{"Runner enter:Piece", "Runner exit:Piece"} : Strings{"Runner hit:Piece"};
        if (!got.empty()) {
          EXPECT_EQ(Of("Runner"), runner_want) << "phase " << phase;
        }
        // A solid pair's contact: on the piece's near face, its normal against the move.
        const auto& hits = runner.GetComponent<Recorder>()->contacts;
        if (!hits.empty()) {
          EXPECT_LT(hits[0].normal.z, -0.5f) << "phase " << phase;
          EXPECT_NEAR(hits[0].point.z, 0.0f, 0.35f) << "phase " << phase;
        }
        scene().Destroy(piece);
        scene().Destroy(runner);
      }
      EXPECT_EQ(missed, 0) << "passed unseen from " << missed << " of " << kPhases << " phases";
      EXPECT_EQ(doubled, 0);
    }
}

// A move farther than a teleport's length sweeps nothing: a pooled piece put back far ahead
// does not hit what lies between.
TEST_F(PhysicsTest, TeleportSweepsNothingBetween) {
  SceneObject& wall = Make("Wall");
  wall.AddComponent<BoxCollider>().SetSize({3, 3, 0.1f});
  Watch(wall);
  SceneObject& runner = Runner({0, 0, -20});
  Step();
  runner.SetPosition({0, 0, 20});
  Step(2);
  EXPECT_TRUE(log.empty());
}

// A trigger without a body, moved by game code, sees the bodies it passes even when they sleep,
// slowly (it stops inside) or fast (it passes in one step); the sleeper is not woken by it.
TEST_F(PhysicsTest, MovedBodilessTriggerSeesSleepingBodies) {
  Floor();
  SceneObject& ball = Ball("Ball", {0, 0.5f, 0});
  auto& body = *ball.GetComponent<RigidBody>();
  for (int i = 0; i < 400 && !body.IsSleeping(); ++i) Step();
  ASSERT_TRUE(body.IsSleeping());
  for (float speed : {8.0f, 40.0f}) {
    SCOPED_TRACE(speed);
    log.clear();
    SceneObject& trig = Make("Trigger");
    trig.SetPosition({0, 0.5f, -3});
    trig.AddComponent<BoxCollider>().SetSize({1, 1, 0.2f});
    trig.GetComponent<BoxCollider>()->SetTrigger(true);
    Watch(trig);
    Step();
    if (speed < 10.0f) {  // stops inside the ball for a while: no exit until it moves on
      while (trig.Position().z < 0.0f) {
        trig.Translate({0, 0, speed * 0.02f});
        Step();
      }
      Step(20);
      EXPECT_EQ(Of("Trigger"), Strings{"Trigger enter:Ball"});
    }
    while (trig.Position().z < 3.0f) {
      trig.Translate({0, 0, speed * 0.02f});
      Step();
    }
    Step();
    EXPECT_EQ(Of("Trigger"), (Strings{"Trigger enter:Ball", "Trigger exit:Ball"}));
    EXPECT_EQ(Of("Ball"), (Strings{"Ball enter:Trigger", "Ball exit:Trigger"}));
    EXPECT_TRUE(body.IsSleeping());
    scene().Destroy(trig);
  }
}

// Sleep() stops a body where it is, even in mid-air, and it stays there until something wakes
// it: a force, a body landing on it, or WakeUp. Raised thresholds put a slow body to sleep
// where the defaults keep it awake.
TEST_F(PhysicsTest, PutToSleepHoldsUntilWokenAndThresholdsDecideWhenBodiesSleep) {
  Floor();
  SceneObject& ball = Ball("Ball", {0, 3, 0});
  auto& body = *ball.GetComponent<RigidBody>();
  Step(5);
  body.Sleep();
  const glm::vec3 held = ball.Position();
  Step(50);
  EXPECT_TRUE(body.IsSleeping());
  EXPECT_EQ(ball.Position(), held);
  EXPECT_EQ(body.Velocity(), glm::vec3(0.0f));
  body.AddForce({0, 0, 1}, ForceMode::VelocityChange);  // a push wakes it
  Step();
  EXPECT_FALSE(body.IsSleeping());
  EXPECT_LT(ball.Position().y, held.y);

  // Another body falling onto a sleeper wakes it.
  body.Sleep();
  SceneObject& drop = Ball("Drop", held + glm::vec3(0, 1.5f, 0.1f), 0.3f);
  for (int i = 0; i < 60 && body.IsSleeping(); ++i) Step();
  EXPECT_FALSE(body.IsSleeping());
  scene().Destroy(drop);

  // A kinematic body, or one out of the world, is left alone.
  SceneObject& k = Runner({5, 1, 0});
  k.GetComponent<RigidBody>()->Sleep();
  Step();
  EXPECT_FALSE(k.GetComponent<RigidBody>()->IsSleeping());

  // Spinning slowly in place: awake with the default thresholds, asleep within about two
  // seconds with raised ones.
  for (float angular : {1.0f, 3.0f}) {
    SCOPED_TRACE(angular);
    SceneObject& top = Ball("Top", {0, 0.5f, 8}, 0.5f, false);
    auto& b = *top.GetComponent<RigidBody>();
    b.SetDamping(0.0f, 0.0f);
    b.SetSleepThresholds(0.8f, angular);
    EXPECT_FLOAT_EQ(b.AngularSleepThreshold(), angular);
    Step();
    b.SetAngularVelocity({0, 2, 0});
    Step(150);
    EXPECT_EQ(b.IsSleeping(), angular > 2.0f);
    scene().Destroy(top);
  }
}

// Destroys a component of its object when it hears a trigger entry.
struct EntryKiller : Component {
  Ref<Component> victim;  // null: itself
  void TriggerEntered(Collider&) override {
    GetScene().Destroy(victim ? *victim.Get() : *static_cast<Component*>(this));
  }
};

// A handler that destroys itself or a sibling makes the contact skip none of the others.
TEST_F(PhysicsTest, ContactReachesEverySiblingOfAComponentDestroyedByItsHandler) {
  for (bool kill_self : {true, false}) {
    SCOPED_TRACE(kill_self ? "kills itself" : "kills the one after it");
    log.clear();
    SceneObject& wall = Make("Wall");
    wall.AddComponent<BoxCollider>();
    auto& killer = wall.AddComponent<EntryKiller>();
    Recorder& b = Watch(wall);
    Recorder& c = Watch(wall);
    if (!kill_self) killer.victim = &b;
    SceneObject& runner = Runner({0, 0, 0});
    Step();
    // b and c hear it, or only c when b was the one destroyed.
    EXPECT_EQ(Of("Wall"), kill_self ? (Strings{"Wall enter:Runner", "Wall enter:Runner"})
                                    : Strings{"Wall enter:Runner"});
    (void)c;
    scene().Destroy(wall);
    scene().Destroy(runner);
    Step();
  }
}

// A fast box sliding along a floor it just touches passes through nothing: a sweep that only
// grazes a surface is no entry (the solid box keeps its one contact).
TEST_F(PhysicsTest, FastBoxGrazingTheFloorEntersNothingNew) {
  for (bool trigger : {true, false}) {
    SCOPED_TRACE(trigger ? "trigger" : "solid");
    log.clear();
    SceneObject& floor = Floor();
    SceneObject& r = Make("Runner");
    r.AddComponent<RigidBody>().SetKinematic(true);
    auto& b = r.AddComponent<BoxCollider>();
    b.SetSize({0.5f, 0.5f, 0.5f});
    b.SetTrigger(trigger);
    for (int i = 0; i < 30; ++i) {  // 40 units per second
      r.SetPosition({0, 0.25f, -10.0f + 0.8f * static_cast<float>(i)});
      Step();
    }
    EXPECT_EQ(Of("Floor"), trigger ? Strings{} : Strings{"Floor hit:Runner"});
    scene().Destroy(floor);
    scene().Destroy(r);
    Step();
  }
}

// A clone copies bodies, colliders and joints with every setting (their fields read back), and
// the copy joins the world on its own.
TEST_F(PhysicsTest, AClonedObjectCarriesEveryBodyColliderAndJointSetting) {
  SceneObject& crate = Make("Crate");
  crate.SetPosition({0, 3, 0});
  auto& body = crate.AddComponent<RigidBody>();
  body.SetMass(3.5f);
  body.SetKinematic(true);
  body.SetUseGravity(false);
  body.SetFreezeRotation(true);
  body.SetDamping(0.25f, 0.5f);
  body.SetGyroscopic(false);
  auto& box = crate.AddComponent<BoxCollider>();
  box.SetSize({1, 2, 3});
  box.SetCenter({0, 0.5f, 0});
  box.SetTrigger(true);
  box.SetFriction(0.3f);
  box.SetBounciness(0.7f);
  SceneObject& lid = Make("Lid", &crate);
  lid.SetLocalPosition({0, 1.5f, 0});
  lid.AddComponent<RigidBody>().SetMass(0.5f);
  auto& capsule = lid.AddComponent<CapsuleCollider>();
  capsule.SetRadius(0.2f);
  capsule.SetHeight(1.2f);
  capsule.SetDirection(2);
  lid.AddComponent<SphereCollider>().SetRadius(0.4f);
  auto& hinge = lid.AddComponent<HingeJoint>();
  hinge.ConnectedBody = Ref<RigidBody>(&body);
  hinge.Anchor = {0, -0.5f, 0};
  hinge.UpperLimit = 45.0f;
  hinge.SetSolverIterations(4);
  SceneObject& ramp = Make("Ramp", &crate);
  ramp.AddComponent<MeshCollider>().SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
  world().Flush();
  const size_t objects = world().ObjectCount();

  SceneObject& copy = CloneObject(crate);
  const auto* b = copy.GetComponent<RigidBody>();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Mass(), 3.5f);
  EXPECT_TRUE(b->IsKinematic());
  EXPECT_FALSE(b->UseGravity());
  EXPECT_TRUE(b->FreezeRotation());
  EXPECT_EQ(b->LinearDamping(), 0.25f);
  EXPECT_EQ(b->AngularDamping(), 0.5f);
  EXPECT_FALSE(b->Gyroscopic());
  const auto* bx = copy.GetComponent<BoxCollider>();
  ASSERT_NE(bx, nullptr);
  EXPECT_EQ(bx->Size(), glm::vec3(1, 2, 3));
  EXPECT_EQ(bx->Center(), glm::vec3(0, 0.5f, 0));
  EXPECT_TRUE(bx->IsTrigger());
  EXPECT_EQ(bx->Friction(), 0.3f);
  EXPECT_EQ(bx->Bounciness(), 0.7f);
  SceneObject* lid_copy = copy.Find("Lid");
  ASSERT_NE(lid_copy, nullptr);
  EXPECT_EQ(lid_copy->GetComponent<RigidBody>()->Mass(), 0.5f);
  const auto* cap = lid_copy->GetComponent<CapsuleCollider>();
  EXPECT_EQ(cap->Radius(), 0.2f);
  EXPECT_EQ(cap->Height(), 1.2f);
  EXPECT_EQ(cap->Direction(), 2);
  EXPECT_EQ(lid_copy->GetComponent<SphereCollider>()->Radius(), 0.4f);
  const auto* h = lid_copy->GetComponent<HingeJoint>();
  EXPECT_EQ(h->ConnectedBody.Get(), b);  // the copy's own body, not the original's
  EXPECT_EQ(h->Anchor, glm::vec3(0, -0.5f, 0));
  EXPECT_EQ(h->UpperLimit, 45.0f);
  EXPECT_EQ(h->SolverIterations(), 4);
  const auto* mesh = copy.Find("Ramp")->GetComponent<MeshCollider>();
  EXPECT_EQ(mesh->Vertices().size(), 3u);
  EXPECT_EQ(mesh->Indices(), (std::vector<uint32_t>{0, 1, 2}));

  Step(10);
  EXPECT_EQ(world().ObjectCount(), 2 * objects);
  EXPECT_EQ(copy.Position().y, 3.0f);  // kinematic, as the original
}

// A mesh collider's triangles come from a template too; bad ones are reported and change
// nothing.
TEST_F(PhysicsTest, MeshColliderReadsItsTrianglesFromItsTemplateField) {
  struct Context : FieldContext {
    std::vector<std::string> problems;
    SceneObject* Resolve(const std::string&) override { return nullptr; }
    void Defer(engine::Callback<void()> fn) override { fn(); }
    void Problem(const std::string& what) override { problems.push_back(what); }
  };
  const FieldInfo* field = ComponentRegistry::Get().Find("MeshCollider")->FindField("Mesh");
  ASSERT_NE(field, nullptr);
  struct Case {
    const char* json;
    size_t indices;  // afterwards; 3 when the case is refused (the first good mesh stays)
    const char* problem;
  } cases[] = {
      {R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "indices": [0, 1, 2]})", 3, ""},
      {R"({"vertices": [[0, 0, 0]]})", 3, "expected {\"vertices\""},
      {R"({"vertices": [[0, 0, 1e39]], "indices": []})", 3, "fit a float"},
      {R"({"vertices": [[0, 0, 0]], "indices": [-1]})", 3, "at least 0"},
      {R"({"vertices": [], "indices": []})", 0, ""},
  };
  auto& mc = Make("Ground").AddComponent<MeshCollider>();
  for (const Case& c : cases) {
    Context ctx;
    field->set(mc, nlohmann::json::parse(c.json), ctx);
    EXPECT_EQ(mc.Indices().size(), c.indices) << c.json;
    if (*c.problem) {
      ASSERT_EQ(ctx.problems.size(), 1u) << c.json;
      EXPECT_NE(ctx.problems[0].find(c.problem), std::string::npos) << ctx.problems[0];
    } else {
      EXPECT_TRUE(ctx.problems.empty()) << c.json;
    }
  }
}

// A body with one offset collider (a crowd member's capsule, centred at its waist; a ragdoll's
// limb) is its bare shape sitting at the offset: the object rests where a compound would have put
// it, moves, teleports and turns by its own origin, a joint anchored on it holds where it was
// made. A frozen member's contacts break where the compound's did; a frozen box stays a compound.
TEST_F(PhysicsTest, ABodyWithOneOffsetColliderNeedsNoCompound) {
  Floor();
  auto member = [&](const std::string& name, glm::vec3 at, bool frozen) -> SceneObject& {
    SceneObject& o = Make(name);
    o.SetPosition(at);
    auto& b = o.AddComponent<RigidBody>();
    b.SetFreezeRotation(frozen);
    auto& c = o.AddComponent<CapsuleCollider>();
    c.SetRadius(0.3f);
    c.SetHeight(1.8f);
    c.SetCenter({0, 0.92f, 0});
    return o;
  };
  SceneObject& frozen = member("Frozen", {0, 0.5f, 0}, true);
  SceneObject& free = member("Free", {3, 0.5f, 0}, false);
  Step(150);
  btRigidBody* fb = frozen.GetComponent<RigidBody>()->Native();
  btRigidBody* cb = free.GetComponent<RigidBody>()->Native();
  ASSERT_TRUE(fb && cb);
  EXPECT_EQ(fb->getCollisionShape()->getShapeType(), CAPSULE_SHAPE_PROXYTYPE);
  EXPECT_EQ(cb->getCollisionShape()->getShapeType(), CAPSULE_SHAPE_PROXYTYPE);
  EXPECT_NEAR(cb->getWorldTransform().getOrigin().y(), 0.9f, 0.01f);
  // Both stand with the capsule's foot on the floor: the object 0.02 below the foot.
  EXPECT_NEAR(frozen.Position().y, -0.02f, 0.01f);
  EXPECT_NEAR(fb->getWorldTransform().getOrigin().y(), 0.9f, 0.01f);
  EXPECT_NEAR(free.Position().y, -0.02f, 0.01f);
  // A contact of the stand-in breaks at the compound's distance.
  btCompoundShape compound(false, 1);
  compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.92f, 0)),
                         const_cast<btCollisionShape*>(fb->getCollisionShape()));
  EXPECT_FLOAT_EQ(fb->getCollisionShape()->getContactBreakingThreshold(0.02f),
                  compound.getContactBreakingThreshold(0.02f));
  // Moved by game code, turned, then pushed: the object keeps its own origin.
  frozen.SetPosition({-3, 2, 1});
  frozen.SetRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
  Step();
  EXPECT_NEAR(fb->getWorldTransform().getOrigin().x(), -3.0f, 1e-4f);
  EXPECT_NEAR(fb->getWorldTransform().getOrigin().z(), 1.0f, 1e-4f);
  Step(150);
  EXPECT_NEAR(frozen.Position().x, -3.0f, 1e-3f);
  EXPECT_NEAR(frozen.Position().y, -0.02f, 0.01f);
  frozen.GetComponent<RigidBody>()->SetVelocity({2, 0, 0});
  Step(10);
  EXPECT_GT(frozen.Position().x, -2.8f);
  // Free to turn, it stays where it stands, its capsule with the capsule's own reach; frozen
  // again, it takes the compound's reach back.
  const glm::vec3 at = frozen.Position();
  frozen.GetComponent<RigidBody>()->SetFreezeRotation(false);
  Step();
  fb = frozen.GetComponent<RigidBody>()->Native();
  EXPECT_EQ(fb->getCollisionShape()->getShapeType(), CAPSULE_SHAPE_PROXYTYPE);
  EXPECT_LT(fb->getCollisionShape()->getAngularMotionDisc(), compound.getAngularMotionDisc());
  EXPECT_NEAR(glm::distance(frozen.Position(), at), 0.0f, 0.05f);
  frozen.GetComponent<RigidBody>()->SetFreezeRotation(true);
  Step();
  EXPECT_FLOAT_EQ(
      frozen.GetComponent<RigidBody>()->Native()->getCollisionShape()->getAngularMotionDisc(),
      compound.getAngularMotionDisc());
  // A frozen box at an offset has no stand-in: a compound.
  SceneObject& crate = Make("Crate");
  crate.SetPosition({6, 0, 0});
  crate.AddComponent<RigidBody>().SetFreezeRotation(true);
  crate.AddComponent<BoxCollider>().SetCenter({0, 0.5f, 0});
  Step();
  EXPECT_EQ(crate.GetComponent<RigidBody>()->Native()->getCollisionShape()->getShapeType(),
            COMPOUND_SHAPE_PROXYTYPE);
  // A joint on the frozen member turns about its anchor, given in the object's frame.
  SceneObject& held = member("Held", {0, 5, 5}, true);
  held.GetComponent<RigidBody>()->SetKinematic(true);
  SceneObject& ball = Ball("Hanging", {1, 6, 5}, 0.2f);
  auto& cone = held.AddComponent<ConeTwistJoint>();
  cone.ConnectedBody = ball.GetComponent<RigidBody>();
  cone.Anchor = {0, 1, 0};
  Step();
  ASSERT_TRUE(cone.InWorld());
  auto* joint = static_cast<btConeTwistConstraint*>(cone.Native());
  const btVector3 pivot =
      joint->getRigidBodyA().getWorldTransform() * joint->getAFrame().getOrigin();
  EXPECT_NEAR(pivot.distance(btVector3(0, 6, 5)), 0.0f, 1e-4f);
}

// A body that turns, with one offset collider, turns about the collider's centre with the
// shape's own inertia there: spun in the air without gravity, a box centred 1 m above its
// object's origin keeps its centre where it was while the object's origin circles round it, and
// its pose comes out turned with the offset (the origin is always 1 m from the centre, along
// the object's turned up axis).
TEST_F(PhysicsTest, ATurningBodyTurnsAboutItsOffsetColliderCentre) {
  auto near = [](const glm::vec3& a, const glm::vec3& b, float tol) {
    EXPECT_NEAR(glm::distance(a, b), 0.0f, tol)
        << a.x << "," << a.y << "," << a.z << " vs " << b.x << "," << b.y << "," << b.z;
  };
  auto at = [](const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); };
  SceneObject& o = Make("Spinner");
  o.SetPosition({0, 5, 0});
  auto& b = o.AddComponent<RigidBody>();
  b.SetUseGravity(false);
  b.SetMass(2.0f);
  b.SetDamping(0.0f, 0.0f);
  auto& box = o.AddComponent<BoxCollider>();
  box.SetSize({0.4f, 1.0f, 0.2f});
  box.SetCenter({0, 1, 0});
  Step();
  btRigidBody* rb = b.Native();
  ASSERT_TRUE(rb);
  EXPECT_EQ(rb->getCollisionShape()->getShapeType(), BOX_SHAPE_PROXYTYPE);
  btVector3 inertia;
  btBoxShape(btVector3(0.2f, 0.5f, 0.1f)).calculateLocalInertia(2.0f, inertia);
  EXPECT_NEAR((rb->getLocalInertia() - inertia).length(), 0.0f, 1e-4f);
  b.SetAngularVelocity({0, 0, 3});
  for (int i = 0; i < 40; ++i) {
    Step();
    const glm::vec3 centre = o.TransformPoint({0, 1, 0});
    near(centre, {0, 6, 0}, 2e-3f);
    near(at(rb->getCenterOfMassPosition()), centre, 1e-4f);
  }
  const glm::vec3 up = o.Rotation() * glm::vec3(0, 1, 0);
  EXPECT_LT(up.y, 0.99f);  // it did turn
  // A teleport by game code puts the centre at the moved offset, turned with the object.
  o.SetPose({3, 2, 0}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
  Step();
  near(at(rb->getCenterOfMassPosition()), {2, 2, 0}, 0.01f);
}
