#pragma once
// Brings the win or the fail panel in, a delay after it is asked for, with its sound cue and,
// for a win, the confetti. W (a test key) brings the win panel in at once, in any game state.
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "kit/mono_singleton.h"

class StateUIPanelController : public MonoSingleton<StateUIPanelController> {
 public:
  // The win panel comes `_Time` seconds of game time from now ("OnWin"). Nothing is cancelled:
  // two calls bring it in twice.
  void CallWinUI(float _Time);
  // The fail panel comes `_Time` seconds of game time from now ("OnFail").
  void CallFailUI(float _Time);
  // For a level just placed (the "=" key during a death or a finish): drops the panels asked
  // for and not yet come, and puts away one still up that its own button has not closed.
  void CancelPending();

 protected:
  void Frame() override;

 private:
  friend struct StateUIPanelControllerFields;
  friend class StateUIPanelControllerTest;
  void OnWin();
  void OnFail();

  engine::Ref<engine::SceneObject> WinUI;   // carries a WinUI and a rectangle transform
  engine::Ref<engine::SceneObject> FailUI;  // carries a FailUI and a rectangle transform
};
