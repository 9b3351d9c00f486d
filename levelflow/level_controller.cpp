#include "levelflow/level_controller.h"

#include <stdexcept>
#include <string>

#include "engine/assets/template.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "engine/platform/log.h"
#include "kit/persistence.h"

namespace {
constexpr const char* kNoLevel = "空关卡引用";
constexpr const char* kTestLevel = "Qo_log:当前存在测试关卡!";
constexpr const char* kManyLevels =
    "Qo_log : Error ! Can not exist multiple GO under the [CurrentLevelInScene]";
}  // namespace

const engine::Template* LevelController::LevelTemplate(int number) const {
  return engine::TemplateLibrary::Of(GetScene().GetEngine()).Find("LEVEL" + std::to_string(number));
}

void LevelController::Created() {
  E_LevelRefresh.Add(this, &LevelController::WriteLevelToRecord);
}

void LevelController::WriteLevelToRecord() {
  // A save file that cannot be read must not stop the level from starting: the load error is
  // reported (naming the file) and the file is left as it is.
  try {
    auto& level = *Qo_DataCenter::DataProcessor::Data().LevelData();
    if (level.LevelNumber == CurrentLevelNum) return;
    level.LevelNumber = CurrentLevelNum;
    // A phone game can be killed at any moment: a new level number goes to the file at once,
    // not only with the launch's one save, so the record on disk never lags the game.
    Qo_DataCenter::DataProcessor::Save();
  } catch (const std::exception& e) {
    Qo_DataCenter::DataProcessor::ReportLoadError(e);
  }
}

void LevelController::FirstFrame() {
  FirstIntoLevel();
}

void LevelController::Frame() {
  if (GetScene().GetEngine().GetInput().KeyDown("=")) NextLevel();
}

void LevelController::FirstIntoLevel() {
  engine::SceneObject* root = CurrentLevelInScene.Get();
  if (!root)
    throw std::runtime_error("LevelController: the level root CurrentLevelInScene is not set");
  if (root->ChildCount() == 1) {
    engine::Log::Warning(kTestLevel);
    CurrentLevelNum = 0;
    currentLevel = engine::Ref<engine::SceneObject>(root->Child(0));
  } else {
    if (root->ChildCount() > 1) engine::Log::Error(kManyLevels);
    const engine::Template* t = LevelTemplate(CurrentLevelNum);
    if (!t) throw std::runtime_error(kNoLevel);
    GetScene().GetEngine().GetFrameStats().MarkPlacement();
    currentLevel = engine::Ref<engine::SceneObject>(
        engine::TemplateLibrary::Of(GetScene().GetEngine()).Instantiate(*t, root, true));
  }
  E_LevelRefresh.event_.Raise();
}

bool LevelController::nextLevel(int _Level) {
  engine::SceneObject* level = currentLevel.Get();
  if (!level) {
    engine::Log::Error(
        "LevelController: no level is placed (none yet, or the next one is still coming): the "
        "level request is ignored");
    return false;
  }
  // Taking the level down belongs to the placement of the next, not to play.
  GetScene().GetEngine().GetFrameStats().MarkPlacement();
  level->SetActive(false);
  GetScene().Destroy(*level);
  CurrentLevelNum = _Level == -1 ? CurrentLevelNum + 1 : _Level;
  const engine::Template* t = LevelTemplate(CurrentLevelNum);
  if (!t) {
    CurrentLevelNum = 1;
    t = LevelTemplate(1);
  }
  StartRoutine(DelayInit(t));
  return true;
}

engine::Routine LevelController::DelayInit(const engine::Template* level) {
  co_await engine::WaitPhysicsStep{};
  if (!level) {
    engine::Log::Error(std::string(kNoLevel) + ": there is no LEVEL1 template to place");
    co_return;
  }
  engine::SceneObject* root = CurrentLevelInScene.Get();
  if (!root) {
    engine::Log::Error("LevelController: the level root CurrentLevelInScene is gone");
    co_return;
  }
  GetScene().GetEngine().GetFrameStats().MarkPlacement();
  currentLevel = engine::Ref<engine::SceneObject>(
      engine::TemplateLibrary::Of(GetScene().GetEngine()).Instantiate(*level, root, true));
  LevelInit();
}

void LevelController::LevelInit() {
  // A level replaced during a death's slow motion starts at normal speed.
  GetScene().GetEngine().GetClock().SetTimeScale(1.0f);
  E_LevelRefresh.event_.Raise();
}

void LevelController::NextLevel() {
  if (nextLevel(-1)) E_NextLevel.event_.Raise();
}

void LevelController::ReloadLevel() {
  if (nextLevel(CurrentLevelNum)) E_ReloadLevel.event_.Raise();
}

void LevelController::SkipToLevel(int _SkipToLevel) {
  nextLevel(_SkipToLevel);
}

TS_REGISTER_COMPONENT(LevelController) {
  type.Field("CurrentLevelNum", &LevelController::CurrentLevelNum)
      .Field("CurrentLevelInScene", &LevelController::CurrentLevelInScene);
}
