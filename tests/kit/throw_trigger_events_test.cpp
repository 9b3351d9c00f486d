/*
 * Moves bodies through trigger colliders and checks what the relay component passes on. The
 * physics world reports an overlap to the component on the trigger's object, which raises its
 * enter or exit event with the other object. Physics is stepped directly, without running frames,
 * so each position change is followed by exactly one step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/physics/physics_world.h"
#include "kit/throw_trigger_events.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {

class ThrowTriggerEventsTest : public testing_support::EngineTest {
 protected:
  void Step() { PhysicsWorld::Of(eng).FixedStep(0.02f); }
};

TEST_F(ThrowTriggerEventsTest, RelaysEntryThenExitWithTheOtherObject) {
  SceneObject& gate = Make("Gate");
  gate.AddComponent<BoxCollider>().SetTrigger(true);
  auto& relay = gate.AddComponent<ThrowTriggerEvents>();
  SceneObject& runner = Make("Runner");
  runner.SetPosition({0, 0, -2});
  // Kinematic, so the runner moves only by the Translate calls below.
  runner.AddComponent<RigidBody>().SetKinematic(true);
  runner.AddComponent<CapsuleCollider>();

  std::vector<std::string> heard;
  relay.E_OnTriggerEnter.Add(ThrowTriggerEvents::TransformEvent::ListenerType::Keyed(
      this, 1, [&](SceneObject& o) { heard.push_back("enter " + o.Name()); }));
  relay.E_OnTriggerExit.Add(ThrowTriggerEvents::TransformEvent::ListenerType::Keyed(
      this, 2, [&](SceneObject& o) { heard.push_back("exit " + o.Name()); }));
  // 30 steps of 0.16 cover 4.8 units, from z = -2 to 2.8, so the runner goes in on one side of the
  // gate and leaves on the other. The many steps spent inside must add no second "enter".
  for (int i = 0; i < 30; ++i) {
    runner.Translate({0, 0, 0.16f});
    Step();
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"enter Runner", "exit Runner"}));
}

TEST_F(ThrowTriggerEventsTest, WithoutListenersNothingHappens) {
  SceneObject& gate = Make("Gate");
  gate.AddComponent<SphereCollider>().SetTrigger(true);
  gate.AddComponent<ThrowTriggerEvents>();
  SceneObject& ball = Make("Ball");
  // Without gravity the ball stays inside the trigger for the first step; the jump to y = 5 then
  // causes the exit.
  ball.AddComponent<RigidBody>().SetUseGravity(false);
  ball.AddComponent<SphereCollider>();
  LogCapture logs;
  Step();
  ball.SetPosition({0, 5, 0});
  Step();
  EXPECT_TRUE(logs.Lines().empty());
}

}  // namespace
