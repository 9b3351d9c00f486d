#pragma once
// The game state every moving part consults before it acts.
#include <cstdint>

#include "levelflow/npc_type.h"

enum class GameState : int32_t {
  BeforeStart = 0,  // a level is placed; the start button and the intro may run; nothing moves
  Normal = 1,       // the run
  Win = 2,          // the rescue has ended; the win panel comes
  Fail = 3,         // the runner died; the fail panel comes
  SavingGirl = 4,   // the rescue is playing
};

const char* GameStateName(GameState s);

// What killed the runner: a saw blade, spikes, a crowd member of another colour, a fallen
// column or lamp, or another deadly prop.
enum class FailCause : int32_t { None = 0, Blade, Spikes, Colour, FallenPiece, Obstacle };

// The fail panel's line for a cause (`member` is the colour of the member touched, for Colour);
// null for None.
const char* FailCauseLine(FailCause cause, NpcType member);
