/*
 * Subscribes to the level refresh on the first frame and unsubscribes when destroyed.
 */
#include "ui/ui_controller.h"

#include "engine/core/fields.h"
#include "levelflow/level_controller.h"

void UIController::FirstFrame() {
  LevelController* lc = LevelController::Instance();
  if (lc) lc->E_LevelRefresh.Add(this, &UIController::OnLevelRefresh);
  subscribed_ = engine::Ref<LevelController>(lc);
}

void UIController::Destroyed() {
  // Uses the controller remembered at subscription; if that has gone, there is nothing to remove.
  if (subscribed_) subscribed_->E_LevelRefresh.Remove(this, &UIController::OnLevelRefresh);
}

TS_REGISTER_COMPONENT(UIController) {
  type.Method("OnPanel", &UIController::OnPanel).Method("CallUI", &UIController::CallUI);
}
