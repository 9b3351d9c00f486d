#pragma once
// Levels are templates named "LEVEL" + number. The level controller keeps exactly one level
// instance under the level root, replaces it on request (next, reload, skip), wraps to level 1
// when the next number has no template, and tells the game when a level has been placed. At
// launch it opens at the level the player's record holds.
#include <cstdint>
#include <functional>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/time/routine.h"
#include "kit/mono_singleton.h"
#include "levelflow/owned_event.h"

namespace engine {
class Template;
}

// What a level may hold (docs/levels.md): the game refuses to place one beyond, naming it, and
// the checker reports it. The largest shipped level has about 1,100 objects and 130 members.
inline constexpr size_t kMaxLevelObjects = 20000;
inline constexpr size_t kMaxLevelCrowdMembers = 2000;
// The tags the game finds the runner and the finish line by: a level holds one of each.
inline constexpr const char* kRunnerTag = "Player";
inline constexpr const char* kFinishTag = "FinishLine";

class LevelController : public MonoSingleton<LevelController> {
 public:
  int32_t CurrentLevelNum = 1;  // 0 while a test level standing in the scene is played
  engine::Ref<engine::SceneObject> CurrentLevelInScene;  // the level root

  OwnedEvent<LevelController> E_LevelRefresh;  // a level instance has been placed
  OwnedEvent<LevelController> E_NextLevel;     // the next level was requested
  OwnedEvent<LevelController> E_ReloadLevel;   // a reload of the current level was requested

  void FirstIntoLevel();
  void NextLevel();
  void ReloadLevel();
  void SkipToLevel(int _SkipToLevel);

  // The level instance now in the scene (absent while a placement is pending).
  engine::SceneObject* CurrentLevel() const { return currentLevel.Get(); }

 protected:
  void Created() override;
  void FirstFrame() override;
  void Frame() override;

 private:
  // The replacement step; -1 means the number after the current one. False when there was no
  // live level to replace (nothing changed).
  bool nextLevel(int _Level);
  engine::Routine DelayInit(const engine::Template* level);
  void LevelInit();
  void NothingPlaced();
  void WriteLevelToRecord();
  // At launch: the level number in the player's record becomes the current level.
  void RestoreLevelFromRecord();
  const engine::Template* LevelTemplate(int number) const;
  // Places the level under the level root, or refuses it with an error naming it (beyond the
  // limits, or without its one runner and one finish line): null then, nothing placed.
  engine::SceneObject* Place(const engine::Template& level, engine::SceneObject& root);
  // Place, falling back to level 1 (as for a missing level) when the level is refused.
  engine::SceneObject* PlaceOrFirst(const engine::Template& level, engine::SceneObject& root);

  engine::Ref<engine::SceneObject> currentLevel;
};
