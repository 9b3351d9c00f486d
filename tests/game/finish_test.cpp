// The finish: the runner's rescue in three stages (its times, its goals, the game state and the
// win panel), a drag held across the line, the girl's walk to the rescue point and her ride on
// the carrier, and the trigger at the finish line in and outside the run.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "actors/actor_trigger.h"
#include "actors/finish_girl.h"
#include "actors/move_no_head_back.h"
#include "camera/camera_move.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/trail.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "kit/qo_input.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_state.h"
#include "tests/support/set_field.h"
#include "tests/support/test_support.h"
#include "ui/qo_ui_animation.h"
#include "ui/state_ui_panel_controller.h"
#include "ui/ui_panel_base.h"

namespace {

using engine::SceneObject;

using testing_support::SetField;

// Frames of 1/64 s: exact in binary, so 2 s and 3 s tweens end on whole frames; a stage that
// starts from a completion (0.6 s is 38.4 frames) may end up to a frame later.
constexpr double kDt = 1.0 / 64.0;

// A runner on the track with its trail and body, the finish's two goals ahead of it, and a win
// panel with its controller.
class FinishTest : public testing_support::EngineTest {
 protected:
  FinishTest() {
    GameManager::GameState = GameState::Normal;
    QoInput::ResetAll();
    stage = &Make("Stage");
    runner = &Make("Runner", stage);
    runner->SetPosition({1.0f, 0.0f, 100.0f});
    body = &runner->AddComponent<engine::RigidBody>();
    body->SetKinematic(true);
    runner->AddComponent<engine::CapsuleCollider>();
    trail = &runner->AddComponent<engine::render::MotionTrail>();
    trail->SetEmitting(false);
    move = &runner->AddComponent<Move_NoHeadBack>();
    move->TE = engine::Ref<engine::render::MotionTrail>(trail);
    runner->AddComponent<ActorTrigger>();

    save = &Make("SavePos", stage);
    save->SetPosition({0.0f, 0.0f, 108.0f});
    save->SetEulerAngles({0.0f, 90.0f, 0.0f});
    end = &Make("EndPos", stage);
    end->SetPosition({0.0f, 0.5f, 111.0f});
    end->SetEulerAngles({0.0f, 180.0f, 0.0f});
    SetField(*move, "Move_NoHeadBack", "SavePos", "../SavePos");
    SetField(*move, "Move_NoHeadBack", "EndPos", "../EndPos");

    SceneObject& ui = Make("UI");
    panel = &Make("WinUI", &ui);
    panel->AddComponent<engine::ui::RectTransform>();
    SceneObject& btn = Make("WinCloseBtn", panel);
    btn.AddComponent<engine::ui::RectTransform>();
    auto& button = btn.AddComponent<engine::ui::Button>();
    btn.AddComponent<Qo_UI_Animation>().SetEnabled(false);
    panel->AddComponent<WinUI>().CloseBtn = engine::Ref<engine::ui::Button>(&button);
    panel->SetActive(false);
    auto& ctl = ui.AddComponent<StateUIPanelController>();
    SetField(ctl, "StateUIPanelController", "WinUI", "WinUI");
  }
  ~FinishTest() override {
    GameManager::GameState = GameState::BeforeStart;
    QoInput::ResetAll();
  }

  // Runs frames of kDt until `seconds` of game time since `from`; calls `each` after every frame.
  void RunTo(double seconds, const std::function<void(double)>& each = {}) {
    while (eng.GetClock().Time() - from < seconds - 1e-6) {
      eng.RunFrame(kDt, {});
      if (each) each(eng.GetClock().Time() - from);
    }
  }
  void Start() {
    from = eng.GetClock().Time();
    move->SaveMotion();
  }

