/*
 * Gets the game's scene on stage and reports how the game ended up. A static initialiser pushes
 * two hooks: setup prints the controls when there is a window and instantiates the scene, and
 * summary writes the state and level number into the JSON. The level is left out when no active
 * LevelController is found.
 */
#include "levelflow/main_scene.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "engine/assets/template.h"
#include "engine/platform/app.h"
#include "engine/platform/log.h"
#include "levelflow/game_state.h"
#include "levelflow/level_controller.h"

namespace levelflow {

engine::SceneObject* LoadMainScene(engine::Engine& engine, const std::string& scene_file) {
  engine::TemplateLibrary& lib = engine::TemplateLibrary::Of(engine);
  const engine::Template* t = scene_file.empty() ? lib.Find(kMainScene) : lib.LoadFile(scene_file);
  if (!t) {
    // Reached with problems already recorded, or with an explicit scene file, the function returns
    // null without a message of its own.
    if (scene_file.empty() && lib.LastProblems().empty())
      engine::Log::Error("no main scene: " + engine.AssetsDir() + "/" + kMainScene +
                         ".json is missing");
    return nullptr;
  }
  return lib.Instantiate(*t);
}

const char* ControlsText() {
  return "controls: drag to steer | = next level | W win panel | B wider view | F3 frame "
         "figures | Esc or closing the window quits\n";
}

namespace {
// The value itself carries nothing: initialising it is what pushes the hooks.
const bool registered = [] {
  engine::Hooks().setup.push_back([](engine::Engine& e, const engine::AppOptions& opt) {
    if (!e.Headless()) std::cout << ControlsText() << std::flush;
    LoadMainScene(e, opt.scene_file);
  });
  engine::Hooks().summary.push_back([](engine::Engine& e, nlohmann::json& summary) {
    summary["game_state"] = GameStateName(GameManager::GameState);
    if (LevelController* lc = e.GetScene().FindFirstActive<LevelController>())
      summary["level"] = lc->CurrentLevelNum;
  });
  return true;
}();
}  // namespace

}  // namespace levelflow
