#include "ui/tap_to_start.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"
#include "engine/ui/rect_transform.h"
#include "ui/currency_ui_base.h"
#include "ui/qo_ui_bg_tween.h"

void TapToStart::Created() {
  instance = engine::Ref<TapToStart>(this);
  // A new start button carries none of an old one's listeners (a scene made again).
  Call = nullptr;
  callId = 0;
  Owner().SetActive(false);
  if (button)
    button->OnClick().Add([self = engine::Ref<TapToStart>(this)] {
      if (self) self->OnTap();
    });
}

void TapToStart::CallTapToStart(engine::Callback<void()> _CB) {
  if (!instance) {
    engine::Log::Error(qo_ui::kNoInstance);
    return;
  }
  TapToStart& w = *instance.Get();
  // A pop-out still playing would hide this showing when it ends, and take away the new
  // callback instead of the old one: end it here.
  if (w.popOut.IsActive()) {
    w.popOut.Kill();
    w.Restore();
  }
  // Shown again before anyone tapped (a level placed over the start screen): the last
  // showing's callback goes, or one tap would start the run once per showing.
  w.Unbind();
  Call = std::move(_CB);
  w.Owner().SetActive(true);
  if (Call && w.button) callId = w.button->OnClick().Add(Call);
}

void TapToStart::OnTap() {
  if (!button) return;
  button->SetInteractable(false);
  if (auto* rt = Owner().GetComponent<engine::ui::RectTransform>()) {
    popOut = Qo_Ui_BgTween::CenterDisappearOut(*rt);
    popOut.OnComplete([self = engine::Ref<TapToStart>(this)] {
      if (self) self->Restore();
    });
  }
}

void TapToStart::Unbind() {
  if (!callId || !button) return;
  button->OnClick().Remove(callId);
  callId = 0;
}

void TapToStart::Restore() {
  if (!button) return;
  button->Owner().SetActive(false);
  button->Owner().SetLocalScale(glm::vec3(1.0f));
  Unbind();
  button->SetInteractable(true);
}

TS_REGISTER_COMPONENT(TapToStart) {
  type.Field("button", &TapToStart::button);
}
