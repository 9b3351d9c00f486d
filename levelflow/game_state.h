#pragma once
// The game state every moving part consults before it acts.
#include <cstdint>

enum class GameState : int32_t {
  BeforeStart = 0,  // a level is placed; the start button and the intro may run; nothing moves
  Normal = 1,       // the run
  Win = 2,          // the rescue has ended; the win panel comes
  Fail = 3,         // the runner died; the fail panel comes
  SavingGirl = 4,   // the rescue is playing
};

const char* GameStateName(GameState s);
