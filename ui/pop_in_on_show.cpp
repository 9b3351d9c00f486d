/*
 * Plays the entrance when the element is shown and hands over to its looping animation once that
 * completes.
 */
#include "ui/pop_in_on_show.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/ui/rect_transform.h"
#include "ui/qo_ui_animation.h"
#include "ui/qo_ui_btn_tween.h"

void PopInOnShow::Enabled() {
  auto* rt = Owner().GetComponent<engine::ui::RectTransform>();
  if (!rt) return;
  // The loop waits for the entrance, so the two never fight over the element's scale.
  if (auto* loop = Owner().GetComponent<Qo_UI_Animation>()) loop->SetEnabled(false);
  popIn = Quick ? Qo_UI_BtnTween::ScaleBounceIn_L(*rt) : Qo_UI_BtnTween::ScaleBounceIn(*rt);
  // The component may be destroyed before the entrance ends, so the callback holds a Ref and
  // checks it.
  popIn.OnComplete([self = engine::Ref<PopInOnShow>(this)] {
    if (!self) return;
    if (auto* loop = self->Owner().GetComponent<Qo_UI_Animation>()) loop->SetEnabled(true);
  });
}

void PopInOnShow::Disabled() {
  // Hiding midway must not leave the entrance scaling the element.
  popIn.Kill();
}

TS_REGISTER_COMPONENT(PopInOnShow) {
  type.Field("Quick", &PopInOnShow::Quick);
}
