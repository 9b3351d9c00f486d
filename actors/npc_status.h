#pragma once
// A crowd member's status: asleep until its group wakes, then hit, then collapsed.
#include <cstdint>

enum class NPCStatus : int32_t {
  Idle = 0,     // before the group wakes: a hit only pushes the member
  Normal = 1,   // awake: a hit knocks it flying (a simple member also walks)
  Failing = 2,  // knocked, playing the hit animation
  Fly = 3,      // unused
  Died = 4,     // collapsed into its ragdoll; final
};
