#pragma once
// The run's story as the pieces below the game tell it: the model (the game manager) and the
// level's actors and widgets raise these where something happens that the pieces beside or above
// them act on; the game's start sequence hears them and calls the camera, the buttons, the panels
// and the sounds, in the order in which they act. Nothing here knows who listens.
#include "engine/core/event.h"

namespace engine {
class SceneObject;
}

struct RunEvents {
  // A level has been placed: input is off and the state is BeforeStart.
  static inline engine::Event<> LevelPlaced;
  // Fail() in a run: raised before the state turns to Fail...
  static inline engine::Event<> RunFailing;
  // ...and after it did, before input goes off.
  static inline engine::Event<> RunFailed;
  // The rescue has ended: the state is Win.
  static inline engine::Event<> RunWon;
  // The runner crossed the finish line (the rescue begins).
  static inline engine::Event<> FinishReached;
  // The runner died and its ragdoll took over; the argument is the ragdoll's chest (or null).
  static inline engine::Event<engine::SceneObject*> RunnerDied;
  // The camera's opening shot reached the start girl...
  static inline engine::Event<> IntroShotArrived;
  // ...and its wait there ended: the camera turns home.
  static inline engine::Event<> IntroShotWaited;
  // A result panel comes in (after the slow motion was undone, before it shows).
  static inline engine::Event<> FailPanelShown;
  static inline engine::Event<> WinPanelShown;
};