  SceneObject *stage, *runner;
  engine::RigidBody* body;
  engine::render::MotionTrail* trail;
  Move_NoHeadBack* move;
  SceneObject *save, *end, *panel;
  double from = 0.0;
};

TEST_F(FinishTest, SavingGirlForThreePointSixSecondsThenWinAndThePanelHalfASecondLater) {
  Frames(2, kDt);
  Start();
  EXPECT_EQ(GameManager::GameState, GameState::SavingGirl);
  EXPECT_FALSE(QoInput::CanInput());
  EXPECT_FALSE(runner->GetComponent<engine::Collider>()->IsEnabled());
  double win_at = -1.0, panel_at = -1.0;
  RunTo(5.5, [&](double t) {
    if (win_at < 0 && GameManager::GameState == GameState::Win) win_at = t;
    if (panel_at < 0 && panel->ActiveInHierarchy()) panel_at = t;
    if (win_at < 0) {
      EXPECT_EQ(GameManager::GameState, GameState::SavingGirl) << t;
    }
  });
  EXPECT_GE(win_at, 3.6 - 1e-6);
  EXPECT_LE(win_at, 3.6 + kDt + 1e-6);
  EXPECT_NEAR(panel_at - win_at, 0.5, kDt + 1e-6) << "asked for at the win, shown 0.5 s later";
  EXPECT_EQ(GameManager::GameState, GameState::Win);
  EXPECT_EQ(move->Status(), ActorStatus::Idle) << "the finish leaves the runner's status alone";
  EXPECT_TRUE(trail->IsEmitting()) << "nothing switches the trail off after the finish";
  EXPECT_EQ(trail->MinVertexDistance, 3.0f);
}

TEST_F(FinishTest, TheRunnerIsAtSavePosAtTwoSecondsAndAtEndPosAtFive) {
  Start();
  RunTo(1.0);
  // Halfway there, on the straight line, turning toward SavePos's yaw.
  EXPECT_NEAR(runner->Position().x, 0.5f, 1e-3);
  EXPECT_NEAR(runner->Position().z, 104.0f, 1e-3);
  EXPECT_NEAR(runner->EulerAngles().y, 45.0f, 1e-2);
  RunTo(2.0);
  EXPECT_NEAR(glm::distance(runner->Position(), save->Position()), 0.0f, 1e-4);
  EXPECT_NEAR(runner->EulerAngles().y, 90.0f, 1e-2);
  // A: the first relative turn adds y + 180 = 270 degrees over 0.6 s; B then turns to EndPos.
  RunTo(2.6);  // the frame the turn ends (B then sets off)
  EXPECT_NEAR(std::fmod(runner->EulerAngles().y, 360.0f), 0.0f, 1e-2);  // 90 + 270
  RunTo(3.6);
  EXPECT_NEAR(runner->EulerAngles().y, 180.0f, 1e-2);
  RunTo(5.0);
  EXPECT_NEAR(glm::distance(runner->Position(), end->Position()), 0.0f, 1e-4);
  // C's turn of 180 + 180, a whole turn, ends with A's move: facing as EndPos does.
  RunTo(5.0 + kDt);
  EXPECT_NEAR(runner->EulerAngles().y, 180.0f, 1e-2);
  RunTo(5.5);
  EXPECT_NEAR(glm::distance(runner->Position(), end->Position()), 0.0f, 1e-4);
}

TEST_F(FinishTest, ADragHeldAcrossTheLineEndsAtOnceAndTheTrailComesBackOn) {
  QoInput::SetCanInput(true);
  QoInput::OnMouseDown();  // the finger goes down: the body follows the drag
  ASSERT_TRUE(body->IsKinematic());
  trail->SetEmitting(true);
  Start();
  EXPECT_FALSE(QoInput::isPressDown) << "the release step ran inside";
  EXPECT_FALSE(body->IsKinematic());
  EXPECT_FALSE(trail->IsEmitting()) << "the release switched it off";
  Frames(1, kDt);
  EXPECT_TRUE(trail->IsEmitting()) << "on again from the rotation's first update";
}

TEST_F(FinishTest, TheFinishLineStartsTheRescueOnlyDuringTheRun) {
  SceneObject& line = Make("FinishLine");
  line.SetTag("FinishLine");
  auto& box = line.AddComponent<engine::BoxCollider>();
  box.SetTrigger(true);
  // The contact dispatch calls it through the component base.
  engine::Component* trigger = runner->GetComponent<ActorTrigger>();
  for (GameState s :
       {GameState::BeforeStart, GameState::SavingGirl, GameState::Win, GameState::Fail}) {
    GameManager::GameState = s;
    trigger->TriggerEntered(box);
    EXPECT_EQ(GameManager::GameState, s) << GameStateName(s);
    EXPECT_FALSE(engine::tween::IsTweening(*runner)) << GameStateName(s);
  }
  SceneObject& other = Make("Gate");
  other.SetTag("EFDoor");
  GameManager::GameState = GameState::Normal;
  trigger->TriggerEntered(other.AddComponent<engine::BoxCollider>());
  EXPECT_EQ(GameManager::GameState, GameState::Normal);
  trigger->TriggerEntered(box);
  EXPECT_EQ(GameManager::GameState, GameState::SavingGirl);
  EXPECT_TRUE(engine::tween::IsTweening(*runner));
}

// The girl walks to the rescue point as it stood when she set off, then rides on the carrier.
class FinishGirlTest : public testing_support::EngineTest {};

TEST_F(FinishGirlTest, SheEndsExactlyOnTheCarrierEvenIfItMovedAndThenRidesOnIt) {
  SceneObject& stage = Make("Stage");
  SceneObject& point = Make("Rescue", &stage);
  point.SetPosition({0.0f, 1.0f, 10.0f});
  SceneObject& carrier = Make("Carrier", &stage);
  carrier.SetPosition({0.0f, 1.0f, 10.0f});
  SceneObject& girl = Make("Girl", &stage);
  girl.SetPosition({4.0f, 0.0f, 14.0f});
  girl.SetEulerAngles({0.0f, 180.0f, 0.0f});
  auto& fg = girl.AddComponent<FinishGirl>();
  SetField(fg, "FinishGirl", "PYPosition", "../Rescue");
  SetField(fg, "FinishGirl", "ParentTransform", "../Carrier");
  fg.FinishGirlMoveToPYPosition();
  point.SetPosition({0.0f, 1.0f, 30.0f});  // read when she set off: moving it changes nothing
  Frames(64, kDt);                         // 1 s: half way, on a straight line
  EXPECT_NEAR(glm::distance(girl.Position(), glm::vec3(2.0f, 0.5f, 12.0f)), 0.0f, 1e-4);
  carrier.SetPosition({0.0f, 1.0f, 11.5f});  // the carrier moves on meanwhile
  Frames(63, kDt);
  EXPECT_EQ(girl.Parent(), &stage);
  Frames(1, kDt);  // 2 s
  EXPECT_EQ(girl.Parent(), &carrier);
  EXPECT_NEAR(glm::distance(girl.Position(), carrier.Position()), 0.0f, 1e-5);
  EXPECT_NEAR(girl.EulerAngles().y, 180.0f, 1e-3) << "her world pose is kept";
  carrier.SetPosition({0.0f, 1.5f, 20.0f});
  carrier.SetEulerAngles({0.0f, 90.0f, 0.0f});
  EXPECT_NEAR(glm::distance(girl.Position(), carrier.Position()), 0.0f, 1e-5);
  EXPECT_NEAR(girl.EulerAngles().y, 270.0f, 1e-3);
}

}  // namespace
