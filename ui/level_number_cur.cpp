/*
 * Keeps the level caption in step with moves to the next level.
 */
#include "ui/level_number_cur.h"

#include <string>

#include "engine/core/fields.h"
#include "engine/core/registry.h"
#include "engine/ui/text.h"
#include "levelflow/level_controller.h"

void LevelNumberCUR::CreationStep() {
  CurrencyUIBase<LevelNumberCUR>::CreationStep();
  if (LevelController* lc = LevelController::Instance())
    lc->E_NextLevel.Add(this, &LevelNumberCUR::OnNextLevel);
}

void LevelNumberCUR::OnNextLevel() {
  // Counts up even when the object has no Text. The first move writes "Level 2"; until then the
  // caption keeps the text it was given in the scene.
  FakeLevelNum = FakeLevelNum + 1;
  if (auto* text = Owner().GetComponent<engine::ui::Text>())
    text->SetText("Level " + std::to_string(FakeLevelNum));
}

TS_REGISTER_COMPONENT(LevelNumberCUR) {
  type.Field("isAutoCall", static_cast<bool LevelNumberCUR::*>(&LevelNumberCUR::isAutoCall));
}
