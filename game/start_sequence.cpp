#include "game/start_sequence.h"

#include <vector>

#include "actors/move_no_head_back.h"
#include "actors/qo_audio_manager.h"
#include "actors/start_girl.h"
#include "camera/camera_move.h"
#include "engine/anim/ragdoll/active_ragdoll.h"
#include "engine/core/engine.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "kit/qo_input.h"
#include "levelflow/game_manager.h"
#include "levelflow/public_data.h"
#include "levelflow/run_events.h"
#include "ui/re_game_btn.h"
#include "ui/state_ui_panel_controller.h"
#include "ui/tap_to_start.h"

namespace game {

namespace {

// The start girl of the opening shot now playing, switched off when its wait ends.
engine::Ref<StartGirl> shotGirl;

void LevelPlaced() {
  // A reload from the retry button would otherwise leave it on the start screen.
  if (ReGameBTN::Instance) ReGameBTN::Hide();
  // A panel still coming from the attempt before (a level placed during the death) stays away.
  if (auto* panels = engine::Engine::Current().GetScene().FindFirstActive<StateUIPanelController>())
    panels->CancelPending();
  TapToStart::CallTapToStart(OnTap());
}

void IntroShotArrived() {
  // A level without a start girl reports it (the singleton's lookup) and the shot goes on.
  StartGirl* girl = StartGirl::Instance();
  if (girl) girl->BeginFall();
  shotGirl = engine::Ref<StartGirl>(girl);
}

void IntroShotWaited() {
  if (shotGirl) shotGirl->Owner().SetActive(false);
  shotGirl = {};
}

void FinishReached() {
  if (CameraMove* cam = CameraMove::Instance()) cam->GoWinEndPos();
  ReGameBTN::Hide();
}

void RunnerDied(engine::SceneObject* chest) {
  if (CameraMove* cam = CameraMove::Instance()) cam->DeadFollowActor(chest);
}

void RunFailing() {
  ReGameBTN::Hide();
}

void RunFailed() {
  if (StateUIPanelController* panels = StateUIPanelController::Instance()) panels->CallFailUI(1.0f);
}

void RunWon() {
  if (StateUIPanelController* panels = StateUIPanelController::Instance()) panels->CallWinUI(0.5f);
}

void Play(EN_Audio clip) {
  if (Qo_AudioManager* audio = Qo_AudioManager::Instance()) audio->Play(clip);
}

}  // namespace

void ConnectStartSequence() {
  // The sequence is the program's: its subscriptions live as long as the program does.
  static const std::vector<engine::Subscription> subscriptions = [] {
    std::vector<engine::Subscription> s;
    s.push_back(RunEvents::LevelPlaced.Subscribe(LevelPlaced));
    s.push_back(RunEvents::IntroShotArrived.Subscribe(IntroShotArrived));
    s.push_back(RunEvents::IntroShotWaited.Subscribe(IntroShotWaited));
    s.push_back(RunEvents::FinishReached.Subscribe(FinishReached));
    s.push_back(RunEvents::RunnerDied.Subscribe(RunnerDied));
    s.push_back(RunEvents::RunFailing.Subscribe(RunFailing));
    s.push_back(RunEvents::RunFailed.Subscribe(RunFailed));
    s.push_back(RunEvents::RunWon.Subscribe(RunWon));
    s.push_back(RunEvents::FailPanelShown.Subscribe([] { Play(EN_Audio::Lose); }));
    s.push_back(RunEvents::WinPanelShown.Subscribe([] { Play(EN_Audio::Win); }));
    return s;
  }();
  (void)subscriptions;
}

const engine::Callback<void()>& OnTap() {
  static const engine::Callback<void()> tap = [] {
    // A level without a camera rig has no opening shot: its run begins at the tap.
    if (CameraMove* cam = CameraMove::Instance())
      cam->CheckSB(OnIntroEnd());
    else
      OnIntroEnd()();
  };
  return tap;
}

const engine::Callback<void()>& OnIntroEnd() {
  static const engine::Callback<void()> end = [] {
    GameManager::GameState = ::GameState::Normal;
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

}  // namespace game
