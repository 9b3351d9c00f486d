/*
 * Maps a game state to its name, as static text the caller must not free.
 */
#include "levelflow/game_state.h"

const char* GameStateName(GameState s) {
  switch (s) {
    case GameState::BeforeStart:
      return "BeforeStart";
    case GameState::Normal:
      return "Normal";
    case GameState::Win:
      return "Win";
    case GameState::Fail:
      return "Fail";
    case GameState::SavingGirl:
      return "SavingGirl";
  }
  // Reached only by a value that matches no case.
  return "BeforeStart";
}
