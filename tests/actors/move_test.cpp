// The turning controller and the two movers.
#include "actors/move.h"

#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/core/scene_object.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "tests/support/test_support.h"

namespace {

using engine::PointerEvent;
using Kind = PointerEvent::Kind;

// The pointer events and the game state are static and outlive a test, so both are reset on the
// way in and out. The reset comes before Move is added, because the creation test expects exactly
// one E_OnMouse handler.
class MoveTest : public testing_support::EngineTest {
 protected:
  MoveTest() {
    QoInput::ResetAll();
    GameManager::GameState = GameState::BeforeStart;
    eng.GetInput().SetScreenSize(750, 1334);  // the reference screen: pixels = reference units
    Make("Input").AddComponent<QoInput>();
    character = &Make("Character");
    anim = &character->AddComponent<engine::Animator>();
    move = &character->AddComponent<Move>();
  }
  ~MoveTest() override {
    QoInput::ResetAll();
    GameManager::GameState = GameState::BeforeStart;
  }
  // Runs one whole frame carrying a single event, so each call is one drag sample and also
  // advances time by 1/60 s.
  void Pointer(Kind k, glm::vec2 p) {
    engine::InputFrame f;
    f.pointer = {{k, p}};
    eng.RunFrame(1.0 / 60.0, f);
  }
  float Yaw() const { return character->EulerAngles().y; }
  // Raw pointers into the scene: once a test destroys the character, its components go with it and
  // none of the three may be used.
  engine::SceneObject* character;
  engine::Animator* anim;
  Move* move;
};

TEST_F(MoveTest, CreationSwitchesInputOnAndStandsStill) {
  EXPECT_TRUE(QoInput::CanInput());
  EXPECT_FLOAT_EQ(move->Speed(), 0.0f);
  EXPECT_FLOAT_EQ(anim->Speed(), 0.0f);
  EXPECT_EQ(QoInput::E_OnMouse.Count(), 1u);
  engine::LogCapture log;
  scene().Destroy(*character);
  EXPECT_EQ(
      QoInput::E_OnMouseDown.Count() + QoInput::E_OnMouse.Count() + QoInput::E_OnMouseUp.Count(),
      0u);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Cancel Event bind;"));
  Pointer(Kind::Down, {100, 100});  // nobody listens any more
  Pointer(Kind::Move, {300, 100});
}

TEST_F(MoveTest, TheDragTurnsTheCharacterAndItsSpeedRaisesTheAnimationCappedAtMaxSpeed) {
  Pointer(Kind::Down, {300, 600});
  Pointer(Kind::Move, {340, 600});   // 40 px: speed += 0.0001 * 1600
  Pointer(Kind::Move, {380, 600});   // the heading follows the total, one sample behind
  EXPECT_NEAR(Yaw(), 90.0f, 1e-3f);  // screen right is world +X
  // Two 40 px samples add 0.16 each. The game state is still BeforeStart, so no settling disturbs
  // the sum.
  EXPECT_NEAR(move->Speed(), 0.16f * 2, 1e-5f);
  EXPECT_FLOAT_EQ(anim->Speed(), move->Speed());
  Pointer(Kind::Move, {380, 700});  // up the screen turns toward +Z
  Pointer(Kind::Move, {380, 800});
  EXPECT_NEAR(Yaw(), 38.66f, 0.1f);  // atan2(80, 100) from +Z... (80 right, 100 up)
  // The two 100 px samples added 1.0 each, giving 2.32. By the same square law a 300 px step is
  // worth 9, so the first one already meets the cap.
  for (int i = 0; i < 10; ++i) Pointer(Kind::Move, {380.0f + 300 * (i + 1), 800});
  EXPECT_FLOAT_EQ(move->Speed(), 3.0f);  // never above MaxSpeed
  EXPECT_FLOAT_EQ(anim->Speed(), 3.0f);
}

TEST_F(MoveTest, AFingerAtRestReAnchorsTheDragAndLeavesTheSpeed) {
  Pointer(Kind::Down, {300, 600});
  Pointer(Kind::Move, {400, 600});
  const float speed = move->Speed();
  Pointer(Kind::Move, {400, 600});  // no movement
  EXPECT_FLOAT_EQ(move->Speed(), speed);
  EXPECT_EQ(QoInput::Data().MouseDownPos, glm::vec2(400, 600));
  Pointer(Kind::Move, {400, 601});  // a 1-pixel creep is a rest too
  Pointer(Kind::Move, {400, 700});
  Pointer(Kind::Move, {400, 701});
  // Measured from the first press at (300, 600), the drag to (400, 700) would point to 45 degrees.
  // The pause moved the anchor to x = 400, which leaves no sideways part.
  EXPECT_NEAR(Yaw(), 0.0f, 0.6f);  // now straight up: only the movement after the pause counts
}

TEST_F(MoveTest, AfterTheReleaseTheYawReturnsTheShortWayAndTheSpeedSettles) {
  GameManager::GameState = GameState::Normal;
  struct Case {
    float yaw, next;
  };
  // Each frame closes 30% of the gap to straight ahead: 350 gains 3 of its 10, 170 loses 51, and
  // 200 is past the half turn, so it climbs by 0.3 x 160 = 48.
  for (Case c : {Case{350, 353}, Case{170, 119}, Case{200, 248}, Case{0, 0}}) {
    move->SetNewEulerY(c.yaw);
    C_InputData d;
    move->GoJogging(d);
    Frames(1);
    EXPECT_NEAR(Yaw(), c.next, 1e-3f) << c.yaw;
  }
  move->GoDash(QoInput::Data());  // a press stops the return
  move->SetNewEulerY(170);
  move->SetSpeed(2.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(Yaw(), 170.0f);
  EXPECT_NEAR(move->Speed(), 2.0f + (0.8f - 2.0f) * 0.06f, 1e-5f);  // facing backward: 0.06
  // The first step left the speed at 2 - 1.2 x 0.06 = 1.928. Facing nearly forward, the rate drops
  // to 0.03.
  move->SetNewEulerY(10);
  Frames(1);
  EXPECT_NEAR(move->Speed(), 1.928f + (0.8f - 1.928f) * 0.03f, 1e-4f);
  Frames(600);
  EXPECT_NEAR(move->Speed(), 0.8f, 1e-3f);
}

TEST_F(MoveTest, OutsideTheRunNothingReturnsOrSettles) {
  for (GameState s : {GameState::BeforeStart, GameState::Fail, GameState::Win}) {
    GameManager::GameState = s;
    move->SetNewEulerY(300);
    move->SetSpeed(2.5f);
    // Asks for the yaw return, so only the game state can be holding it back.
    move->GoJogging(QoInput::Data());
    Frames(5);
    EXPECT_FLOAT_EQ(Yaw(), 300.0f);
    EXPECT_FLOAT_EQ(move->Speed(), 2.5f);
  }
}

using Movers = testing_support::EngineTest;

// Three frames cover 0.9, or 0.3 each, along local +Z, which the parent's quarter turn maps to
// world +X.
TEST_F(Movers, MoveUpStepsPerFrameInItsParentsSpace) {
  engine::SceneObject& parent = Make("Parent");
  parent.SetEulerAngles({0, 90, 0});
  engine::SceneObject& o = Make("Up", &parent);
  o.AddComponent<MoveUp>();
  Frames(3, 1.0 / 30.0);
  EXPECT_NEAR(o.LocalPosition().z, 0.9f, 1e-5f);
  EXPECT_NEAR(o.Position().x, 0.9f, 1e-5f);
}

TEST_F(Movers, CarMoveDrivesBackwardAlongItsFacingAgainAndAgain) {
  engine::LogCapture log;
  engine::SceneObject& car = Make("Car");
  car.SetEulerAngles({0, 90, 0});  // facing +X
  car.SetPosition({0, 0, 5});
  car.AddComponent<Car_Move>().IsMove = true;
  engine::SceneObject& parked = Make("Parked");
  parked.AddComponent<Car_Move>();
  // A frame of zero length lets the car log its facing before any driving time passes. The single
  // line also shows that the parked car logs nothing.
  Frames(1, 0.0);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "(1.00, 0.00, 0.00)"));
  Frames(20, 0.1);  // 2 s: halfway, linear
  EXPECT_NEAR(car.Position().x, -25.0f, 1e-3f);
  EXPECT_NEAR(car.Position().z, 5.0f, 1e-4f);
  // One drive covers 50 units in 4 s, or 12.5 a second, so half a second into the second drive the
  // car is at -6.25.
  Frames(25, 0.1);  // 4.5 s: back at the start and half a second into the next drive
  EXPECT_NEAR(car.Position().x, -6.25f, 1e-3f);
  EXPECT_EQ(parked.Position(), glm::vec3(0));
  // The car is destroyed in the middle of a drive, and the frames that follow must run without
  // logging an error.
  scene().Destroy(car);
  scene().Destroy(parked);
  Frames(2, 0.1);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

}  // namespace
