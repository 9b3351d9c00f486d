/*
 * Fills the engine's hooks with the game's names, then has the main scene add its own.
 */
#include "levelflow/game.h"

#include "engine/platform/app.h"
#include "levelflow/main_scene.h"

namespace game {

void Setup(engine::AppHooks& hooks) {
  hooks.program = kProgramName;
  hooks.organisation = kOrganisation;
  levelflow::AddMainSceneHooks(hooks);
}

}  // namespace game
