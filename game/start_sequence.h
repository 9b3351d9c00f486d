#pragma once
// The start sequence: what the game's pieces do at each turn of an attempt. The model and the
// level's actors raise run events (levelflow/run_events.h); the sequence hears them and calls
// the start and retry buttons, the camera rig, the start girl, the runner, the panels and the
// sounds, in that order where one turn moves several of them.
#include "engine/core/callback.h"

namespace game {

// Hears the run events from now on, for the rest of the program (once; again does nothing).
void ConnectStartSequence();

// The start button's tap: the camera's opening shot, or at once the run (a level without a rig).
const engine::Callback<void()>& OnTap();
// The opening shot's end: the run begins (state Normal, speeds, input, the retry button).
const engine::Callback<void()>& OnIntroEnd();

}  // namespace game
