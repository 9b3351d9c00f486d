#include "levelflow/level_controller.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/template.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/scene.h"
#include "engine/platform/log.h"
#include "kit/follower.h"
#include "kit/persistence.h"
#include "kit/qo_global.h"
#include "kit/update_driver.h"
#include "levelflow/game_manager.h"

namespace {
constexpr const char* kNoLevel = "空关卡引用";
constexpr const char* kTestLevel = "Qo_log:当前存在测试关卡!";
constexpr const char* kManyLevels =
    "Qo_log : Error ! Can not exist multiple GO under the [CurrentLevelInScene]";
}  // namespace

// Number 3 looks up "LEVEL3". The result is null when there is no such template, and each caller
// handles that case.
const engine::Template* LevelController::LevelTemplate(int number) const {
  return engine::TemplateLibrary::Of(GetScene().GetEngine()).Find("LEVEL" + std::to_string(number));
}

namespace {
// How many objects of the tree carry the tag (inactive ones too).
size_t CountTagged(engine::SceneObject& root, const char* tag) {
  size_t n = 0;
  std::vector<engine::SceneObject*> todo{&root};
  while (!todo.empty()) {
    engine::SceneObject* o = todo.back();
    todo.pop_back();
    if (o->CompareTag(tag)) ++n;
    for (size_t i = 0; i < o->ChildCount(); ++i) todo.push_back(o->Child(i));
  }
  return n;
}
}  // namespace

engine::SceneObject* LevelController::Place(const engine::Template& level,
                                            engine::SceneObject& root) {
  auto& lib = engine::TemplateLibrary::Of(GetScene().GetEngine());
  // Counted from the file first: a level of a hundred thousand members would take gigabytes.
  const engine::TemplateCensus census = lib.Count(level, "Actor_Npc_Ragdoll", kMaxLevelObjects);
  auto refuse = [&](const std::string& why) {
    engine::Log::Error(level.File() + ": " + why + ": the level is not placed");
    return nullptr;
  };
  if (census.objects > kMaxLevelObjects)
    return refuse("more than " + std::to_string(kMaxLevelObjects) +
                  " objects, beyond what a level may hold");
  if (census.with_component > kMaxLevelCrowdMembers)
    return refuse(std::to_string(census.with_component) + " crowd members, more than the " +
                  std::to_string(kMaxLevelCrowdMembers) + " a level may hold");
  engine::SceneObject* placed = lib.Instantiate(level, &root, true);
  if (!placed) return nullptr;
  // Without its runner nothing would end the run; without a finish line it would run for ever.
  const size_t runners = CountTagged(*placed, kRunnerTag);
  const size_t finishes = CountTagged(*placed, kFinishTag);
  if (runners == 1 && finishes == 1) return placed;
  GetScene().Destroy(*placed);
  auto what = [](size_t n, const char* thing, const char* tag) {
    return (n == 0 ? std::string("no ") : std::to_string(n) + " ") + thing + " (tagged \"" + tag +
           "\")";
  };
  return refuse(runners != 1
                    ? what(runners, runners > 1 ? "runners" : "runner", kRunnerTag) +
                          ", a level has one"
                    : what(finishes, finishes > 1 ? "finish lines" : "finish line", kFinishTag) +
                          ", a level has one");
}

engine::SceneObject* LevelController::PlaceOrFirst(const engine::Template& level,
                                                   engine::SceneObject& root) {
  // The kit's global host and the services a run calls on (the camera's timed jobs, the
  // followers) are made with the level, not on their first use in the run.
  QoGlobal::Instance()->AddGlobal<UpdateDriver>();
  QoGlobal::Instance()->AddGlobal<FollowTargetGlobal>();
  if (engine::SceneObject* placed = Place(level, root)) return placed;
  const engine::Template* first = LevelTemplate(1);
  if (!first || first == &level) return nullptr;
  CurrentLevelNum = 1;
  return Place(*first, root);
}

// Subscribed here because FirstFrame raises the first refresh; a later subscription would leave
// the opening level unrecorded.
void LevelController::Created() {
  E_LevelRefresh.Add(this, &LevelController::WriteLevelToRecord);
}

void LevelController::WriteLevelToRecord() {
  // A save file that cannot be read must not stop the level from starting: the load error is
  // reported (naming the file) and the file is left as it is.
  try {
    auto& level = *Qo_DataCenter::DataProcessor::Data().LevelData();
    // A reload raises the refresh with the same number, so this return spares it a file write.
    if (level.LevelNumber == CurrentLevelNum) return;
    level.LevelNumber = CurrentLevelNum;
    // A phone game can be killed at any moment: a new level number goes to the file at once,
    // not only with the launch's one save, so the record on disk never lags the game.
    Qo_DataCenter::DataProcessor::Save();
  } catch (const std::exception& e) {
    Qo_DataCenter::DataProcessor::ReportLoadError(e);
  }
}

void LevelController::RestoreLevelFromRecord() {
  // The level the player had reached. A save file that cannot be read is reported (naming the
  // file) and left as it is, and the game opens at the scene's level; a record without a level
  // (a first launch) does the same.
  int32_t saved = 0;
  try {
    saved = Qo_DataCenter::DataProcessor::Data().LevelData()->LevelNumber;
  } catch (const std::exception& e) {
    Qo_DataCenter::DataProcessor::ReportLoadError(e);
    return;
  }
  if (saved < 1) return;
  // A number past the last level wraps to the first, as the step from the last level does.
  CurrentLevelNum = LevelTemplate(saved) ? saved : 1;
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
    RestoreLevelFromRecord();
    const engine::Template* t = LevelTemplate(CurrentLevelNum);
    if (!t) throw std::runtime_error(kNoLevel);
    GetScene().GetEngine().GetFrameStats().MarkPlacement();
    currentLevel = engine::Ref<engine::SceneObject>(PlaceOrFirst(*t, *root));
    if (!currentLevel) return NothingPlaced();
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
  currentLevel = engine::Ref<engine::SceneObject>(PlaceOrFirst(*level, *root));
  if (!currentLevel) {
    NothingPlaced();
    co_return;
  }
  LevelInit();
}

void LevelController::NothingPlaced() {
  // Refused, and said why: no run is under way (none can start without a level).
  GameManager::GameState = GameState::BeforeStart;
  GetScene().GetEngine().GetClock().SetTimeScale(1.0f);
}

void LevelController::LevelInit() {
  // A level replaced during a death's slow motion starts at normal speed.
  GetScene().GetEngine().GetClock().SetTimeScale(1.0f);
  E_LevelRefresh.event_.Raise();
}

void LevelController::NextLevel() {
  // Raised once the request is accepted, while the new level is still waiting for its physics
  // step. Listeners therefore hear E_NextLevel before the matching E_LevelRefresh.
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
