/*
 * Shows how far a level has run and, separately, a countdown. A level refresh empties and shows
 * the bar, rebuilds the follower that moves an element with the player, and makes LevelProgress
 * read the start and finish positions again. From then on LevelProgress turns the runner's z into
 * a 0..1 share and hands it to CUR_ProgressBar::SetValue, whose routine slides the fill there. The
 * countdown bar stands apart: its static calls act on the one registered instance, and its step,
 * wait and routine id are shared statics.
 */
#include "ui/cur_progress_bar.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/time/frame_rate.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_tween.h"
#include "kit/follower.h"
#include "kit/follower_rt.h"
#include "levelflow/level_controller.h"

// --- CUR_ProgressBar ---

void CUR_ProgressBar::CreationStep() {
  CurrencyUIBase<CUR_ProgressBar>::CreationStep();
  if (LevelController* lc = LevelController::Instance()) {
    lc->E_LevelRefresh.Add(this, &CUR_ProgressBar::Reset);
    lc->E_LevelRefresh.Add(this, &CUR_ProgressBar::ShowOnRefresh);
  }
}

void CUR_ProgressBar::SetValue(float v) {
  const float previous = value;
  value = std::clamp(v, 0.0f, 1.0f);
  // std::clamp passes NaN through, and with a NaN target the slide's end test would never hold.
  if (std::isnan(v)) value = 0.0f;
  if (change_) StopRoutine(change_);
  change_ = StartRoutine(Portion_lyChange(previous, value));
}

void CUR_ProgressBar::Reset() {
  if (change_) StopRoutine(change_);
  change_ = 0;
  value = 0.0f;
  if (engine::ui::Image* bar = MaskUIBar.Get()) bar->SetFillAmount(0.0f);
}

engine::Routine CUR_ProgressBar::Portion_lyChange(float CurrentValue, float _TargetValue) {
  const bool rising = _TargetValue > CurrentValue;
  // A hundredth of the bar for each 1/60 s of game time, at any frame rate.
  const float step = rising ? 0.01f : -0.01f;
  for (;;) {
    engine::ui::Image* bar = Instance ? Instance->MaskUIBar.Get() : nullptr;
    if (!bar) co_return;
    const float f = bar->FillAmount();
    // The steps rarely land on the target exactly, so the slide ends at the first check that finds
    // the fill at or past it.
    if (rising ? f >= _TargetValue : f <= _TargetValue) co_return;
    co_await engine::NextFrame{};
    // Looked up again after the wait, because the widget or its image may be gone by the next
    // frame.
    bar = Instance ? Instance->MaskUIBar.Get() : nullptr;
    if (!bar) co_return;
    // At 30 frames a second a frame counts as two reference frames, so the fill moves by 0.02.
    bar->SetFillAmount(
        bar->FillAmount() +
        step * engine::ReferenceFrames(engine::Engine::Current().GetClock().DeltaTime()));
  }
}

struct CUR_ProgressBarFields {
  static void Register(engine::TypeBuilder<CUR_ProgressBar>& type) {
    // isAutoCall belongs to the CurrencyUIBase base, so its address has the base's member-pointer
    // type; the cast makes it a member pointer of CUR_ProgressBar.
    type.Field("isAutoCall", static_cast<bool CUR_ProgressBar::*>(&CUR_ProgressBar::isAutoCall))
        .Field("MaskUIBar", &CUR_ProgressBar::MaskUIBar);
  }
};
TS_REGISTER_COMPONENT(CUR_ProgressBar) {
  CUR_ProgressBarFields::Register(type);
}

// --- CUR_ProgressBar_FollowTarget ---

void CUR_ProgressBar_FollowTarget::Created() {
  if (LevelController* lc = LevelController::Instance())
    lc->E_LevelRefresh.Add(this, &CUR_ProgressBar_FollowTarget::OnLevelRefresh);
}

void CUR_ProgressBar_FollowTarget::DestroyerFollower() {
  if (_Follower) _Follower->Kill();
  _Follower.reset();
}

void CUR_ProgressBar_FollowTarget::OnLevelRefresh() {
  // The old follower goes first, so a failed lookup below leaves the element following nothing
  // rather than the last level's player.
  DestroyerFollower();
  RT = engine::Ref<engine::ui::RectTransform>(Owner().GetComponent<engine::ui::RectTransform>());
  engine::SceneObject* player = GetScene().FindWithTag("Player");
  Target = engine::Ref<engine::SceneObject>(player);
  engine::render::Camera* cam = engine::render::Camera::Main(GetScene().GetEngine());
  if (!_Canvas)  // the canvas the element lives on
    if (engine::ui::Canvas* c = Owner().GetComponentInParent<engine::ui::Canvas>())
      _Canvas = engine::Ref<engine::ui::RectTransform>(
          c->Owner().GetComponent<engine::ui::RectTransform>());
  const char* missing = !RT        ? "its object has no RectTransform"
                        : !player  ? "no active object is tagged \"Player\""
                        : !cam     ? "there is no main camera"
                        : !_Canvas ? "it is on no canvas"
                                   : nullptr;
  if (missing) {
    engine::Log::Error("CUR_ProgressBar_FollowTarget on \"" + Owner().Path() +
                       "\" follows nothing: " + missing);
    return;
  }
  _Follower = FollowTargetExtend::FollowTarget(*RT, *player, *cam, *_Canvas);
}

