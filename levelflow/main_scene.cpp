#include "levelflow/main_scene.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/assets/template.h"
#include "engine/platform/app.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"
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

namespace {
// The UI elements a player sees as widgets: shown objects under a canvas that carry a button or
// one of the game's widgets or panels, in draw order.
bool IsGameWidget(std::string_view type) {
  for (std::string_view w : {"Button", "TapToStart", "ReGameBTN", "LevelNumberCUR", "WinUI",
                             "FailUI", "CUR_ProgressBar"})
    if (type == w) return true;
  return false;
}

void CollectVisible(const engine::SceneObject& o, bool under_canvas, nlohmann::json& out) {
  if (!o.ActiveInHierarchy()) return;
  bool canvas = under_canvas, widget = false;
  for (const auto& c : o.Components()) {
    if (c->TypeName() == "Canvas") canvas = true;
    if (IsGameWidget(c->TypeName())) widget = true;
  }
  if (canvas && widget) out.push_back(o.Name());
  for (const engine::SceneObject* c : o.Children()) CollectVisible(*c, canvas, out);
}

const bool registered = [] {
  engine::Hooks().setup.push_back(
      [](engine::Engine& e, const engine::AppOptions& opt) { LoadMainScene(e, opt.scene_file); });
  engine::Hooks().summary.push_back([](engine::Engine& e, nlohmann::json& summary) {
    summary["game_state"] = GameStateName(GameManager::GameState);
    if (LevelController* lc = e.GetScene().FindFirstActive<LevelController>())
      summary["level"] = lc->CurrentLevelNum;
    nlohmann::json visible = nlohmann::json::array();
    for (const engine::SceneObject* r : e.GetScene().Roots()) CollectVisible(*r, false, visible);
    summary["visible"] = visible;
    if (engine::render::Camera* cam = engine::render::Camera::Main(e)) {
      const glm::vec3 p = cam->Owner().Position();
      summary["camera"] = {{"position", {p.x, p.y, p.z}}, {"fov", cam->FieldOfView()}};
    } else {
      summary["camera"] = nullptr;
    }
  });
  return true;
}();
}  // namespace

}  // namespace levelflow
