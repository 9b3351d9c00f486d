#pragma once
// Progress widgets on the engine's filled image:
//   CUR_ProgressBar — the single bar whose Value can be set from anywhere; the fill then slides
//     there by 0.01 a frame. It shows itself on every level refresh.
//   CUR_ProgressBar_FollowTarget — keeps its element on screen over the runner (the object
//     tagged "Player"), re-attached on every level refresh.
//   ProcessBar — the single countdown bar: fades in, empties in ticks, hides, runs a callback.
//   LevelProgress — sets the bar to how far the runner (tagged "Player") is between its place
//     when the level was placed and the finish line (tagged "FinishLine"). Sits on the bar's
//     object, so it works while the bar is shown.
#include <memory>
#include <vector>
#include "engine/core/callback.h"

#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "ui/currency_ui_base.h"

namespace engine::ui {
class Image;
class RectTransform;
}  // namespace engine::ui
class Follower_RT;

class CUR_ProgressBar : public CurrencyUIBase<CUR_ProgressBar> {
 public:
  float Value() const { return value; }
  // Stores the value within 0..1 and slides the fill there, replacing a running slide.
  void SetValue(float v);

  static void _Call() { Call(); }
  static void _Hide() { CurrencyUIBase<CUR_ProgressBar>::Hide(); }
  // Empty at once: every level refresh starts the bar from nothing (no slide down from the
  // last level's fill).
  void Reset();

  engine::ui::Image* Bar() const { return MaskUIBar.Get(); }

 protected:
  void CreationStep() override;

 private:
  friend struct CUR_ProgressBarFields;
  void ShowOnRefresh() { _Call(); }
  // Steps the registered bar's fill by 0.01 a frame toward _TargetValue; the direction is fixed
  // at the start (rising only when the target is above CurrentValue).
  engine::Routine Portion_lyChange(float CurrentValue, float _TargetValue);

  engine::Ref<engine::ui::Image> MaskUIBar;
  float value = 0.0f;
  static inline engine::RoutineId change_ = 0;
};

class CUR_ProgressBar_FollowTarget : public engine::Component {
 public:
  const std::shared_ptr<Follower_RT>& CurrentFollower() const { return _Follower; }

 protected:
  void Created() override;

 private:
  friend struct FollowTargetFields;
  void OnLevelRefresh();
  void DestroyerFollower();

  engine::Ref<engine::ui::RectTransform> RT;
  engine::Ref<engine::SceneObject> Target;
  engine::Ref<engine::ui::RectTransform> _Canvas;
  std::shared_ptr<Follower_RT> _Follower;
};

class ProcessBar : public engine::Component {
 public:
  static void CallProcessBar();
  // Empties the bar by _Portion every _FrameTime seconds of game time, then hides it and runs
  // _CB. A step of 0 or less (or not a number) would never end: it is refused with an error.
  static void BeginProcessBar(engine::Callback<void()> _CB, float _Portion, float _FrameTime);
  static void PauseProcessBar();

  static ProcessBar* Registered() { return instance.Get(); }
  engine::ui::Image* Fill() const { return processImg.Get(); }
  static inline engine::RoutineId countdown = 0;

 protected:
  void Created() override;

 private:
  friend struct ProcessBarFields;
  static bool Present(const char* what);
  engine::Routine CountDown(engine::Callback<void()> _CB);

  static inline engine::Ref<ProcessBar> instance;
  std::vector<engine::Ref<engine::ui::Image>> Fades;
  engine::Ref<engine::ui::Image> processImg;
  static inline engine::WaitSeconds wait{0.0f};
  static inline float portion = 0.01f;
};

class LevelProgress : public engine::Component {
 public:
  // 0 at the runner's place when the level was placed, 1 at the finish line.
  float Progress() const { return progress_; }

 protected:
  void Created() override;
  void Frame() override;

 private:
  void OnLevelRefresh();
  engine::Ref<engine::SceneObject> runner_, finish_;
  float start_z_ = 0.0f, finish_z_ = 0.0f, progress_ = 0.0f, shown_ = -1.0f;
};
