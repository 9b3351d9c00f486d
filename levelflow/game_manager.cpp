#include "levelflow/game_manager.h"

#include "engine/core/fields.h"
#include "kit/qo_input.h"
#include "levelflow/level_controller.h"
#include "levelflow/run_events.h"

void GameManager::Created() {
  if (LevelController* lc = LevelController::Instance()) {
    lc->E_LevelRefresh.Add(this, &GameManager::OnLevelRefresh);  // dies with this manager
  }
}

void GameManager::OnLevelRefresh() {
  QoInput::SetCanInput(false);
  GameState = ::GameState::BeforeStart;
  RunEvents::LevelPlaced.Raise();  // the start button comes
}

void GameManager::Fail() {
  if (GameState != ::GameState::Normal) return;
  RunEvents::RunFailing.Raise();  // the retry button goes
  GameState = ::GameState::Fail;
  RunEvents::RunFailed.Raise();  // the fail panel comes
  QoInput::SetCanInput(false);
}

TS_REGISTER_COMPONENT(GameManager) {}
