#include "ui/state_ui_panel_controller.h"

#include <cstdio>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/platform/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "kit/qo_input.h"
#include "levelflow/game_manager.h"
#include "levelflow/run_events.h"
#include "ui/qo_ui_btn_tween.h"
#include "ui/re_game_btn.h"
#include "ui/ui_ef_manager.h"
#include "ui/ui_panel_base.h"

using engine::Ref;
using engine::ui::RectTransform;

void StateUIPanelController::CallWinUI(float _Time) {
  Invoke("OnWin", _Time);
}

void StateUIPanelController::CallFailUI(float _Time) {
  Invoke("OnFail", _Time);
}

void StateUIPanelController::CancelPending() {
  CancelInvoke("OnWin");
  CancelInvoke("OnFail");
  // A panel closed by its button has its button off and plays its way out by itself.
  for (engine::SceneObject* o : {WinUI.Get(), FailUI.Get()}) {
    UIPanelBase* panel = o ? o->GetComponent<UIPanelBase>() : nullptr;
    if (panel && o->ActiveSelf() && panel->CloseBtn && panel->CloseBtn->Interactable())
      o->SetActive(false);
  }
}

void StateUIPanelController::Frame() {
  // The test key wins the run in progress: only during the run, where a win could come (over
  // the start screen, the intro or a death it would stand beside the run or the fail panel).
  // The run ends as the finish ends it: state Win, input off, no retry button.
  if (!GetScene().GetEngine().GetInput().KeyDown("W")) return;
  if (GameManager::GameState != GameState::Normal) return;
  GameManager::GameState = GameState::Win;
  QoInput::SetCanInput(false);
  ReGameBTN::Hide();
  OnWin();
}

namespace {

template <typename Panel>
Panel* PanelOf(engine::SceneObject* panel_object) {
  return panel_object ? panel_object->GetComponent<Panel>() : nullptr;
}

template <typename Panel>
void HideCloseBtn(engine::SceneObject* panel_object) {
  Panel* panel = PanelOf<Panel>(panel_object);
  if (panel && panel->CloseBtn) panel->CloseBtn->Owner().SetActive(false);
}

// Pops the panel in; once it stands, its close button comes in.
template <typename Panel>
void BringIn(engine::SceneObject* panel_object) {
  if (!panel_object) return;
  Panel* panel = PanelOf<Panel>(panel_object);
  auto* rt = panel_object->GetComponent<RectTransform>();
  if (!panel || !rt) {
    engine::Log::Error("StateUIPanelController: the panel \"" + panel_object->Name() +
                       "\" lacks its panel component or rectangle transform");
    return;
  }
  Ref<Panel> ref(panel);
  Qo_UI_BtnTween::ScaleBounceIn_L(*rt).OnComplete([ref] {
    if (ref) ref->OnComeIn();
  });
}

}  // namespace

void StateUIPanelController::OnFail() {
  GetScene().GetEngine().GetClock().SetTimeScale(1.0f);  // the death played in slow motion
  // The line under the title says what killed the runner.
  if (const char* line = FailCauseLine(GameManager::Cause, GameManager::CauseColour)) {
    engine::SceneObject* sub = FailUI ? FailUI->Find("FailSub") : nullptr;
    if (auto* text = sub ? sub->GetComponent<engine::ui::Text>() : nullptr) text->SetText(line);
    // Put together in place: the panel's frame takes nothing from the heap.
    char said[128];
    std::snprintf(said, sizeof said, "FailUI: %s", line);
    engine::Log::Info(said);
  }
  RunEvents::FailPanelShown.Raise();  // the losing sound
  HideCloseBtn<::FailUI>(FailUI.Get());
  QoInput::SetCanInput(false);
  BringIn<::FailUI>(FailUI.Get());
}

void StateUIPanelController::OnWin() {
  RunEvents::WinPanelShown.Raise();  // the winning sound
  if (UIEFManager* ef = UIEFManager::Instance()) ef->ConfettiEmit();
  HideCloseBtn<::WinUI>(WinUI.Get());
  BringIn<::WinUI>(WinUI.Get());
}

struct StateUIPanelControllerFields {
  static void Register(engine::TypeBuilder<StateUIPanelController>& type) {
    type.Field("WinUI", &StateUIPanelController::WinUI)
        .Field("FailUI", &StateUIPanelController::FailUI)
        .Method("OnWin", &StateUIPanelController::OnWin)
        .Method("OnFail", &StateUIPanelController::OnFail);
  }
};

TS_REGISTER_COMPONENT(StateUIPanelController) {
  StateUIPanelControllerFields::Register(type);
}
