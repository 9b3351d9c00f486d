#include "ui/ui_panel_base.h"

#include <stdexcept>

#include "engine/core/fields.h"
#include "engine/core/scene_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "levelflow/level_controller.h"
#include "ui/qo_ui_animation.h"
#include "ui/qo_ui_bg_tween.h"
#include "ui/qo_ui_btn_tween.h"

using engine::Ref;
using engine::ui::RectTransform;

Qo_UI_Animation* UIPanelBase::CloseAnimation() const {
  engine::ui::Button* btn = CloseBtn.Get();
  return btn ? btn->Owner().GetComponent<Qo_UI_Animation>() : nullptr;
}

void UIPanelBase::Created() {
  if (!CloseBtn) throw std::invalid_argument("未指定的Close Btn");
  // Listeners hold liveness handles, never `this`: a click that arrives after the panel died
  // (a button kept elsewhere) does nothing.
  Ref<UIPanelBase> self(this);
  CloseBtn->OnClick().Add([self] {
    if (!self) return;
    if (self->CloseBtn) self->CloseBtn->SetInteractable(false);
    if (auto* rt = self->Owner().GetComponent<RectTransform>())
      Qo_Ui_BgTween::CenterDisappearOut(*rt);
  });
}

void UIPanelBase::Enabled() {
  if (CloseBtn) CloseBtn->SetInteractable(true);
}

void UIPanelBase::ComeIn() {
  engine::ui::Button* btn = CloseBtn.Get();
  if (!btn) return;
  auto* rt = btn->Owner().GetComponent<RectTransform>();
  if (!rt) return;
  Ref<Qo_UI_Animation> anim(CloseAnimation());
  Qo_UI_BtnTween::ScaleBounceIn(*rt).OnComplete([anim] {
    if (anim) anim->SetEnabled(true);
  });
}

namespace {
// The second click listener of both panels: stop the attention loop where it stands, then move
// the level on (the level change does not wait for the pop-out).
template <typename Panel>
void AddLevelStep(Panel& panel, void (LevelController::*step)()) {
  Ref<UIPanelBase> self(&panel);
  panel.CloseBtn->OnClick().Add([self, step] {
    if (!self) return;
    if (Qo_UI_Animation* anim = self->CloseAnimation()) anim->SetEnabled(false);
    if (LevelController* lc = LevelController::Instance()) (lc->*step)();
  });
}
}  // namespace

void WinUI::Created() {
  UIPanelBase::Created();
  AddLevelStep(*this, &LevelController::NextLevel);
}

void FailUI::Created() {
  UIPanelBase::Created();
  AddLevelStep(*this, &LevelController::ReloadLevel);
}

template <typename Panel>
using CloseBtnField = engine::Ref<engine::ui::Button> Panel::*;

TS_REGISTER_COMPONENT(WinUI) {
  type.Field("CloseBtn", static_cast<CloseBtnField<WinUI>>(&UIPanelBase::CloseBtn));
}

TS_REGISTER_COMPONENT(FailUI) {
  type.Field("CloseBtn", static_cast<CloseBtnField<FailUI>>(&UIPanelBase::CloseBtn));
}
