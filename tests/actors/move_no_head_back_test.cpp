// The runner's locomotion: the yaw return, the drag step and its per-axis cut, the clamp after
// every frame's updates, and nothing of it outside the run.
#include "actors/move_no_head_back.h"

#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/render/trail.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "levelflow/public_data.h"
#include "tests/support/test_support.h"

namespace {

class RunnerTest : public testing_support::EngineTest {
 protected:
  RunnerTest() {
    data = &Make("Tuning").AddComponent<PublicDATA>();
    data->LeftBoard = -2.4f;
    data->RightBoard = 2.4f;
    data->BaseSpeed = 5.0f;
    data->MaxAnimatorSpeed = 1.6f;
    data->MaxMoveSpeed = 100.0f;
    data->MinFXSpeed = 40.0f;
    data->MoveRadio = 1.0f;
    eng.GetInput().SetScreenSize(1080, 1920);
    runner = &Make("Runner");
    trail = &runner->AddComponent<engine::render::MotionTrail>();
    trail->SetEmitting(false);
    move = &runner->AddComponent<Move_NoHeadBack>();
    move->TE = engine::Ref<engine::render::MotionTrail>(trail);
    GameManager::GameState = GameState::BeforeStart;
  }
  ~RunnerTest() override { GameManager::GameState = GameState::BeforeStart; }

  float Yaw() const { return runner->EulerAngles().y; }

  PublicDATA* data;
  engine::SceneObject* runner;
  engine::render::MotionTrail* trail;
  Move_NoHeadBack* move;
};

TEST_F(RunnerTest, StartsIdleAndStillAndTheYawComesBackTowardStraightAhead) {
  EXPECT_EQ(move->Status(), ActorStatus::Idle);
  EXPECT_EQ(move->Speed(), 0.0f);
  GameManager::GameState = GameState::Normal;
  struct Case {
    float from, to;
  };
  for (Case c : {Case{45, 27}, Case{200, 333}, Case{180, 162}, Case{10, 9}, Case{350, 351}}) {
    runner->SetEulerAngles({0, c.from, 0});
    Frames(1);
    EXPECT_NEAR(Yaw(), c.to, 1e-3) << c.from;
  }
  // A yaw of exactly 0 is left alone, pitch and roll too.
  runner->SetEulerAngles({10, 0, 5});
  Frames(1);
  EXPECT_NEAR(runner->EulerAngles().x, 10, 1e-3);
  EXPECT_NEAR(Yaw(), 0, 1e-3);
}

TEST_F(RunnerTest, AdvancesTwiceItsSpeedFactorAndIsClampedAfterTheFrame) {
  GameManager::GameState = GameState::Normal;
  move->SetSpeed(5.0f);
  Frames(10, 0.1);
  EXPECT_NEAR(runner->Position().z, 10.0f, 1e-3);  // 2 x 5 units a second

  // Something moves it past the border, below the track and behind the back line after its own
  // frame call: it is put back the same frame.
  struct Shove : engine::Component {
    engine::SceneObject* target = nullptr;
    void Frame() override { target->SetPosition({7, -2, 0}); }
  };
  engine::SceneObject& line = Make("BackLine");
  line.SetPosition({0, 3, 20});
  move->SetBackLine(&line);
  Make("Shover").AddComponent<Shove>().target = runner;
  Frames(1, 0.1);
  EXPECT_EQ(runner->Position(), glm::vec3(2.4f, 0.0f, 20.0f));
  data->RightBoard = 9.0f;
  line.SetPosition({0, 0, -5});
  Frames(1, 0.1);
  EXPECT_EQ(runner->Position(), glm::vec3(7.0f, 0.0f, 0.0f));
}

TEST_F(RunnerTest, NothingAdvancesOrIsClampedOutsideTheRun) {
  move->SetSpeed(5.0f);
  for (GameState s :
       {GameState::BeforeStart, GameState::Win, GameState::Fail, GameState::SavingGirl}) {
    GameManager::GameState = s;
    runner->SetPosition({9, 1, -3});
    runner->SetEulerAngles({0, 45, 0});
    Frames(3);
    EXPECT_EQ(runner->Position(), glm::vec3(9, 1, -3)) << GameStateName(s);
    EXPECT_NEAR(Yaw(), 45, 1e-3);
  }
}

TEST_F(RunnerTest, ADragStepMovesScaledToTheScreenAndCutsEachAxisOnItsOwn) {
  Frames(1, 0.1);  // the frame time the handlers read
  C_InputData d;
  d.DeltaPos = {10, 0};
  move->Moving(d);
  EXPECT_NEAR(runner->Position().x, 10.0f * 750.0f / 1080.0f * 0.1f, 1e-5);  // 6.944 u/s
  EXPECT_NEAR(Yaw(), 10.0f * 0.1f * 10.0f, 1e-3);
  EXPECT_EQ(move->HitSpeed, 100.0f);
  EXPECT_TRUE(trail->IsEmitting());  // 100 > MinFXSpeed

  // (3 M, 0.5 M) in units per second becomes (M, 0.5 M).
  data->MaxMoveSpeed = 5.0f;
  runner->SetPosition({0, 0, 0});
  const float px = 1080.0f / 750.0f;  // pixels for one unit per second
  d.DeltaPos = {15.0f * px, -2.5f * px};
  move->Moving(d);
  EXPECT_NEAR(runner->Position().x, 5.0f * 0.1f, 1e-4);
  EXPECT_NEAR(runner->Position().z, -2.5f * 0.1f, 1e-4);

  // A still finger: trail off, hit strength 0; the strength stays after the release.
  d.DeltaPos = {0, 0};
  move->Moving(d);
  EXPECT_FALSE(trail->IsEmitting());
  EXPECT_EQ(move->HitSpeed, 0.0f);
  d.DeltaPos = {6, 2};  // 40: equal to MinFXSpeed is off
  move->Moving(d);
  EXPECT_FALSE(trail->IsEmitting());
  move->OnEndMove(d);
  EXPECT_EQ(move->HitSpeed, 40.0f);
}

TEST_F(RunnerTest, TheDragHandlersFollowThePointerEventsUntilTheRunnerIsGone) {
  QoInput::Data().DeltaPos = {10, 0};
  Frames(1, 0.1);
  QoInput::E_OnMouse.Raise(QoInput::Data());
  EXPECT_GT(runner->Position().x, 0.0f);
  eng.GetScene().Destroy(*runner);
  QoInput::E_OnMouse.Raise(QoInput::Data());  // no handler of the destroyed runner is left
  SUCCEED();
}

}  // namespace
