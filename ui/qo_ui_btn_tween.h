#pragma once
// Ready-made button animations: two pop-in entrances and four repeating attention animations.
// Each builds a timeline on the element, which starts playing by itself at the next tween step
// and is discarded when it completes; keep it only to pause or kill it.
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"

struct Qo_UI_BtnTween {
  // Shows the element and grows it from nothing past full size and back (0.8 s).
  static engine::Timeline ScaleBounceIn(engine::ui::RectTransform& _TS);
  // The same with a quicker first grow (0.55 s).
  static engine::Timeline ScaleBounceIn_L(engine::ui::RectTransform& _TS);
  // Squash and stretch twice, then rest (2 s a cycle). `_Strength` must not be 0.
  static engine::Timeline Ani_LoopBounce(engine::ui::RectTransform& _RT, int _Loops,
                                         float _Strength);
  // Two hops of a twentieth of the screen's height, then rest (1.7 s a cycle).
  static engine::Timeline Ani_LoopJump(engine::ui::RectTransform& _RT, int _Loops, float _Strength);
  // A hop with a wiggle at the top (1.7 s a cycle).
  static engine::Timeline Ani_LoopJump_Shake(engine::ui::RectTransform& _RT, int _Loops,
                                             float _Strength);
  // Grow, wiggle in world rotation, shrink back, rest (2 s a cycle).
  static engine::Timeline Ani_Scale_Shake(engine::ui::RectTransform& _RT, int _Loops,
                                          float _Strength);
};
