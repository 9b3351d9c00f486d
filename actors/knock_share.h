#pragma once
// How well a run went: of the crowd members of the runner's colour, how many it knocked over.
// The win panel's stars come from it.
#include "levelflow/npc_type.h"

namespace engine {
class SceneObject;
}

struct KnockShare {
  int knocked = 0;  // members knocked over (failing or collapsed)
  int missed = 0;   // members of the runner's colour still standing
  // knocked / (knocked + missed); 1 when the level held none of the runner's colour.
  float Share() const;
  // One star for finishing, a second from kTwoStars of the share, a third from kThreeStars.
  int Stars() const;
  static constexpr float kTwoStars = 0.45f;
  static constexpr float kThreeStars = 0.8f;
};

// Counts the members below `level` against the runner's colour `colour` (without allocating).
KnockShare CountKnockShare(const engine::SceneObject& level, NpcType colour);
