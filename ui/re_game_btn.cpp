/*
 * Hooks a click on the object's own Button, if it has one, to LevelController's ReloadLevel.
 */
#include "ui/re_game_btn.h"

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/ui/button.h"
#include "levelflow/level_controller.h"

void ReGameBTN::CreationStep() {
  CurrencyUIBase<ReGameBTN>::CreationStep();
  if (auto* button = Owner().GetComponent<engine::ui::Button>())
    button->OnClick().Add([] {
      if (LevelController* lc = LevelController::Instance()) lc->ReloadLevel();
    });
}

TS_REGISTER_COMPONENT(ReGameBTN) {
  // isAutoCall is inherited, so its member pointer must be cast to name ReGameBTN.
  type.Field("isAutoCall", static_cast<bool ReGameBTN::*>(&ReGameBTN::isAutoCall));
}
