#pragma once
// Ready-made panel animations: a drop from above, a grow from the centre and a pop-out exit.
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"

struct Qo_Ui_BgTween {
  // Shows the element one screen height above its place and drops it in with two bounces
  // (0.56 s). The bounces move the local position to heights taken from the anchored one, so
  // the element lands where it started when its anchors sit at the parent's pivot.
  static engine::Timeline DownBounceIn(engine::ui::RectTransform& _TS);
  // Grows the element from a tenth of its size (0.3 s); it does not show it.
  static engine::Timeline CenterAppearIn(engine::ui::RectTransform& _RT);
  // Pops the element up and shrinks it away (0.4 s), then hides it at normal size.
  static engine::Timeline CenterDisappearOut(engine::ui::RectTransform& _RT);
};
