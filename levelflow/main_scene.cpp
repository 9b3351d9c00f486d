#include "levelflow/main_scene.h"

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
    if (scene_file.empty() && lib.LastProblems().empty())
      engine::Log::Error("no main scene: " + engine.AssetsDir() + "/" + kMainScene +
                         ".json is missing");
    return nullptr;
  }
  return lib.Instantiate(*t);
}

void AddMainSceneHooks(engine::AppHooks& hooks) {
  hooks.setup.push_back(
      [](engine::Engine& e, const engine::AppOptions& opt) { LoadMainScene(e, opt.scene_file); });
  hooks.summary.push_back([](engine::Engine& e, nlohmann::json& summary) {
    summary["level"] = nullptr;
    summary["runner"] = nullptr;
    summary["visible"] = nlohmann::json::array();
    summary["game_state"] = GameStateName(GameManager::GameState);
    if (LevelController* lc = e.GetScene().FindFirstActive<LevelController>())
      summary["level"] = lc->CurrentLevelNum;
  });
}

}  // namespace levelflow
