// The game's entry: the game registers its pieces, names itself and registers its set-up, then
// the engine runs.
#include "engine/app/app.h"
#include "game/game.h"
#include "game/register.h"

int main(int argc, char** argv) {
  game::RegisterAll();
  game::Setup(engine::Hooks());
  return engine::RunApp(argc, argv);
}
