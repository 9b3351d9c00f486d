#pragma once
// The start button: shown after every level placement with the callback that starts the run;
// a tap pops it out (0.4 s) and runs the callback at once.
#include "engine/core/callback.h"

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"

class TapToStart : public engine::Component {
 public:
  engine::Ref<engine::ui::Button> button;  // on the widget's own object

  // Shows the button for one tap and runs `_CB` (may be empty) on that tap. Shown again while
  // the last tap's pop-out still plays, the pop-out is ended first; shown again before a tap,
  // only the newest callback runs.
  static void CallTapToStart(engine::Callback<void()> _CB);

  static TapToStart* Registered() { return instance.Get(); }

 protected:
  void Created() override;

 private:
  void OnTap();
  void Restore();
  void Unbind();  // takes the showing's callback off the button

  static inline engine::Ref<TapToStart> instance;
  static inline engine::Callback<void()> Call;
  static inline engine::ui::ClickEvent::Id callId = 0;  // Call's place among the click listeners
  engine::Timeline popOut;
};
