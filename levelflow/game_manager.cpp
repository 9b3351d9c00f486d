// The start sequence and the failure of an attempt.
#include "actors/move_no_head_back.h"
#include "camera/camera_move.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "kit/qo_input.h"
#include "levelflow/game_state.h"
#include "levelflow/level_controller.h"
#include "ui/ReGameBTN.h"
#include "ui/StateUIPanelController.h"
#include "ui/TapToStart.h"

void GameManager::Created() {
  if (LevelController* lc = LevelController::Instance()) {
    lc->E_LevelRefresh.Add(this, &GameManager::OnLevelRefresh);  // dies with this manager
  }
}

void GameManager::OnLevelRefresh() {
  QoInput::SetCanInput(false);
  GameState = ::GameState::BeforeStart;
  Cause = FailCause::None;
  // A reload from the retry button would otherwise leave it on the start screen.
  if (ReGameBTN::Instance) ReGameBTN::Hide();
  // A panel still coming from the attempt before (a level placed during the death) stays away.
  if (auto* panels = engine::Engine::Current().GetScene().FindFirstActive<StateUIPanelController>())
    panels->CancelPending();
  TapToStart::CallTapToStart(OnTap());
}

const std::function<void()>& GameManager::OnTap() {
  static const std::function<void()> tap = [] {
    // A level without a camera rig has no opening shot: its run begins at the tap.
    if (CameraMove* cam = CameraMove::Instance())
      cam->CheckSB(OnIntroEnd());
    else
      OnIntroEnd()();
  };
  return tap;
}

const std::function<void()>& GameManager::OnIntroEnd() {
  static const std::function<void()> end = [] {
    GameState = ::GameState::Normal;
    // A level steered by the turning controller has no runner: its steps are skipped, and the
    // run still gets its input and its retry button.
    Move_NoHeadBack* runner =
        engine::Engine::Current().GetScene().FindFirstActive<Move_NoHeadBack>();
    const float base = PublicDATA::Instance() ? PublicDATA::Instance()->BaseSpeed : 0.0f;
    if (runner) runner->SetSpeed(base);
    CameraMove::Speed = base * 1.2f;
    QoInput::SetCanInput(true);
    if (runner) {
      runner->SetStatus(ActorStatus::Run);
      if (runner->ActorPM) runner->ActorPM->Owner().SetActive(false);
    }
    ReGameBTN::Call();
  };
  return end;
}

void GameManager::Fail() {
  if (GameState != ::GameState::Normal) return;
  ReGameBTN::Hide();
  GameState = ::GameState::Fail;
  if (StateUIPanelController* panels = StateUIPanelController::Instance()) panels->CallFailUI(1.0f);
  QoInput::SetCanInput(false);
}

TS_REGISTER_COMPONENT(GameManager) {}
