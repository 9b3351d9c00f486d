#pragma once
#include "kit/mono_singleton.h"

// The scene's tuning values for the runner and the start sequence. Readers read
// PublicDATA::Instance() whenever they need a value, so a change takes effect at the next read.
// Every value comes from the scene (zero until then).
class PublicDATA : public MonoSingleton<PublicDATA> {
 public:
  float LeftBoard = 0.0f;   // smallest world x of the runner
  float RightBoard = 0.0f;  // largest world x of the runner
  float BaseSpeed = 0.0f;   // runner speed at the start of the run; the camera drifts at 1.2 x
  float MaxAnimatorSpeed = 0.0f;  // upper bound of the runner's playback speed while dragging
  float MaxMoveSpeed = 0.0f;      // per-axis bound of the drag velocity, units per second
  float MinFXSpeed = 0.0f;        // the trail shows while the squared per-frame drag exceeds this
  float DeadFlyForce = 0.0f;      // push into the ragdoll's chest along +Z at death
  float MoveRadio = 0.0f;         // screen-normalised drag to world units per second
  float NPCFallDownSpeed = 0.0f;  // a crowd fall speed; nothing reads it
};
