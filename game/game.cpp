#include "game/game.h"

#include "engine/app/app.h"
#include "engine/render/window.h"
#include "game/main_scene.h"

namespace game {

void Setup(engine::AppHooks& hooks) {
  // Hooks already set up for the game get nothing twice (programs that start the game in their
  // own process more than once, from more than one place, each make sure of the set-up).
  if (hooks.program == kProgramName) return;
  hooks.program = kProgramName;
  hooks.organisation = kOrganisation;
  hooks.make_window = engine::render::MakeWindow;
#ifdef __EMSCRIPTEN__
  engine::UseBrowserLoop(hooks);
#endif
  AddMainSceneHooks(hooks);
}

}  // namespace game
