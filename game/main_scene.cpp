#include "game/main_scene.h"

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>

#include "actors/actor.h"
#include "actors/actor_npc_ragdoll.h"
#include "actors/move.h"
#include "actors/move_no_head_back.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "ui/cur_progress_bar.h"

#include "engine/app/app.h"
#include "engine/assets/template.h"
#include "engine/platform/log.h"
#include "kit/persistence.h"
#include "levelflow/game_manager.h"
#include "levelflow/game_settings.h"
#include "levelflow/game_state.h"
#include "levelflow/level_controller.h"

namespace game {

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

const char* ControlsText() {
#ifdef __EMSCRIPTEN__
  // A phone's page: no keyboard to speak of, nothing to quit.
  return "controls: drag a finger (or the mouse) to steer | the cog opens the settings\n";
#else
  return "controls: drag to steer | = next level | W win panel | B wider view | F3 frame "
         "figures | Esc or closing the window quits\n";
#endif
}

namespace {

// Millimetres are enough for the summary, and keep its numbers short.
double Rounded(float f) {
  return std::round(static_cast<double>(f) * 1000.0) / 1000.0;
}
nlohmann::json Vec(const glm::vec3& v) {
  return nlohmann::json::array({Rounded(v.x), Rounded(v.y), Rounded(v.z)});
}

// The game's widgets and panels by their registered names; with any element that carries a
// button they make up the summary's "visible".
bool IsGameWidget(std::string_view type) {
  static constexpr std::string_view kWidgets[] = {"TapToStart", "ReGameBTN", "LevelNumberCUR",
                                                  "WinUI",      "FailUI",    "CUR_ProgressBar",
                                                  "SettingsUI"};
  return std::find(std::begin(kWidgets), std::end(kWidgets), type) != std::end(kWidgets);
}

void ShownElements(const engine::SceneObject& o, nlohmann::json& out) {
  if (!o.ActiveInHierarchy()) return;
  bool counts = false;
  for (const auto& c : o.Components())
    if (c->Alive() &&
        (dynamic_cast<const engine::ui::Button*>(c.get()) || IsGameWidget(c->TypeName())))
      counts = true;
  if (counts) out.push_back(o.Name());
  for (const engine::SceneObject* ch : o.Children()) ShownElements(*ch, out);
}

}  // namespace

void FillSummary(engine::Engine& e, nlohmann::json& summary) {
  engine::Scene& scene = e.GetScene();
  summary["game_state"] = GameStateName(GameManager::GameState);
  if (LevelController* lc = scene.FindFirstActive<LevelController>())
    summary["level"] = lc->CurrentLevelNum;

  // Looked for quietly: a scene without a runner is no error here.
  if (Move_NoHeadBack* runner = scene.FindFirstActive<Move_NoHeadBack>()) {
    nlohmann::json r;
    r["position"] = Vec(runner->Owner().Position());
    r["status"] = ActorStatusName(runner->Status());
    const Actor* colour = runner->Owner().GetComponent<Actor>();
    r["colour"] = colour ? nlohmann::json(NpcTypeName(colour->Type)) : nlohmann::json(nullptr);
    summary["runner"] = r;
  } else {
    summary["runner"] = nullptr;
  }

  nlohmann::json visible = nlohmann::json::array();
  if (auto* ui = e.FindSystem<engine::ui::UiSystem>())
    for (engine::ui::Canvas* c : ui->Canvases()) ShownElements(c->Owner(), visible);
  summary["visible"] = visible;

  const Settings& settings = GameSettings::Current();
  summary["settings"] = {{"Sound", settings.Sound},
                         {"Vibration", settings.Vibration},
                         {"ColourMarks", settings.ColourMarks}};

  if (engine::render::Camera* cam = engine::render::Camera::Main(e)) {
    summary["camera"] = {{"position", Vec(cam->Owner().Position())},
                         {"fov", Rounded(cam->FieldOfView())}};
  } else {
    summary["camera"] = nullptr;
  }

  // The crowd members still in play (the back wall switches off those left behind): standing
  // (asleep or awake), knocked (flying in the hit animation), collapsed into their ragdolls.
  {
    std::vector<Actor_Npc_Ragdoll*> members;
    scene.FindAllActive(members);
    int standing = 0, knocked = 0, collapsed = 0;
    for (const Actor_Npc_Ragdoll* m : members) {
      if (m->Status == NPCStatus::Failing)
        ++knocked;
      else if (m->Status == NPCStatus::Died)
        ++collapsed;
      else
        ++standing;
    }
    summary["crowd"] = {{"standing", standing}, {"knocked", knocked}, {"collapsed", collapsed}};
  }

  // The second controller's facing and speed, in a level that steers with it.
  if (Move* m = scene.FindFirstActive<Move>())
    summary["move"] = {{"yaw", Rounded(m->Owner().EulerAngles().y)},
                       {"speed", Rounded(m->Speed())}};
  // The progress bar: its target value and the fill the player sees.
  if (CUR_ProgressBar* bar = CUR_ProgressBar::Instance.Get())
    if (engine::ui::Image* fill = bar->Bar())
      summary["progress"] = {{"value", Rounded(bar->Value())},
                             {"fill", Rounded(fill->FillAmount())}};
}

void AddMainSceneHooks(engine::AppHooks& hooks) {
  hooks.setup.push_back([](engine::Engine& e, const engine::AppOptions& opt) {
    if (!e.Headless()) std::cout << ControlsText() << std::flush;
    // Each launch reads its own data folder: a game started again in the same process (the
    // benchmarks, the in-process tests) must not play on with the last launch's record or
    // settings, nor write them into that launch's folder.
    Qo_DataCenter::DataProcessor::Reset();
    GameSettings::Load();
    LoadMainScene(e, opt.scene_file);
  });
  hooks.summary.push_back(&FillSummary);
}

}  // namespace game
