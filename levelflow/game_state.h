#pragma once
// The game state every moving part consults before it acts, and the scene's tuning values.
#include <cstdint>
#include <functional>

#include "kit/mono_singleton.h"

enum class GameState : int32_t {
  BeforeStart = 0,  // a level is placed; the start button and the intro may run; nothing moves
  Normal = 1,       // the run
  Win = 2,          // the rescue has ended; the win panel comes
  Fail = 3,         // the runner died; the fail panel comes
  SavingGirl = 4,   // the rescue is playing
};

const char* GameStateName(GameState s);

// Sequences each attempt: every placed level puts the game into BeforeStart with the start
// button shown and input off; the tap plays the camera's opening shot, and when it ends the run
// begins. Fail() ends a run whose runner was killed.
class GameManager : public MonoSingleton<GameManager> {
 public:
  static inline ::GameState GameState = ::GameState::BeforeStart;

  // Ends a run in which the runner died: only in Normal (a second deadly contact changes nothing).
  void Fail();

  // The steps of the sequence, made once for the whole program (the start button and the camera
  // are handed the same callbacks every time).
  void OnLevelRefresh();
  static const std::function<void()>& OnTap();
  static const std::function<void()>& OnIntroEnd();

 protected:
  void Created() override;
};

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
  float MinFXSpeed = 0.0f;        // the trail shows while the squared drag per 1/60 s exceeds this
  float DeadFlyForce = 0.0f;      // push into the ragdoll's chest along +Z at death
  float MoveRadio = 0.0f;         // screen-normalised drag to world units per second
  float NPCFallDownSpeed = 0.0f;  // a crowd fall speed; nothing reads it
};
