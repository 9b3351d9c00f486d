#include "levelflow/main_scene.h"

#include <nlohmann/json.hpp>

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
// a game component (not only the engine's drawing parts), in draw order.
void CollectVisible(const engine::SceneObject& o, bool under_canvas, nlohmann::json& out) {
  if (!o.ActiveInHierarchy()) return;
  bool canvas = under_canvas, widget = false;
  for (const auto& c : o.Components()) {
    const std::string_view t = c->TypeName();
    if (t == "Canvas") canvas = true;
    if (t == "Button" || !(t.empty() || t == "Canvas" || t == "RectTransform" || t == "Image" ||
                           t == "Text" || t == "UIRadius" || t == "Qo_UI_Animation"))
      widget = true;
  }
  if (under_canvas && widget) out.push_back(o.Name());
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
