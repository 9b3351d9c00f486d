#pragma once
// The game manager: the state of the attempt every moving part consults, and the attempt's
// turns that the model decides (a level placed, a run failed). What the camera, the buttons and
// the panels do at those turns is the game's start sequence (game/start_sequence.h), which hears
// them as run events.
#include "kit/mono_singleton.h"
#include "levelflow/game_state.h"

// Every placed level puts the game into BeforeStart with input off; the start sequence then
// shows the start button, and the run begins when the camera's opening shot ends. Fail() ends
// a run whose runner was killed.
class GameManager : public MonoSingleton<GameManager> {
 public:
  static inline ::GameState GameState = ::GameState::BeforeStart;

  // Ends a run in which the runner died: only in Normal (a second deadly contact changes nothing).
  void Fail();

  // A level has been placed: input off, BeforeStart, then RunEvents::LevelPlaced.
  void OnLevelRefresh();

 protected:
  void Created() override;
};
