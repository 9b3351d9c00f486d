// The game's entry: the game names itself and registers its set-up, then the engine runs.
#include "autopilot/autopilot_hooks.h"
#include "engine/platform/app.h"
#include "levelflow/game.h"

int main(int argc, char** argv) {
  game::Setup(engine::Hooks());
  autopilot::AddHooks(engine::Hooks());
  return engine::RunApp(argc, argv);
}
