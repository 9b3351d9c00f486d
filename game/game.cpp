#include "game/game.h"

#include "engine/app/app.h"
#include "engine/render/window.h"
#include "game/main_scene.h"

namespace game {

void Setup(engine::AppHooks& hooks) {
  hooks.program = kProgramName;
  hooks.organisation = kOrganisation;
  hooks.make_window = engine::render::MakeWindow;
#ifdef __EMSCRIPTEN__
  engine::UseBrowserLoop(hooks);
#endif
  AddMainSceneHooks(hooks);
}

}  // namespace game