struct FollowTargetFields {
  static void Register(engine::TypeBuilder<CUR_ProgressBar_FollowTarget>& type) {
    type.Field("_Canvas", &CUR_ProgressBar_FollowTarget::_Canvas);
  }
};
TS_REGISTER_COMPONENT(CUR_ProgressBar_FollowTarget) {
  FollowTargetFields::Register(type);
}

// --- ProcessBar ---

namespace {
constexpr const char* kNoProcessBar = "ProcessBar: no bar has registered, so %s does nothing";
}

void ProcessBar::Created() {
  for (const auto& img : Fades)
    if (img) img->SetAlpha(0.0f);
  instance = engine::Ref<ProcessBar>(this);
  Owner().SetActive(false);
}

bool ProcessBar::Present(const char* what) {
  if (instance) return true;
  std::string text = kNoProcessBar;
  text.replace(text.find("%s"), 2, what);
  engine::Log::Error(text);
  return false;
}

void ProcessBar::CallProcessBar() {
  if (!Present("CallProcessBar")) return;
  instance->Owner().SetActive(true);
  for (const auto& img : instance->Fades)
    if (img) engine::ui::tween::Alpha(*img, 1.0f, 0.3f);
}

void ProcessBar::BeginProcessBar(engine::Callback<void()> _CB, float _Portion, float _FrameTime) {
  if (!Present("BeginProcessBar")) return;
  // Written as a negation so that NaN, for which the comparison is false, is refused too.
  if (!(_Portion > 0.0f)) {
    engine::Log::Error("ProcessBar: a countdown step of " + std::to_string(_Portion) +
                       " would never end; the countdown is not started");
    return;
  }
  // CountDown reads its step and wait from these statics, so both are set before the routine
  // starts.
  portion = _Portion;
  wait = engine::WaitSeconds{_FrameTime};
  countdown = instance->StartRoutine(instance->CountDown(std::move(_CB)));
}

void ProcessBar::PauseProcessBar() {
  if (!Present("PauseProcessBar")) return;
  // The fill stays where it is and the callback does not run; a later BeginProcessBar counts on
  // from that fill.
  if (countdown) instance->StopRoutine(countdown);
  countdown = 0;
}

engine::Routine ProcessBar::CountDown(engine::Callback<void()> _CB) {
  engine::ui::Image* img = processImg.Get();
  // From a full bar, a step of 0.25 gives 0.75, 0.5, 0.25 and 0, so four waits. Without an image
  // the loop is skipped and the bar finishes at once, callback included.
  while (img && img->FillAmount() > 0.0f) {
    co_await wait;
    img = processImg.Get();
    if (img) img->SetFillAmount(img->FillAmount() - portion);
  }
  for (const auto& f : Fades)
    if (f) engine::ui::tween::Alpha(*f, 0.0f, 0.3f);
  if (img) img->SetFillAmount(1.0f);
  Owner().SetActive(false);
  // Runs last, so a callback that shows the bar again is not undone by the hiding above.
  if (_CB) _CB();
}

struct ProcessBarFields {
  static void Register(engine::TypeBuilder<ProcessBar>& type) {
    type.Field("Fades", &ProcessBar::Fades).Field("processImg", &ProcessBar::processImg);
  }
};
TS_REGISTER_COMPONENT(ProcessBar) {
  ProcessBarFields::Register(type);
}

// --- LevelProgress ---

void LevelProgress::Created() {
  if (LevelController* lc = LevelController::Instance())
    lc->E_LevelRefresh.Add(this, &LevelProgress::OnLevelRefresh);
  // Beside the bar, this is made when the bar is first shown: inside the level refresh that
  // shows it, which it hears no more, so it takes the standing level now.
  OnLevelRefresh();
}

void LevelProgress::OnLevelRefresh() {
  engine::Scene& s = GetScene();
  runner_ = engine::Ref<engine::SceneObject>(s.FindWithTag("Player"));
  finish_ = engine::Ref<engine::SceneObject>(s.FindWithTag("FinishLine"));
  start_z_ = runner_ ? runner_->Position().z : 0.0f;
  finish_z_ = finish_ ? finish_->Position().z : 0.0f;
  progress_ = 0.0f;
  shown_ = -1.0f;  // the new level's first value goes to the bar whatever it is
}

void LevelProgress::Frame() {
  engine::SceneObject* runner = runner_.Get();
  engine::SceneObject* finish = finish_.Get();
  // Guards the division below when start and finish share a z; the negated test also rejects NaN.
  if (!runner || !finish || !(std::fabs(finish_z_ - start_z_) > 1e-4f)) return;
  // With the start at 10 and the finish at 210, a runner at 60 gives 50 / 200 = 0.25. A finish at
  // a lower z works too, since both differences turn negative.
  progress_ = std::clamp((runner->Position().z - start_z_) / (finish_z_ - start_z_), 0.0f, 1.0f);
  CUR_ProgressBar* bar = CUR_ProgressBar::Instance.Get();
  // progress_ is already up to date here while shown_ is untouched, so a hidden bar catches up
  // once it is shown.
  if (!bar || !bar->Owner().ActiveInHierarchy()) return;
  // A new target every 0.01 of the way: the bar's slide keeps up without restarting each frame.
  if (shown_ >= 0.0f && std::fabs(progress_ - shown_) < 0.01f && progress_ < 1.0f) return;
  // A progress of 1 passes the test above whatever the distance; this keeps it from being sent
  // again each frame.
  if (shown_ == progress_) return;
  shown_ = progress_;
  bar->SetValue(progress_);
}

TS_REGISTER_COMPONENT(LevelProgress) {}
