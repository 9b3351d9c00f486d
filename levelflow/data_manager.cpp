/*
 * Subscribes an empty handler to the level refresh; without a LevelController it subscribes to
 * nothing.
 */
#include "levelflow/data_manager.h"

#include "engine/core/fields.h"
#include "levelflow/level_controller.h"

void DataManager::Created() {
  if (LevelController* lc = LevelController::Instance())
    lc->E_LevelRefresh.Add(this, &DataManager::OnLevelRefresh);  // leaves with this component
}

TS_REGISTER_COMPONENT(DataManager) {}
