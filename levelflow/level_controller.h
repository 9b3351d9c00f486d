#pragma once
// Levels are templates named "LEVEL" + number. The level controller keeps exactly one level
// instance under the level root, replaces it on request (next, reload, skip), wraps to level 1
// when the next number has no template, and tells the game when a level has been placed.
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
  void WriteLevelToRecord();
  const engine::Template* LevelTemplate(int number) const;

  engine::Ref<engine::SceneObject> currentLevel;
};
